/*
 * Tests the work done at startup. InstallPlugIns moves runnable files from the program folder into
 * plug-in/ and leaves the running program there. RestoreEmptyTables puts back a kept .old copy of
 * a book or favourites file that is empty or fails to load, moves damaged files aside, and removes
 * the plug-ins' page copies under old/ when no book file is left. CanCreateFilesIn probes whether
 * a folder takes new files. Each test builds files in the fixture's folder, makes one call, then
 * checks the files, log lines and status text. RestoreEmptyTables returns false only when its
 * free-space guard fires, and that also asks the window to close.
 */
#include "database/StartupMaintenance.h"

#include "common/PageCopyNames.h"
#include "database/DataFileCopy.h"
#include "database/LongOperation.h"
#include "database/tests/DataFiles.h"
#include "database/tests/MainDataFixture.h"
#include "tests/support/Cp932Text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kurofel::test {
namespace {

namespace fs = std::filesystem;

// Column names differ in case between the two tables: SyoName in the book table, Syoname in
// favourites.
const std::vector<std::string> kTitle = {"SyoName"};
const std::vector<std::string> kFavoTitle = {"Syoname"};

// All rows share one ISBN; only the title is read back, so the tests compare titles.
TableRow Book(const std::string& title) {
    return {{"ISBN", "4000000000"}, {"SyoName", title}};
}

class StartupMaintenanceTest : public MainDataTest {
protected:
    std::vector<std::string> Books(const std::string& name = "KurofelMas.dat") {
        return ReadTableFile(DefineTableMas, folder / name, kTitle);
    }
    std::string LogText() {
        // With logging off or nothing logged there is no log file, and the empty string then means
        // no lines.
        return folder.Exists("Kurofel.log") ? folder.ReadFile("Kurofel.log") : "";
    }
    void SetMode(const std::string& name, fs::perms mode) {
        // replace sets the mode bits exactly instead of adding to those the file was created with.
        fs::permissions(folder / name, mode, fs::perm_options::replace);
    }
};

TEST_F(StartupMaintenanceTest, InstallPlugInsMovesProgramFilesButNotTheProgramItself) {
    fs::copy_file("/bin/true", folder / "Reader");
    fs::copy_file("/bin/true", folder / "Tool");
    // Without any execute bit, Tool is still moved: its content starts like an executable.
    SetMode("Tool", fs::perms::owner_read | fs::perms::owner_write); // the ELF magic suffices
    // A script with a "#!" first line but no execute bit, which is moved for its header.
    folder.WriteFile("fetch.sh", "#!/bin/sh\necho\n");
    folder.WriteFile("runme", "echo\n");
    // Executable by mode bits alone, with no header, which is also moved.
    SetMode("runme", fs::perms::owner_all);
    folder.WriteFile("notes.txt", "text");
    folder.WriteFile("Kurofel.ini", "[etc]\r\n");
    // Kurofel.ini carries execute bits yet must stay in the program folder.
    SetMode("Kurofel.ini", fs::perms::owner_all); // as on a file system that marks all executable
    folder.WriteFile("plug-in/Tool", "older version");
    fs::create_directory(folder / "sub");
    // A folder with execute bits is not a program and stays.
    fs::permissions(folder / "sub", fs::perms::owner_all);

    InstallPlugIns(folder.Path(), folder / "Reader");

    for (const char* moved : {"Tool", "fetch.sh", "runme"}) {
        SCOPED_TRACE(moved);
        EXPECT_FALSE(folder.Exists(moved));
        EXPECT_TRUE(folder.Exists(std::string("plug-in/") + moved));
    }
    EXPECT_EQ(folder.ReadFile("plug-in/Tool"), ReadFileBytes("/bin/true"));
    EXPECT_EQ(folder.ReadFile("plug-in/fetch.sh"), "#!/bin/sh\necho\n");
    for (const char* stays : {"Reader", "notes.txt", "Kurofel.ini", "sub"}) {
        SCOPED_TRACE(stays);
        EXPECT_TRUE(folder.Exists(stays));
        EXPECT_FALSE(folder.Exists(std::string("plug-in/") + stays));
    }
}

TEST_F(StartupMaintenanceTest, InstallPlugInsKnowsTheProgramByItsFileNotItsName) {
    fs::copy_file("/bin/true", folder / "kurier");
    // A hard link is the same file under another name, so KURIER is recognised as the program and
    // not moved.
    fs::create_hard_link(folder / "kurier", folder / "KURIER");
    InstallPlugIns(folder.Path(), folder / "kurier");
    EXPECT_TRUE(folder.Exists("kurier"));
    EXPECT_TRUE(folder.Exists("KURIER"));
    EXPECT_FALSE(folder.Exists("plug-in/KURIER"));
}

TEST_F(StartupMaintenanceTest, BookFileWithoutRowsTakesItsKeptCopy) {
    // A book file with no rows; the kept copy with two rows replaces it and stays in place itself.
    WriteTableFile(DefineTableMas, folder / "KurofelMas.dat", {});
    WriteTableFile(DefineTableMas, folder / "KurofelMas.old", {Book("A"), Book("B")});
    const std::string keptCopy = folder.ReadFile("KurofelMas.old");

    RestoreEmptyTables(data);

    EXPECT_EQ(Books(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(folder.ReadFile("KurofelMas.old"), keptCopy);
    // The status line says books were restored, and the loaded table is closed afterwards.
    EXPECT_EQ(state.StatusText(), kNoBooksText);
    EXPECT_FALSE(data.tables.TableMas.Active());
}

TEST_F(StartupMaintenanceTest, BookFileWithRowsIsLeftAsItIs) {
    WriteTableFile(DefineTableMas, folder / "KurofelMas.dat", {Book("A")});
    WriteTableFile(DefineTableMas, folder / "KurofelMas.old", {Book("Old")});
    const std::string file = folder.ReadFile("KurofelMas.dat");
    const std::string keptCopy = folder.ReadFile("KurofelMas.old");

    RestoreEmptyTables(data);

    EXPECT_EQ(folder.ReadFile("KurofelMas.dat"), file);
    EXPECT_EQ(folder.ReadFile("KurofelMas.old"), keptCopy);
    // Nothing was restored, so the status text is left empty.
    EXPECT_EQ(state.StatusText(), "");
}

TEST_F(StartupMaintenanceTest, BookFileThatFailsToLoadIsSetAsideNeverDeleted) {
    WriteTableFile(DefineTableMas, folder / "KurofelMas.dat", {Book("A"), Book("B")});
    const std::string whole = folder.ReadFile("KurofelMas.dat");
    // Dropping the last 20 bytes makes the file fail to load.
    const std::string damaged = whole.substr(0, whole.size() - 20);
    log.SetActive(true);
    for (bool withKeptCopy : {true, false}) {
        SCOPED_TRACE(withKeptCopy);
        // Removes the copy set aside by the last pass, so this pass's check reads its own.
        fs::remove_all(folder / "KurofelMas.dat.bad-20261214-000000");
        folder.WriteFile("KurofelMas.dat", damaged);
        // Decides per pass whether a kept copy exists.
        fs::remove(folder / "KurofelMas.old");
        if (withKeptCopy) {
            WriteTableFile(DefineTableMas, folder / "KurofelMas.old", {Book("Old")});
        }

        RestoreEmptyTables(data);

        EXPECT_EQ(folder.ReadFile("KurofelMas.dat.bad-20261214-000000"), damaged);
        if (withKeptCopy) {
            EXPECT_EQ(Books(), (std::vector<std::string>{"Old"}));
        } else {
            // Without a kept copy the damaged file is only moved aside, leaving no book file.
            EXPECT_FALSE(folder.Exists("KurofelMas.dat"));
        }
        // Both ways the user is told the books were lost or replaced, and the log names where the
        // damaged file went.
        EXPECT_EQ(state.StatusText(), kNoBooksText);
        EXPECT_NE(LogText().find("KurofelMas.dat.bad-20261214-000000"), std::string::npos)
            << Utf8(LogText());
    }
}

// A cut file is an error the log check shows; an empty table or a file already reported
// as moved aside gets a plain line.
TEST_F(StartupMaintenanceTest, EveryRestoreFromAKeptCopyIsALineNamingTheFile) {
    // Each case damages one file and expects the log line built by RestoredText for that file and
    // its kept copy.
    log.SetActive(true);
    // bytes "" gives a file of length 0, "TPF" a file that fails to load, and "rows" a valid file
    // with no rows. error tells whether kLogErrorMark must follow the restore text.
    const struct {
        const char* what;
        const char* file;
        std::string bytes;
        bool error;
    } cases[] = {
        {"book file of length 0", "KurofelMas.dat", "", true},
        {"book file that fails to load", "KurofelMas.dat", "TPF", false},
        {"favourites file of length 0", "KurofelFav.csv", "", true},
        {"book file without rows", "KurofelMas.dat", "rows", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(folder / "Kurofel.log");
        // All four files are rewritten on each pass so only this case's file is bad.
        WriteTableFile(DefineTableMas, folder / "KurofelMas.dat", {Book("A")});
        WriteTableFile(DefineTableMas, folder / "KurofelMas.old", {Book("Old")});
        WriteTableFile(DefineTableFavo, folder / "KurofelFav.csv", {{{"Syoname", "A"}}});
        WriteTableFile(DefineTableFavo, folder / "KurofelFav.old", {{{"Syoname", "Old"}}});
        if (c.bytes == "rows") {
            WriteTableFile(DefineTableMas, folder / c.file, {});
        } else {
            folder.WriteFile(c.file, c.bytes);
        }
        const fs::path file = folder / c.file;
        // replace_extension maps KurofelMas.dat to KurofelMas.old and KurofelFav.csv to
        // KurofelFav.old.
        const fs::path keptCopy = fs::path(file).replace_extension(".old");

        RestoreEmptyTables(data);

        EXPECT_EQ(folder.ReadFile(c.file), folder.ReadFile(keptCopy.filename().string()));
        const std::string restored = RestoredText(file, keptCopy);
        const std::size_t at = LogText().find(restored);
        ASSERT_NE(at, std::string::npos) << Utf8(LogText());
        // Compares the characters right after the restore text with kLogErrorMark; they match only
        // for the two length-0 cases.
        EXPECT_EQ(LogText().compare(at + restored.size(), kLogErrorMark.size(), kLogErrorMark) == 0,
                  c.error)
            << Utf8(LogText());
    }
}

TEST_F(StartupMaintenanceTest, EmptyFavouritesTakeTheirKeptCopyOnlyWhenThereIsOne) {
    WriteTableFile(DefineTableMas, folder / "KurofelMas.dat", {Book("A")});
    // Empty favourites with no kept copy: nothing to restore, so the file and status stay.
    WriteTableFile(DefineTableFavo, folder / "KurofelFav.csv", {});
    const std::string empty = folder.ReadFile("KurofelFav.csv");

    RestoreEmptyTables(data);
    EXPECT_EQ(folder.ReadFile("KurofelFav.csv"), empty);
    EXPECT_EQ(state.StatusText(), "");

    // With a kept copy the same empty file is now restored, and the status says so.
    WriteTableFile(DefineTableFavo, folder / "KurofelFav.old", {{{"Syoname", "お気に入り"}}});
    RestoreEmptyTables(data);
    EXPECT_EQ(ReadTableFile(DefineTableFavo, folder / "KurofelFav.csv", kFavoTitle),
              (std::vector<std::string>{"お気に入り"}));
    EXPECT_EQ(state.StatusText(), kNoFavoritesText);
}

TEST_F(StartupMaintenanceTest, NothingIsDoneOnAFullDiskOrWhileExitIsDisabled) {
    WriteTableFile(DefineTableMas, folder / "KurofelMas.dat", {});
    WriteTableFile(DefineTableMas, folder / "KurofelMas.old", {Book("Old")});
    const std::string file = folder.ReadFile("KurofelMas.dat");

    // No free space makes the guard fire: the call returns false, asks the window to close and
    // touches no file.
    data.FreeSpace = [](const fs::path&) { return std::uintmax_t{0}; };
    EXPECT_FALSE(RestoreEmptyTables(data)) << "the guard fired";
    EXPECT_GE(window.closeRequests, 1);
    EXPECT_EQ(folder.ReadFile("KurofelMas.dat"), file);

    // 1 << 40 bytes is far more than needed, so only the hold below can stop the restore; the call
    // still returns true because the guard did not fire.
    data.FreeSpace = [](const fs::path&) { return std::uintmax_t{1} << 40; };
    {
        CommandHold hold(state, HeldCommands{});
        EXPECT_TRUE(RestoreEmptyTables(data));
    }
    // The hold kept the empty book file from being replaced.
    EXPECT_EQ(folder.ReadFile("KurofelMas.dat"), file);
}

// The plug-ins skip a page that is the same as their copy of it; with no book file those pages
// would bring nothing back, so their copies go.
TEST_F(StartupMaintenanceTest, PageCopiesGoOnlyWhenNoBookFileIsLeft) {
    log.SetActive(true);
    const struct {
        const char* what;
        // "" leaves the book file out, "TPF" writes a damaged one and "rows" a valid one.
        std::string bookFile; // nothing: missing
        bool keptCopy;
        bool copiesGo;
    } cases[] = {
        {"no book file", "", false, true},
        {"a damaged book file without a kept copy", "TPF", false, true},
        {"a damaged book file with a kept copy", "TPF", true, false},
        {"a book file that loads", "rows", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each pass starts from an empty folder.
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.Path())) {
            fs::remove_all(entry.path());
        }
        // Every name in kPageCopyNames, so all copies the plug-ins can leave are present.
        for (const std::string_view copy : kPageCopyNames) {
            folder.WriteFile("old/" + std::string(copy), "<html>");
        }
        // The user's own, in the same folder.
        folder.WriteFile("old/notes.txt", "notes");
        // A user file in a subfolder, which must survive whether or not the copies go.
        folder.WriteFile("old/mysub/thesis.txt", "thesis");
        if (c.bookFile == "rows") {
            WriteTableFile(DefineTableMas, folder / "KurofelMas.dat", {Book("A")});
        } else if (!c.bookFile.empty()) {
            folder.WriteFile("KurofelMas.dat", c.bookFile);
        }
        if (c.keptCopy) {
            WriteTableFile(DefineTableMas, folder / "KurofelMas.old", {Book("Old")});
        }

        EXPECT_TRUE(RestoreEmptyTables(data));

        std::vector<std::string> left = {"mysub", "notes.txt"};
        if (!c.copiesGo) {
            // When the copies stay, the expected names are sorted before the comparison with
            // FolderEntries.
            left.insert(left.end(), kPageCopyNames.begin(), kPageCopyNames.end());
            std::sort(left.begin(), left.end());
        }
        EXPECT_EQ(FolderEntries(folder / "old"), left);
        EXPECT_EQ(folder.ReadFile("old/notes.txt"), "notes");
        EXPECT_EQ(folder.ReadFile("old/mysub/thesis.txt"), "thesis");
        // The removal line appears in the log only in the cases where the copies go.
        EXPECT_EQ(LogText().find(kPageCopiesRemovedText) != std::string::npos, c.copiesGo)
            << Utf8(LogText());
        // No case may log that a copy could not be removed.
        EXPECT_EQ(LogText().find("ページの控えを消せません"), std::string::npos) << Utf8(LogText());
    }
}

// What bears a copy's name but is no file the plug-ins wrote stays, and so does what it
// leads to; each is named in an error line, since the next update might take it for a page
// it has seen. A folder of copies reached through a link is not the plug-ins' folder.
TEST_F(StartupMaintenanceTest, OnlyRegularFilesOfTheUserGoAsPageCopies) {
    log.SetActive(true);
    folder.WriteFile("mine/list.html", "mine");
    fs::create_directories(folder / "old");
    // A link with a copy's name that points at a user's file; the link and its target must both
    // stay.
    fs::create_symlink(folder / "mine/list.html", folder / "old/tomoriva1.html");
    // A folder with a copy's name, which stays with its content.
    folder.WriteFile("old/pelbocomic.html/inside.txt", "inside");
    // The one regular file of the user's own, so the only entry removed.
    folder.WriteFile("old/tomoriva2.html", "<html>");
    if (::geteuid() == 0) {
        // Only root can give a file to another user; it must not remove one.
        folder.WriteFile("old/pelbobunko.html", "theirs");
        // Gives the file to another user; it must stay, since it is not the user's own.
        ASSERT_EQ(::lchown((folder / "old/pelbobunko.html").c_str(), 65534, 65534), 0);
    }

    EXPECT_TRUE(RestoreEmptyTables(data));

    EXPECT_FALSE(folder.Exists("old/tomoriva2.html"));
    EXPECT_TRUE(fs::is_symlink(folder / "old/tomoriva1.html"));
    EXPECT_EQ(folder.ReadFile("mine/list.html"), "mine");
    EXPECT_EQ(folder.ReadFile("old/pelbocomic.html/inside.txt"), "inside");
    std::vector<std::string> named = {"tomoriva1.html", "pelbocomic.html"};
    if (::geteuid() == 0) {
        EXPECT_EQ(folder.ReadFile("old/pelbobunko.html"), "theirs");
        named.emplace_back("pelbobunko.html");
    }
    for (const std::string& name : named) {
        // Each entry left in place is named in an error line starting "old/<name>: ".
        EXPECT_NE(LogText().find("old/" + name + ": "), std::string::npos)
            << name << Utf8(LogText());
    }

    fs::rename(folder / "old", folder / "copies");
    // old/ is now a link to another folder; it is not followed, so the copy inside stays.
    fs::create_directory_symlink(folder / "copies", folder / "old");
    folder.WriteFile("copies/tomoriva3.html", "<html>");
    EXPECT_TRUE(RestoreEmptyTables(data));
    EXPECT_TRUE(folder.Exists("copies/tomoriva3.html"));
}

TEST_F(StartupMaintenanceTest, OnlyAFolderThatTakesNewFilesCounts) {
    EXPECT_TRUE(CanCreateFilesIn(folder.Path()));
    // The probe file is created and removed again, leaving the folder empty.
    EXPECT_TRUE(fs::is_empty(folder.Path())) << "the probe is removed again";
    // Not even root makes a file there.
    EXPECT_FALSE(CanCreateFilesIn("/proc/self"));
    // A missing folder takes no files.
    EXPECT_FALSE(CanCreateFilesIn(folder / "missing"));
    // The message must name the folder and the variable that chooses another one.
    const std::string text = ProgramFolderNotWritableText("/srv/books");
    EXPECT_NE(text.find("/srv/books"), std::string::npos) << Utf8(text);
    EXPECT_NE(text.find("KUROFEL_HOME"), std::string::npos);
}

} // namespace
} // namespace kurofel::test
