/*
 * Drives the main window's controller through FakeView, inside a temporary program folder, with a
 * fixed clock and a registry.ini file standing in for the registry. Each test builds the
 * controller with Make or by hand, always calling FormCreate first, and then starts the run with
 * FormActivate. That call trims the log, maintains the data files, runs the plug-ins and imports
 * their output, and loads the lists. Results are read from the view's counters, the status text,
 * the log, the exit code and the files left in the folder. Plug-ins are shell scripts that append
 * CSV records to KurofelMas.csv, which the import turns into KurofelMas.dat. Replacing
 * data.FreeSpace lets a test play a roomy or a full disk.
 */
#include "mainwindow/MainController.h"
#include "mainwindow/tests/helpers/FakeMainView.h"

#include "common/Waits.h"
#include "database/BookTables.h"
#include "database/DiskSpace.h"
#include "database/StartupMaintenance.h"
#include "database/tests/DataFiles.h"
#include "database/tests/MainDataFixture.h"
#include "mainwindow/WaitWindow.h"
#include "mainwindow/tests/helpers/FakeMainView.h"
#include "settings/LockedFileUpdate.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScopedRuntimeDir.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kurofel::test {
namespace {

namespace fs = std::filesystem;

// An executable plug-in that appends `records` to the new-release file.
void AddPlugIn(const TempProgramFolder& folder, const std::string& name,
               const std::string& records) {
    // The plug-in folder has to exist before the script can be written into it.
    fs::create_directories(folder / "plug-in");
    folder.WriteFile("lines-" + name, records);
    // The script finds its records file and the new-release file from its own location through
    // dirname "$0", so it works whatever the working directory is. It appends with >>, so several
    // plug-ins can add to the same file.
    folder.WriteFile("plug-in/" + name, "#!/bin/sh\ncat \"$(dirname \"$0\")/../lines-" + name +
                                            "\" >> \"$(dirname \"$0\")/../KurofelMas.csv\"\n");
    // The script has to be executable to run as a plug-in; owner_all gives the owner read, write
    // and execute.
    fs::permissions(folder / "plug-in" / name, fs::perms::owner_all);
}

std::string Record(const std::string& isbn, const std::string& title) {
    return "\"" + isbn + "\",\"" + title +
           "\",\"\",\"著者\",\"\",\"\",\"出版社\",1000,0,\"\",\"0\",20270115,0,0,\"\","
           "\"http://example.invalid/" +
           isbn + "\"\r\n";
}

class MainControllerTest : public ::testing::Test {
protected:
    // Construction is followed by FormCreate, so every test starts from a created window and
    // decides for itself when to call FormActivate.
    std::unique_ptr<MainController> Make(bool startedWithArgument) {
        auto controller = std::make_unique<MainController>(folder.Path(), view, startedWithArgument,
                                                           clock, folder / "registry.ini");
        controller->FormCreate();
        return controller;
    }

    // Splits the log on CRLF. A last line without a CRLF still counts, and a trailing CRLF adds no
    // empty line: "a\r\nb" gives {"a","b"}, while "a\r\n" gives {"a"}.
    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        const std::string text = folder.ReadFile("Kurofel.log");
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find("\r\n", start);
            if (end == std::string::npos) {
                end = text.size();
            }
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return lines;
    }

    ScopedRuntimeDir runtime;
    TempProgramFolder folder;
    // A fixed day, so the stored download date and the backup folder name are predictable.
    FixedClock clock{EncodeDate(2026, 12, 14)};
    FakeView view;
};

TEST_F(MainControllerTest, FirstStartInAnEmptyFolderUpdatesAndListsTheBooks) {
    AddPlugIn(folder, "store", Record("4000000001", "ほん一") + Record("4000000002", "ほん二"));
    // There is no book file yet, so the start announces an update first and runs it.
    auto main = Make(false);
    StatusLog status;
    // StatusLog records each status text shown during activation. The observer is removed again
    // because status is destroyed before main.
    main->state.SetObserver(&status);
    main->FormActivate();
    main->state.SetObserver(nullptr);

    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0], "最初にインターネットから本の発売情報を更新します.");
    EXPECT_TRUE(status.Saw("本の発売情報をがありません. "));
    EXPECT_TRUE(status.Saw("     2件見つかりました. "));
    // The purchase list comes up empty, so all books are loaded as well.
    EXPECT_EQ(main->state.viewMode, ViewMode::AllBooks);
    EXPECT_EQ(main->display.TableDisp.RecordCount(), 2);
    // The notification after the update, then the two lists.
    EXPECT_EQ(view.waitWindowsShown, 3);
    EXPECT_FALSE(view.waitShown);
    EXPECT_EQ(main->state.DownLordDate.Value, EncodeDate(2026, 12, 14).Value);
    // The import consumes the new-release file, so it must be gone once the books are in
    // KurofelMas.dat.
    EXPECT_FALSE(folder.Exists("KurofelMas.csv"));
    EXPECT_EQ(ReadTableFile(DefineTableMas, folder / "KurofelMas.dat", {"SyoName"}).size(), 2u);
    // The stored values went to the settings file and the registry stand-in.
    EXPECT_NE(folder.ReadFile("Kurofel.ini").find("DownLordDate=2026/12/14"), std::string::npos);
    EXPECT_TRUE(folder.Exists("registry.ini"));
}

TEST_F(MainControllerTest, TheLogIsTrimmedBeforeTheDataMaintenanceWrites) {
    std::string log;
    // 300 old lines, so the trim has something to push out.
    for (int i = 1; i <= 300; ++i) {
        log += "old " + std::to_string(i) + "\r\n";
    }
    folder.WriteFile("Kurofel.log", log);
    // A book file that does not load: the maintenance moves it aside and logs that.
    folder.WriteFile("KurofelMas.dat", "not a table");
    auto main = Make(false);
    // 1 << 40 free bytes keeps the disk guard quiet, so the maintenance step runs.
    main->data.FreeSpace = [](const fs::path&) { return std::uintmax_t{1} << 40; };
    main->FormActivate();

    const std::vector<std::string> lines = LogLines();
    ASSERT_GT(lines.size(), 300u);
    // The START and Version lines of this run pushed out two old lines, and nothing after.
    EXPECT_EQ(lines[0], "old 3");
    bool movedAside = false;
    for (const std::string& line : lines) {
        // ".bad-" appears in the name of the book file that was moved aside.
        movedAside = movedAside || line.find(".bad-") != std::string::npos;
    }
    EXPECT_TRUE(movedAside) << Utf8(folder.ReadFile("Kurofel.log"));
}

TEST_F(MainControllerTest, AFullDiskEndsTheStartUpAndClosesTheWindow) {
    AddPlugIn(folder, "store", Record("4000000001", "ほん一"));
    {
        // An openable, empty book table, so the start finds an existing book file rather than an
        // empty folder.
        TVaskMemTable books;
        DefineTableMas(books);
        books.SetPersistentFile((folder / "KurofelMas.dat").string());
        books.Open();
        books.Close();
    }
    auto main = Make(false);
    // No free bytes at all, which stops the run at the disk guard before any plug-in runs.
    main->data.FreeSpace = [](const fs::path&) { return std::uintmax_t{0}; };
    main->FormActivate();

    EXPECT_GE(view.closeRequests, 1);
    EXPECT_EQ(main->state.StatusText(), "ディスクがいっぱいです.");
    EXPECT_FALSE(folder.Exists("KurofelMas.csv")) << "no plug-in ran";
    EXPECT_TRUE(view.questions.empty());
    EXPECT_EQ(view.waitWindowsShown, 0);
    // The stored values are saved all the same.
    EXPECT_TRUE(folder.Exists("Kurofel.ini"));
    // Said once, and nothing more is written onto the full disk.
    EXPECT_EQ(view.messages, std::vector<std::string>{kDiskFullText});
    int logged = 0;
    for (const std::string& line : LogLines()) {
        logged += line.find(kDiskFullText) != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(logged, 1) << Utf8(folder.ReadFile("Kurofel.log"));
    // No backup is made for the fixed day once the disk is full.
    EXPECT_FALSE(folder.Exists("backup/2026-12-14"));
}

// Not even root makes a file in /proc: the start goes no further than saying so, and the
// close writes nothing.
TEST_F(MainControllerTest, AProgramFolderThatTakesNoFilesEndsTheStartAndIsNeverWritten) {
    // /proc/self exists but accepts no new files.
    const fs::path readOnly = "/proc/self";
    // The interactive and the automatic start are checked alike, each with a fresh FakeView.
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(automatic);
        FakeView caseView;
        MainController main(readOnly, caseView, automatic, clock, folder / "registry.ini");
        main.FormCreate();
        main.FormActivate();
        EXPECT_EQ(caseView.closeRequests, 1);
        EXPECT_EQ(caseView.messages,
                  automatic ? std::vector<std::string>{}
                            : std::vector<std::string>{ProgramFolderNotWritableText(readOnly)});
        EXPECT_TRUE(main.FormCloseQuery());
        EXPECT_NO_THROW(main.FormClose());
        EXPECT_FALSE(main.state.Enabled(Command::ActionExit)) << "nothing starts any more";
        EXPECT_FALSE(folder.Exists("registry.ini")) << "no stored values were saved";
        // Only the automatic run reports the failed start as exit code 1.
        EXPECT_EQ(main.ExitCode(), automatic ? 1 : 0);
    }
}

TEST_F(MainControllerTest, AnAutomaticStartUpdatesWithoutQuestionsAndCloses) {
    // A setting is stored, yet the automatic start still asks no question.
    folder.WriteFile("Kurofel.ini", "[TSetup]\r\nQonConnect_Checked=True\r\n");
    AddPlugIn(folder, "store", Record("4000000001", "ほん一"));
    auto main = Make(true);
    main->FormActivate();

    EXPECT_TRUE(view.questions.empty());
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(view.closeRequests, 1);
    EXPECT_EQ(view.waitWindowsShown, 1) << "only the notification after the update, no list";
    EXPECT_EQ(ReadTableFile(DefineTableMas, folder / "KurofelMas.dat", {"SyoName"}).size(), 1u);
}

TEST_F(MainControllerTest, AnAutomaticStartThatFailsEarlyStillCloses) {
    // A folder sits where the log file should be, so the first log write fails before the update.
    fs::create_directories(folder / "Kurofel.log"); // a log that cannot be written
    auto main = Make(true);
    main->FormActivate();
    EXPECT_GE(view.closeRequests, 1);
    EXPECT_FALSE(main->state.StatusText().empty()) << "the error is shown";
    EXPECT_TRUE(view.messages.empty());
}

// The exit status tells a scheduler whether the automatic run did its work: not when the
// disk guard stopped it, a plug-in could not be started or the book file could not be written
// (1), nor when a book could not be notified (3). Whatever failed, nothing asked.
TEST_F(MainControllerTest, TheExitCodeTellsWhetherTheAutomaticRunCompleted) {
    // Full reports no space from the start. FullOnceTheStoreHasWritten reports no space only once
    // KurofelMas.csv exists, so the guard trips at the import and not at the start.
    enum class Disk { Roomy, Full, FullOnceTheStoreHasWritten };
    struct Case {
        const char* what;
        bool automatic;
        std::function<void(const TempProgramFolder&)> arrange;
        Disk disk;
        int exitCode;
    };
    // An existing book file with one book, so the run is not treated as a first start.
    const auto bookFile = [](const TempProgramFolder& home) {
        WriteTableFile(DefineTableMas, home / "KurofelMas.dat", {{{"SyoName", "古い本"}}});
    };
    const auto store = [](const TempProgramFolder& home) {
        AddPlugIn(home, "store", Record("4000000001", "ほん一"));
    };
    // The interpreter line names a missing program, so the plug-in cannot be started.
    const auto unstartable = [](const TempProgramFolder& home) {
        home.WriteFile("plug-in/broken", "#!/no/such/interpreter\n");
        fs::permissions(home / "plug-in" / "broken", fs::perms::owner_all);
    };
    const Case cases[] = {
        {"new books imported", true, store, Disk::Roomy, 0},
        {"nothing new", true,
         [&](const TempProgramFolder& home) {
             bookFile(home);
             // A plug-in that runs and appends nothing: a run with nothing new still counts as
             // complete.
             AddPlugIn(home, "idle", "");
         },
         Disk::Roomy, 0},
        {"no plug-in to run", true, bookFile, Disk::Roomy, 1},
        {"disk guard at the start", true, bookFile, Disk::Full, 1},
        {"disk guard at the import", true,
         [&](const TempProgramFolder& home) {
             bookFile(home);
             store(home);
         },
         Disk::FullOnceTheStoreHasWritten, 1},
        {"a plug-in that cannot start", true,
         [&](const TempProgramFolder& home) {
             store(home);
             unstartable(home);
         },
         Disk::Roomy, 1},
        // A folder where the book file's temporary copy goes: no write of it succeeds.
        {"the book file cannot be written", true,
         [&](const TempProgramFolder& home) {
             store(home);
             // A folder that is not empty, placed where the temporary copy goes, cannot be
             // replaced by a file.
             fs::create_directories(home / "KurofelMas.$$$");
             home.WriteFile("KurofelMas.$$$/keep", "");
         },
         Disk::Roomy, 1},
        {"an error before the update", true,
         [](const TempProgramFolder& home) { fs::create_directories(home / "Kurofel.log"); },
         Disk::Roomy, 1},
        // The calendar store's folders lie under a regular file, and the items are to be
        // shown before they are saved: the run asks nothing and leaves the book for the next.
        {"a book that could not be notified", true,
         [&](const TempProgramFolder& home) {
             store(home);
             // A favourites entry. With the calendar and task folders set below the regular file
             // blocker, saving the book's items cannot succeed.
             WriteTableFile(DefineTableFavo, home / "KurofelFav.csv", {{{"Syoname", "ほん"}}});
             home.WriteFile("blocker", "");
             home.WriteFile("Kurofel.ini",
                            "[TSetup]\r\nSaveAppoint_Checked=True\r\nSaveTask_Checked=True\r\n"
                            "CheckAppoint_Checked=True\r\nCheckTask_Checked=True\r\n"
                            "CalendarDir_Text=" +
                                (home / "blocker" / "calendar").string() + "\r\nTaskDir_Text=" +
                                (home / "blocker" / "tasks").string() + "\r\n");
         },
         Disk::Roomy, 3},
        {"an interactive start", false, unstartable, Disk::Roomy, 0},
    };
    // Each case gets its own folder and view, so no files are carried over from one case to the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempProgramFolder home;
        c.arrange(home);
        FakeView caseView;
        MainController main(home.Path(), caseView, c.automatic, clock, home / "registry.ini");
        main.FormCreate();
        // Set after FormCreate and before FormActivate, and captured by reference so that it sees
        // the case's folder as the run changes it.
        main.data.FreeSpace = [&](const fs::path&) -> std::optional<std::uintmax_t> {
            const bool full = c.disk == Disk::Full || (c.disk == Disk::FullOnceTheStoreHasWritten &&
                                                       home.Exists("KurofelMas.csv"));
            return full ? 0 : std::uintmax_t{1} << 40;
        };
        main.FormActivate();
        EXPECT_EQ(main.ExitCode(), c.exitCode);
        // Whatever the outcome, an automatic run shows no question, message or retry warning.
        if (c.automatic) {
            EXPECT_TRUE(caseView.questions.empty());
            EXPECT_TRUE(caseView.messages.empty());
            EXPECT_TRUE(caseView.retryWarnings.empty());
        }
    }
}

// The automatic run goes on with the defaults, says why in the log and leaves the user's
// file as it was.
TEST_F(MainControllerTest, AnAutomaticStartLogsASettingsFileItCannotReadAndKeepsIt) {
    // kMaxSettingsFileBytes of ';' on top of the header pushes the file past the limit by the
    // header's length.
    const std::string tooLarge =
        "[TSetup]\r\nDataDeleteDays_Text=3000\r\n" + std::string(kMaxSettingsFileBytes, ';');
    folder.WriteFile("Kurofel.ini", tooLarge);
    AddPlugIn(folder, "store", Record("4000000001", "ほん一"));
    auto main = Make(true);
    main->FormActivate();

    EXPECT_EQ(view.closeRequests, 1);
    EXPECT_EQ(ReadTableFile(DefineTableMas, folder / "KurofelMas.dat", {"SyoName"}).size(), 1u);
    // The settings file is left byte for byte as it was.
    EXPECT_EQ(folder.ReadFile("Kurofel.ini"), tooLarge);
    const std::string log = folder.ReadFile("Kurofel.log");
    const std::string file = (folder / "Kurofel.ini").string();
    for (const std::string& line :
         {"設定ファイルを読み込めないので既定値を使います. ファイルは書き換えません: " + file +
              " (ファイルが大きすぎます (16777216バイトまで)) (C.ERROR)",
          "設定ファイルを読み込めなかったので保存しません: " + file + " (C.ERROR)"}) {
        EXPECT_NE(log.find(line), std::string::npos) << Utf8(line) << "\n" << Utf8(log);
        // find and rfind meet only if the line was logged exactly once.
        EXPECT_EQ(log.find(line), log.rfind(line)) << Utf8(line);
    }
}

// The first controller saves and is destroyed before the second one loads, so the values come back
// from the files alone.
TEST_F(MainControllerTest, StoredValuesComeBackAtTheNextStart) {
    {
        auto main = Make(false);
        main->windowState.SortField = "Syuname";
        main->windowState.SortMarker = 2;
        main->windowState.isFavoList = true;
        main->state.DownLordDate = EncodeDate(2026, 12, 1);
        // Half a day past the date: the time of day has to survive the round trip.
        main->state.ExecuteDate = TDateTime(EncodeDate(2026, 12, 13).Value + 0.5);
        main->SaveSettings();
    }
    auto main = Make(false);
    main->LoadSettings();
    EXPECT_EQ(main->windowState.SortField, "Syuname");
    EXPECT_EQ(main->windowState.SortMarker, 2);
    EXPECT_TRUE(main->windowState.isFavoList);
    EXPECT_EQ(main->state.DownLordDate.Value, EncodeDate(2026, 12, 1).Value);
    EXPECT_DOUBLE_EQ(main->state.ExecuteDate.Value, EncodeDate(2026, 12, 13).Value + 0.5);
}

TEST_F(MainControllerTest, CloseIsRefusedWhileBusyAndCancelsWhatRuns) {
    auto main = Make(false);
    // A wait window is shown so that the close's cancel has something to reach.
    view.ShowWaitWindow();
    main->state.busy = true;
    // A close while busy is refused, but it still asks the running work to cancel.
    EXPECT_FALSE(main->FormCloseQuery());
    EXPECT_TRUE(main->state.cancelRequested);
    EXPECT_TRUE(view.Cancelled());
    main->state.busy = false;
    EXPECT_TRUE(main->FormCloseQuery());

    main->FormClose();
    EXPECT_FALSE(main->state.Enabled(Command::ActionExit));
    // Once FormClose has run, the update is refused instead of started.
    EXPECT_EQ(main->RunUpdate(), UpdateResult::Refused) << "nothing starts once the window closes";
}

// Every import numbers the books afresh: after an update the undo list would name other
// books, and the list's RowIDs other rows of the book table.
TEST_F(MainControllerTest, AnUpdateForgetsTheUndoListAndLoadsTheViewAgain) {
    // Two stored books with RowIDs 1 and 2.
    WriteTableFile(DefineTableMas, folder / "KurofelMas.dat",
                   {{{"RowID", 1},
                     {"ISBN", "4000000002"},
                     {"SyoName", "ほん二"},
                     {"ReleaseDate", EncodeDate(2027, 1, 10)}},
                    {{"RowID", 2},
                     {"ISBN", "4000000003"},
                     {"SyoName", "ほん三"},
                     {"ReleaseDate", EncodeDate(2027, 1, 20)}}});
    auto main = Make(false);
    main->ApplySettings();
    main->data.FreeSpace = [](const fs::path&) { return std::uintmax_t{1} << 40; };
    main->ShowAllBooks();
    main->display.UpdateRows();
    ASSERT_EQ(main->display.RowCount(), 2);
    // Deleting the first row puts it on the undo list and enables mUndo.
    main->ActionDeleteExecute({0});
    ASSERT_TRUE(main->state.Enabled(Command::mUndo));

    // The new-release file is written by hand. The idle plug-in gives the update something to run;
    // because it was added after FormCreate, the plug-in list is loaded again.
    folder.WriteFile("KurofelMas.csv", Record("4000000001", "ほん一"));
    AddPlugIn(folder, "idle", "");
    main->data.plugIns.LoadPlugInList(folder / "Kurofel.ini", true, view);
    EXPECT_EQ(main->RunUpdate(), UpdateResult::Completed);
    EXPECT_TRUE(main->windowState.UndoList.empty());
    EXPECT_FALSE(main->state.Enabled(Command::mUndo));
    EXPECT_EQ(main->state.viewMode, ViewMode::AllBooks);
    main->display.UpdateRows();
    EXPECT_EQ(main->display.RowCount(), 2) << "the new book, and the one not excluded";
    // The list's RowIDs are the book table's.
    std::vector<std::string> listed;
    TVaskMemTable& disp = main->display.TableDisp;
    // The filter is turned off so that every row of the list is compared with the stored table.
    disp.SetFiltered(false);
    for (disp.First(); !disp.Eof(); disp.Next()) {
        listed.push_back(disp.FieldByName("Syoname").AsString() + "|" +
                         disp.FieldByName("RowID").AsString());
    }
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> stored =
        ReadTableFile(DefineTableMas, folder / "KurofelMas.dat", {"SyoName", "RowID"});
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(listed, stored);
}

TEST_F(MainControllerTest, AnErrorGoesToTheStatusLineAndTheLog) {
    auto main = Make(false);
    main->ApplySettings();
    // The message goes to the status line, to one message box and to the log, marked C.ERROR.
    main->AppException(std::runtime_error("壊れました"));
    EXPECT_EQ(main->state.StatusText(), "壊れました");
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_NE(folder.ReadFile("Kurofel.log").find("壊れました (C.ERROR)"), std::string::npos);

    // In automatic mode the same call shows no message box.
    main->state.autoMode = true;
    main->AppException(std::runtime_error("また"));
    EXPECT_EQ(view.messages.size(), 1u) << "no message box in an automatic run";
}

} // namespace
} // namespace kurofel::test
