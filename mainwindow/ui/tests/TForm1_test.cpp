#include "mainwindow/ui/TForm1.h"

#include "common/Waits.h"
#include "common/ui/AboutForm.h"
#include "common/ui/QtTranslations.h"
#include "database/BookTables.h"
#include "database/LongOperation.h"
#include "database/tests/DataFiles.h"
#include "mainwindow/HandOverRequest.h"
#include "mainwindow/ui/TFormAddFavo.h"
#include "mainwindow/ui/TFormLog.h"
#include "mainwindow/ui/TWaitForm.h"
#include "platform/Fd.h"
#include "platform/cp932.h"
#include "settings/EtcSection.h"
#include "settings/ProfileFile.h"
#include "settings/RegistryStore.h"
#include "tests/support/SampleStoreProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedRuntimeDir.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/support/ui/SortArrow.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kurofel {
namespace {

using namespace std::string_literals;

bool Done(const std::future<HandOverResult>& result) {
    return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Answers every message box the window opens as a user who agrees to everything would, and
// keeps their texts.
class MessageBoxAnswerer {
public:
    MessageBoxAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
        timer_.start(20);
    }

    QStringList texts;
    // The captions of each box's buttons, joined by "|".
    QStringList buttons;
    // When set, a box is answered only once this says so (it is asked again and again while
    // the box is open).
    std::function<bool()> answerWhen;
    // Answers no where a box offers it.
    bool declines = false;

private:
    void Answer() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible() || (answerWhen && !answerWhen())) {
            return;
        }
        texts << box->text();
        QStringList captions;
        for (const QAbstractButton* button : box->buttons()) {
            captions << button->text();
        }
        buttons << captions.join('|');
        if (QAbstractButton* button = box->button(QMessageBox::No); declines && button) {
            button->click();
            return;
        }
        for (const QMessageBox::StandardButton answer :
             {QMessageBox::Yes, QMessageBox::Ok, QMessageBox::Cancel}) {
            if (QAbstractButton* button = box->button(answer)) {
                button->click();
                return;
            }
        }
    }

    QTimer timer_;
};

// Second starts that ask for an update while a box of the window stays open: each is sent once
// the window has taken the one before, with its own limit for a held update, and the box is
// answered once the last has ended.
struct StartsInTurn {
    explicit StartsInTurn(std::vector<double> limitsInTurn) : limits(std::move(limitsInTurn)) {}

    std::vector<double> limits;
    std::vector<std::future<HandOverResult>> starts;
    bool connected = true;

    // For MessageBoxAnswerer::answerWhen.
    bool SendNextOrAnswer(int serverFd) {
        pollfd pending{serverFd, POLLIN, 0};
        if (::poll(&pending, 1, 0) != 0) {
            return false;
        }
        if (starts.size() < limits.size()) {
            const double limit = limits[starts.size()];
            starts.push_back(std::async(std::launch::async, [limit] {
                return SendHandOver(kInstanceName, DownloadMessage(), limit);
            }));
            pollfd connecting{serverFd, POLLIN, 0};
            connected = connected && ::poll(&connecting, 1, 60000) == 1;
            return false;
        }
        return Done(starts.back());
    }
    // The last start, which could not wait, gave up; the others shared one update.
    void ExpectOnlyTheLastGaveUp() {
        EXPECT_TRUE(connected) << "a start did not connect";
        EXPECT_EQ(starts.back().get(), HandOverResult::HeldTooLong);
        for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
            EXPECT_EQ(starts[i].get(), HandOverResult::Accepted) << i;
        }
    }
    bool AllDone() const {
        return starts.size() == limits.size() &&
               std::all_of(starts.begin(), starts.end(),
                           [](const auto& start) { return Done(start); });
    }
};

class TForm1Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Listen(kInstanceName));
        SetMessagePump([] { QCoreApplication::processEvents(); });
    }
    void TearDown() override { SetMessagePump({}); }

    // Lists a plug-in that runs and adds nothing, so that an update can complete.
    void AddIdlePlugIn(TForm1& form) {
        home_.WriteIdlePlugIn();
        form.Controller().data.plugIns.LoadPlugInList(home_ / "Kurofel.ini", true, form);
    }
    std::unique_ptr<TForm1> MakeForm(bool startedWithArgument) {
        return std::make_unique<TForm1>(home_.Path(), startedWithArgument, FormClock(),
                                        home_ / "registry.ini");
    }
    virtual const Clock& FormClock() const { return SystemClock(); }
    // The program folder emptied, for the next case of a table.
    void EmptyProgramFolder() {
        for (const auto& entry : std::filesystem::directory_iterator(home_.Path())) {
            std::filesystem::remove_all(entry.path());
        }
    }
    // A favourite book, and the last update today: the start-up runs no update of its own.
    void WriteUpdatedToday() {
        WriteAFavouriteBook();
        ProfileFile ini(home_ / "Kurofel.ini");
        EtcValues etc;
        etc.DownLordDate = DateOf(SystemClock().Now());
        WriteEtcSection(ini, etc);
        ini.UpdateFile();
    }
    // A plug-in that counts the updates in the file "runs".
    void WriteCountingPlugIn() {
        home_.WriteFile("plug-in/count", "#!/bin/sh\necho run >> runs\n");
        std::filesystem::permissions(home_ / "plug-in" / "count",
                                     std::filesystem::perms::owner_all);
    }
    // One book of next year in the book file, and a favourite that it matches.
    void WriteAFavouriteBook() {
        test::WriteTableFile(DefineTableMas, home_ / "KurofelMas.dat",
                             {{{"RowID", 1},
                               {"SyoName", cp932::FromUtf8("魔法の本")},
                               {"ReleaseDate", EncodeDate(2027, 1, 20)}}});
        test::WriteTableFile(DefineTableFavo, home_ / "KurofelFav.csv",
                             {{{"Syoname", cp932::FromUtf8("魔法")}}});
    }

    // Sends from another thread while this one runs the window's messages.
    HandOverResult Send(HandOverMessage message) {
        auto result = std::async(std::launch::async,
                                 [message] { return SendHandOver(kInstanceName, message); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return Done(result); }, 60000));
        return result.get();
    }

    static QAction* Action(TForm1& form, const char* name) {
        auto* action = form.findChild<QAction*>(name);
        EXPECT_NE(action, nullptr) << name;
        return action;
    }

    test::ScopedRuntimeDir runtime_;
    test::TempProgramFolder home_;
    test::ScopedEnv config_{"XDG_CONFIG_HOME", (home_ / "config").c_str()};
    HandOverServer server_;
    MessageBoxAnswerer answerer_;
};

TEST_F(TForm1Test, IsTheNamedMainWindowWithItsCommandsAndTheAboutBox) {
    auto form = MakeForm(false);
    EXPECT_EQ(form->objectName(), "TForm1");
    EXPECT_EQ(form->windowTitle(), "クロフェル");
    EXPECT_EQ(form->size(), QSize(984, 644));
    EXPECT_EQ(form->minimumSize(), QSize(509, 227));
    auto* grid = form->findChild<QTableView*>("RxDBGrid1");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_EQ(grid->model()->columnCount(), 13);
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(grid->selectionMode(), QAbstractItemView::ExtendedSelection);

    const struct {
        const char* name;
        const char* caption;
        bool enabled;
    } commands[] = {
        {"ActionExit", "終了", true},
        {"ActionDLL", "本の発売情報の更新", true},
        {"ActionCancel", "中止", false},
        {"mViewLog", "ダウンロードログの表示", true},
        {"mViewNoDelete", "削除していないタイトル", true},
        {"mViewDelete", "削除したタイトル", true},
        {"mViewAllTitle", "全てのタイトル", true},
        {"ActionDispFavo", "購入予定リストの表示", true},
        {"ActionALLView", "すべての新刊情報を表示", true},
        {"ActionDataRecover", "バックアップから戻す...", true},
        {"mAbout", "バージョン情報...", true},
    };
    for (const auto& command : commands) {
        QAction* action = Action(*form, command.name);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), command.caption);
        EXPECT_EQ(action->isEnabled(), command.enabled) << command.name;
    }
    EXPECT_TRUE(Action(*form, "mViewNoDelete")->isChecked());
    EXPECT_FALSE(Action(*form, "mViewAllTitle")->isChecked());

    QAction* about = Action(*form, "mAbout");
    about->trigger();
    auto* box = form->findChild<TAboutForm*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    about->trigger();
    EXPECT_EQ(form->findChildren<TAboutForm*>().size(), 1) << "made once";
    box->close();
}

TEST_F(TForm1Test, ShowsTheStatusAndTheCommandStatesOfItsState) {
    auto form = MakeForm(false);
    QAction* exit = Action(*form, "ActionExit");
    QAction* cancel = Action(*form, "ActionCancel");
    auto* status = form->findChild<QLabel*>("StatusBar1");
    ASSERT_NE(status, nullptr);
    {
        LongOperation op(form->State(), cp932::FromUtf8("検索中..."));
        EXPECT_FALSE(exit->isEnabled());
        EXPECT_TRUE(cancel->isEnabled());
        EXPECT_EQ(status->text(), "検索中...");
        cancel->trigger();
        EXPECT_TRUE(form->State().cancelRequested);
        EXPECT_EQ(status->text(), "中止...");
    }
    EXPECT_TRUE(exit->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());

    form->show();
    form->SetStatusText(cp932::FromUtf8("421件見つかりました. "));
    form->statusBar()->showMessage("a hover tip");
    EXPECT_TRUE(status->isVisible()) << "hover tips never hide the status";
    EXPECT_EQ(status->text(), "421件見つかりました. ");
}

TEST_F(TForm1Test, ClosingIsRefusedWhileAnOperationRunsAndCancelsIt) {
    auto form = MakeForm(false);
    form->show();
    form->State().busy = true;
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->State().cancelRequested);
    form->State().busy = false;
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->State().Enabled(Command::ActionExit)) << "nothing starts any more";
}

TEST_F(TForm1Test, ADownloadRequestRunsTheUpdateAndAnswersWithItsOutcome) {
    auto form = MakeForm(false);
    form->AttachHandOver(server_);
    MainState& state = form->State();

    EXPECT_EQ(Send({272, "download\0"s}), HandOverResult::Ignored);
    EXPECT_EQ(Send({273, "Download\0"s}), HandOverResult::Ignored);
    EXPECT_FALSE(state.autoMode);

    // A request that comes while an update runs waits for that update and is answered
    // when it ends; it starts no update of its own.
    state.updateRunning = true;
    auto waiting = std::async(std::launch::async,
                              [] { return SendHandOver(kInstanceName, DownloadMessage()); });
    QTest::qWait(300);
    EXPECT_FALSE(Done(waiting)) << "answered before the update ended";
    state.updateRunning = false;
    form->Controller().data.UpdateEnded(UpdateResult::Completed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Done(waiting); }, 20000));
    EXPECT_EQ(waiting.get(), HandOverResult::Accepted);
    {
        LongOperation search(state, "");
        EXPECT_EQ(Send(DownloadMessage()), HandOverResult::Refused);
    }
    EXPECT_EQ(state.DownLordDate.Value, 0) << "no update ran";

    AddIdlePlugIn(*form);
    EXPECT_EQ(Send(DownloadMessage()), HandOverResult::Accepted);
    EXPECT_TRUE(state.autoMode);
    EXPECT_EQ(state.DownLordDate.Value, form->Controller().data.Today().Value) << "it ran";
    EXPECT_TRUE(answerer_.texts.isEmpty()) << answerer_.texts.join('|').toStdString();
    EXPECT_FALSE(form->isVisible()) << "the window stays as it was";

    // An update that the disk guard stops tells the second start that it did not complete.
    home_.WriteFile("KurofelMas.dat", "x");
    form->Controller().data.FreeSpace = [](const std::filesystem::path&) {
        return std::optional<std::uintmax_t>(0);
    };
    EXPECT_EQ(Send(DownloadMessage()), HandOverResult::Incomplete);
}

TEST_F(TForm1Test, AHandedOverUpdateNotifiesWithoutAskingAndSaysWhatItCouldNotNotify) {
    WriteAFavouriteBook();
    home_.WriteFile("blocker", "");
    auto form = MakeForm(false);
    form->AttachHandOver(server_);
    form->Controller().ApplySettings();
    AddIdlePlugIn(*form);
    // In a run the user starts, each of these asks: before the mail is sent, and whether to
    // retry an appointment that was to be shown and could not be written.
    SetupConfig& setup = form->Controller().Setup;
    setup.SetChecked("QonConnect_Checked", true);
    setup.SetChecked("SendMail_Checked", true);
    setup.SetLines("MailTo_Lines", {"reader@example.jp"});
    setup.SetChecked("SaveAppoint_Checked", true);
    setup.SetChecked("CheckAppoint_Checked", true);
    setup.SetText("CalendarDir_Text", cp932::FromUtf8((home_ / "blocker" / "calendar").string()));

    EXPECT_EQ(Send(DownloadMessage()), HandOverResult::Unnotified);
    EXPECT_TRUE(answerer_.texts.isEmpty()) << answerer_.texts.join('|').toStdString();
    const std::string log = home_.ReadFile("Kurofel.log");
    EXPECT_NE(log.find(cp932::FromUtf8("件は通知できなかった")), std::string::npos)
        << cp932::ToUtf8(log);
}

// A second start's update that reaches the window while its start-up asks a question waits
// for the start-up to end, and then runs with the user's settings and templates.
TEST_F(TForm1Test, AnUpdateHandedOverDuringAStartUpQuestionRunsAfterTheStartUp) {
    WriteAFavouriteBook();
    {
        ProfileFile ini(home_ / "Kurofel.ini");
        EtcValues etc;
        // Updated today: the start-up runs no update of its own.
        etc.DownLordDate = DateOf(SystemClock().Now());
        WriteEtcSection(ini, etc);
        ini.WriteString("TSetup", "SaveICal_Checked", "True");
        ini.WriteString("TSetupMacro", "MacroAppointmentSubject_Text",
                        cp932::FromUtf8("%タイトル 予約"));
        ini.UpdateFile();
    }
    // Neither is in the list yet: the start-up takes the first and asks about the second.
    home_.WriteIdlePlugIn();
    home_.WriteFile("plug-in/idle2", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(home_ / "plug-in" / "idle2", std::filesystem::perms::owner_all);
    auto form = MakeForm(false);
    form->AttachHandOver(server_);

    // The question is held open until the window has taken the second start's request.
    std::future<HandOverResult> waiting;
    bool requestPending = false;
    answerer_.answerWhen = [&] {
        if (!waiting.valid()) {
            waiting = std::async(std::launch::async,
                                 [] { return SendHandOver(kInstanceName, DownloadMessage()); });
            pollfd connecting{server_.Fd(), POLLIN, 0};
            requestPending = ::poll(&connecting, 1, 60000) == 1;
            return false;
        }
        pollfd pending{server_.Fd(), POLLIN, 0};
        return !requestPending || ::poll(&pending, 1, 0) == 0;
    };
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting.valid() && Done(waiting); }, 120000));

    EXPECT_TRUE(requestPending) << "the second start did not connect";
    EXPECT_EQ(waiting.get(), HandOverResult::Accepted);
    ASSERT_FALSE(answerer_.texts.isEmpty());
    EXPECT_TRUE(answerer_.texts[0].startsWith("新しいプラグイン["))
        << answerer_.texts[0].toStdString();
    EXPECT_TRUE(form->Controller().StartUpEnded());
    ASSERT_TRUE(home_.Exists("kurofel.ics")) << cp932::ToUtf8(home_.ReadFile("Kurofel.log"));
    EXPECT_NE(home_.ReadFile("kurofel.ics").find("SUMMARY;LANGUAGE=ja:魔法の本 予約\r\n"),
              std::string::npos)
        << home_.ReadFile("kurofel.ics");
}

TEST_F(TForm1Test, ARestoreRequestBringsTheWindowBack) {
    auto form = MakeForm(false);
    form->AttachHandOver(server_);
    form->showMinimized();
    EXPECT_EQ(Send(RestoreMessage()), HandOverResult::Accepted);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isMinimized());
}

// The window of an automatic run closes when its run has ended: a start that asks for the
// window is told that there is none, and nothing is shown.
TEST_F(TForm1Test, AnAutomaticRunsWindowTellsARestoreRequestItHasNone) {
    auto form = MakeForm(true);
    form->AttachHandOver(server_);
    EXPECT_EQ(Send(RestoreMessage()), HandOverResult::NoWindow);
    EXPECT_FALSE(form->isVisible());
}

// Second starts whose update reaches the window while its start-up waits for an answer are
// held: one whose limit passes gives up and is left out, the others share one update (the
// start-up's own when it runs one) and each gets its status.
TEST_F(TForm1Test, UpdatesHeldAtAStartUpQuestionShareOneUpdateAndOneGivesUpAtItsLimit) {
    const struct {
        const char* what;
        bool firstStart;
        QString firstBox;
    } cases[] = {
        {"a new plug-in's question, no update at start", false, "新しいプラグイン["},
        {"the first start's message before its own update", true, "最初にインターネットから"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EmptyProgramFolder();
        if (!c.firstStart) {
            WriteUpdatedToday();
            // The first plug-in of all is taken without a question, the second is asked about.
            home_.WriteIdlePlugIn();
        }
        WriteCountingPlugIn();
        // Three starts that wait as long as the daily run does, then one with no time to
        // wait; each is sent once the window has taken the one before. Made before the
        // window, so that a window which never answers lets them go as it goes.
        StartsInTurn turns({600, 600, 600, 0});
        auto form = MakeForm(false);
        form->AttachHandOver(server_);
        answerer_.answerWhen = [&] { return turns.SendNextOrAnswer(server_.Fd()); };
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return turns.AllDone(); }, 120000));
        answerer_.answerWhen = nullptr;

        ASSERT_FALSE(answerer_.texts.isEmpty());
        EXPECT_TRUE(answerer_.texts[0].startsWith(c.firstBox)) << answerer_.texts[0].toStdString();
        turns.ExpectOnlyTheLastGaveUp();
        EXPECT_EQ(home_.ReadFile("runs"), "run\n") << "one update for all";
        answerer_.texts.clear();
    }
}

// Second starts whose update reaches the window while the user's own update asks whether to
// connect wait for the answer: after yes they share that update, after no one update runs for
// them; one whose limit passes gives up. None runs inside the question.
TEST_F(TForm1Test, UpdatesHandedOverAtTheConnectQuestionWaitForItsAnswer) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        EmptyProgramFolder();
        WriteUpdatedToday();
        // The first plug-in of all is taken without a question.
        WriteCountingPlugIn();
        auto form = MakeForm(false);
        form->AttachHandOver(server_);
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->Controller().StartUpEnded(); }, 60000));
        form->Controller().Setup.SetChecked("QonConnect_Checked", true);

        // Each start is sent once the window has taken the one before; the question is
        // answered when the last, which cannot wait, has given up.
        StartsInTurn turns({600, 600, 0});
        answerer_.declines = !yes;
        answerer_.answerWhen = [&] { return turns.SendNextOrAnswer(server_.Fd()); };
        QTimer::singleShot(0, form.get(), [&form] { form->Controller().RunUpdate(); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return turns.AllDone(); }, 120000));
        answerer_.answerWhen = nullptr;
        answerer_.declines = false;

        ASSERT_EQ(answerer_.texts.size(), 1) << answerer_.texts.join('|').toStdString();
        EXPECT_TRUE(answerer_.texts[0].startsWith("インターネットに接続しますか"))
            << answerer_.texts[0].toStdString();
        turns.ExpectOnlyTheLastGaveUp();
        EXPECT_EQ(home_.ReadFile("runs"), "run\n") << "one update for all";
        answerer_.texts.clear();
    }
}

// Second starts whose update joins the update under way wait without limit only while it
// runs: while it waits for the user's answer they are held, whether they came before its
// question or during it, and one that cannot wait gives up; the others get its status.
TEST_F(TForm1Test, StartsThatJoinedAnUpdateAreHeldWhileItWaitsForAnAnswer) {
    for (const bool beforeTheQuestion : {true, false}) {
        SCOPED_TRACE(beforeTheQuestion ? "joined before the question" : "joined at it");
        EmptyProgramFolder();
        WriteUpdatedToday();
        // The update's plug-in ends once a line is written into the gate.
        ASSERT_EQ(::mkfifo((home_ / "gate").c_str(), 0600), 0);
        const Fd gate(::open((home_ / "gate").c_str(), O_RDWR | O_CLOEXEC));
        home_.WriteFile("plug-in/gate", "#!/bin/sh\nread line < gate\n");
        std::filesystem::permissions(home_ / "plug-in" / "gate", std::filesystem::perms::owner_all);
        auto form = MakeForm(false);
        form->AttachHandOver(server_);
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->Controller().StartUpEnded(); }, 60000));
        // The update's mail, which has nobody to go to, asks the user to name someone.
        SetupConfig& setup = form->Controller().Setup;
        setup.SetChecked("QonConnect_Checked", false);
        setup.SetChecked("AutoInfomation_Checked", true);
        setup.SetChecked("SendMail_Checked", true);

        StartsInTurn turns({600, 0});
        QTimer joiner;
        QObject::connect(&joiner, &QTimer::timeout, [&] {
            if (!form->State().updateRunning) {
                return;
            }
            pollfd pending{server_.Fd(), POLLIN, 0};
            if (turns.starts.size() < turns.limits.size() || ::poll(&pending, 1, 0) != 0) {
                turns.SendNextOrAnswer(server_.Fd());
                return;
            }
            joiner.stop();
            EXPECT_EQ(WriteAll(gate.Get(), "\n"), 0);
        });
        if (beforeTheQuestion) {
            joiner.start(20);
        } else {
            EXPECT_EQ(WriteAll(gate.Get(), "\n"), 0);
        }
        // A window that never tells its starts would keep the box open for good: it is
        // answered after a minute all the same, so that the test ends.
        std::optional<std::chrono::steady_clock::time_point> giveUpAt;
        answerer_.answerWhen = [&] {
            const auto now = std::chrono::steady_clock::now();
            giveUpAt = giveUpAt.value_or(now + std::chrono::minutes(1));
            return turns.SendNextOrAnswer(server_.Fd()) || now > *giveUpAt;
        };
        QTimer::singleShot(0, form.get(), [&form] { form->Controller().RunUpdate(); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return turns.AllDone(); }, 180000));
        answerer_.answerWhen = nullptr;

        ASSERT_EQ(answerer_.texts.size(), 1) << answerer_.texts.join('|').toStdString();
        EXPECT_TRUE(answerer_.texts[0].startsWith("メールのあて先"))
            << answerer_.texts[0].toStdString();
        EXPECT_TRUE(turns.connected) << "a start did not connect";
        EXPECT_EQ(turns.starts[1].get(), HandOverResult::HeldTooLong);
        EXPECT_EQ(turns.starts[0].get(), HandOverResult::Unnotified);
        answerer_.texts.clear();
    }
}

TEST_F(TForm1Test, AClosedWindowIgnoresEveryHandOver) {
    // Made before the window, so that a window which never answers lets it go as it goes.
    std::future<HandOverResult> waiting;
    auto form = MakeForm(false);
    form->AttachHandOver(server_);
    MainState& state = form->State();

    // A second start's update waits for the update that runs when the window closes.
    state.updateRunning = true;
    waiting = std::async(std::launch::async,
                         [] { return SendHandOver(kInstanceName, DownloadMessage()); });
    pollfd listening{server_.Fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&listening, 1, 20000), 1) << "the second start did not connect";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            pollfd pending{server_.Fd(), POLLIN, 0};
            return ::poll(&pending, 1, 0) == 0;
        },
        20000))
        << "the window did not take the request";
    EXPECT_FALSE(Done(waiting));
    EXPECT_TRUE(form->close());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Done(waiting); }, 20000));
    EXPECT_EQ(waiting.get(), HandOverResult::Ignored);
    state.updateRunning = false;

    // Later starts find no window to bring back and no update to run.
    EXPECT_EQ(Send(RestoreMessage()), HandOverResult::Ignored);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Send(DownloadMessage()), HandOverResult::Ignored);
    EXPECT_FALSE(state.autoMode);
    EXPECT_EQ(state.DownLordDate.Value, 0) << "no update ran";
}

TEST_F(TForm1Test, AProgramFolderThatTakesNoFilesIsNamedAndTheWindowClosesCleanly) {
    // Not even root makes a file in /proc; a folder without write permission refuses
    // everyone else.
    std::vector<std::filesystem::path> folders = {"/proc/self"};
    const std::filesystem::path noWrite = home_ / "no-write";
    if (::geteuid() != 0) {
        std::filesystem::create_directory(noWrite);
        std::filesystem::permissions(noWrite, std::filesystem::perms::owner_read |
                                                  std::filesystem::perms::owner_exec);
        folders.push_back(noWrite);
    }
    for (const std::filesystem::path& folder : folders) {
        SCOPED_TRACE(folder.string());
        answerer_.texts.clear();
        TForm1 form(folder, false, FormClock(), home_ / "registry.ini");
        form.show();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return form.Controller().windowState.activatedOnce && !form.isVisible(); },
            60000));
        // One message, and no error from a close that tried to save.
        ASSERT_EQ(answerer_.texts.size(), 1) << answerer_.texts.join('|').toStdString();
        EXPECT_TRUE(answerer_.texts[0].contains(QString::fromStdString(folder.string())))
            << answerer_.texts[0].toStdString();
        EXPECT_TRUE(answerer_.texts[0].contains("KUROFEL_HOME"));
        EXPECT_EQ(form.findChild<QLabel*>("StatusBar1")->text(), "");
        EXPECT_EQ(form.findChild<QTableView*>("RxDBGrid1")->model()->rowCount(), 0);
    }
    if (::geteuid() != 0) {
        EXPECT_TRUE(std::filesystem::is_empty(noWrite));
    }
}

TEST_F(TForm1Test, AStartWithAnArgumentAsksNothingRunsTheUpdateAndCloses) {
    // An update without any plug-in does not count as one.
    home_.WriteIdlePlugIn();
    auto form = MakeForm(true);
    form->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 60000));
    EXPECT_TRUE(form->Controller().windowState.activatedOnce);
    EXPECT_TRUE(form->State().autoMode);
    EXPECT_EQ(form->State().DownLordDate.Value, form->Controller().data.Today().Value);
    EXPECT_TRUE(answerer_.texts.isEmpty()) << answerer_.texts.join('|').toStdString();
    EXPECT_NE(home_.ReadFile("Kurofel.ini").find("DownLordDate="), std::string::npos)
        << "the stored values were saved";
}

TEST_F(TForm1Test, TheLogViewerShowsTheLog) {
    auto form = MakeForm(false);
    form->show();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return form->Controller().windowState.activatedOnce; }, 60000));
    Action(*form, "mViewLog")->trigger();
    TFormLog* viewer = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* log = qobject_cast<TFormLog*>(window); log && log->isVisible()) {
                    viewer = log;
                }
            }
            return viewer != nullptr &&
                   !viewer->findChild<QPlainTextEdit*>("Memo1")->toPlainText().isEmpty();
        },
        10000));
    const QString text = viewer->findChild<QPlainTextEdit*>("Memo1")->toPlainText();
    EXPECT_TRUE(text.contains("--- START ---")) << text.toStdString();
    viewer->close();
}

TEST_F(TForm1Test, TheProgramEndsWithItsWindowWhileTheLogViewerStaysOpen) {
    auto form = MakeForm(false);
    EndProgramWithWindow(*form);
    form->show();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return form->Controller().windowState.activatedOnce; }, 60000));
    form->ViewLog();
    QPointer<TFormLog> viewer;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* log = qobject_cast<TFormLog*>(window); log && log->isVisible()) {
            viewer = log;
        }
    }
    ASSERT_NE(viewer, nullptr);

    QTimer::singleShot(0, form.get(), [&form] { form->close(); });
    // Only a loop that never ends meets this; it then fails instead of hanging.
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    stuck.start(60000);
    const int exitCode = QApplication::exec();
    stuck.stop();
    QGuiApplication::setQuitOnLastWindowClosed(true);

    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(form->isVisible());
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible()) << "the loop ended with the main window alone";
    form.reset();
    EXPECT_EQ(viewer, nullptr) << "the viewer goes with the main window";
}

TEST_F(TForm1Test, ANewWindowComesBackAsTheLastOneWasClosed) {
    const QRect moved(40, 30, 700, 520);
    constexpr int kMemoHeight = 150;
    constexpr int kTitleWidth = 260;
    // Shows the window and waits until its start-up has run.
    const auto startUp = [](TForm1& form) {
        form.show();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return form.Controller().windowState.activatedOnce; }, 60000));
    };
    const auto memoPane = [](TForm1& form) { return form.findChild<QFrame*>("PanelMemo"); };
    const auto memoHeightIs = [&](TForm1& form, int height) {
        return QTest::qWaitFor(
            [&] { return memoPane(form)->isVisible() && memoPane(form)->height() == height; },
            2000);
    };
    {
        auto form = MakeForm(false);
        ASSERT_NO_FATAL_FAILURE(startUp(*form));
        form->setGeometry(moved);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->geometry() == moved; }, 5000));
        form->findChild<QSplitter*>("Splitter1")->setSizes({100, kMemoHeight});
        ASSERT_TRUE(memoHeightIs(*form, kMemoHeight));
        Action(*form, "mViewAllTitle")->trigger();
        ASSERT_EQ(form->Controller().display.DisplayFilter(), TitleFilter::AllTitle);
        Action(*form, "ActionDispStatusBar")->setChecked(false);
        form->findChild<QTableView*>("RxDBGrid1")->setColumnWidth(0, kTitleWidth);
        EXPECT_TRUE(form->close());
    }
    RegistryStore registry(home_ / "registry.ini");
    EXPECT_EQ(registry.ReadString("TForm1", "mViewAllTitle_Checked"), "True");
    EXPECT_EQ(registry.ReadString("TForm1", "mViewNoDelete_Checked"), "False");
    EXPECT_EQ(registry.ReadString("TForm1", "ActionDispStatusBar_Checked"), "False");
    EXPECT_EQ(registry.ReadString("TForm1", "PanelMemo_Height"), "150");
    EXPECT_EQ(registry.ReadString("TForm1", "NormPos"), "40,30,740,550");
    {
        auto form = MakeForm(false);
        EXPECT_EQ(form->geometry(), moved) << "in place before it is shown";
        EXPECT_TRUE(Action(*form, "mViewAllTitle")->isChecked());
        EXPECT_FALSE(Action(*form, "mViewNoDelete")->isChecked());
        EXPECT_EQ(form->Controller().display.DisplayFilter(), TitleFilter::AllTitle);
        EXPECT_TRUE(Action(*form, "ActionDispMemo")->isChecked());
        EXPECT_FALSE(Action(*form, "ActionDispStatusBar")->isChecked());
        EXPECT_EQ(form->findChild<QTableView*>("RxDBGrid1")->columnWidth(0), kTitleWidth);
        ASSERT_NO_FATAL_FAILURE(startUp(*form));
        EXPECT_FALSE(form->statusBar()->isVisible());
        EXPECT_TRUE(memoHeightIs(*form, kMemoHeight));

        Action(*form, "ActionDispMemo")->setChecked(false);
        form->ApplyDisplaySettings();
        EXPECT_TRUE(form->close());
    }
    // The hidden pane keeps the height it had, also through a run that never shows it.
    for (const bool showMemo : {false, true}) {
        auto form = MakeForm(false);
        ASSERT_NO_FATAL_FAILURE(startUp(*form));
        EXPECT_FALSE(memoPane(*form)->isVisible());
        if (showMemo) {
            Action(*form, "ActionDispMemo")->setChecked(true);
            form->ApplyDisplaySettings();
            EXPECT_TRUE(memoHeightIs(*form, kMemoHeight));
        }
        EXPECT_TRUE(form->close());
    }
}

TEST_F(TForm1Test, QuestionsAndMessagesHaveJapaneseButtons) {
    QTranslator* translator = InstallQtTranslations(*QCoreApplication::instance());
    ASSERT_NE(translator, nullptr) << "Qt's Japanese catalogue is installed";
    auto form = MakeForm(false);
    EXPECT_TRUE(form->AskYesNo(cp932::FromUtf8("定期的に本の発売情報をネットから更新しますか.")));
    form->ShowMessage(cp932::FromUtf8("最初にインターネットから本の発売情報を更新します."));
    QCoreApplication::removeTranslator(translator);
    delete translator;

    ASSERT_EQ(answerer_.buttons.size(), 2);
    QStringList question = answerer_.buttons[0].split('|');
    question.sort();
    ASSERT_EQ(question.size(), 2) << answerer_.buttons[0].toStdString();
    EXPECT_TRUE(question[0].startsWith("いいえ")) << question[0].toStdString();
    EXPECT_TRUE(question[1].startsWith("はい")) << question[1].toStdString();
    EXPECT_EQ(answerer_.buttons[1], "OK");
}

// "Now" stands still at a moment of the test's choosing, while status texts and events are
// paced by the real clock, as they are while the window fills its list.
class FixedNowClock final : public Clock {
public:
    explicit FixedNowClock(TDateTime now) : now_(now) {}
    TDateTime Now() const override { return now_; }
    double SteadySeconds() const override { return SystemClock().SteadySeconds(); }

private:
    TDateTime now_;
};

// The window on a program folder that holds a book list updated today, so that the start
// asks nothing and lists the books at once.
class TForm1BooksTest : public TForm1Test {
protected:
    static constexpr int kBooks = 60;
    // Listed by title, the book released today is this row: far below the rows a window
    // shows at first, and in a band whose current row is highlighted only while the list has
    // the focus, which the fills' wait window takes for a while.
    static constexpr int kTodaysRow = 41;
    // Columns of the list: release date, price, category, mark, last change.
    static constexpr int kReleaseColumn = 2;
    static constexpr int kPriceColumn = 3;
    static constexpr int kCategoryColumn = 6;
    static constexpr int kAuthorColumn = 1;
    static constexpr int kMarkColumn = 9;
    static constexpr int kChangedColumn = 12;

    const FixedNowClock clock_{TDateTime(EncodeDate(2026, 12, 14).Value + 0.5)};

    void SetUp() override {
        TForm1Test::SetUp();
        const TDateTime today = DateOf(clock_.Now());
        std::vector<test::TableRow> books;
        for (int i = 0; i < kBooks; ++i) {
            char title[16];
            std::snprintf(title, sizeof title, "Book %03d", i);
            const double released = i == kTodaysRow ? today.Value : today.Value - 30 - i;
            books.push_back({{"RowID", i + 1},
                             {"SyoName", title},
                             {"ReleaseDate", TDateTime(released)},
                             {"ISBNC", 79},
                             {"Price", 99999},
                             {"maintdate", EncodeDate(2026, 12, 28)}});
        }
        test::WriteTableFile(DefineTableMas, home_ / std::string(kBookFile), books);
        ProfileFile ini(home_ / "Kurofel.ini");
        EtcValues etc;
        // Sorted by title, ascending.
        etc.SortField = "Syoname";
        etc.SortMarker = 2;
        etc.DownLordDate = today;
        WriteEtcSection(ini, etc);
        ini.UpdateFile();
    }

    // The day the books are listed on stays the same however long the test runs.
    const Clock& FormClock() const override { return clock_; }

    // Shows the window and waits until its start has listed the books.
    QTableView* StartUp(TForm1& form) {
        form.show();
        auto* grid = form.findChild<QTableView*>("RxDBGrid1");
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return form.Controller().windowState.activatedOnce && !form.State().busy &&
                       grid->model()->rowCount() == kBooks;
            },
            60000));
        return grid;
    }
};

TEST_F(TForm1BooksTest, TheCurrentBookIsScrolledIntoViewAndHighlighted) {
    auto form = MakeForm(false);
    QTableView* grid = StartUp(*form);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->currentIndex().row(), kTodaysRow) << "today's release is current";
    EXPECT_EQ(grid->model()->index(kTodaysRow, 0).data().toString(), "Book 041");
    const QRect current = grid->visualRect(grid->model()->index(kTodaysRow, kAuthorColumn));
    EXPECT_TRUE(grid->viewport()->rect().contains(current)) << "scrolled into view";

    // The author column is empty, so the cell's middle shows only its background.
    const QColor highlight = grid->palette().color(QPalette::Active, QPalette::Highlight);
    const auto background = [&](const QRect& cell) {
        return QColor(grid->viewport()->grab().toImage().pixel(cell.center()));
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return background(current) == highlight; }, 10000))
        << background(current).name().toStdString();
    EXPECT_TRUE(grid->hasFocus());
    const QRect other = grid->visualRect(grid->model()->index(kTodaysRow - 2, kAuthorColumn));
    ASSERT_TRUE(grid->viewport()->rect().contains(other));
    EXPECT_NE(background(other), highlight);
}

TEST_F(TForm1BooksTest, AnUnansweredQuestionIsAskedAgainAndAKeywordlessSearchAsksNone) {
    QTranslator* translator = InstallQtTranslations(*QCoreApplication::instance());
    ASSERT_NE(translator, nullptr) << "Qt's Japanese catalogue is installed";
    auto form = MakeForm(false);
    ASSERT_NE(StartUp(*form), nullptr);
    MainController& main = form->Controller();
    main.Setup.SetChecked("AskAddFavo_Checked", true);
    const auto questions = [&] {
        QList<TFormAddFavo*> shown;
        for (TFormAddFavo* question : form->findChildren<TFormAddFavo*>()) {
            if (question->isVisible()) {
                shown << question;
            }
        }
        return shown;
    };

    for (const char* title : {"Book", "Book 04", "Book 0"}) {
        main.searchBar.ComboSyoname.text = title;
        main.FindBooks();
    }
    const QList<TFormAddFavo*> asked = questions();
    ASSERT_EQ(asked.size(), 1);
    TFormAddFavo* question = asked.front();
    EXPECT_EQ(question->findChild<QLabel*>("LabelCount")->text(),
              form->findChild<QLabel*>("StatusBar1")->text())
        << "the count of the latest search";
    auto* yes = question->findChild<QPushButton*>("ButtonYes");
    auto* no = question->findChild<QPushButton*>("ButtonNo");
    ASSERT_NE(yes, nullptr);
    ASSERT_NE(no, nullptr);
    EXPECT_TRUE(yes->text().startsWith("はい")) << yes->text().toStdString();
    EXPECT_TRUE(no->text().startsWith("いいえ")) << no->text().toStdString();
    QCoreApplication::removeTranslator(translator);
    delete translator;

    no->click();
    EXPECT_TRUE(questions().isEmpty());
    main.searchBar.ClearFindFields();
    main.FindBooks();
    EXPECT_EQ(form->findChild<QTableView*>("RxDBGrid1")->model()->rowCount(), kBooks);
    EXPECT_TRUE(questions().isEmpty()) << "nothing to keep";
}

TEST_F(TForm1BooksTest, AQuestionKeepsTheKeywordsItAsksAboutAndALaterSearchWithdrawsIt) {
    auto form = MakeForm(false);
    ASSERT_NE(StartUp(*form), nullptr);
    MainController& main = form->Controller();
    main.Setup.SetChecked("AskAddFavo_Checked", true);
    main.Setup.SetChecked("AskAutoAddFavo_Checked", false);
    TVaskMemTable& favorites = main.data.tables.TableFavo;
    const auto search = [&](const char* title) {
        main.searchBar.ClearFindFields();
        main.searchBar.ComboSyoname.text = title;
        main.FindBooks();
        QPointer<TFormAddFavo> shown;
        for (TFormAddFavo* question : form->findChildren<TFormAddFavo*>()) {
            if (question->isVisible()) {
                shown = question;
            }
        }
        return shown;
    };
    const auto favoriteTitles = [&] {
        std::vector<std::string> titles;
        if (favorites.Active()) {
            for (favorites.First(); !favorites.Eof(); favorites.Next()) {
                titles.push_back(favorites.FieldByName("Syoname").AsString());
            }
        }
        return titles;
    };

    // Left open while the boxes are emptied and a search without keywords runs.
    QPointer<TFormAddFavo> stale = search("Book 04");
    ASSERT_FALSE(stale.isNull());
    QPointer<QPushButton> staleYes = stale->findChild<QPushButton*>("ButtonYes");
    EXPECT_TRUE(search("").isNull()) << "nothing to keep";
    EXPECT_TRUE(QTest::qWaitFor([&] { return staleYes.isNull(); }, 10000))
        << "the question about the earlier search went unanswered";
    EXPECT_FALSE(main.Setup.Checked("AskAutoAddFavo_Checked"));
    EXPECT_TRUE(favoriteTitles().empty());

    // Left open while the boxes are emptied, and answered: its own search is kept.
    QPointer<TFormAddFavo> open = search("Book 04");
    ASSERT_FALSE(open.isNull());
    main.searchBar.ClearFindFields();
    open->findChild<QPushButton*>("ButtonYes")->click();
    EXPECT_TRUE(main.Setup.Checked("AskAutoAddFavo_Checked"));
    EXPECT_EQ(favoriteTitles(), std::vector<std::string>{"Book 04"});
    QPointer<QWidget> editor;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == "FormFavo") {
            editor = window;
        }
    }
    ASSERT_FALSE(editor.isNull()) << "the cards show the new favourite";
    editor->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor.isNull(); }, 10000));
}

TEST_F(TForm1BooksTest, YesOpensTheListOnTheNewFavouriteAndTheQuestionFitsItsTitle) {
    test::WriteTableFile(DefineTableFavo, home_ / "KurofelFav.csv",
                         {{{"Syoname", "x"}}, {{"Syoname", "y"}}, {{"Syoname", "z"}}});
    auto form = MakeForm(false);
    ASSERT_NE(StartUp(*form), nullptr);
    MainController& main = form->Controller();
    main.Setup.SetChecked("AskAddFavo_Checked", true);
    main.windowState.isFavoList = true;
    const auto answerYes = [&](const char* title) {
        main.searchBar.ClearFindFields();
        main.searchBar.ComboSyoname.text = title;
        main.FindBooks();
        TFormAddFavo* question = form->findChild<TFormAddFavo*>();
        ASSERT_NE(question, nullptr);
        // Its title bar holds the title in the title font, and the window's buttons.
        const QFontMetrics metrics(QFontDatabase::systemFont(QFontDatabase::TitleFont));
        const int buttons = 3 * question->style()->pixelMetric(QStyle::PM_TitleBarHeight);
        EXPECT_GE(question->width(),
                  std::min(metrics.horizontalAdvance(question->windowTitle()) + buttons,
                           question->screen()->availableGeometry().width()));
        question->findChild<QPushButton*>("ButtonYes")->click();
    };
    QPointer<QWidget> editor;
    const auto current = [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == "FormFavo2" && window->isVisible()) {
                editor = window;
            }
        }
        return editor ? editor->findChild<QTableView*>("RxDBGrid1")->currentIndex() : QModelIndex();
    };

    answerYes("Book 04");
    EXPECT_EQ(current().data().toString(), "Book 04");
    EXPECT_EQ(current().row(), 3);
    // Also when the list is open on another row.
    auto* grid = editor->findChild<QTableView*>("RxDBGrid1");
    grid->setCurrentIndex(grid->model()->index(0, 0));
    answerYes("Book 05");
    QCoreApplication::processEvents();
    EXPECT_EQ(current().data().toString(), "Book 05");
    editor->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor.isNull(); }, 10000));
}

TEST_F(TForm1BooksTest, TheSortArrowPointsDownForTheDescendingSort) {
    auto form = MakeForm(false);
    QTableView* grid = StartUp(*form);
    ASSERT_NE(grid, nullptr);
    QHeaderView& header = *grid->horizontalHeader();
    EXPECT_EQ(test::ArrowDirection(header, 0), -1) << "ascending by title";
    EXPECT_EQ(test::ArrowDirection(header, kReleaseColumn), 0);

    // A new column sorts descending, a second click on it ascending.
    const QPoint title(header.sectionViewportPosition(kReleaseColumn) + 10, header.height() / 2);
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, title);
    ASSERT_EQ(form->Controller().windowState.SortMarker, 1);
    EXPECT_EQ(test::ArrowDirection(header, kReleaseColumn), 1);
    EXPECT_EQ(test::ArrowDirection(header, 0), 0);
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, title);
    ASSERT_EQ(form->Controller().windowState.SortMarker, 2);
    EXPECT_EQ(test::ArrowDirection(header, kReleaseColumn), -1);
}

TEST_F(TForm1BooksTest, AnOpenFavouritesEditorKeepsEveryFavouriteAndItsTypingThroughTheUpdate) {
    test::WriteTableFile(DefineTableFavo, home_ / "KurofelFav.csv",
                         {{{"Syoname", "x"}}, {{"Syoname", "y"}}});
    auto form = MakeForm(false);
    ASSERT_NE(StartUp(*form), nullptr);
    AddIdlePlugIn(*form);
    MainController& main = form->Controller();
    main.Setup.SetChecked("AutoInfomation_Checked", true);
    const auto occurrences = [](const std::string& text, const std::string& line) {
        std::size_t count = 0;
        for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
            ++count;
        }
        return count;
    };
    for (const bool list : {true, false}) {
        SCOPED_TRACE(list ? "list" : "cards");
        main.windowState.isFavoList = list;
        Action(*form, "ActionEditFavo")->trigger();
        QPointer<QWidget> editor;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == (list ? "FormFavo2" : "FormFavo") && window->isVisible()) {
                editor = window;
            }
        }
        ASSERT_TRUE(editor);
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
        auto* grid = editor->findChild<QTableView*>("RxDBGrid1");
        // The titles the editor shows, in alphabetical order.
        const auto shown = [&] {
            QStringList titles;
            if (list) {
                for (int row = 0; row < grid->model()->rowCount(); ++row) {
                    titles << grid->model()->index(row, 0).data().toString();
                }
            } else {
                for (const QLineEdit* title : editor->findChildren<QLineEdit*>("DBEditSyoname")) {
                    if (title->isVisibleTo(editor)) {
                        titles << title->text();
                    }
                }
            }
            titles.sort();
            return titles;
        };
        // A new favourite's title still being typed when the update starts.
        editor->findChild<QPushButton*>("ButtonAdd")->click();
        QTest::keyClicks(QApplication::focusWidget(), "z");
        Action(*form, "ActionDLL")->trigger();
        const std::string log = home_.ReadFile("Kurofel.log");
        EXPECT_EQ(occurrences(log, cp932::FromUtf8("0件通知しました.")), list ? 1u : 2u)
            << "the update notified";
        QCoreApplication::processEvents();
        EXPECT_EQ(shown(), (QStringList{"x", "y", "ｚ"}));
        EXPECT_NE(home_.ReadFile("KurofelFav.csv").find(cp932::FromUtf8("ｚ")), std::string::npos);

        if (list) {
            // The arrow goes with the sort: F4 writes the table and opens it in its file's
            // order.
            QHeaderView& header = *grid->horizontalHeader();
            header.sectionClicked(0);
            EXPECT_EQ(test::ArrowDirection(header, 0), 1) << "down for descending";
            Action(*form, "ActionFindFavo")->trigger();
            QCoreApplication::processEvents();
            EXPECT_EQ(shown(), (QStringList{"x", "y", "ｚ"}));
            EXPECT_EQ(test::ArrowDirection(header, 0), 0);
            header.sectionClicked(1);
            header.sectionClicked(0);
            EXPECT_EQ(test::ArrowDirection(header, 0), 1) << "a first click sorts descending";
        }
        // The new favourite goes for the next turn.
        TVaskMemTable& favorites = main.data.tables.TableFavo;
        ASSERT_TRUE(favorites.Locate("Syoname", Variant(cp932::FromUtf8("ｚ")), 0));
        favorites.Delete();
        editor->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor.isNull(); }, 10000));
    }
}

TEST_F(TForm1BooksTest, AFirstStartFitsTheColumnsToTheFontThenKeepsTheStoredWidths) {
    constexpr int kNarrow = 40;
    {
        auto form = MakeForm(false);
        QTableView* grid = StartUp(*form);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->font().family(), "IPAPGothic") << "no font in the settings";
        QHeaderView& header = *grid->horizontalHeader();
        QAbstractItemView& view = *grid;
        for (const int column :
             {kReleaseColumn, kPriceColumn, kCategoryColumn, kMarkColumn, kChangedColumn}) {
            EXPECT_GE(grid->columnWidth(column), view.sizeHintForColumn(column))
                << "the texts of column " << column << " fit";
            EXPECT_GE(grid->columnWidth(column), header.sectionSizeHint(column))
                << "the title of column " << column << " fits beside the arrow";
        }
        grid->setColumnWidth(kChangedColumn, kNarrow);
        EXPECT_TRUE(form->close());
    }
    auto form = MakeForm(false);
    QTableView* grid = StartUp(*form);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->columnWidth(kChangedColumn), kNarrow) << "the stored width wins";
}

// The window on a program folder whose plug-ins read the sample store.
class TForm1StoreTest : public TForm1Test {
protected:
    void SetUp() override {
        TForm1Test::SetUp();
        store_ = std::make_unique<test::SampleStoreProcess>(KUROFEL_SAMPLESTORE, CatalogueStep());
        store_->PrepareProgramFolder(home_, KUROFEL_PLUGIN_DIR);
        storeBooks_ = static_cast<int>(store_->Books());
    }

    // Which part of the catalogue the store sells (every n-th book): a tenth gives a list to
    // click in and keeps the update short.
    virtual std::size_t CatalogueStep() const { return 10; }

    // Shows the window and waits until its first start has updated and listed the books.
    void StartUp(TForm1& form) {
        form.show();
        grid_ = form.findChild<QTableView*>("RxDBGrid1");
        ASSERT_NE(grid_, nullptr);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return form.Controller().windowState.activatedOnce && !form.State().updateRunning &&
                       !form.State().busy && grid_->model()->rowCount() > 0;
            },
            240000));
    }

    QString Cell(int row, int column) const {
        return grid_->model()->index(row, column).data().toString();
    }

    void Click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        grid_->scrollTo(grid_->model()->index(row, 0));
        const QRect cell = grid_->visualRect(grid_->model()->index(row, 0));
        QTest::mouseClick(grid_->viewport(), Qt::LeftButton, modifiers, cell.center());
    }

    QList<int> SelectedRows() const {
        QList<int> rows;
        for (const QModelIndex& index : grid_->selectionModel()->selectedRows()) {
            rows << index.row();
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    std::unique_ptr<test::SampleStoreProcess> store_;
    int storeBooks_ = 0;
    QTableView* grid_ = nullptr;
};

// A list long enough for a fill that lets messages run several times.
class TForm1LongListTest : public TForm1StoreTest {
protected:
    std::size_t CatalogueStep() const override { return 2; }
};

TEST_F(TForm1StoreTest, AFirstStartUpdatesAndListsEveryBookThenThePurchaseListOnlyMarkedOnes) {
    auto form = MakeForm(false);
    ASSERT_NO_FATAL_FAILURE(StartUp(*form));
    EXPECT_TRUE(answerer_.texts.contains("最初にインターネットから本の発売情報を更新します."))
        << answerer_.texts.join('|').toStdString();
    EXPECT_TRUE(home_.Exists("KurofelMas.dat"));
    EXPECT_TRUE(form->isVisible());

    // Nothing is marked yet, so the start loads every book instead of the purchase list.
    ASSERT_EQ(grid_->model()->rowCount(), storeBooks_);
    EXPECT_EQ(form->State().viewMode, ViewMode::AllBooks);
    const QStringList titles = {"タイトル", "著者名", "発売日", "価格", "シリーズ名",
                                "出版社",   "大分類", "中分類", "ISBN", "☆",
                                "NDC",      "解説",   "更新日"};
    for (int column = 0; column < titles.size(); ++column) {
        EXPECT_EQ(grid_->model()->headerData(column, Qt::Horizontal).toString(), titles[column]);
    }
    for (int row = 0; row < storeBooks_; ++row) {
        ASSERT_FALSE(Cell(row, 0).isEmpty()) << "row " << row << " has no title";
        ASSERT_FALSE(Cell(row, 8).isEmpty()) << "row " << row << " has no ISBN";
    }

    // The memo pane and the link label follow the current row.
    Click(3);
    auto* link = form->findChild<QLabel*>("DBText1");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->text().startsWith("http://")) << link->text().toStdString();
    EXPECT_EQ(form->findChild<QPlainTextEdit*>("DBMemo1")->toPlainText(), Cell(3, 11));

    // Shift-click: the range from the row clicked last.
    Click(6, Qt::ShiftModifier);
    EXPECT_EQ(SelectedRows(), QList<int>({3, 4, 5, 6}));
    Click(1, Qt::ShiftModifier);
    EXPECT_EQ(SelectedRows(), QList<int>({1, 2, 3}));

    // Dragging with the button held selects the rows between press and release.
    const QPoint from = grid_->visualRect(grid_->model()->index(2, 0)).center();
    const QPoint to = grid_->visualRect(grid_->model()->index(5, 0)).center();
    QTest::mousePress(grid_->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(grid_->viewport(), to);
    QTest::mouseRelease(grid_->viewport(), Qt::LeftButton, {}, to);
    EXPECT_EQ(SelectedRows(), QList<int>({2, 3, 4, 5}));

    // Two marked books make up the purchase list.
    TVaskMemTable& books = form->Controller().data.tables.TableMas;
    if (!books.Active()) {
        books.Open();
    }
    QStringList marked;
    books.First();
    for (int i = 0; i < 2; ++i, books.Next()) {
        books.Edit();
        books.FieldByName("Flag").SetAsInteger(FlagMark);
        books.Post();
        marked << QString::fromStdString(cp932::ToUtf8(books.FieldByName("ISBN").AsString()));
    }
    QAction* purchaseList = Action(*form, "ActionDispFavo");
    purchaseList->trigger();
    ASSERT_EQ(grid_->model()->rowCount(), 2);
    EXPECT_EQ(form->State().viewMode, ViewMode::PurchaseList);
    EXPECT_TRUE(purchaseList->isChecked());
    QStringList shown = {Cell(0, 8), Cell(1, 8)};
    shown.sort();
    marked.sort();
    EXPECT_EQ(shown, marked);
    EXPECT_EQ(Cell(0, 9), "") << "no mark column entry in the purchase list";

    Action(*form, "ActionALLView")->trigger();
    EXPECT_EQ(grid_->model()->rowCount(), storeBooks_);
    EXPECT_FALSE(purchaseList->isChecked());
    EXPECT_TRUE(form->findChild<QLabel*>("StatusBar1")->text().endsWith("件見つかりました. "));
    EXPECT_TRUE(form->close());
}

TEST_F(TForm1LongListTest, TheWaitWindowsCancelEndsALongFill) {
    auto form = MakeForm(false);
    ASSERT_NO_FATAL_FAILURE(StartUp(*form));
    ASSERT_EQ(grid_->model()->rowCount(), storeBooks_);

    bool pressed = false;
    // Runs inside the fill's message pumping, once the wait window is up.
    QTimer::singleShot(0, form.get(), [&] {
        auto* wait = form->findChild<TWaitForm*>();
        ASSERT_NE(wait, nullptr);
        auto* cancel = wait->findChild<QPushButton*>("ButtonCancel");
        ASSERT_TRUE(cancel->isEnabled());
        cancel->click();
        pressed = true;
    });
    Action(*form, "ActionALLView")->trigger();
    ASSERT_TRUE(pressed);
    const int rows = grid_->model()->rowCount();
    EXPECT_GT(rows, 0) << "the rows found so far stay";
    EXPECT_LT(rows, storeBooks_);
    EXPECT_FALSE(form->WaitWindowState().Exists());
    EXPECT_TRUE(form->findChild<QLabel*>("StatusBar1")->text().endsWith("件見つかりました. "));
}

} // namespace
} // namespace kurofel
