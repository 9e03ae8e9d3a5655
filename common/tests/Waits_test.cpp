#include "common/Waits.h"

#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kurofel {
namespace {

class Waits : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessagePump([this] { ++pumps_; });
    }
    void TearDown() override { SetMessagePump({}); }

    int pumps_ = 0;
};

TEST_F(Waits, WaitSecondsRunsOneRoundPerHundredthOfASecond) {
    WaitSeconds(0.004);
    EXPECT_EQ(pumps_, 0);
    WaitSeconds(0.059);
    EXPECT_EQ(pumps_, 5);
}

TEST_F(Waits, NothingToWaitForReturnsWithoutPumping) {
    WaitSeconds(-1);
    WaitSeconds(std::numeric_limits<double>::quiet_NaN());
    WaitMinutes(0);
    WaitMinutes(-2);
    WaitMinutes(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(pumps_, 0);
}

TEST_F(Waits, WaitMinutesPumpsWhileItWaits) {
    WaitMinutes(0.003);
    EXPECT_GE(pumps_, 1);
}

TEST_F(Waits, YieldMessagesPumpsOnce) {
    YieldMessages();
    EXPECT_EQ(pumps_, 1);
}

TEST_F(Waits, WithoutAHookTheWaitsOnlySleep) {
    SetMessagePump({});
    WaitSeconds(0.02);
    YieldMessages();
    EXPECT_EQ(pumps_, 0);
}

// An event handler may itself wait, or replace the hook, while the hook runs.
TEST_F(Waits, AHandlerInsideThePumpMayWaitAgainAndReplaceTheHook) {
    int outer = 0;
    int inner = 0;
    SetMessagePump([&] {
        ++outer;
        SetMessagePump([&] { ++inner; });
        WaitSeconds(0.03);
    });
    WaitSeconds(0.02);
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(inner, 3 + 1); // three rounds of the inner wait, then the outer's second round
}

// A pause is only ever shortened, and only by a plain whole number of milliseconds.
TEST(PauseMs, TheVariableShortensThePauseButNeverLengthensIt) {
    const struct {
        const char* value;
        int expected;
    } cases[] = {
        {nullptr, 1000}, {"0", 0},       {"250", 250}, {"999", 999},
        {"1000", 1000},  {"5000", 1000}, {"", 1000},   {"-1", 1000},
        {" 5", 1000},    {"5ms", 1000},  {"x", 1000},  {"99999999999999999999", 1000},
    };
    for (const auto& c : cases) {
        const test::ScopedEnv pause("KUROFEL_TEST_PAUSE_MS", c.value);
        EXPECT_EQ(PauseMs("KUROFEL_TEST_PAUSE_MS", 1000), c.expected)
            << (c.value != nullptr ? c.value : "unset");
    }
}

} // namespace
} // namespace kurofel
