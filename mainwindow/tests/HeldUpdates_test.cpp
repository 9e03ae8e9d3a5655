#include "mainwindow/HeldUpdates.h"

#include "platform/Fd.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace kurofel {
namespace {

// A second start's end of its connection: what the window tells it, by name.
class Start {
public:
    Start() : Start(Pair()) {}

    std::unique_ptr<HandOverPending> Sender() { return std::move(sender_); }
    // Stops waiting, as a start does at its limit.
    void GiveUp() { own_.Close(); }
    // The notes and the reply since the last look, then "end" once the window has hung up.
    std::string Told() {
        std::string told;
        for (;;) {
            char frame[8];
            const ssize_t got = ::recv(own_.Get(), frame, sizeof frame, MSG_DONTWAIT);
            if (got != static_cast<ssize_t>(sizeof frame)) {
                return got == 0 ? told + "end" : told;
            }
            std::uint32_t code = 0;
            std::memcpy(&code, frame, sizeof code);
            told += Name(code) + " ";
        }
    }

private:
    struct Ends {
        int window = -1;
        int start = -1;
    };
    static Ends Pair() {
        int ends[2] = {-1, -1};
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        return {ends[0], ends[1]};
    }
    explicit Start(Ends ends)
        : sender_(std::make_unique<HandOverPending>(ends.window)), own_(ends.start) {}
    static std::string Name(std::uint32_t code) {
        static const char* const replies[] = {"Ignored",    "Accepted",   "Refused",
                                              "Incomplete", "Unnotified", "NoWindow"};
        static const char* const notes[] = {"Held", "Taken", "Received"};
        if (code < std::size(replies)) {
            return replies[code];
        }
        if (code >= 100 && code - 100 < std::size(notes)) {
            return notes[code - 100];
        }
        return std::to_string(code);
    }

    std::unique_ptr<HandOverPending> sender_;
    Fd own_;
};

using Window = HeldUpdates::Window;

// What the window is to do with a request, and what the start hears at once.
TEST(HeldUpdates, ARequestIsServedJoinsTheUpdateUnderWayOrIsHeld) {
    const struct {
        const char* what;
        HandOverRequest request;
        Window window;
        bool served;
        const char* told;
        bool heldForLater = false;
    } cases[] = {
        {"an update while the window is idle", HandOverRequest::Download, {}, true, "Accepted end"},
        {"the window back",
         HandOverRequest::Restore,
         {.startUpPending = true},
         true,
         "Accepted end"},
        {"an unknown request",
         HandOverRequest::None,
         {.updateRunning = true},
         true,
         "Accepted end"},
        {"anything to a closed window",
         HandOverRequest::Download,
         {.closed = true, .updateRunning = true},
         false,
         "Ignored end"},
        {"an update while one runs", HandOverRequest::Download, {.updateRunning = true}, false, ""},
        {"an update at the connect question",
         HandOverRequest::Download,
         {.updateAsking = true},
         false,
         "Held ",
         true},
        {"an update during the start-up",
         HandOverRequest::Download,
         {.startUpPending = true},
         false,
         "Held ",
         true},
        {"an update during an automatic run's start-up",
         HandOverRequest::Download,
         {.startUpPending = true, .automaticRun = true},
         false,
         "",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeldUpdates held;
        Start start;
        int served = 0;
        held.Take(c.request, start.Sender(), c.window, [&] {
            ++served;
            return HandOverReply::Accepted;
        });
        EXPECT_EQ(served, c.served ? 1 : 0);
        EXPECT_EQ(start.Told(), c.told);
        EXPECT_EQ(held.AnyHeld(), c.heldForLater);
    }
}

// The held starts join the update that begins next and get its status with the starts that
// came while it ran; one that gave up is left out.
TEST(HeldUpdates, HeldStartsJoinTheUpdateThatBeginsAndGetItsStatus) {
    HeldUpdates held;
    Start waits, givesUp, comesLater;
    held.Take(HandOverRequest::Download, waits.Sender(), {.updateAsking = true}, {});
    held.Take(HandOverRequest::Download, givesUp.Sender(), {.updateAsking = true}, {});
    givesUp.GiveUp();

    held.UpdateStarted();
    EXPECT_FALSE(held.AnyHeld());
    held.Take(HandOverRequest::Download, comesLater.Sender(), {.updateRunning = true}, {});
    EXPECT_EQ(waits.Told(), "Held Taken ");
    held.UpdateEnded(HandOverReply::Unnotified);
    EXPECT_EQ(waits.Told(), "Unnotified end");
    EXPECT_EQ(comesLater.Told(), "Unnotified end");
}

// Once the window can run an update, one runs for all held starts that still wait, each gets
// its status, and none runs when every start has given up.
TEST(HeldUpdates, OneUpdateServesTheHeldStartsThatStillWait) {
    const struct {
        std::vector<bool> givenUp;
        int updates;
    } cases[] = {
        {{false, false}, 1},
        {{true, false}, 1},
        {{true}, 0},
        {{true, true}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.givenUp));
        HeldUpdates held;
        std::vector<Start> starts(c.givenUp.size());
        for (std::size_t i = 0; i < starts.size(); ++i) {
            held.Take(HandOverRequest::Download, starts[i].Sender(), {.startUpPending = true}, {});
            if (c.givenUp[i]) {
                starts[i].GiveUp();
            }
        }
        int updates = 0;
        held.ServeHeld([&] {
            ++updates;
            return HandOverReply::Incomplete;
        });
        EXPECT_EQ(updates, c.updates);
        EXPECT_FALSE(held.AnyHeld());
        for (std::size_t i = 0; i < starts.size(); ++i) {
            if (!c.givenUp[i]) {
                EXPECT_EQ(starts[i].Told(), "Held Taken Incomplete end") << i;
            }
        }
    }
}

// A start that waits for an update is held while that update waits for the user's answer
// (a question it asks, or one opened above it while it lets the window's messages run), and
// taken up again once answered; questions that were open before the update began do not hold
// it up.
TEST(HeldUpdates, AStartIsHeldWhileItsUpdateWaitsForAnAnswer) {
    HeldUpdates held;
    held.QuestionsOpen(1);
    held.UpdateStarted();
    Start joined, joinedAtQuestion, served;
    held.Take(HandOverRequest::Download, joined.Sender(), {.updateRunning = true}, {});
    EXPECT_EQ(joined.Told(), "");

    held.QuestionsOpen(2);
    EXPECT_EQ(joined.Told(), "Held ");
    held.Take(HandOverRequest::Download, joinedAtQuestion.Sender(), {.updateRunning = true}, {});
    EXPECT_EQ(joinedAtQuestion.Told(), "Held ");
    held.QuestionsOpen(3);
    held.QuestionsOpen(2);
    EXPECT_EQ(joined.Told(), "");
    held.QuestionsOpen(1);
    EXPECT_EQ(joined.Told(), "Taken ");
    EXPECT_EQ(joinedAtQuestion.Told(), "Taken ");
    held.UpdateEnded(HandOverReply::Accepted);
    EXPECT_EQ(joined.Told(), "Accepted end");

    // The start whose request runs an update of its own.
    held.QuestionsOpen(0);
    held.Take(HandOverRequest::Download, served.Sender(), {}, [&] {
        held.UpdateStarted();
        held.QuestionsOpen(1);
        EXPECT_EQ(served.Told(), "Held ");
        held.QuestionsOpen(0);
        EXPECT_EQ(served.Told(), "Taken ");
        return HandOverReply::Accepted;
    });
    EXPECT_EQ(served.Told(), "Accepted end");
}

// A closed window answers the held starts and those that wait for its update: they wait for
// the process to go and run on their own.
TEST(HeldUpdates, AClosedWindowAnswersEveryWaitingStartIgnored) {
    HeldUpdates held;
    Start heldStart, joined;
    held.Take(HandOverRequest::Download, heldStart.Sender(), {.startUpPending = true}, {});
    held.Take(HandOverRequest::Download, joined.Sender(), {.updateRunning = true}, {});
    held.WindowClosed();
    EXPECT_EQ(heldStart.Told(), "Held Ignored end");
    EXPECT_EQ(joined.Told(), "Ignored end");
    EXPECT_FALSE(held.AnyHeld());
}

} // namespace
} // namespace kurofel
