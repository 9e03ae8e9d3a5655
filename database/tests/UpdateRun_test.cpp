/*
 * Tests UpdateFromPlugIns. It asks before connecting unless autoMode is set, then runs the ticked
 * plug-ins in list order, each appending records to KurofelMas.csv. Under the plug-in lock it then
 * imports that file into KurofelMas.dat, keeps it as KurofelMas.bak and sets DownLordDate.
 * Plug-ins are shell scripts built from kPlugInBody; the side files they write in the folder
 * ("order", lines/) show what ran, and a ".wait" file pauses one. Waits in the run call a message
 * pump that tests set with OnPump to act mid-run, such as cancelling. Runs that end Incomplete
 * leave KurofelMas.csv for the next run and keep DownLordDate.
 */
#include "database/UpdateRun.h"

#include "common/Instance.h"
#include "common/Waits.h"
#include "database/LongOperation.h"
#include "database/tests/DataFiles.h"
#include "database/tests/MainDataFixture.h"
#include "platform/ProgramDir.h"
#include "platform/RuntimeDir.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedRuntimeDir.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kurofel::test {
namespace {

namespace fs = std::filesystem;

// A plug-in that notes its name in "order" and appends the record prepared for it in
// "lines/<name>" to the new-release file. When "lines/<name>.wait" exists it first says
// "lines/<name>.started" and waits for "lines/<name>.go" (10 s at most).
constexpr const char* kPlugInBody =
    "base=\"$(dirname \"$0\")/..\"\n"
    "name=\"$(basename \"$0\")\"\n"
    "echo \"$name\" >> \"$base/order\"\n"
    "if [ -e \"$base/lines/$name.wait\" ]; then\n"
    "  : > \"$base/lines/$name.started\"\n"
    "  i=0\n"
    "  while [ ! -e \"$base/lines/$name.go\" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n"
    "fi\n"
    "cat \"$base/lines/$name\" >> \"$base/KurofelMas.csv\"\n";

// One new-release record (16 fields, CP932, CR LF) of a book out next month.
std::string Record(const std::string& isbn, const std::string& title) {
    // Only ISBN, title and the link built from the ISBN vary, so two records can be told apart
    // after import by ISBN and title.
    return "\"" + isbn + "\",\"" + title +
           "\",\"\",\"著者\",\"\",\"\",\"出版社\",1000,0,\"\",\"0\",20270115,0,0,\"\","
           "\"http://example.invalid/" +
           isbn + "\"\r\n";
}

// Records the status texts and, with each, whether the update and Cancel commands are there.
class StatusRecorder : public MainStateObserver {
public:
    // Command states are taken at the moment each text is shown, so a test can see what was
    // enabled while a plug-in ran. With state left null only the texts are kept.
    void StatusTextChanged(const std::string& text) override {
        texts.push_back(text);
        if (state != nullptr) {
            updateEnabled.push_back(state->Enabled(Command::ActionDLL));
            cancelEnabled.push_back(state->Enabled(Command::ActionCancel));
        }
    }
    void CommandStatesChanged(const CommandStates&) override {}

    // Not owned; the test sets it to the fixture's state before registering the recorder.
    const MainState* state = nullptr;
    std::vector<std::string> texts;
    std::vector<bool> updateEnabled;
    std::vector<bool> cancelEnabled;
};

class UpdateRunTest : public MainDataTest {
protected:
    UpdateRunTest() {
        // plug-in/ holds the scripts; lines/ holds the record each one appends and its wait files.
        fs::create_directories(folder / "plug-in");
        fs::create_directories(folder / "lines");
        log.SetActive(true);
    }
    ~UpdateRunTest() override {
        // Clears the pump and the observer, which point at the test's locals, so nothing calls
        // them after the test body ends.
        SetMessagePump({});
        state.SetObserver(nullptr);
    }

    // `header`: a plain text file whose "#!...!#" line names the interpreter; otherwise an
    // executable script. `ending` runs after the record has been appended.
    void AddPlugIn(const std::string& name, bool header, const std::string& record,
                   const std::string& ending = "") {
        const fs::path file = folder / "plug-in" / name;
        // A header plug-in gets only read and write bits, so only its "#!/bin/sh!#" line lets it
        // run; a program plug-in is a normal executable script. ending goes after the body, so an
        // exit or kill in it comes once the record is appended.
        folder.WriteFile("plug-in/" + name, (header ? "#!/bin/sh!#\n" : "#!/bin/sh\n") +
                                                std::string(kPlugInBody) + ending);
        fs::permissions(file, header ? fs::perms::owner_read | fs::perms::owner_write
                                     : fs::perms::owner_all);
        // Empty for plug-ins that must append nothing.
        folder.WriteFile("lines/" + name, record);
    }
    // Must be called after the plug-ins are written, so the list sees them.
    void LoadList() { data.plugIns.LoadPlugInList(folder / "Kurofel.ini", true, window); }
    // Calls `step` from the message pump of the run's waits.
    void OnPump(std::function<void()> step) { SetMessagePump(std::move(step)); }

    // No order file means no plug-in ran.
    std::string Order() { return folder.Exists("order") ? folder.ReadFile("order") : ""; }
    std::vector<std::string> Books() {
        return ReadTableFile(DefineTableMas, folder / "KurofelMas.dat", {"ISBN", "SyoName"});
    }

    ScopedRuntimeDir runtime;
    const std::string recordA = Record("4000000011", "新刊一");
    const std::string recordB = Record("4000000022", "新刊二");
    const std::string recordC = Record("4000000033", "新刊三");
};

TEST_F(UpdateRunTest, RunsTheTickedPlugInsInListOrderThenImportsAndKeepsTheirRecords) {
    AddPlugIn("a-header", true, recordA);
    AddPlugIn("b-program", false, recordB);
    AddPlugIn("c-header", true, recordC);
    LoadList();
    // From a, b, c, moving index 2 up gives a, c, b; unticking index 0 then leaves c and b to run
    // in that order.
    data.plugIns.MoveUp(2); // a, c, b
    data.plugIns.SetChecked(0, false);
    StatusRecorder recorder;
    recorder.state = &state;
    state.SetObserver(&recorder);
    state.viewMode = ViewMode::PurchaseList;
    TDateTime downLordDateWhenSaved;
    data.SaveSettings = [&] { downLordDateWhenSaved = state.DownLordDate; };

    EXPECT_EQ(UpdateFromPlugIns(data), UpdateResult::Completed);

    // Without autoMode the run asks once before connecting.
    EXPECT_EQ(window.questions, (std::vector<std::string>{"インターネットに接続しますか"}));
    EXPECT_EQ(Order(), "c-header\nb-program\n");
    EXPECT_FALSE(folder.Exists("KurofelMas.csv"));
    // After import the appended file is kept as KurofelMas.bak, and the book table holds the
    // records in run order.
    EXPECT_EQ(folder.ReadFile("KurofelMas.bak"), recordC + recordB);
    EXPECT_EQ(Books(), (std::vector<std::string>{"4000000033|新刊三", "4000000022|新刊二"}));
    EXPECT_EQ(state.LastRunDate.Value, EncodeDate(2026, 12, 14).Value);
    EXPECT_EQ(state.DownLordDate.Value, EncodeDate(2026, 12, 14).Value);
    EXPECT_EQ(downLordDateWhenSaved.Value, state.DownLordDate.Value);
    // The view mode chosen before the run is the same after it.
    EXPECT_EQ(state.viewMode, ViewMode::PurchaseList);
    EXPECT_EQ(window.beeps, 1);
    EXPECT_FALSE(state.updateRunning);
    EXPECT_TRUE(state.Enabled(Command::ActionDLL));
    EXPECT_FALSE(state.Enabled(Command::ActionCancel));

    const std::vector<std::string> expected = {"ダウンロード中...", "[c-header] 実行中...",
                                               "[b-program] 実行中..."};
    ASSERT_GE(recorder.texts.size(), 4u);
    // texts[0] comes before the run's own texts, so indexes 1 to 3 are compared. Index 2 is the
    // first plug-in running: update is disabled and Cancel enabled there.
    EXPECT_EQ(std::vector<std::string>(recorder.texts.begin() + 1, recorder.texts.begin() + 4),
              expected);
    EXPECT_FALSE(recorder.updateEnabled[2]);
    EXPECT_TRUE(recorder.cancelEnabled[2]);
}

TEST_F(UpdateRunTest, CancelDuringTheSecondOfThreeKeepsTheFileForTheNextRun) {
    AddPlugIn("a-header", true, recordA);
    AddPlugIn("b-program", false, recordB);
    AddPlugIn("c-header", true, recordC);
    // b-program will pause until the pump lets it go, giving the test a point mid-run to cancel.
    folder.WriteFile("lines/b-program.wait", "");
    // An earlier backup, which must survive since this run imports nothing.
    folder.WriteFile("KurofelMas.bak", "earlier records\r\n");
    LoadList();
    state.autoMode = true;
    state.DownLordDate = EncodeDate(2026, 12, 1);
    bool cancelled = false;
    OnPump([&] {
        // Acts once, after b-program has started, so cancelling interrupts the second of three
        // plug-ins.
        if (!cancelled && folder.Exists("lines/b-program.started")) {
            cancelled = true;
            state.ActionCancelExecute();
            // Releases b-program so it appends its record and ends; c-header is then never
            // started.
            folder.WriteFile("lines/b-program.go", "");
        }
    });

    EXPECT_EQ(UpdateFromPlugIns(data), UpdateResult::Incomplete);

    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(window.questions.empty());
    EXPECT_EQ(Order(), "a-header\nb-program\n");
    // Both appended records stay for the next run, the earlier backup is unchanged and no import
    // happened.
    EXPECT_EQ(folder.ReadFile("KurofelMas.csv"), recordA + recordB);
    EXPECT_EQ(folder.ReadFile("KurofelMas.bak"), "earlier records\r\n");
    EXPECT_FALSE(folder.Exists("KurofelMas.dat"));
    // A cancelled run keeps the day of the last update.
    EXPECT_EQ(state.DownLordDate.Value, EncodeDate(2026, 12, 1).Value);
    EXPECT_EQ(window.beeps, 1);
    EXPECT_FALSE(state.updateRunning);
}

TEST_F(UpdateRunTest, KeepsToThePlugInListAsItWasWhenTheRunBegan) {
    AddPlugIn("a-header", true, recordA);
    AddPlugIn("b-program", false, recordB);
    AddPlugIn("c-header", true, recordC);
    LoadList();
    bool changed = false;
    OnPump([&] {
        // Fires after the first plug-in has run; the untick and move would make c run before b, or
        // skip b.
        if (!changed && Order() == "a-header\n") {
            changed = true;
            data.plugIns.SetChecked(1, false);
            data.plugIns.MoveUp(2);
        }
    });

    UpdateFromPlugIns(data);

    EXPECT_TRUE(changed);
    // All three ran in the original order, so the run uses the list as taken at its start.
    EXPECT_EQ(Order(), "a-header\nb-program\nc-header\n");
}

TEST_F(UpdateRunTest, APlugInThatCannotStartIsLoggedAndTheOthersRun) {
    AddPlugIn("a-header", true, recordA);
    AddPlugIn("b-program", false, recordB);
    AddPlugIn("c-header", true, recordC);
    LoadList();
    // Removing the script after the list is loaded leaves an entry that cannot start.
    fs::remove(folder / "plug-in" / "b-program");

    EXPECT_EQ(UpdateFromPlugIns(data), UpdateResult::Incomplete);

    EXPECT_EQ(Order(), "a-header\nc-header\n");
    const std::string logText = folder.ReadFile("Kurofel.log");
    EXPECT_NE(logText.find("プラグインを起動できませんでした: b-program (C.ERROR)"),
              std::string::npos)
        << Utf8(logText);
    // The records of the plug-ins that did run are still imported, although the run counts as
    // incomplete.
    EXPECT_EQ(folder.ReadFile("KurofelMas.bak"), recordA + recordC);
}

// A plug-in says by its status that it could not read its store: the run does not complete
// and offers the update again, but nothing that was appended is lost. The error line says why:
// the reason the plug-in gave, the signal that ended it, or that it asked to be run again
// later (no window holds the plug-in lock here, so none is blamed).
TEST_F(UpdateRunTest, APlugInThatFailsIsAnErrorLineAndTheDayOfTheUpdateStays) {
    // Exits with status 2 after appending its record.
    AddPlugIn("a-exits", false, recordA, "exit 2\n");
    // Ends itself with SIGTERM after appending, which the log reports as signal 15.
    AddPlugIn("b-killed", true, recordB, "kill -TERM $$\n");
    AddPlugIn("c-header", true, recordC);
    AddPlugIn(
        "d-reason", false, "",
        "printf 'ストアのページを1つも読めませんでした\\n' >&\"$KUROFEL_REASON_FD\"\nexit 1\n");
    // Exit status 75 is the request to be run again later, which the log explains in words.
    AddPlugIn("e-busy", false, "", "exit 75\n");
    LoadList();
    state.autoMode = true;
    state.DownLordDate = EncodeDate(2026, 12, 1);

    EXPECT_EQ(UpdateFromPlugIns(data), UpdateResult::Incomplete);

    EXPECT_EQ(Order(), "a-exits\nb-killed\nc-header\nd-reason\ne-busy\n");
    const std::string logText = folder.ReadFile("Kurofel.log");
    for (const char* line : {"プラグインが失敗しました (終了コード 2): a-exits",
                             "プラグインが失敗しました (シグナル 15 で終了): b-killed",
                             "プラグインが失敗しました (終了コード 1): d-reason: "
                             "ストアのページを1つも読めませんでした",
                             "プラグインが失敗しました (終了コード 75): e-busy: "
                             "後でもう一度実行するよう求めました"}) {
        // Each error line is framed by the log's prefix and " (C.ERROR)" with CR LF, so a match
        // shows it is a full error line.
        EXPECT_NE(logText.find(std::string("Kurofel.log: ") + line + " (C.ERROR)\r\n"),
                  std::string::npos)
            << Utf8(logText);
    }
    // Records appended before a failure still count: a and b failed after appending, and all three
    // records are imported.
    EXPECT_EQ(Books(), (std::vector<std::string>{"4000000011|新刊一", "4000000022|新刊二",
                                                 "4000000033|新刊三"}));
    // A failed plug-in keeps the day of the last update, but LastRunDate still moves on.
    EXPECT_EQ(state.DownLordDate.Value, EncodeDate(2026, 12, 1).Value);
    EXPECT_EQ(state.LastRunDate.Value, EncodeDate(2026, 12, 14).Value);
}

TEST_F(UpdateRunTest, WithoutAnyPlugInItSaysWhereItLookedAndDoesNotComplete) {
    LoadList();
    // No plug-in was written, so the list is empty.
    ASSERT_EQ(data.plugIns.Count(), 0u);
    StatusRecorder recorder;
    state.SetObserver(&recorder);

    EXPECT_EQ(UpdateFromPlugIns(data), UpdateResult::Incomplete);

    // The text names both folders searched: the data folder's plug-in/ and the program folder's
    // plug-in/.
    const std::string text =
        "プラグインが見つからないため本の発売情報を更新できません. 探したフォルダー: " +
        (folder / "plug-in").string() + ", " + (ProgramFilesDir() / "plug-in").string();
    ASSERT_FALSE(recorder.texts.empty());
    EXPECT_EQ(Utf8(recorder.texts.back()), Utf8(text)) << "the last word in the status line";
    const std::string logText = folder.ReadFile("Kurofel.log");
    EXPECT_NE(logText.find("Kurofel.log: " + text + " (C.ERROR)\r\n"), std::string::npos)
        << Utf8(logText);
}

// A plug-in window left open keeps the plug-in lock: the import waits for it only so long,
// then the run ends incomplete with an error line, the day of the last update kept and the
// records left for the next run.
TEST_F(UpdateRunTest, APlugInLockHeldPastTheWaitEndsTheRunWithAnError) {
    AddPlugIn("a-header", true, recordA);
    LoadList();
    state.DownLordDate = EncodeDate(2026, 12, 1);
    // A wait of 0 makes the import give up at once on a held lock.
    ScopedEnv shortWait(kPlugInLockWaitVariable, "0");
    // Holding the lock here stands for an open plug-in window.
    ScopedInstanceLock window(kPlugInMutexName);
    ASSERT_TRUE(window.TryLock());

    EXPECT_EQ(UpdateFromPlugIns(data), UpdateResult::Incomplete);

    const std::string logText = folder.ReadFile("Kurofel.log");
    EXPECT_NE(logText.find("Kurofel.log: " + PlugInLockTimeOutText() + " (C.ERROR)"),
              std::string::npos)
        << Utf8(logText);
    EXPECT_EQ(folder.ReadFile("KurofelMas.csv"), recordA);
    // The import never ran, so the appended file was not moved to the backup.
    EXPECT_FALSE(folder.Exists("KurofelMas.bak"));
    EXPECT_EQ(state.DownLordDate.Value, EncodeDate(2026, 12, 1).Value);
}

// A plug-in kept out by a settings window that holds the lock has said why: the import tries
// the lock once instead of waiting for a window that stays open, and leaves the records of the
// plug-ins before it for the next run.
TEST_F(UpdateRunTest, APlugInKeptOutByAWindowEndsTheRunWithoutWaitingForTheWindow) {
    AddPlugIn("a-header", true, recordA);
    AddPlugIn("b-busy", false, "", "exit 75\n");
    LoadList();
    state.autoMode = true;
    state.DownLordDate = EncodeDate(2026, 12, 1);
    // The lock is held and the wait left at its default; only b-busy's exit 75 can keep the run
    // short.
    ScopedInstanceLock window(kPlugInMutexName);
    ASSERT_TRUE(window.TryLock());

    // Without the variable the wait would be minutes.
    EXPECT_EQ(UpdateFromPlugIns(data), UpdateResult::Incomplete);

    const std::string logText = folder.ReadFile("Kurofel.log");
    EXPECT_NE(
        logText.find("(終了コード 75): b-busy: "
                     "別のプラグインのウィンドウが開いているため、ダウンロードできませんでした"),
        std::string::npos)
        << Utf8(logText);
    // No timeout line: the import tried the lock once and did not wait.
    EXPECT_EQ(logText.find(PlugInLockTimeOutText()), std::string::npos) << Utf8(logText);
    EXPECT_EQ(folder.ReadFile("KurofelMas.csv"), recordA);
    EXPECT_EQ(state.DownLordDate.Value, EncodeDate(2026, 12, 1).Value);
}

// The plug-in lock cannot be had at all: the import does not wait for it for ever, and the
// run ends incomplete with an error line, leaving the records for the next run.
TEST_F(UpdateRunTest, APlugInLockThatCannotBeHadEndsTheRunWithAnError) {
    AddPlugIn("a-header", true, recordA);
    LoadList();
    const fs::path open = runtime.Path() / "open";
    fs::create_directory(open);
    fs::permissions(open, fs::perms::all);
    // Points the runtime folder at one anyone may write to, where the lock cannot be had.
    ScopedEnv chosen(kRuntimeDirVariable, open.string());

    EXPECT_EQ(UpdateFromPlugIns(data), UpdateResult::Incomplete);

    const std::string logText = folder.ReadFile("Kurofel.log");
    EXPECT_NE(logText.find("Kurofel.log: " + LockUnavailableText(kPlugInMutexName) + " (C.ERROR)"),
              std::string::npos)
        << Utf8(logText);
    EXPECT_EQ(folder.ReadFile("KurofelMas.csv"), recordA);
}

TEST_F(UpdateRunTest, AFailedImportLeavesTheFileForTheNextRun) {
    AddPlugIn("a-header", true, recordA);
    LoadList();
    // A book file that cannot be loaded makes the import fail; it is left untouched, with the
    // appended file kept for the next run.
    folder.WriteFile("KurofelMas.dat", "not a data file");

    EXPECT_EQ(UpdateFromPlugIns(data), UpdateResult::Incomplete);

    EXPECT_EQ(folder.ReadFile("KurofelMas.csv"), recordA);
    EXPECT_FALSE(folder.Exists("KurofelMas.bak"));
    EXPECT_EQ(folder.ReadFile("KurofelMas.dat"), "not a data file");
}

TEST_F(UpdateRunTest, AFullDiskStopsTheImportAndLeavesTheRunIncomplete) {
    AddPlugIn("a-header", true, recordA);
    LoadList();
    WriteTableFile(DefineTableMas, folder / "KurofelMas.dat", {{{"SyoName", "古い本"}}});
    // No free space stops the import before any record is merged.
    data.FreeSpace = [](const fs::path&) { return std::uintmax_t{0}; };

    EXPECT_EQ(UpdateFromPlugIns(data), UpdateResult::Incomplete);

    EXPECT_EQ(folder.ReadFile("KurofelMas.csv"), recordA) << "left for the next run";
    EXPECT_EQ(Books(), (std::vector<std::string>{"古い本"})) << "nothing merged";
}

TEST_F(UpdateRunTest, RefusedOrAnsweredNoChangesNothing) {
    AddPlugIn("a-header", true, recordA);
    LoadList();
    // Values the refused runs must leave unchanged: LastRunDate, the status text and beeps.
    state.LastRunDate = EncodeDate(2026, 12, 1);
    state.SetStatusText("before");
    const struct {
        const char* what;
        std::function<void()> arrange;
        std::size_t questions;
    } cases[] = {
        {"answered No", [&] { window.answers = {false}; }, 1},
        {"update view", [&] { state.viewMode = ViewMode::UpdateRunning; }, 0},
        {"update running", [&] { state.updateRunning = true; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window.questions.clear();
        c.arrange();
        EXPECT_EQ(UpdateFromPlugIns(data), UpdateResult::Refused);
        // Restores the view and running flag so each case changes only what it arranges.
        state.viewMode = ViewMode::SearchResult;
        state.updateRunning = false;
        EXPECT_EQ(window.questions.size(), c.questions);
    }
    {
        SCOPED_TRACE("ActionExit disabled");
        window.questions.clear();
        // While this hold lives exit is disabled, and the run is refused without asking.
        CommandHold otherOperation(state, HeldCommands{});
        EXPECT_EQ(UpdateFromPlugIns(data), UpdateResult::Refused);
        EXPECT_TRUE(window.questions.empty());
    }
    // No refused run started a plug-in.
    EXPECT_EQ(Order(), "");
    EXPECT_EQ(state.LastRunDate.Value, EncodeDate(2026, 12, 1).Value);
    EXPECT_EQ(state.StatusText(), "before");
    EXPECT_EQ(window.beeps, 0);
}

TEST_F(UpdateRunTest, DeletesOldBooksAfterTheUpdateOnlyWhenDataDeleteIsTicked) {
    folder.WriteIdlePlugIn();
    LoadList();
    for (const bool ticked : {false, true}) {
        SCOPED_TRACE(ticked);
        WriteTableFile(DefineTableMas, folder / "KurofelMas.dat",
                       {{{"SyoName", "古い本"}, {"ReleaseDate", EncodeDate(2026, 11, 1)}},
                        {{"SyoName", "新しい本"}, {"ReleaseDate", EncodeDate(2026, 12, 1)}}});
        folder.WriteFile("KurofelMas.bak", "earlier records\r\n");
        // When ticked, pruning after the update removes the book with the earlier release date and
        // keeps the later one.
        setup.SetChecked("DataDelete_Checked", ticked);
        // Set on each pass so no question is asked.
        state.autoMode = true;

        // Nothing new to import is a run that completed.
        EXPECT_EQ(UpdateFromPlugIns(data), UpdateResult::Completed);

        const std::vector<std::string> titles =
            ReadTableFile(DefineTableMas, folder / "KurofelMas.dat", {"SyoName"});
        const std::vector<std::string> kept = ticked
                                                  ? std::vector<std::string>{"新しい本"}
                                                  : std::vector<std::string>{"古い本", "新しい本"};
        EXPECT_EQ(titles, kept);
        // Nothing was imported, so the backup of the last import stays.
        EXPECT_EQ(folder.ReadFile("KurofelMas.bak"), "earlier records\r\n");
    }
}

TEST_F(UpdateRunTest, ACompletedRunThatLeftABookUnnotifiedSaysSo) {
    folder.WriteIdlePlugIn();
    LoadList();
    state.autoMode = true;
    for (const bool notified : {true, false}) {
        SCOPED_TRACE(notified);
        // A notifier that reports failure turns a completed run into Unnotified, though
        // DownLordDate is still set to the day of the run.
        data.NotifyNewFavorites = [notified] { return notified; };
        EXPECT_EQ(UpdateFromPlugIns(data),
                  notified ? UpdateResult::Completed : UpdateResult::Unnotified);
        EXPECT_EQ(state.DownLordDate.Value, state.LastRunDate.Value) << "the update counts";
    }
    // Without notifications after an update there is nothing to leave unnotified.
    setup.SetChecked("AutoInfomation_Checked", false);
    // With notifications after an update off, the notifier's false result from the last pass no
    // longer matters.
    EXPECT_EQ(UpdateFromPlugIns(data), UpdateResult::Completed);
}

TEST_F(UpdateRunTest, TheRunEndsWithTheBookTableClosedWhateverThePruningLeftLoaded) {
    folder.WriteIdlePlugIn();
    LoadList();
    WriteTableFile(DefineTableMas, folder / "KurofelMas.dat",
                   {{{"SyoName", "新しい本"}, {"ReleaseDate", EncodeDate(2026, 12, 1)}}});
    // Pruning on and notifications off, so whatever pruning loads is the only thing that could
    // leave the book table open.
    setup.SetChecked("DataDelete_Checked", true);
    setup.SetChecked("AutoInfomation_Checked", false);
    state.autoMode = true;

    EXPECT_EQ(UpdateFromPlugIns(data), UpdateResult::Completed);

    // The book table is closed at the end, and the book with the later release date is still in
    // the file.
    EXPECT_FALSE(data.tables.TableMas.Active());
    EXPECT_EQ(ReadTableFile(DefineTableMas, folder / "KurofelMas.dat", {"SyoName"}),
              std::vector<std::string>{"新しい本"});
}

} // namespace
} // namespace kurofel::test
