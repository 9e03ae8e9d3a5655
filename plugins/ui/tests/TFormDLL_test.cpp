/*
 * Tests the download window against a fake HTTP server inside a temporary program folder. Each
 * test builds a window around a run written in place, shows it, clicks its buttons with QTest and
 * waits on server requests or widget state. It then checks which buttons are enabled, the
 * captions, the memo, the log file, the stored placement, the address handed to the shell opener
 * and the About box. The fixture's "/stall" route sends its opening piece and holds the rest for
 * kForever, so a request stays open until Skip or Stop ends it. Form() finds the widgets by object
 * name, so those names are part of what is tested.
 */
#include "plugins/ui/TFormDLL.h"

#include "common/RunProgram.h"
#include "common/ui/AboutForm.h"
#include "platform/cp932.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TempProgramFolder.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace kurofel {
namespace {

using test::FakeChunk;
using test::FakeHttpServer;
using test::FakeResponse;
using test::kForever;

// Turns test literals into the CP932 bytes the engine takes, for captions, titles and searches in
// the log.
std::string Cp932(const char* utf8) {
    return cp932::FromUtf8(utf8);
}

// Lets the window's events run until `done` holds; false after a generous limit.
template <typename Predicate> bool WaitUntil(Predicate done) {
    // Processes events while polling, with a limit of 20000 ms.
    return QTest::qWaitFor(done, 20000);
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search restarts one byte after each hit, so overlapping matches are counted: "aaa" with
    // "aa" finds 0, then 1, giving 2.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class TFormDLLTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder.WriteFile("Kurofel.ini", "[TSetup]\r\nTimeOut_Text=600\r\n");
        server.Route("/stall", FakeResponse::Pieces({{0, "<html>"}, {kForever, "</html>"}}));
    }
    // Drops a fake shell opener installed by a test so it cannot reach the next test.
    void TearDown() override { SetShellOpener({}); }

    std::unique_ptr<TFormDLL> Form(PlugInRun run,
                                   const PlugInProfile& profile = TomorivaProfile()) {
        // The registry file lies in the test folder, so each test starts with no stored placement;
        // the member pointers are reset to the newest form's widgets.
        auto form = std::make_unique<TFormDLL>(profile, folder.Path(), std::move(run),
                                               RegistryStore(folder / "registry.ini"));
        play = form->findChild<QPushButton*>("ButtonPlay");
        skip = form->findChild<QPushButton*>("ButtonSkip");
        stop = form->findChild<QPushButton*>("ButtonStop");
        pause = form->findChild<QPushButton*>("ButtonPause");
        caption = form->findChild<QLabel*>("Panel1Caption");
        memo = form->findChild<QPlainTextEdit*>("Memo1");
        return form;
    }

    // Fetches the stalled page again after every Skip, until Stop.
    PlugInRun StalledRun() {
        // Makes at most 10 requests, each held by "/stall"; a Skip is cleared so the loop makes
        // one more request, Stop ends the loop, and runEnded is set on the way out.
        return [this](TPlugInEngine& e) {
            e.Progress().SetPanelCaption(Cp932("来月の文庫"));
            for (int request = 0; request < 10 && !e.StopRequested(); ++request) {
                fetched.push_back(e.GetHttpFile(server.Url("/stall"), e.TempFile("page.html")));
                if (e.SkipRequested()) {
                    e.ClearSkip();
                }
            }
            runEnded = true;
        };
    }

    // Lets the window's events run until the server has read `count` requests.
    bool Requested(std::size_t count) {
        return WaitUntil([&] { return server.Requests().size() >= count; });
    }

    std::vector<bool> Enabled() const {
        // Same order as the Buttons alias: Resume, Skip, Stop, Pause.
        return {play->isEnabled(), skip->isEnabled(), stop->isEnabled(), pause->isEnabled()};
    }

    std::string Log() const { return folder.ReadFile("Kurofel.log"); }

    test::TempProgramFolder folder;
    FakeHttpServer server;
    std::vector<std::int64_t> fetched;
    std::atomic<bool> runEnded{false};
    QPushButton* play = nullptr;
    QPushButton* skip = nullptr;
    QPushButton* stop = nullptr;
    QPushButton* pause = nullptr;
    QLabel* caption = nullptr;
    QPlainTextEdit* memo = nullptr;
};

using Buttons = std::vector<bool>; // 再開, スキップ, 停止, 一時停止

TEST_F(TFormDLLTest, ButtonsFollowPauseResumeSkipAndStop) {
    auto form = Form(StalledRun());
    EXPECT_EQ(play->text(), "再開");
    EXPECT_EQ(skip->text(), "スキップ");
    EXPECT_EQ(stop->text(), "停止");
    EXPECT_EQ(pause->text(), "一時停止");
    // Before show only Resume is disabled, because nothing is paused yet.
    EXPECT_EQ(Enabled(), (Buttons{false, true, true, true}));

    form->show();
    ASSERT_TRUE(Requested(1));
    ASSERT_TRUE(WaitUntil([&] { return caption->text() == "来月の文庫"; }));
    EXPECT_EQ(Enabled(), (Buttons{false, true, true, true}));

    QTest::mouseClick(pause, Qt::LeftButton);
    EXPECT_EQ(Enabled(), (Buttons{true, true, true, false}));
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_EQ(Enabled(), (Buttons{false, true, true, true}));

    // Skip ends the pause and the stalled request; the run goes on with its next request.
    QTest::mouseClick(pause, Qt::LeftButton);
    QTest::mouseClick(skip, Qt::LeftButton);
    EXPECT_EQ(Enabled(), (Buttons{false, true, true, true}));
    // The caption gets "スキップ..." appended while the skipped request is ending.
    EXPECT_EQ(caption->text(), "来月の文庫スキップ...");
    ASSERT_TRUE(Requested(2));
    QTest::mouseClick(skip, Qt::LeftButton);
    EXPECT_EQ(caption->text(), "来月の文庫スキップ...");
    ASSERT_TRUE(Requested(3));

    QTest::mouseClick(stop, Qt::LeftButton);
    // After Stop every button is disabled, and the window closes itself once the run returns.
    EXPECT_EQ(Enabled(), (Buttons{false, false, false, false}));
    ASSERT_TRUE(WaitUntil([&] { return !form->isVisible(); }));
    EXPECT_TRUE(runEnded);
    // Three requests were made, one before each of the two Skips and one ended by Stop, and each
    // of the three returned 0.
    EXPECT_EQ(fetched, (std::vector<std::int64_t>{0, 0, 0}));
    EXPECT_EQ(server.Requests().size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(form->Engine().TempFile("page.html")));
    EXPECT_EQ(Count(Log(), Cp932("スキップボタン押下")), 2u);
    EXPECT_EQ(Count(Log(), Cp932("停止ボタン押下")), 1u);
}

TEST_F(TFormDLLTest, StopDuringAPauseEndsTheRunWithoutEnablingPause) {
    auto form = Form(StalledRun());
    form->show();
    ASSERT_TRUE(Requested(1));
    QTest::mouseClick(pause, Qt::LeftButton);
    EXPECT_EQ(Enabled(), (Buttons{true, true, true, false}));
    QTest::mouseClick(stop, Qt::LeftButton);
    // Stop during a pause does not enable Resume again, and no second request is made.
    EXPECT_EQ(Enabled(), (Buttons{false, false, false, false}));
    ASSERT_TRUE(WaitUntil([&] { return !form->isVisible(); }));
    EXPECT_EQ(Enabled(), (Buttons{false, false, false, false}));
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(TFormDLLTest, ProgressOfTheRunReachesTheWindow) {
    server.Route("/list.html", FakeResponse::Text("<html>"));
    std::atomic<bool> seen{false};
    auto form = Form([&](TPlugInEngine& e) {
        e.Progress().SetPanelCaption(Cp932("今月のコミック"));
        for (int i = 1; i <= 101; ++i) {
            e.Progress().AddMemoTitle(Cp932("本") + std::to_string(i));
        }
        // The run holds here until the test has seen the first 101 titles, so the count before the
        // memo is emptied can be checked.
        while (!seen && !e.StopRequested()) {
            e.Sleep(10);
        }
        // A title beyond the hundredth line empties the memo first.
        for (int i = 102; i <= 104; ++i) {
            e.Progress().AddMemoTitle(Cp932("本") + std::to_string(i));
        }
        e.GetHttpFile(server.Url("/list.html"), e.TempFile("list.html"));
    });
    EXPECT_EQ(form->windowTitle(), "トモリバデータダウンロード中...");
    EXPECT_EQ(form->findChild<QToolButton*>("SpeedButtonURL")->toolTip(), "ホームページを開く");
    memo->setPlainText("left from before");

    form->show();
    // The text set before show is gone by the time the titles arrive, and the first line is the
    // run's first title.
    ASSERT_TRUE(WaitUntil([&] { return memo->blockCount() == 101; }));
    EXPECT_EQ(memo->toPlainText().split('\n').first(), "本1");
    EXPECT_EQ(caption->text(), "今月のコミック");
    seen = true;

    ASSERT_TRUE(WaitUntil([&] { return !form->isVisible(); }));
    EXPECT_EQ(memo->toPlainText(), "本102\n本103\n本104");
    // "<html>" is 6 bytes, so the status bar reports 6 received, and the tooltip holds the fetched
    // address.
    EXPECT_EQ(form->statusBar()->currentMessage(), "Received 6 bytes");
    EXPECT_EQ(form->statusBar()->toolTip(), QString::fromStdString(server.Url("/list.html")));
    EXPECT_EQ(Enabled(), (Buttons{false, false, false, false}));
}

TEST_F(TFormDLLTest, EachProgramShowsItsCaptionsAndClosesAfterItsRun) {
    struct Case {
        const PlugInProfile& profile;
        QString windowCaption;
        QString panelCaption;
        const char* runTitle;
    };
    const Case cases[] = {
        {TomorivaProfile(), "トモリバデータダウンロード中...", "", "*** トモリバDLL ***"},
        {PelboProfile(), "Pelboデータダウンロード中...", "Pelboダウンロード", "*** Pelbo DLL ***"},
    };
    for (const Case& c : cases) {
        {
            auto form = Form([](TPlugInEngine&) {}, c.profile);
            EXPECT_EQ(form->windowTitle(), c.windowCaption);
            form->show();
            ASSERT_TRUE(WaitUntil([&] { return !form->isVisible(); }));
            EXPECT_EQ(caption->text(), c.panelCaption);
            EXPECT_EQ(Enabled(), (Buttons{false, false, false, false}));
        }
        const std::string log = Log();
        EXPECT_NE(log.find(Cp932(c.runTitle)), std::string::npos) << c.runTitle;
        // The window has gone with its log: the run's lines lie between START and END.
        EXPECT_NE(log.rfind("--- END ---"), std::string::npos);
        EXPECT_LT(log.rfind("--- START ---"), log.rfind(Cp932(c.runTitle)));
        EXPECT_LT(log.rfind(Cp932(c.runTitle)), log.rfind("--- END ---"));
    }
}

TEST_F(TFormDLLTest, ClosingDuringARunStopsItAndKeepsThePlacement) {
    auto form = Form(StalledRun());
    form->setGeometry(100, 120, 400, 300);
    form->show();
    ASSERT_TRUE(Requested(1));

    EXPECT_TRUE(form->close());
    EXPECT_TRUE(runEnded);
    EXPECT_EQ(fetched, std::vector<std::int64_t>{0});
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(form->Engine().TempFile("page.html")));
    // Closing is no press of Stop.
    EXPECT_EQ(Log().find(Cp932("停止ボタン押下")), std::string::npos);

    RegistryStore registry(folder / "registry.ini");
    // Geometry 100,120,400,300 is stored as left, top, right, bottom: 100+400=500 and 120+300=420.
    EXPECT_EQ(registry.ReadString("TFormDLL", "NormPos"), "100,120,500,420");
    EXPECT_EQ(registry.ReadInteger("TFormDLL", "ShowCmd"), 1);

    // A window with another profile gets the same rectangle because both use the same "TFormDLL"
    // subkey.
    auto next = Form([](TPlugInEngine&) {}, PelboProfile());
    EXPECT_EQ(next->geometry(), QRect(100, 120, 400, 300));
    // Storing ShowCmd 3 makes the next window start maximised.
    registry.WriteInteger("TFormDLL", "ShowCmd", 3);
    auto maximised = Form([](TPlugInEngine&) {});
    EXPECT_TRUE(maximised->windowState() & Qt::WindowMaximized);
}

TEST_F(TFormDLLTest, TopPageOpensOnlyAnHttpAddress) {
    std::vector<std::string> opened;
    SetShellOpener([&opened](const std::string& target) {
        opened.push_back(target);
        return std::vector<std::string>{"true"};
    });
    struct Case {
        const char* topUrl; // empty: none in the settings
        const char* expected;
    };
    const Case cases[] = {
        {"", "http://tomo-riva.localhost:18080/"},
        {"https://store.example/top?a=1", "https://store.example/top?a=1"},
        {"HTTP://store.example/", "http://store.example/"},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"http://", nullptr},
    };
    for (const Case& c : cases) {
        folder.WriteFile("Kurofel.ini", std::string("[Tomoriva]\r\nTopURL=") + c.topUrl + "\r\n");
        opened.clear();
        auto form = Form([](TPlugInEngine&) {});
        form->findChild<QToolButton*>("SpeedButtonURL")->click();
        // A null expected value means nothing may reach the shell opener; an empty TopURL opens
        // the address the settings fall back to.
        if (c.expected != nullptr) {
            EXPECT_EQ(opened, std::vector<std::string>{c.expected}) << c.topUrl;
        } else {
            EXPECT_TRUE(opened.empty()) << c.topUrl;
        }
    }
}

TEST_F(TFormDLLTest, AboutBoxOpensOnceAndGoesWithTheWindow) {
    auto form = Form([](TPlugInEngine&) {});
    auto* about = form->findChild<QToolButton*>("SpeedButtonAbout");
    about->click();
    about->click();
    const auto boxes = form->findChildren<TAboutForm*>();
    // Two clicks leave one non-modal box owned by the window, and closing the window hides it.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0]->isVisible());
    EXPECT_FALSE(boxes[0]->isModal());
    form->close();
    EXPECT_FALSE(boxes[0]->isVisible());
}

} // namespace
} // namespace kurofel
