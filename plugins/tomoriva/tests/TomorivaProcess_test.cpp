// Tomoriva as a real process, started the way the main program's automatic run starts it:
// no display, the program folder given by KUROFEL_HOME.
#include "common/Instance.h"
#include "plugins/core/PlugInProcess.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedRuntimeDir.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/support/UnansweredDisplay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kurofel {
namespace {

namespace fs = std::filesystem;

class TomorivaProcessTest : public ::testing::Test {
protected:
    // Runs the program with `args` and returns its exit code, or -1 when it has not ended
    // within a minute (it is then killed).
    static int RunTomoriva(std::vector<std::string> args) {
        args.insert(args.begin(), KUROFEL_TOMORIVA);
        return test::RunChild(args, {}, 60).exitCode;
    }

    std::string Log() const {
        return home.Exists("Kurofel.log") ? home.ReadFile("Kurofel.log") : "";
    }

    test::ScopedEnv noDisplay{"DISPLAY", nullptr};
    test::ScopedEnv noWayland{"WAYLAND_DISPLAY", nullptr};
    test::ScopedEnv noPlatform{"QT_QPA_PLATFORM", nullptr};
    test::ScopedRuntimeDir runtime;
    test::TempProgramFolder home;
    test::ScopedEnv config{"XDG_CONFIG_HOME", (home / "config").c_str()};
};

TEST_F(TomorivaProcessTest, DownloadRunWithoutDisplayLogsItsRunAndEnds) {
    ASSERT_EQ(RunTomoriva({}), 0);

    const std::string log = Log();
    const auto start = log.find("--- START ---");
    const auto version = log.find("Version ");
    const auto title = log.find("*** トモリバDLL ***");
    const auto end = log.find("--- END ---");
    ASSERT_NE(end, std::string::npos) << log;
    EXPECT_LT(start, version);
    EXPECT_LT(version, title);
    EXPECT_LT(title, end);
    EXPECT_TRUE(fs::is_directory(home / "old"));
    EXPECT_FALSE(home.Exists("KurofelMas.csv"));
    // The window's placement goes to the user's store, not into the program folder.
    EXPECT_TRUE(fs::exists(home / "config" / "Dorncrest" / "Kurofel" / "registry.ini"));
}

// The main program's automatic run in a session that has ended: the download runs without a
// display all the same; the settings, a window the user must see, end with status 1.
TEST_F(TomorivaProcessTest, ADisplayThatHasGoneLeavesTheDownloadRunHeadless) {
    const std::string display = test::UnansweredDisplay();
    ASSERT_FALSE(display.empty());
    test::ScopedEnv gone{"DISPLAY", display.c_str()};
    test::ScopedEnv goneWayland{"WAYLAND_DISPLAY", "wayland-gone"};
    ASSERT_EQ(RunTomoriva({}), 0);
    EXPECT_NE(Log().find("--- END ---"), std::string::npos) << Log();
    EXPECT_EQ(RunTomoriva({"/c"}), 1);
}

// A download run kept out says so by its status (it has not been done); the settings are
// only not shown.
TEST_F(TomorivaProcessTest, StartWhileAnotherPlugInRunsEndsWithoutWriting) {
    ASSERT_TRUE(IsFirstInstance(kPlugInMutexName, 0));
    EXPECT_EQ(RunTomoriva({}), kPlugInBusyExitCode);
    EXPECT_EQ(RunTomoriva({"/C"}), 0);
    ReleaseAppMutex();
    EXPECT_EQ(Log(), "");
    EXPECT_FALSE(home.Exists("old"));
    EXPECT_FALSE(home.Exists("config"));
}

} // namespace
} // namespace kurofel
