/*
 * Tests the worker that opens the most recently set address once per pass, with each pass ending
 * in a pause supplied from outside. SteppedPause lets each test hold the worker inside a numbered
 * pause and release it with Advance. RecordingOpener keeps every address that was opened. Because
 * of this, every SetURL call made between two Advance calls lands in the same pass. The worker
 * starts pausing on its own as soon as it is constructed, and the last test checks that
 * destruction stops it even inside a pause.
 */
#include "mainwindow/JumpHomepage.h"

#include "mainwindow/tests/helpers/JumpHomepageFakes.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace kurofel::test {
namespace {

TEST(JumpHomepage, OpensOnlyTheLastAddressSetWithinOnePause) {
    SteppedPause pause;
    RecordingOpener opener;
    TJumpHomepage jump(opener.Opener(), pause.Pause());
    // The worker pauses before it looks at any address, so nothing can have been opened until the
    // first Advance.
    ASSERT_TRUE(pause.WaitForPause(1));
    EXPECT_TRUE(opener.Opened().empty());

    jump.SetURL("http://first.example/");
    jump.SetURL("http://second.example/");
    // Both addresses were set within the same pause, so the second one overwrites the first before
    // the worker reads the slot.
    pause.Advance();
    ASSERT_TRUE(pause.WaitForPause(2));
    EXPECT_EQ(opener.Opened(), (std::vector<std::string>{"http://second.example/"}));

    // The slot was emptied: the next pass opens nothing again.
    pause.Advance();
    ASSERT_TRUE(pause.WaitForPause(3));
    jump.SetURL("/program/help/kurofel.html");
    pause.Advance();
    ASSERT_TRUE(pause.WaitForPause(4));
    EXPECT_EQ(opener.Opened(),
              (std::vector<std::string>{"http://second.example/", "/program/help/kurofel.html"}));
}

TEST(JumpHomepage, GoesOnAfterAnAddressThatCannotBeOpened) {
    SteppedPause pause;
    RecordingOpener opener;
    TJumpHomepage jump(opener.Opener(), pause.Pause());
    ASSERT_TRUE(pause.WaitForPause(1));
    // The "throw" address is not recorded, yet the next pass still opens the following address, so
    // a failed open does not stop the loop.
    jump.SetURL("throw");
    pause.Advance();
    ASSERT_TRUE(pause.WaitForPause(2));
    jump.SetURL("http://after.example/");
    pause.Advance();
    ASSERT_TRUE(pause.WaitForPause(3));
    EXPECT_EQ(opener.Opened(), (std::vector<std::string>{"http://after.example/"}));
}

TEST(JumpHomepage, StopEndsTheConditionPause) {
    RecordingOpener opener;
    std::mutex mutex;
    std::condition_variable entered;
    int pauses = 0;
    int pausesEnded = 0;
    // A pause far longer than any test run: only the stop can end it.
    const TJumpHomepage::Pause longPause = TJumpHomepage::ConditionPause(std::chrono::hours(24));
    {
        // Wraps ConditionPause so that the test can count, under the mutex, each entry into a
        // pause and each return from one.
        TJumpHomepage jump(opener.Opener(), [&](std::stop_token stop) {
            {
                const std::lock_guard lock(mutex);
                ++pauses;
            }
            entered.notify_all();
            longPause(stop);
            const std::lock_guard lock(mutex);
            ++pausesEnded;
        });
        std::unique_lock lock(mutex);
        // Waits until the worker is inside its first pause before leaving the scope, so only the
        // destructor's stop can end that pause.
        ASSERT_TRUE(entered.wait_for(lock, kGenerous, [&] { return pauses == 1; }));
    }
    // The destructor stopped and joined the worker inside its first pause.
    EXPECT_EQ(pauses, 1);
    // One ended pause shows that ConditionPause returned on the stop request, long before its 24
    // hours ran out.
    EXPECT_EQ(pausesEnded, 1);
    EXPECT_TRUE(opener.Opened().empty());
}

} // namespace
} // namespace kurofel::test
