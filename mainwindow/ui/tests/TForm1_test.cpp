#include "mainwindow/ui/TForm1.h"

#include "common/ui/AboutForm.h"
#include "mainwindow/HandOverRequest.h"
#include "database/LongOperation.h"
#include "platform/cp932.h"
#include "tests/support/ScopedRuntimeDir.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

namespace kurofel {
namespace {

using namespace std::string_literals;

bool Done(const std::future<HandOverResult>& result) {
    return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

class TForm1Test : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.Listen(kInstanceName)); }

    // Sends from another thread while this one runs the window's messages.
    HandOverResult Send(HandOverMessage message) {
        auto result = std::async(std::launch::async,
                                 [message] { return SendHandOver(kInstanceName, message); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return Done(result); }, 20000));
        return result.get();
    }

    test::ScopedRuntimeDir runtime_;
    HandOverServer server_;
};

TEST_F(TForm1Test, IsTheNamedMainWindowWithAnEmptyListAndTheAboutBox) {
    TForm1 form(false);
    EXPECT_EQ(form.objectName(), "TForm1");
    EXPECT_EQ(form.windowTitle(), "クロフェル");
    auto* grid = form.findChild<QTableView*>();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->model()->rowCount(), 0);

    auto* about = form.findChild<QAction*>("mAbout");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), "バージョン情報...");
    about->trigger();
    auto* box = form.findChild<TAboutForm*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    about->trigger();
    EXPECT_EQ(form.findChildren<TAboutForm*>().size(), 1) << "made once";
    box->close();
}

TEST_F(TForm1Test, ShowsTheStatusAndTheCommandStatesOfItsState) {
    TForm1 form(false);
    QAction exit;
    QAction cancel;
    form.BindCommand(Command::ActionExit, &exit);
    form.BindCommand(Command::ActionCancel, &cancel);
    EXPECT_TRUE(exit.isEnabled());
    EXPECT_FALSE(cancel.isEnabled());
    auto* status = form.findChild<QLabel*>("StatusBar1");
    ASSERT_NE(status, nullptr);
    {
        LongOperation op(form.State(), cp932::FromUtf8("検索中..."));
        EXPECT_FALSE(exit.isEnabled());
        EXPECT_TRUE(cancel.isEnabled());
        EXPECT_EQ(status->text(), "検索中...");
        form.State().ActionCancelExecute();
        EXPECT_EQ(status->text(), "中止...");
    }
    EXPECT_TRUE(exit.isEnabled());
    EXPECT_FALSE(cancel.isEnabled());
}

TEST_F(TForm1Test, ClosingIsRefusedWhileAnOperationRunsAndCancelsIt) {
    TForm1 form(false);
    form.show();
    form.State().busy = true;
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.State().cancelRequested);
    form.State().busy = false;
    EXPECT_TRUE(form.close());
}

TEST_F(TForm1Test, ADownloadRequestRunsTheUpdateAndAnswersWithItsOutcome) {
    TForm1 form(false);
    form.AttachHandOver(server_);
    int runs = 0;
    bool updateStarts = false;
    form.SetUpdateEntry([&] {
        ++runs;
        return updateStarts;
    });

    EXPECT_EQ(Send({272, "download\0"s}), HandOverResult::Ignored);
    EXPECT_EQ(Send({273, "Download\0"s}), HandOverResult::Ignored);
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(form.State().autoMode);

    EXPECT_EQ(Send(DownloadMessage()), HandOverResult::Refused);
    updateStarts = true;
    EXPECT_EQ(Send(DownloadMessage()), HandOverResult::Accepted);
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(form.State().autoMode);
    EXPECT_FALSE(form.isVisible()) << "the window stays as it was";
}

TEST_F(TForm1Test, ARequestDuringARunningUpdateIsHandledInsideItsMessagePumping) {
    TForm1 form(false);
    form.AttachHandOver(server_);
    bool updating = false;
    std::optional<HandOverResult> inner;
    form.SetUpdateEntry([&] {
        if (updating) {
            return false;
        }
        updating = true;
        // The update lets messages run while it works, as every long loop does.
        auto result = std::async(std::launch::async,
                                 [] { return SendHandOver(kInstanceName, DownloadMessage()); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return Done(result); }, 20000));
        inner = Done(result) ? std::optional(result.get()) : std::nullopt;
        updating = false;
        return true;
    });
    EXPECT_EQ(Send(DownloadMessage()), HandOverResult::Accepted);
    EXPECT_EQ(inner, HandOverResult::Refused);
}

TEST_F(TForm1Test, ARestoreRequestBringsTheWindowBack) {
    TForm1 form(false);
    form.AttachHandOver(server_);
    form.showMinimized();
    EXPECT_EQ(Send(RestoreMessage()), HandOverResult::Accepted);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.isMinimized());
}

TEST_F(TForm1Test, AStartWithAnArgumentRunsTheUpdateOnceAndCloses) {
    TForm1 form(true);
    int runs = 0;
    form.SetUpdateEntry([&] {
        ++runs;
        return true;
    });
    form.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 20000));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(form.State().autoMode);
    EXPECT_TRUE(form.State().activatedOnce);
}

TEST_F(TForm1Test, AFailingAutomaticUpdateStillClosesTheWindow) {
    TForm1 form(true);
    form.SetUpdateEntry([]() -> bool { throw std::runtime_error("no plug-in"); });
    form.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 20000));
    EXPECT_EQ(form.State().StatusText(), "no plug-in");
}

TEST_F(TForm1Test, AnInteractiveStartStaysOpen) {
    TForm1 form(false);
    int runs = 0;
    form.SetUpdateEntry([&] {
        ++runs;
        return true;
    });
    form.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.State().activatedOnce; }, 20000));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(runs, 0);
}

} // namespace
} // namespace kurofel
