// The automatic run as a scheduler starts it: cron's bare environment (env -i with HOME and
// PATH only), a runtime folder that cannot be made, a relative KUROFEL_HOME, a failed run's
// output, and the signals that end a job.
#include "common/LogFile.h"
#include "database/BookTables.h"
#include "database/UpdateRun.h"
#include "database/tests/DataFiles.h"
#include "platform/RuntimeDir.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/FakeDisplayServer.h"
#include "tests/support/ScopedRuntimeDir.h"
#include "tests/support/TempInstall.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/support/UnansweredDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace kurofel {
namespace {

namespace fs = std::filesystem;
using test::ChildOptions;
using test::ChildProcess;
using test::ChildStream;

// Rounds of 100 ms that a loaded machine is given for a step it surely takes.
constexpr int kPollRounds = 6000;

int Count(const std::string& text, std::string_view part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Whether another process holds the lock of `file`.
bool LockIsHeld(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

class ScheduledRun : public ::testing::Test {
protected:
    // The program's automatic run as cron starts it: nothing of the test's environment but
    // HOME, PATH and KUROFEL_HOME (`home`, the test's program folder when empty), then
    // `variables`.
    std::vector<std::string> AsCron(std::vector<std::string> variables = {},
                                    const std::string& home = "") const {
        std::vector<std::string> argv = {"/usr/bin/env",
                                         "-i",
                                         "HOME=" + home_.Path().string(),
                                         "PATH=/usr/bin:/bin",
                                         "KUROFEL_HOME=" +
                                             (home.empty() ? home_.Path().string() : home),
                                         MachineRoot()};
        argv.insert(argv.end(), variables.begin(), variables.end());
        argv.push_back(install_.Program().string());
        argv.push_back("/auto");
        return argv;
    }

    // Both output streams on the one pipe.
    static ChildOptions AllOutput() {
        ChildOptions options;
        options.output = ChildStream::Pipe;
        options.errors = ChildStream::Pipe;
        return options;
    }

    // The machine's /run/user and /tmp, in a folder of the test: no start meets an instance
    // that runs on this machine.
    std::string MachineRoot() const {
        return std::string(kSystemRootVariable) + "=" + (home_ / "machine").string();
    }

    std::string LogText() const {
        return home_.Exists("Kurofel.log") ? home_.ReadFile("Kurofel.log") : "";
    }

    // The window of a desktop (HOME and the program folder of the test, no display, the
    // variable `runtimeVariable`) once its start-up has ended; null when it did not get there.
    // Its start-up saves the registry values last, so their file coming back tells that it is
    // idle.
    std::unique_ptr<ChildProcess> IdleWindow(const std::string& runtimeVariable) const {
        const fs::path registryFile = home_ / ".config" / "Dorncrest" / "Kurofel" / "registry.ini";
        fs::remove(registryFile);
        ChildOptions desktop;
        desktop.unset = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME", kRuntimeDirVariable};
        desktop.set = {"QT_QPA_PLATFORM=offscreen", "HOME=" + home_.Path().string(),
                       "KUROFEL_HOME=" + home_.Path().string(), runtimeVariable, MachineRoot()};
        auto window = std::make_unique<ChildProcess>(
            std::vector<std::string>{install_.Program().string()}, desktop);
        for (int round = 0; round < kPollRounds && !fs::exists(registryFile) && window->Running();
             ++round) {
            ::usleep(100000);
        }
        return fs::exists(registryFile) ? std::move(window) : nullptr;
    }

    test::TempProgramFolder home_;
    // The program alone: the plug-ins built beside it would take part in every update.
    test::TempInstall install_{KUROFEL_PROGRAM};
};

// cron gives no XDG_RUNTIME_DIR, and a stale one names a folder that cannot be made: either
// way the run ends, prints nothing (cron mails whatever a job prints), takes its lock in the
// folder of a start without the variable, and meets an instance that runs there. This machine
// has no runtime folders under /run/user, and another user has made /tmp/kurofel-<uid>: the
// starts meet in the folder inside the home.
TEST_F(ScheduledRun, AsCronStartsItARunPrintsNothingAndMeetsTheRunningInstance) {
    home_.WriteIdlePlugIn();
    home_.WriteFile("not-a-folder", "x");
    const std::string unusable = "XDG_RUNTIME_DIR=" + (home_ / "not-a-folder" / "run").string();
    const fs::path taken = home_ / "machine" / "tmp" / ("kurofel-" + std::to_string(geteuid()));
    fs::create_directories(taken);
    fs::permissions(taken, fs::perms::all);
    if (geteuid() == 0) {
        ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);
    }
    const fs::path fallback = HomeRuntimeDir(home_.Path());

    for (const std::vector<std::string>& variables :
         {std::vector<std::string>{}, std::vector<std::string>{unusable}}) {
        SCOPED_TRACE(variables.empty() ? "unset" : unusable);
        ChildProcess run(AsCron(variables), AllOutput());
        EXPECT_EQ(run.ReadAll(), "");
        EXPECT_EQ(run.Wait(), 0) << test::Utf8(LogText());
    }
    EXPECT_EQ(Count(LogText(), kLogStartMark), 2) << test::Utf8(LogText());
    EXPECT_EQ(Count(LogText(), kLogErrorMark), 0) << test::Utf8(LogText());

    ASSERT_TRUE(fs::exists(home_ / ".config" / "Dorncrest" / "Kurofel" / "registry.ini"));
    // The window, from a desktop whose XDG_RUNTIME_DIR cannot be made.
    const std::unique_ptr<ChildProcess> window = IdleWindow(unusable);
    ASSERT_TRUE(window != nullptr) << "the window did not finish its start";
    EXPECT_TRUE(LockIsHeld(fallback / "kurofel.lock"));

    const int starts = Count(LogText(), kLogStartMark);
    ChildProcess second(AsCron(), AllOutput());
    EXPECT_EQ(second.ReadAll(), "");
    EXPECT_EQ(second.Wait(), 0) << test::Utf8(LogText());
    EXPECT_EQ(Count(LogText(), kLogStartMark), starts)
        << "the second start ran on its own instead of handing over";
    EXPECT_TRUE(window->Running());
    EXPECT_TRUE(fs::is_empty(taken)) << "nothing went into the folder another user made";
}

// A desktop without a login manager that makes /run/user/<uid> may name a private runtime
// folder of its own; cron names none. The window of that desktop and the daily run still meet:
// the run hands its update to the window.
TEST_F(ScheduledRun, AWindowWithAPrivateRuntimeFolderOfItsOwnAndACronRunMeet) {
    home_.WriteIdlePlugIn();
    // A first run, so that the window's start-up asks nothing (the first start's questions).
    ChildProcess first(AsCron(), AllOutput());
    EXPECT_EQ(first.ReadAll(), "");
    ASSERT_EQ(first.Wait(), 0) << test::Utf8(LogText());
    test::ScopedRuntimeDir desktopRuntime;
    const std::unique_ptr<ChildProcess> window =
        IdleWindow("XDG_RUNTIME_DIR=" + desktopRuntime.Path().string());
    ASSERT_TRUE(window != nullptr) << "the window did not finish its start";
    const int starts = Count(LogText(), kLogStartMark);
    ChildProcess run(AsCron(), AllOutput());
    EXPECT_EQ(run.ReadAll(), "");
    EXPECT_EQ(run.Wait(), 0) << test::Utf8(LogText());
    EXPECT_EQ(Count(LogText(), kLogStartMark), starts)
        << "the run did not meet the window: " << test::Utf8(LogText());
    EXPECT_TRUE(window->Running());
}

// A display that cannot be used, whatever the reason: the variables of a session that has
// ended name servers that have gone, a frozen server takes the connection and never answers,
// a server refuses this user (the cookie of another session), Qt has no plug-in for the
// platform named. The run goes on without a display, as cron's does, and the plug-ins it
// starts with it, silently.
TEST_F(ScheduledRun, ADisplayThatCannotBeUsedLeavesTheRunHeadless) {
    test::ScopedRuntimeDir runtime;
    home_.WriteIdlePlugIn();
    const std::string runtimeDir = "XDG_RUNTIME_DIR=" + runtime.Path().string();
    struct Case {
        const char* what;
        // How the server at DISPLAY answers; none: no server at all.
        std::optional<test::DisplayAnswer> answer;
        std::string platform;
        // What Qt says of a window start's display; empty where a window start would wait
        // for the frozen server as long as it lives.
        std::string reason;
    };
    const Case cases[] = {
        {"gone", std::nullopt, "", "could not connect to display :"},
        {"frozen", test::DisplayAnswer::Nothing, "", ""},
        {"refusing", test::DisplayAnswer::Refusal, "", "could not connect to display :"},
        {"no platform plug-in", test::DisplayAnswer::Acceptance, "QT_QPA_PLATFORM=kurofel-none",
         "Could not find the Qt platform plugin \"kurofel-none\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<test::FakeDisplayServer> server;
        std::vector<std::string> variables = {runtimeDir};
        if (!c.answer) {
            const std::string display = test::UnansweredDisplay();
            ASSERT_FALSE(display.empty());
            variables.push_back("DISPLAY=" + display);
            variables.push_back("WAYLAND_DISPLAY=wayland-gone");
        } else {
            int number = 0;
            server.emplace(test::ListenOnFreeXDisplay(4400, number),
                           test::FakeDisplayServer::Protocol::X, *c.answer);
            variables.push_back("DISPLAY=:" + std::to_string(number));
        }
        if (!c.platform.empty()) {
            variables.push_back(c.platform);
        }
        const int starts = Count(LogText(), kLogStartMark);
        ChildProcess run(AsCron(variables), AllOutput());
        EXPECT_EQ(run.ReadAll(), "");
        EXPECT_EQ(run.Wait(), 0) << test::Utf8(LogText());
        EXPECT_EQ(Count(LogText(), kLogStartMark), starts + 1) << test::Utf8(LogText());
        EXPECT_EQ(Count(LogText(), kLogErrorMark), 0) << test::Utf8(LogText());
        if (c.reason.empty()) {
            continue;
        }

        // A window start has nothing to show its window on: status 1, no abort, and a line
        // that names the display and what Qt says of it, on stderr and in the log.
        std::vector<std::string> window = AsCron(variables);
        window.pop_back();
        ChildOptions errors;
        errors.output = ChildStream::Discard;
        errors.errors = ChildStream::Pipe;
        ChildProcess start(window, errors);
        const std::string said = start.ReadAll();
        EXPECT_EQ(start.Wait(), 1) << said;
        const std::string line =
            test::Utf8("画面(ディスプレイ)を開けないため、起動できません (DISPLAY=:");
        const std::size_t at = said.find(line);
        EXPECT_NE(at, std::string::npos) << said;
        EXPECT_NE(said.find(c.reason, at), std::string::npos) << said;
        const std::string log = LogText();
        const std::size_t reason = log.find(c.reason);
        EXPECT_TRUE(reason != std::string::npos &&
                    log.find(kLogErrorMark, reason) < log.find('\n', reason))
            << test::Utf8(log);
        EXPECT_EQ(Count(log, kLogErrorMark), 1) << test::Utf8(log);
        home_.WriteFile("Kurofel.log", "");
    }
}

// The display server goes away while the run waits for a plug-in: the run ends at once with
// status 1 and a line that says so, on stderr and in the log, which ends as every run does;
// the day of the last update stays, so that the next run updates.
TEST_F(ScheduledRun, ADisplayThatGoesAwayEndsTheRunWithALine) {
    test::ScopedRuntimeDir runtime;
    // On its abstract socket alone, the server leaves nothing in /tmp.
    ChildOptions serverOptions;
    serverOptions.output = ChildStream::Pipe;
    serverOptions.errors = ChildStream::Discard;
    serverOptions.stopSignal = SIGTERM;
    ChildProcess server({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-nolisten", "unix"},
                        serverOptions);
    const std::string number = server.ReadLine();
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";

    const fs::path pidFile = home_ / "plug-in.pid";
    home_.WriteFile("plug-in/waits", "#!/bin/sh\necho $$ > \"" + pidFile.string() +
                                         ".new\"\nmv \"" + pidFile.string() + ".new\" \"" +
                                         pidFile.string() + "\"\nexec sleep 100000\n");
    fs::permissions(home_ / "plug-in" / "waits", fs::perms::owner_all);
    home_.WriteFile("Kurofel.ini", "[etc]\r\nDownLordDate=2026/12/01\r\n");
    ChildOptions errors;
    errors.output = ChildStream::Discard;
    errors.errors = ChildStream::Pipe;
    ChildProcess run(AsCron({"DISPLAY=:" + number, "XDG_RUNTIME_DIR=" + runtime.Path().string()}),
                     errors);
    for (int round = 0; round < kPollRounds && !fs::exists(pidFile) && run.Running(); ++round) {
        ::usleep(100000);
    }
    ASSERT_TRUE(fs::exists(pidFile)) << test::Utf8(LogText());
    pid_t plugIn = 0;
    std::ifstream(pidFile) >> plugIn;

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 0);
    const std::string said = run.ReadAll();
    EXPECT_EQ(run.Wait(), 1) << said;
    const std::string line =
        "画面(ディスプレイ)との接続が切れたため、処理を中断して終了しました (DISPLAY=:" + number +
        ")";
    EXPECT_EQ(said, test::Utf8(line) + "\n");
    const std::string log = LogText();
    const std::size_t logged = log.find("Kurofel.log: " + line + std::string(kLogErrorMark));
    ASSERT_NE(logged, std::string::npos) << test::Utf8(log);
    EXPECT_NE(log.find("--- END ---", logged), std::string::npos) << test::Utf8(log);
    EXPECT_NE(home_.ReadFile("Kurofel.ini").find("DownLordDate=2026/12/01\r\n"), std::string::npos)
        << home_.ReadFile("Kurofel.ini");
    for (int round = 0; round < kPollRounds && !test::ProcessHasEnded(plugIn); ++round) {
        ::usleep(100000);
    }
    EXPECT_TRUE(test::ProcessHasEnded(plugIn)) << "the plug-in outlived the run";
}

// A run that ends with status 1 says why on stderr, in the terminal's UTF-8, and prints
// nothing on stdout.
TEST_F(ScheduledRun, AFailedRunWritesItsErrorLinesToStderr) {
    test::ScopedRuntimeDir runtime;
    ChildOptions options;
    options.output = ChildStream::Discard;
    options.errors = ChildStream::Pipe;
    ChildProcess run(AsCron({"XDG_RUNTIME_DIR=" + runtime.Path().string()}), options);
    const std::string noPlugIn = kNoPlugInText + (home_ / "plug-in").string() + ", " +
                                 (install_.Path() / "plug-in").string();
    EXPECT_EQ(run.ReadAll(), test::Utf8(noPlugIn) + "\n");
    EXPECT_EQ(run.Wait(), 1);
}

// A plug-in's reason is another program's line: what a terminal would obey (a colour, a window
// title) and bytes that make no CP932 character reach cron's mail and the log as text.
TEST_F(ScheduledRun, APlugInsReasonReachesStderrAndTheLogAsText) {
    test::ScopedRuntimeDir runtime;
    home_.WriteFile("plug-in/fails",
                    "#!/bin/sh\nprintf '\\033[31m赤\\033]0;title\\a \\202\\377\\n' "
                    ">&\"$KUROFEL_REASON_FD\"\nexit 1\n");
    fs::permissions(home_ / "plug-in" / "fails", fs::perms::owner_all);
    ChildOptions options;
    options.output = ChildStream::Discard;
    options.errors = ChildStream::Pipe;
    ChildProcess run(AsCron({"XDG_RUNTIME_DIR=" + runtime.Path().string()}), options);
    const std::string printed = run.ReadAll();
    EXPECT_EQ(run.Wait(), 1);

    const std::string line = "プラグインが失敗しました (終了コード 1): fails: "
                             "\\x1B[31m赤\\x1B]0;title\\x07 \\x82\\xFF";
    EXPECT_EQ(printed, test::Utf8(line) + "\n");
    EXPECT_NE(LogText().find("Kurofel.log: " + line + " (C.ERROR)\r\n"), std::string::npos)
        << test::Utf8(LogText());
}

// KUROFEL_HOME=data, started in the folder that holds "data": the plug-ins, which run in the
// program folder, are given the same folder.
TEST_F(ScheduledRun, ARelativeProgramFolderReachesThePlugIns) {
    test::ScopedRuntimeDir runtime;
    const fs::path data = home_ / "data";
    home_.WriteFile("data/record",
                    "\"4000000001\",\"Title\",\"\",\"Author\",\"\",\"\",\"Publisher\",1000,0,\"\","
                    "\"0\",20270115,0,0,\"\",\"http://example.invalid/4000000001\"\r\n");
    home_.WriteFile(
        "data/plug-in/adds",
        "#!/bin/sh\ncat \"$KUROFEL_HOME/record\" >> \"$KUROFEL_HOME/KurofelMas.csv\"\n");
    fs::permissions(data / "plug-in" / "adds", fs::perms::owner_all);
    std::vector<std::string> argv = AsCron({"XDG_RUNTIME_DIR=" + runtime.Path().string()}, "data");
    argv.insert(argv.begin() + 1, {"-C", home_.Path().string()});

    EXPECT_EQ(ChildProcess(argv).Wait(), 0);
    BookTables tables(data);
    tables.TableMas.Open();
    EXPECT_EQ(tables.TableMas.RecordCount(), 1);
    EXPECT_FALSE(fs::exists(data / "data")) << "a folder of the relative name inside";
}

// Told to end while sendmail hangs, the program ends sendmail's process group (the stand-in
// and the child it started) and ends with a status that says so.
TEST_F(ScheduledRun, SigtermDuringAHangingSendmailLeavesNoProcess) {
    test::ScopedRuntimeDir runtime;
    home_.WriteIdlePlugIn();
    home_.WriteFile(
        "KurofelMas.csv",
        "\"4000000001\",\"記憶の本\",\"\",\"Author\",\"\",\"\",\"Publisher\",1000,0,\"\","
        "\"0\",20270115,0,0,\"\",\"http://example.invalid/4000000001\"\r\n");
    test::WriteTableFile(DefineTableFavo, home_ / "KurofelFav.csv", {{{"Syoname", "記憶"}}});
    // Not in the program folder itself: the start moves a program left there into plug-in/.
    const fs::path sendmail = home_ / "tools" / "sendmail";
    const fs::path pids = home_ / "sendmail.pids";
    home_.WriteFile("tools/sendmail", "#!/bin/sh\nsleep 100000 &\necho \"$$ $!\" > \"" +
                                          pids.string() + ".new\"\nmv \"" + pids.string() +
                                          ".new\" \"" + pids.string() + "\"\nwait\n");
    fs::permissions(sendmail, fs::perms::owner_all);
    home_.WriteFile("Kurofel.ini", "[TSetup]\r\nSendMail_Checked=True\r\nUseMAPI_Checked=True\r\n"
                                   "SendmailPath_Text=" +
                                       sendmail.string() +
                                       "\r\n[TSetup.MailTo_Lines]\r\nCount=1\r\n"
                                       "Item0=reader@example.jp\r\n");

    ChildProcess run(AsCron({"XDG_RUNTIME_DIR=" + runtime.Path().string()}));
    for (int round = 0; round < kPollRounds && !fs::exists(pids) && run.Running(); ++round) {
        ::usleep(100000);
    }
    ASSERT_TRUE(fs::exists(pids)) << test::Utf8(LogText());
    ASSERT_FALSE(fs::exists(home_ / "plug-in" / "sendmail")) << "the stand-in ran as a plug-in";
    pid_t shell = 0;
    pid_t child = 0;
    std::ifstream(pids) >> shell >> child;
    ASSERT_GT(shell, 0);
    ASSERT_GT(child, 0);

    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(), 128 + SIGTERM);
    for (int round = 0;
         round < kPollRounds && !(test::ProcessHasEnded(shell) && test::ProcessHasEnded(child));
         ++round) {
        ::usleep(100000);
    }
    EXPECT_TRUE(test::ProcessHasEnded(shell)) << "the stand-in";
    EXPECT_TRUE(test::ProcessHasEnded(child)) << "the stand-in's child";
}

// Ended while it waits for a plug-in or for sendmail, by SIGKILL (`timeout -s KILL`, the OOM
// killer) or SIGTERM, the program takes that child with it, so that no orphaned plug-in keeps
// the plug-in lock from the next run; and the child's end is no failure of the plug-in's.
TEST_F(ScheduledRun, AnEndedRunLeavesNoPlugInNorSendmailBehind) {
    test::ScopedRuntimeDir runtime;
    const fs::path pidFile = home_ / "child.pid";
    const std::string standIn = "#!/bin/sh\necho $$ > \"" + pidFile.string() + ".new\"\nmv \"" +
                                pidFile.string() + ".new\" \"" + pidFile.string() +
                                "\"\nexec sleep 100000\n";
    const fs::path sendmail = home_ / "tools" / "sendmail";
    struct Case {
        const char* what;
        bool sendmail;
        int signal;
    };
    for (const Case& c :
         {Case{"sendmail, SIGKILL", true, SIGKILL}, Case{"plug-in, SIGKILL", false, SIGKILL},
          Case{"plug-in, SIGTERM", false, SIGTERM}}) {
        SCOPED_TRACE(c.what);
        fs::remove(pidFile);
        fs::remove_all(home_ / "plug-in");
        if (c.sendmail) {
            home_.WriteIdlePlugIn();
            home_.WriteFile(
                "KurofelMas.csv",
                "\"4000000001\",\"記憶の本\",\"\",\"Author\",\"\",\"\",\"Publisher\",1000,0,\"\","
                "\"0\",20270115,0,0,\"\",\"http://example.invalid/4000000001\"\r\n");
            test::WriteTableFile(DefineTableFavo, home_ / "KurofelFav.csv",
                                 {{{"Syoname", "記憶"}}});
            home_.WriteFile("tools/sendmail", standIn);
            fs::permissions(sendmail, fs::perms::owner_all);
            home_.WriteFile("Kurofel.ini",
                            "[TSetup]\r\nSendMail_Checked=True\r\nUseMAPI_Checked=True\r\n"
                            "SendmailPath_Text=" +
                                sendmail.string() +
                                "\r\n[TSetup.MailTo_Lines]\r\nCount=1\r\n"
                                "Item0=reader@example.jp\r\n");
        } else {
            home_.WriteFile("plug-in/hangs", standIn);
            fs::permissions(home_ / "plug-in" / "hangs", fs::perms::owner_all);
        }

        ChildProcess run(AsCron({"XDG_RUNTIME_DIR=" + runtime.Path().string()}));
        for (int round = 0; round < kPollRounds && !fs::exists(pidFile) && run.Running(); ++round) {
            ::usleep(100000);
        }
        ASSERT_TRUE(fs::exists(pidFile)) << test::Utf8(LogText());
        pid_t child = 0;
        std::ifstream(pidFile) >> child;
        ASSERT_GT(child, 0);

        run.Signal(c.signal);
        EXPECT_EQ(run.Wait(), 128 + c.signal);
        for (int round = 0; round < kPollRounds && !test::ProcessHasEnded(child); ++round) {
            ::usleep(100000);
        }
        EXPECT_TRUE(test::ProcessHasEnded(child));
        EXPECT_EQ(LogText().find(kLogErrorMark), std::string::npos) << test::Utf8(LogText());
    }
}

} // namespace
} // namespace kurofel
