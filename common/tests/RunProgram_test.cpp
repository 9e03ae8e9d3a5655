#include "common/RunProgram.h"

#include "common/Waits.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace kurofel {
namespace {

namespace fs = std::filesystem;

const std::string kChild = KUROFEL_TEST_CHILD;

// A file that a program started without waiting writes (complete, under its final name);
// waits for it rather than for a time.
bool AppearsSoon(const fs::path& file) {
    for (int round = 0; round < 2000; ++round) {
        if (fs::exists(file)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class RunProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessagePump([this] { ++pumps_; });
    }
    void TearDown() override {
        SetMessagePump({});
        SetShellOpener({});
    }

    // An opener that records its folder and its target instead of opening anything;
    // `first` are steps it takes before.
    void RecordingOpener(std::vector<std::string> first = {}) {
        SetShellOpener([this, first](const std::string& target) {
            std::vector<std::string> argv{kChild};
            argv.insert(argv.end(), first.begin(), first.end());
            argv.insert(argv.end(), {"pwd", (home_ / "opener-pwd").string(), "write",
                                     (home_ / "opener-target").string(), target});
            return argv;
        });
    }

    std::string Canonical(const fs::path& folder) const { return fs::canonical(folder).string(); }

    test::TempProgramFolder elsewhere_;
    test::TempProgramFolder home_; // the program folder: made last, so KUROFEL_HOME names it
    int pumps_ = 0;
};

TEST_F(RunProgramTest, RunAndWaitRunsInTheProgramFolderAndReportsTheExitCode) {
    const auto result = RunAndWait({kChild, "pwd", (home_ / "pwd").string(), "exit", "7"});
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 7);
    EXPECT_EQ(home_.ReadFile("pwd"), Canonical(home_.Path()));
    EXPECT_EQ(RunAndWait({kChild, "kill"}).exitCode, 128 + SIGTERM);
}

std::string Repeated(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) {
        repeated += text;
    }
    return repeated;
}

// Why a program failed: the first line it wrote to the descriptor it was given, or the signal
// that ended it; an exit code of 137 is not a signal.
TEST_F(RunProgramTest, RunAndWaitTellsTheSignalAndTheReasonItWasGiven) {
    struct Case {
        const char* script;
        int exitCode;
        int signal;
        std::string reason;
    };
    const Case cases[] = {
        {"printf 'no page came\\r\\nsecond line\\n' >&$KUROFEL_REASON_FD; exit 1", 1, 0,
         "no page came"},
        {"exit 137", 137, 0, ""},
        {"kill -9 $$", 128 + SIGKILL, SIGKILL, ""},
        {"head -c 5000 /dev/zero | tr '\\0' x >&$KUROFEL_REASON_FD; exit 2", 2, 0,
         std::string(300, 'x')},
        // What a terminal obeys and what makes no character are shown, in the same bound.
        {"printf '\\033[31mred\\377\\n' >&$KUROFEL_REASON_FD; exit 1", 1, 0, "\\x1B[31mred\\xFF"},
        {"head -c 5000 /dev/zero >&$KUROFEL_REASON_FD; exit 1", 1, 0, Repeated("\\x00", 75)},
    };
    for (const Case& c : cases) {
        const RunResult result = RunAndWait({"sh", "-c", c.script});
        EXPECT_TRUE(result.started) << c.script;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.script;
        EXPECT_EQ(result.signal, c.signal) << c.script;
        EXPECT_EQ(result.reason, c.reason) << c.script;
    }
}

// The child ends only once the hook has run, so a wait that did not pump never returns.
TEST_F(RunProgramTest, RunAndWaitLetsEventsRunUntilTheProgramEnds) {
    SetMessagePump([this] {
        ++pumps_;
        home_.WriteFile("go", "");
    });
    const auto result = RunAndWait({kChild, "wait-for", (home_ / "go").string()});
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_GE(pumps_, 1);
}

TEST_F(RunProgramTest, AProgramThatCannotStartReturnsAtOnce) {
    home_.WriteFile("not-executable", "data");
    const std::vector<std::vector<std::string>> commands = {
        {},
        {""},
        {(home_ / "missing").string()},
        {(home_ / "not-executable").string()},
        {"kurofel-no-such-program-on-path"},
    };
    for (const auto& argv : commands) {
        EXPECT_FALSE(RunAndWait(argv).started) << (argv.empty() ? "(none)" : argv[0]);
        EXPECT_FALSE(RunProgram(argv));
    }
    setenv("KUROFEL_HOME", (home_ / "no-such-folder").c_str(), 1); // home_ puts it back
    EXPECT_FALSE(RunAndWait({kChild}).started);
    EXPECT_EQ(pumps_, 0);
}

// The program runs in the program folder, yet a relative name means what it means to
// the caller.
TEST_F(RunProgramTest, ARelativeProgramNameIsTakenFromTheCallersFolder) {
    const auto relative = fs::path(".") / fs::relative(kChild);
    EXPECT_EQ(RunAndWait({relative.string(), "exit", "3"}).exitCode, 3);
}

TEST_F(RunProgramTest, RunProgramReturnsBeforeTheProgramEndsAndUsesTheCurrentFolder) {
    ASSERT_TRUE(
        RunProgram({kChild, "wait-for", (home_ / "go").string(), "pwd", (home_ / "pwd").string()}));
    home_.WriteFile("go", "");
    ASSERT_TRUE(AppearsSoon(home_ / "pwd"));
    EXPECT_EQ(home_.ReadFile("pwd"), fs::current_path().string());
}

TEST_F(RunProgramTest, ShellExecuteWaitRunsAProgramFileInItsOwnFolder) {
    elsewhere_.WriteFile("plug-in/Script", "#!/bin/sh\npwd > ran\nexit 5\n");
    fs::permissions(elsewhere_ / "plug-in/Script", fs::perms::owner_all);
    const auto result = ShellExecuteWait((elsewhere_ / "plug-in/Script").string());
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 5);
    EXPECT_EQ(elsewhere_.ReadFile("plug-in/ran"), Canonical(elsewhere_ / "plug-in") + "\n");
}

TEST_F(RunProgramTest, ShellExecuteWaitHandsADocumentToTheOpenerInItsFolder) {
    RecordingOpener();
    elsewhere_.WriteFile("docs/page.html", "<html></html>");
    const auto previous = fs::current_path();
    fs::current_path(elsewhere_.Path());
    const auto result = ShellExecuteWait("docs/page.html");
    fs::current_path(previous);

    EXPECT_TRUE(result.started);
    EXPECT_EQ(home_.ReadFile("opener-target"), (elsewhere_ / "docs/page.html").string());
    EXPECT_EQ(home_.ReadFile("opener-pwd"), Canonical(elsewhere_ / "docs"));
}

TEST_F(RunProgramTest, ShellOpenPassesAUrlUnchangedAndDoesNotWait) {
    RecordingOpener({"wait-for", (home_ / "go").string()});
    const std::string url = "https://example.com/a b?q=1&r=\"x\"";
    ASSERT_TRUE(ShellOpen(url));
    home_.WriteFile("go", "");
    ASSERT_TRUE(AppearsSoon(home_ / "opener-target"));
    EXPECT_EQ(home_.ReadFile("opener-target"), url);
    EXPECT_EQ(home_.ReadFile("opener-pwd"), fs::current_path().string());
}

TEST_F(RunProgramTest, AnOpenerThatCannotStartIsReported) {
    SetShellOpener([this](const std::string&) -> std::vector<std::string> {
        return {(home_ / "missing").string()};
    });
    home_.WriteFile("page.html", "");
    EXPECT_FALSE(ShellOpen((home_ / "page.html").string()));
    EXPECT_FALSE(ShellExecuteWait((home_ / "page.html").string()).started);
    EXPECT_FALSE(ShellOpen(""));
}

} // namespace
} // namespace kurofel
