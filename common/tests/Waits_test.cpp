#include "common/Waits.h"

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

} // namespace
} // namespace kurofel
