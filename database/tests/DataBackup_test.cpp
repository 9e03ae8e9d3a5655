/*
 * Tests the daily backup and the restore from it on the fixture's program folder. BackupData
 * copies the book file, the favourites file and the settings file into a folder named after the
 * day under "backup", keeps that day and the four newest earlier ones, and gives folder and files
 * owner-only modes. RestoreBackup asks for a day folder and then asks a question, keeps the
 * current files in a "pre-restore-" folder, copies the chosen ones back and reopens a table that
 * was open. WriteCurrentFiles puts one title into all three files, so a copy shows which
 * generation it came from.
 */
#include "database/DataBackup.h"

#include "database/DataFileCopy.h"
#include "database/tests/DataFiles.h"
#include "database/tests/MainDataFixture.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/StaleTemps.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kurofel::test {
namespace {

namespace fs = std::filesystem;

// The one field read back from book tables, so each row compares as its title alone.
const std::vector<std::string> kTitle = {"SyoName"};

class DataBackupTest : public MainDataTest {
protected:
    // All three files get the same title text, so any copy can be traced to the call that wrote
    // it; the favourites field is named as that table defines it.
    void WriteCurrentFiles(const std::string& title) {
        WriteTableFile(DefineTableMas, folder / "KurofelMas.dat", {{{"SyoName", title}}});
        WriteTableFile(DefineTableFavo, folder / "KurofelFav.csv", {{{"Syoname", title}}});
        folder.WriteFile("Kurofel.ini", "[etc]\r\nSort Field=" + title + "\r\n");
    }
    // Sorted, so the comparisons do not depend on the order the directory lists its entries in.
    std::vector<std::string> Entries(const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // lstat gives the entry's own mode without following a link; a failed call is reported but the
    // test goes on, and the zeroed struct then yields 0.
    static unsigned Mode(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 0777;
    }
};

// Six earlier day folders plus today's make seven, so the two oldest must go and the four newest
// earlier ones stay with today's.
TEST_F(DataBackupTest, TodaysCopiesAndTheFiveNewestDaysRemain) {
    WriteCurrentFiles("本");
    for (const char* day :
         {"2026-12-01", "2026-12-02", "2026-12-03", "2026-12-04", "2026-12-05", "2026-12-06"}) {
        folder.WriteFile(std::string("backup/") + day + "/KurofelMas.dat", "old");
    }
    // Only real folders named by a date count; nothing else is ever deleted.
    fs::create_directory(folder / "elsewhere");
    folder.WriteFile("elsewhere/keep.txt", "keep");
    // A link named like a date older than every real folder would be the first to go if it
    // counted; it stays, and so does the file in its target.
    fs::create_directory_symlink(folder / "elsewhere", folder / "backup/2000-01-01");
    // Names that only begin like a date, or that carry a date with an extension, are not day
    // folders and are left alone.
    folder.WriteFile("backup/pre-restore-2000-01-01-000000/Kurofel.ini", "x");
    folder.WriteFile("backup/2foreign/file", "x");
    folder.WriteFile("backup/2001-01-01.txt", "x");

    BackupData(data);

    EXPECT_EQ(Entries(folder / "backup"),
              (std::vector<std::string>{"2000-01-01", "2001-01-01.txt", "2026-12-03", "2026-12-04",
                                        "2026-12-05", "2026-12-06", "2026-12-14", "2foreign",
                                        "pre-restore-2000-01-01-000000"}));
    EXPECT_EQ(folder.ReadFile("elsewhere/keep.txt"), "keep");
    for (const char* name : {"KurofelMas.dat", "KurofelFav.csv", "Kurofel.ini"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(folder.ReadFile(std::string("backup/2026-12-14/") + name), folder.ReadFile(name));
        // Copies are readable by the owner alone, and the day folder below is too.
        EXPECT_EQ(Mode(folder / "backup/2026-12-14" / name), 0600u);
    }
    EXPECT_EQ(Mode(folder / "backup/2026-12-14"), 0700u);
    // Exactly the three copies: no temporary file of the copying is left beside them.
    EXPECT_EQ(Entries(folder / "backup/2026-12-14"),
              (std::vector<std::string>{"Kurofel.ini", "KurofelFav.csv", "KurofelMas.dat"}));
}

TEST_F(DataBackupTest, SecondBackupOfTheDayReplacesCopiesButNeverWithNothing) {
    WriteCurrentFiles("朝");
    BackupData(data);
    WriteCurrentFiles("昼");
    BackupData(data);
    const fs::path day = folder / "backup/2026-12-14";
    // The second backup on the same day replaces the morning's copy with the newer title.
    EXPECT_EQ(ReadTableFile(DefineTableMas, day / "KurofelMas.dat", kTitle),
              (std::vector<std::string>{"昼"}));
    EXPECT_EQ(folder.ReadFile("backup/2026-12-14/Kurofel.ini"), folder.ReadFile("Kurofel.ini"));

    // A book table without rows, empty favourites and an empty settings file keep the copies.
    const std::string books = folder.ReadFile("backup/2026-12-14/KurofelMas.dat");
    const std::string favorites = folder.ReadFile("backup/2026-12-14/KurofelFav.csv");
    const std::string settings = folder.ReadFile("backup/2026-12-14/Kurofel.ini");
    // An empty book table, empty favourites and an empty settings file are each refused as a
    // replacement, so the earlier copies survive byte for byte.
    WriteTableFile(DefineTableMas, folder / "KurofelMas.dat", {});
    WriteTableFile(DefineTableFavo, folder / "KurofelFav.csv", {});
    folder.WriteFile("Kurofel.ini", "");
    BackupData(data);
    EXPECT_EQ(folder.ReadFile("backup/2026-12-14/KurofelMas.dat"), books);
    EXPECT_EQ(folder.ReadFile("backup/2026-12-14/KurofelFav.csv"), favorites);
    EXPECT_EQ(folder.ReadFile("backup/2026-12-14/Kurofel.ini"), settings);
    EXPECT_EQ(Entries(day),
              (std::vector<std::string>{"Kurofel.ini", "KurofelFav.csv", "KurofelMas.dat"}));
}

class RestoreBackupTest : public DataBackupTest {
protected:
    // The clock's time 9:08:07 becomes the "090807" ending of the pre-restore folder's name, so
    // the test can name that folder in advance.
    RestoreBackupTest() {
        clock.Set(TDateTime(EncodeDate(2026, 12, 14).Value + EncodeTime(9, 8, 7, 0).Value));
        WriteCurrentFiles("バックアップ");
        BackupData(data);
        WriteCurrentFiles("今");
        // The folder the stubbed dialog returns as the chosen day.
        window.chosenFolder = folder / "backup/2026-12-14";
    }
    // Walks the open table in place and does not close it, so it shows what the restore left
    // loaded.
    std::vector<std::string> OpenBooks() {
        std::vector<std::string> titles;
        TVaskMemTable& table = data.tables.TableMas;
        for (table.First(); !table.Eof(); table.Next()) {
            titles.push_back(table.FieldByName("SyoName").AsString());
        }
        return titles;
    }
};

TEST_F(RestoreBackupTest, OpenTablesAreKeptThenReplacedAndOpenedAgain) {
    log.SetActive(true);
    TVaskMemTable& books = data.tables.TableMas;
    // The appended row exists only in memory; the restore must save it into the kept copy before
    // replacing the file.
    books.Open();
    books.Append();
    books.FieldByName("SyoName").SetAsString("未保存");
    books.Post();

    EXPECT_TRUE(RestoreBackup(data));

    ASSERT_EQ(window.folderDialogs.size(), 1u);
    EXPECT_EQ(window.folderDialogs[0].caption, "バックアップからリカバリー");
    EXPECT_EQ(window.folderDialogs[0].instruction, "リカバリーする日付を選んでください.");
    EXPECT_EQ(window.folderDialogs[0].startFolder, folder / "backup");
    // One question to confirm and one message when done.
    EXPECT_EQ(window.questions.size(), 1u);
    EXPECT_EQ(window.messages.size(), 1u);

    const fs::path kept = folder / "backup/pre-restore-2026-12-14-090807";
    // The kept book file holds the file's row and the unsaved row, which shows the open table was
    // written before the restore.
    EXPECT_EQ(ReadTableFile(DefineTableMas, kept / "KurofelMas.dat", kTitle),
              (std::vector<std::string>{"今", "未保存"}));
    EXPECT_EQ(ReadFileBytes(kept / "Kurofel.ini"), "[etc]\r\nSort Field=今\r\n");
    EXPECT_EQ(Mode(kept), 0700u);

    ASSERT_TRUE(books.Active());
    EXPECT_EQ(OpenBooks(), (std::vector<std::string>{"バックアップ"}));
    // The favourites table was closed before the restore and stays closed; only its file is
    // replaced.
    EXPECT_FALSE(data.tables.TableFavo.Active());
    EXPECT_EQ(ReadTableFile(DefineTableFavo, folder / "KurofelFav.csv", {"Syoname"}),
              (std::vector<std::string>{"バックアップ"}));
    EXPECT_EQ(folder.ReadFile("Kurofel.ini"), "[etc]\r\nSort Field=バックアップ\r\n");
    const std::string logText = folder.ReadFile("Kurofel.log");
    // The log line of each file names both the current file and the backup copy it came from.
    for (const char* name : {"KurofelMas.dat", "KurofelFav.csv", "Kurofel.ini"}) {
        EXPECT_NE(logText.find(RestoredText(folder / name, *window.chosenFolder / name)),
                  std::string::npos)
            << name << ": " << Utf8(logText);
    }

    // Closing the reopened table writes what it holds, which is the restored content.
    books.Close();
    EXPECT_EQ(ReadTableFile(DefineTableMas, folder / "KurofelMas.dat", kTitle),
              (std::vector<std::string>{"バックアップ"}));
}

TEST_F(RestoreBackupTest, CancelledOrRefusedRestoreChangesNothing) {
    const std::string books = folder.ReadFile("KurofelMas.dat");
    // The confirmation is answered No, then the dialog is cancelled, then the state is busy: three
    // refusals in turn.
    window.answers.push_back(false);
    EXPECT_FALSE(RestoreBackup(data));
    window.chosenFolder.reset();
    EXPECT_FALSE(RestoreBackup(data));
    state.busy = true;
    window.chosenFolder = folder / "backup/2026-12-14";
    EXPECT_FALSE(RestoreBackup(data));

    // Only two dialogs: a busy state refuses before the folder is asked for.
    EXPECT_EQ(window.folderDialogs.size(), 2u);
    EXPECT_EQ(folder.ReadFile("KurofelMas.dat"), books);
    // No pre-restore folder was made by any refused attempt.
    EXPECT_EQ(Entries(folder / "backup"), (std::vector<std::string>{"2026-12-14"}));
}

// A backup killed before its rename leaves its temporary file in the day's folder.
TEST_F(DataBackupTest, TheFirstCopyInAFolderClearsOnlyOurLeftoversThere) {
    WriteCurrentFiles("本");
    // The leftovers are planted in today's folder before any backup has copied there, so the run
    // checked is the first copy into that folder.
    const PlantedLeftovers planted = PlantLeftovers(folder / "backup/2026-12-14", "Kurofel.ini");
    BackupData(data);
    EXPECT_TRUE(planted.OnlyOursGone());
}

} // namespace
} // namespace kurofel::test
