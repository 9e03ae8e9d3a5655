/*
 * These tests check how LongOperation and CommandHold take over a MainState and give it back,
 * watched through a recording observer. An operation sets its busy flag, clears a pending cancel,
 * shows its text and disables the command set while Cancel stays enabled. Its end, normal or by
 * exception, restores the flags and commands and shows its result text or the text from before.
 * Further tests check MainState alone: the close query, coalesced progress texts and how often
 * records let the event loop run, using a fixed clock.
 */
#include "database/LongOperation.h"

#include "common/Waits.h"
#include "database/MainState.h"
#include "tests/support/FixedClock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kurofel {
namespace {

// What the window would show.
class RecordingObserver : public MainStateObserver {
public:
    // Keeps every text in order, so a test can compare the whole sequence the window got.
    void StatusTextChanged(const std::string& text) override { statusTexts.push_back(text); }
    // Counts notifications and keeps only the latest states, so a test can check both how many
    // changes came and what the window shows now.
    void CommandStatesChanged(const CommandStates& states) override {
        ++commandChanges;
        commands = states;
    }

    std::vector<std::string> statusTexts;
    int commandChanges = 0;
    CommandStates commands;
};

// Only the busy flag is chosen; the frame's other fields keep their defaults.
OperationFrame FrameOf(BusyFlag flag) {
    OperationFrame frame;
    frame.flag = flag;
    return frame;
}

// True only when every command of kCommandSet has the given state. Commands outside the set, such
// as ActionSetup and ActionCancel, are not looked at, so one call cannot tell about Cancel.
bool SetEnabled(const CommandStates& states, bool enabled) {
    for (Command command : kCommandSet) {
        if (states.Enabled(command) != enabled) {
            return false;
        }
    }
    return true;
}

class LongOperationTest : public ::testing::Test {
protected:
    // The observer is attached first and the records cleared afterwards, so each test counts from
    // zero. "前の表示" is the text an operation without a result must bring back.
    void SetUp() override {
        state_.SetObserver(&window_);
        state_.SetStatusText("前の表示");
        window_.statusTexts.clear();
        window_.commandChanges = 0;
    }

    MainState state_;
    RecordingObserver window_;
};

// SetObserver sends the current commands and text at once, here the empty text, so a late observer
// is never out of step.
TEST(MainState, StartsIdleWithOnlyCancelDisabled) {
    MainState state;
    EXPECT_FALSE(state.busy || state.busyGrid || state.cancelRequested || state.autoMode);
    const CommandStates commands = state.Commands();
    EXPECT_TRUE(SetEnabled(commands, true));
    EXPECT_TRUE(commands.Enabled(Command::ActionSetup));
    EXPECT_FALSE(commands.Enabled(Command::ActionCancel));

    RecordingObserver window;
    state.SetObserver(&window);
    EXPECT_EQ(window.commands, commands) << "an observer starts in step";
    EXPECT_EQ(window.statusTexts, std::vector<std::string>{""});
}

TEST_F(LongOperationTest, TakesTheWindowWhileItRunsAndGivesItBack) {
    // A cancel left from before must be cleared when the operation starts.
    state_.cancelRequested = true;
    {
        LongOperation op(state_, "検索中...");
        ASSERT_TRUE(op.Started());
        EXPECT_TRUE(state_.busy);
        EXPECT_FALSE(state_.cancelRequested);
        EXPECT_EQ(state_.StatusText(), "検索中...");
        EXPECT_TRUE(SetEnabled(window_.commands, false));
        EXPECT_TRUE(window_.commands.Enabled(Command::ActionCancel));
        EXPECT_TRUE(window_.commands.Enabled(Command::ActionSetup)) << "not in the command set";
        // Shown only when the operation ends, so the window gets exactly two texts and two command
        // changes: one pair at the start, one at the end.
        op.SetResultText("12件見つかりました. ");
    }
    EXPECT_FALSE(state_.busy);
    EXPECT_TRUE(SetEnabled(window_.commands, true));
    EXPECT_FALSE(window_.commands.Enabled(Command::ActionCancel));
    EXPECT_EQ(window_.commandChanges, 2);
    EXPECT_EQ(window_.statusTexts, (std::vector<std::string>{"検索中...", "12件見つかりました. "}));
}

// Each flag is run in turn; the destructor, run while the exception unwinds, must undo everything
// the start did.
TEST_F(LongOperationTest, AnExceptionLeavesNoFlagNorCommandBehind) {
    for (BusyFlag flag : {BusyFlag::Busy, BusyFlag::BusyGrid}) {
        EXPECT_THROW(
            {
                LongOperation op(state_, "並べ替え中...", FrameOf(flag));
                ASSERT_TRUE(op.Started());
                throw std::runtime_error("table closed");
            },
            std::runtime_error);
        EXPECT_FALSE(state_.busy || state_.busyGrid);
        EXPECT_EQ(state_.Commands(), MainState().Commands());
        EXPECT_EQ(state_.StatusText(), "前の表示") << "without a result the old text returns";
    }
}

// A flag that is already set refuses an operation of the same flag, but not one of the other flag.
TEST_F(LongOperationTest, ARefusedOperationChangesNothingAndShowsNothing) {
    struct Case {
        bool busy;
        bool busyGrid;
        OperationFrame frame;
        bool starts;
    } cases[] = {
        {true, false, FrameOf(BusyFlag::Busy), false},
        {false, true, FrameOf(BusyFlag::BusyGrid), false},
        // Each flag admits one operation of its own kind.
        {false, true, FrameOf(BusyFlag::Busy), true},
        {true, false, FrameOf(BusyFlag::BusyGrid), true},
    };
    for (const Case& c : cases) {
        state_.busy = c.busy;
        state_.busyGrid = c.busyGrid;
        // cancelRequested is set before each case so that a refused start can be seen to leave it
        // alone.
        state_.cancelRequested = true;
        window_.statusTexts.clear();
        window_.commandChanges = 0;
        {
            LongOperation op(state_, "読込中...", c.frame);
            EXPECT_EQ(op.Started(), c.starts);
        }
        // After the scope the flags equal their values from before in every case: a started
        // operation clears only the flag it set.
        EXPECT_EQ(state_.busy, c.busy);
        EXPECT_EQ(state_.busyGrid, c.busyGrid);
        if (!c.starts) {
            EXPECT_TRUE(state_.cancelRequested);
            EXPECT_TRUE(window_.statusTexts.empty());
            EXPECT_EQ(window_.commandChanges, 0);
        }
    }
}

// The running BusyGrid operation has disabled the command set. A loader frame with
// refuseWhileExitDisabled is then refused even though busy is clear.
TEST_F(LongOperationTest, ListLoadersAlsoWaitForADisabledExitCommand) {
    LongOperation copy(state_, "コピー中...", FrameOf(BusyFlag::BusyGrid));
    ASSERT_TRUE(copy.Started());
    OperationFrame loader;
    loader.refuseWhileExitDisabled = true;
    LongOperation purchaseList(state_, "読込中...", loader);
    EXPECT_FALSE(purchaseList.Started());
    EXPECT_FALSE(state_.busy);
}

// Going by the assertions, the hold's fields are: whether it holds the command set (no), its own
// commands to disable (ActionDLL), and whether Cancel is enabled (yes).
TEST_F(LongOperationTest, CancelStaysAvailableForTheWholeUpdate) {
    {
        // The update run leaves the command set alone and holds only its own command.
        CommandHold update(state_, {false, {Command::ActionDLL}, true});
        EXPECT_TRUE(state_.Enabled(Command::ActionCancel));
        EXPECT_FALSE(state_.Enabled(Command::ActionDLL));
        EXPECT_TRUE(state_.Enabled(Command::ActionFind));
        {
            // A nested operation disables the command set, Find included, and leaves Cancel
            // enabled.
            LongOperation import(state_, "取込中...");
            ASSERT_TRUE(import.Started());
            EXPECT_FALSE(state_.Enabled(Command::ActionFind));
            EXPECT_TRUE(state_.Enabled(Command::ActionCancel));
        }
        // The import's end gives the command set back and must not take Cancel away from
        // the deletion, purge and notification still to come.
        EXPECT_TRUE(state_.Enabled(Command::ActionCancel));
        EXPECT_TRUE(state_.Enabled(Command::ActionFind));
        EXPECT_FALSE(state_.Enabled(Command::ActionDLL));
        // Cancel sets the request flag and shows "中止..." as the status text.
        state_.ActionCancelExecute();
        EXPECT_TRUE(state_.cancelRequested);
        EXPECT_EQ(state_.StatusText(), "中止...");
    }
    // With the last hold gone, the commands equal those of a fresh MainState.
    EXPECT_EQ(state_.Commands(), MainState().Commands());
}

// An inner hold that is not cancellable disables Cancel even though the outer hold enabled it.
// Cancel comes back when the inner hold ends.
TEST_F(LongOperationTest, AHoldThatIsNotCancellableKeepsCancelDisabled) {
    // The settings dialog: the command set, its own command and Cancel.
    CommandHold update(state_, {false, {Command::ActionDLL}, true});
    {
        CommandHold settings(state_, {true, {Command::ActionSetup, Command::ActionCancel}, false});
        EXPECT_FALSE(state_.Enabled(Command::ActionCancel));
        EXPECT_FALSE(state_.Enabled(Command::ActionSetup));
        EXPECT_TRUE(SetEnabled(state_.Commands(), false));
    }
    EXPECT_TRUE(state_.Enabled(Command::ActionCancel));
    EXPECT_TRUE(state_.Enabled(Command::ActionSetup));
}

// FormCloseQuery sets cancelRequested in every case. It allows the close when neither flag is set,
// or when allowCloseWhileBusy is set.
TEST(MainState, CloseQueryCancelsAndRefusesWhileAnOperationRuns) {
    struct Case {
        bool busy;
        bool busyGrid;
        bool allowCloseWhileBusy;
        bool mayClose;
    } cases[] = {
        {false, false, false, true}, {true, false, false, false}, {false, true, false, false},
        {true, true, false, false},  {true, false, true, true},   {false, true, true, true},
    };
    for (const Case& c : cases) {
        MainState state;
        state.busy = c.busy;
        state.busyGrid = c.busyGrid;
        state.allowCloseWhileBusy = c.allowCloseWhileBusy;
        EXPECT_EQ(state.FormCloseQuery(), c.mayClose)
            << c.busy << c.busyGrid << c.allowCloseWhileBusy;
        EXPECT_TRUE(state.cancelRequested);
    }
}

// A progress text reaches the window only once a full kProgressInterval has passed since the last
// one shown. Worked through: "1" shows at 0, then 0.4 and 0.55 give 0.95 intervals (not due), and
// the next 0.1 gives 1.05 (shown). A status text shows at once. "7" comes no time after "5" was
// shown, so it waits; "8" comes 20 intervals later.
TEST(MainState, ProgressTextsAreCoalescedAndTheResultAlwaysShows) {
    test::FixedClock clock;
    MainState state(clock);
    RecordingObserver window;
    state.SetObserver(&window);
    window.statusTexts.clear();

    // The first progress text shows at once and starts the timing.
    state.SetProgressText("    1件");
    // The time that passes before each text, in intervals, and whether the window gets it.
    struct Step {
        double intervals;
        const char* text;
        bool progress;
        bool shown;
    } steps[] = {
        {0.0, "    2件", true, false},
        {0.4, "    3件", true, false},
        {0.55, "    4件", true, false},
        {0.1, "    5件", true, true}, // an interval has passed since "1" showed
        {0.0, "    6件", true, false},
        {0.0, "    6件追加しました. ", false, true},
        {0.0, "    7件", true, false},
        {20.0, "    8件", true, true},
    };
    std::vector<std::string> expected = {"    1件"};
    for (const Step& step : steps) {
        // The clock moves before the step, so ProgressDue is judged at the step's own time.
        clock.AdvanceSeconds(step.intervals * MainState::kProgressInterval);
        if (step.progress) {
            EXPECT_EQ(state.ProgressDue(), step.shown) << step.text;
            state.SetProgressText(step.text);
        } else {
            state.SetStatusText(step.text);
        }
        // StatusText gives the last text set even when the window did not get it.
        EXPECT_EQ(state.StatusText(), step.text) << "the last text set, shown or not";
        if (step.shown) {
            expected.push_back(step.text);
        }
    }
    EXPECT_EQ(window.statusTexts, expected);
}

// Each pass of the pump moves the clock by a tenth of kEventInterval. After the first pass the
// clock reads 0.1 intervals. Five records at no further time run nothing, and +0.5 (0.5 since that
// pass ended) runs nothing. +0.6 (1.1 since) runs the second pass.
TEST(MainState, RecordsLetEventsRunAFewTimesPerInterval) {
    test::FixedClock clock;
    MainState state(clock);
    int passes = 0;
    // A pass of the event loop that takes a tenth of the interval.
    SetMessagePump([&] {
        ++passes;
        clock.AdvanceSeconds(MainState::kEventInterval / 10);
    });
    state.YieldAfterRecord();
    EXPECT_EQ(passes, 1) << "the first record lets events run";
    for (int i = 0; i < 5; ++i) {
        state.YieldAfterRecord();
    }
    EXPECT_EQ(passes, 1) << "no time passed since the pass ended";
    clock.AdvanceSeconds(MainState::kEventInterval * 0.5);
    state.YieldAfterRecord();
    EXPECT_EQ(passes, 1);
    clock.AdvanceSeconds(MainState::kEventInterval * 0.6);
    state.YieldAfterRecord();
    EXPECT_EQ(passes, 2);
    // The pump's lambda refers to this test's locals, so it is removed before they go out of
    // scope.
    SetMessagePump({});
}

} // namespace
} // namespace kurofel
