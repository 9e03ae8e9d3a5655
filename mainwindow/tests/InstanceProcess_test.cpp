// Kurofel's single instance and hand-over between real processes: the helper program
// instance_child plays the running instance or a second start, and Kurofel itself is started
// as a second start, as a program without a display and with options.
#include "common/Instance.h"
#include "common/LogFile.h"
#include "common/VersionInfo.h"
#include "database/BookTables.h"
#include "database/UpdateRun.h"
#include "database/tests/DataFiles.h"
#include "mainwindow/CommandLineOptions.h"
#include "mainwindow/HandOverRequest.h"
#include "mainwindow/InstanceStart.h"
#include "notify/NotifyRecord.h"
#include "platform/FileLockProbe.h"
#include "platform/HandOver.h"
#include "platform/RuntimeDir.h"
#include "platform/cp932.h"
#include "settings/ProfileFile.h"
#include "tests/support/Cat.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/SampleStoreProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedRuntimeDir.h"
#include "tests/support/ScriptedMailServer.h"
#include "tests/support/StaleTemps.h"
#include "tests/support/TempInstall.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iconv.h>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kurofel {
namespace {

namespace fs = std::filesystem;
using test::ChildOptions;
using test::ChildProcess;
using test::ChildStream;

class InstanceProcess : public ::testing::Test {
protected:
    // The test's environment without any display, pointing at the test's own folders, with
    // stdin and stdout on pipes.
    ChildOptions Options(std::vector<std::string> environment = {}) const {
        ChildOptions options;
        options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
        options.set = {"XDG_RUNTIME_DIR=" + runtime_.Path().string(),
                       "KUROFEL_HOME=" + home_.Path().string(),
                       // The registry stand-in lives there.
                       "XDG_CONFIG_HOME=" + (home_.Path() / "config").string()};
        options.set.insert(options.set.end(), environment.begin(), environment.end());
        options.input = ChildStream::Pipe;
        options.output = ChildStream::Pipe;
        return options;
    }

    std::unique_ptr<ChildProcess> Helper(std::vector<std::string> args) const {
        args.insert(args.begin(), KUROFEL_INSTANCE_CHILD);
        return std::make_unique<ChildProcess>(args, Options());
    }

    std::unique_ptr<ChildProcess> Kurofel(std::vector<std::string> args,
                                          std::vector<std::string> environment = {}) const {
        args.insert(args.begin(), install_.Program().string());
        return std::make_unique<ChildProcess>(args, Options(std::move(environment)));
    }

    std::string LogText() const {
        return home_.Exists("Kurofel.log") ? home_.ReadFile("Kurofel.log") : "";
    }

    static std::string ErrorLine(const char* text) {
        return std::string("Kurofel.log: ") + text + " (C.ERROR)\r\n";
    }

    // A start with "/auto" and one without, each with `options`, end with 1, print `text`
    // alone as their line, and both put it in the log.
    void ExpectBothStartsEndWithTheLine(ChildOptions options, const std::string& text) const {
        options.errors = ChildStream::Pipe;
        for (const bool automatic : {true, false}) {
            SCOPED_TRACE(automatic ? "/auto" : "window");
            std::vector<std::string> argv = {install_.Program().string()};
            if (automatic) {
                argv.push_back("/auto");
            }
            ChildProcess start(argv, options);
            const std::string printed = start.ReadAll();
            EXPECT_EQ(start.Wait(), 1) << printed;
            EXPECT_EQ(printed, test::Utf8(text) + "\n");
        }
        const std::string log = LogText();
        const std::string line = ErrorLine(text.c_str());
        const auto first = log.find(line);
        EXPECT_NE(first, std::string::npos) << test::Utf8(log);
        EXPECT_NE(log.find(line, first + 1), std::string::npos) << test::Utf8(log);
    }

    // The folder of the locks and sockets of this test's programs and of the test itself.
    fs::path LockFolder() const { return HomeRuntimeDir(runtime_.Path()); }

    test::ScopedRuntimeDir runtime_;
    // The home of the test and of its programs, where they meet: a fresh one for each test.
    test::ScopedEnv userHome_{"HOME", runtime_.Path().string()};
    test::TempProgramFolder home_;
    // The program alone: the plug-ins built beside it would take part in every update.
    test::TempInstall install_{KUROFEL_PROGRAM};
};

TEST_F(InstanceProcess, OfTwoRacingProcessesOneWinsAndAKilledHolderFreesTheLock) {
    auto one = Helper({"hold"});
    auto two = Helper({"hold"});
    const std::string first = one->ReadLine();
    const std::string second = two->ReadLine();
    ASSERT_TRUE((first == "first" && second == "second") ||
                (first == "second" && second == "first"))
        << first << " / " << second;
    ChildProcess& holder = first == "first" ? *one : *two;
    EXPECT_TRUE(holder.Running());

    holder.Kill();
    EXPECT_EQ(holder.Wait(), 128 + SIGKILL);
    auto third = Helper({"hold"});
    EXPECT_EQ(third->ReadLine(), "first");
}

TEST_F(InstanceProcess, AStartWithAnArgumentEndsOnlyAfterTheRunningInstanceHasHandledIt) {
    auto running = Helper({"serve", "ask"});
    ASSERT_EQ(running->ReadLine(), "ready");

    auto second = Kurofel({"/auto"});
    ASSERT_EQ(running->ReadLine(), "download");
    // The handler has not returned yet, so the second start cannot have its answer.
    EXPECT_TRUE(second->Running());
    ASSERT_TRUE(running->Write("a"));
    EXPECT_EQ(second->Wait(), 0);
    EXPECT_EQ(LogText(), "");

    auto refused = Kurofel({"/auto"});
    ASSERT_EQ(running->ReadLine(), "download");
    ASSERT_TRUE(running->Write("b"));
    EXPECT_EQ(refused->Wait(), 1);
    EXPECT_NE(LogText().find(ErrorLine(kHandOverRefusedText)), std::string::npos) << LogText();

    // A second start whose update in the running instance failed says so on stderr, for
    // cron, which mails what a job prints; the reasons stay in the running instance's log.
    const auto handOverAnswered = [&](const char* answer, int status, const char* text) {
        ChildOptions options = Options();
        options.errors = ChildStream::Pipe;
        ChildProcess second({install_.Program().string(), "/auto"}, options);
        ASSERT_EQ(running->ReadLine(), "download");
        ASSERT_TRUE(running->Write(answer));
        const std::string printed = second.ReadAll();
        EXPECT_EQ(second.Wait(), status) << printed;
        EXPECT_EQ(printed, test::Utf8(text) + "\n");
    };
    // The update ran in the running instance but did not complete: the scheduler that
    // started this one is told so.
    handOverAnswered("c", 1, kHandedOverIncompleteText);
    // It completed but left a book unnotified: the status of such a run of its own.
    handOverAnswered("d", 3, kHandedOverUnnotifiedText);
    EXPECT_EQ(LogText().find(ErrorLine(kHandedOverIncompleteText)), std::string::npos);

    // The running instance dies before its update has ended: the update did not complete.
    ChildOptions options = Options();
    options.errors = ChildStream::Pipe;
    ChildProcess orphaned({install_.Program().string(), "/auto"}, options);
    ASSERT_EQ(running->ReadLine(), "download");
    ASSERT_TRUE(running->Write("x"));
    EXPECT_EQ(running->Wait(), 9);
    const std::string printed = orphaned.ReadAll();
    EXPECT_EQ(orphaned.Wait(), 1) << printed;
    EXPECT_EQ(printed, test::Utf8(kInstanceEndedText) + "\n");
    EXPECT_NE(LogText().find(ErrorLine(kInstanceEndedText)), std::string::npos) << LogText();
}

TEST_F(InstanceProcess, AStartWithoutArgumentAsksForTheWindowAndEnds) {
    auto running = Helper({"serve", "ask"});
    ASSERT_EQ(running->ReadLine(), "ready");
    auto second = Kurofel({});
    EXPECT_EQ(running->ReadLine(), "restore");
    EXPECT_EQ(second->Wait(), 0);
}

TEST_F(InstanceProcess, OnlyAnExactDownloadRequestReachesTheRunningInstance) {
    using namespace std::string_literals;
    auto running = Helper({"serve", "accept"});
    ASSERT_EQ(running->ReadLine(), "ready");
    struct Case {
        HandOverMessage message;
        const char* seen;
        HandOverResult result;
    } cases[] = {
        {{273, "download\0"s}, "download", HandOverResult::Accepted},
        {{272, "download\0"s}, "none", HandOverResult::Ignored},
        {{273, "Download\0"s}, "none", HandOverResult::Ignored},
        {{273, "downloadX"s}, "download", HandOverResult::Accepted},
        {{273, "download"s}, "none", HandOverResult::Ignored},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SendHandOver(kInstanceName, c.message), c.result) << c.message.data;
        EXPECT_EQ(running->ReadLine(), c.seen) << c.message.data;
    }
}

TEST_F(InstanceProcess, ALockHeldWithoutAnAnswerIsWaitedForAndThenTheStartRuns) {
    auto holder = Helper({"hold"});
    ASSERT_EQ(holder->ReadLine(), "first");
    auto second = Helper({"second", "600"});
    ASSERT_EQ(second->ReadLine(), "second");
    holder->Kill();
    EXPECT_EQ(second->ReadLine(), "run");
    EXPECT_EQ(second->Wait(), 0);
}

TEST_F(InstanceProcess, AnInstanceWhoseWindowHasClosedIsWaitedForAndThenTheStartRuns) {
    auto closing = Helper({"serve", "closed"});
    ASSERT_EQ(closing->ReadLine(), "ready");
    auto second = Helper({"second", "600"});
    ASSERT_EQ(second->ReadLine(), "second");
    ASSERT_EQ(closing->ReadLine(), "ignored");
    // The closing instance's process ends; the start that it ignored runs in its place.
    closing->CloseInput();
    EXPECT_EQ(second->ReadLine(), "run");
    EXPECT_EQ(second->Wait(), 0);
    EXPECT_EQ(LogText(), "");
}

// A start without an argument that meets an automatic run, whose window closes when its run
// ends (and is offscreen when started by a timer), is told that there is no window to bring
// back: it keeps asking while the run goes on and opens its own once the run has ended.
TEST_F(InstanceProcess, AStartWithoutArgumentWaitsOutAnAutomaticRunAndThenRuns) {
    auto automatic = Helper({"serve", "automatic"});
    ASSERT_EQ(automatic->ReadLine(), "ready");
    auto plain = Helper({"plain", "600"});
    ASSERT_EQ(plain->ReadLine(), "second");
    EXPECT_EQ(automatic->ReadLine(), "restore");
    EXPECT_EQ(automatic->ReadLine(), "restore") << "it ended at the first answer";
    automatic->CloseInput();
    EXPECT_EQ(plain->ReadLine(), "run");
    EXPECT_EQ(plain->Wait(), 0);
    EXPECT_EQ(LogText(), "");
}

// A window whose start-up waits for its user's answer holds a start's update; the start
// gives up at its limit with status 1, and says why in the log and on stderr (which cron
// mails).
TEST_F(InstanceProcess, AnUpdateHeldByAWindowAwaitingAnAnswerIsGivenUpAtTheLimit) {
    auto window = Helper({"serve", "held"});
    ASSERT_EQ(window->ReadLine(), "ready");
    ChildOptions options = Options();
    options.errors = ChildStream::Pipe;
    ChildProcess second({KUROFEL_INSTANCE_CHILD, "second", "600", "0.05"}, options);
    ASSERT_EQ(second.ReadLine(), "second");
    EXPECT_EQ(window->ReadLine(), "held");
    const std::string printed = second.ReadAll();
    EXPECT_EQ(second.Wait(), 1) << printed;
    EXPECT_EQ(printed, test::Utf8(kWindowAwaitsAnswerText) + "\n");
    EXPECT_NE(LogText().find(ErrorLine(kWindowAwaitsAnswerText)), std::string::npos)
        << test::Utf8(LogText());
}

TEST_F(InstanceProcess, ALockHeldWithoutAnAnswerPastTheWaitEndsTheStart) {
    auto holder = Helper({"hold"});
    ASSERT_EQ(holder->ReadLine(), "first");
    auto second = Helper({"second", "0"});
    ASSERT_EQ(second->ReadLine(), "second");
    EXPECT_EQ(second->Wait(), 1);
    EXPECT_NE(LogText().find(ErrorLine(kNoInstanceAnswerText)), std::string::npos) << LogText();
}

// A running instance that is stopped (Ctrl-Z, SIGSTOP), or hung, never takes a request: a
// start gives up on it at its limits and ends with 1 and a line that says so, with or without
// an argument. Once the instance goes on, it takes none of the requests left behind.
TEST_F(InstanceProcess, AStartBesideAStoppedInstanceEndsAtItsLimitWithItsLine) {
    auto running = Helper({"serve", "accept"});
    ASSERT_EQ(running->ReadLine(), "ready");
    running->Signal(SIGSTOP);
    ExpectBothStartsEndWithTheLine(Options({std::string(kInstanceWaitVariable) + "=200",
                                            std::string(kReceiptWaitVariable) + "=100"}),
                                   kNoInstanceAnswerText);

    running->Signal(SIGCONT);
    EXPECT_EQ(SendHandOver(kInstanceName, RestoreMessage()), HandOverResult::Accepted);
    EXPECT_EQ(running->ReadLine(), "restore") << "a request left behind was taken";
}

// No lock can be had anywhere: the home folder's place cannot be made and another user has
// taken /tmp/kurofel-<uid>. A start cannot tell whether it is alone, so none runs on the data:
// each ends with 1 and the line that names both places and why.
TEST_F(InstanceProcess, AStartWithoutALockAnywhereDoesNotRun) {
    const fs::path machine = home_ / "machine";
    const fs::path taken = machine / "tmp" / ("kurofel-" + std::to_string(geteuid()));
    fs::create_directories(taken);
    if (geteuid() == 0) {
        ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);
    } else {
        fs::remove(taken);
        home_.WriteFile("machine/tmp/kurofel-" + std::to_string(geteuid()), "x");
    }
    home_.WriteFile("not-a-home", "x");
    const fs::path noHome = home_ / "not-a-home";
    const std::vector<std::string> nowhere = {
        "HOME=" + noHome.string(), std::string(kSystemRootVariable) + "=" + machine.string()};
    std::string text;
    {
        test::ScopedEnv xdg("XDG_RUNTIME_DIR", std::nullopt);
        test::ScopedEnv homeVariable("HOME", noHome.string());
        test::ScopedEnv root(kSystemRootVariable, machine.string());
        text = LockUnavailableText(kInstanceName);
    }
    ASSERT_NE(text.find(cp932::FromUtf8(noHome.string())), std::string::npos) << test::Utf8(text);
    ASSERT_NE(text.find(cp932::FromUtf8(taken.string())), std::string::npos) << test::Utf8(text);

    // Nor a runtime folder: as under cron.
    ChildOptions options = Options(nowhere);
    std::erase_if(options.set,
                  [](const std::string& set) { return set.starts_with("XDG_RUNTIME_DIR="); });
    options.unset.push_back("XDG_RUNTIME_DIR");
    ExpectBothStartsEndWithTheLine(options, text);
    // Nothing but the log was written into the program folder.
    EXPECT_EQ(test::FolderEntries(home_.Path()),
              (std::vector<std::string>{"Kurofel.log", "machine", "not-a-home"}));
}

TEST_F(InstanceProcess, OptionsAreAnsweredWithoutStartingAnything) {
    TVersionInfoRec version;
    GetVersionInfo(KUROFEL_PROGRAM, version);
    ASSERT_FALSE(version.FileVersion.empty());
    const std::string usage = cp932::ToUtf8(kUsageText);
    const struct {
        const char* argument;
        int exitCode;
        std::string output;
        std::string errors;
    } cases[] = {
        {"--help", 0, usage, ""},
        {"-h", 0, usage, ""},
        {"--version", 0, "Kurofel " + version.FileVersion + "\n", ""},
        {"--auto", 2, "",
         cp932::ToUtf8(std::string(kUnknownOptionText) + "--auto" + kUsageHintText) + "\n"},
        {"-", 2, "", cp932::ToUtf8(std::string(kUnknownOptionText) + "-" + kUsageHintText) + "\n"},
        // The terminal is told no commands: clear the screen, colour, bell, rub out.
        {"-\x1B[2J\x1B[31m\a\x7F\tx", 2, "",
         cp932::ToUtf8(std::string(kUnknownOptionText) + "-\\x1B[2J\\x1B[31m\\x07\\x7F\\x09x" +
                       kUsageHintText) +
             "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        for (const bool errors : {false, true}) {
            ChildOptions options = Options();
            options.output = errors ? ChildStream::Discard : ChildStream::Pipe;
            options.errors = errors ? ChildStream::Pipe : ChildStream::Discard;
            const test::ChildResult result =
                test::RunChild({install_.Program().string(), c.argument}, options);
            EXPECT_EQ(result.exitCode, c.exitCode);
            EXPECT_EQ(result.output, errors ? c.errors : c.output)
                << (errors ? "stderr" : "stdout");
        }
    }
    EXPECT_NE(usage.find("/auto"), std::string::npos);
    EXPECT_NE(usage.find("KUROFEL_HOME"), std::string::npos);
    // No lock, no socket, no log, no settings.
    EXPECT_FALSE(fs::exists(LockFolder()));
    EXPECT_TRUE(test::FolderEntries(home_.Path()).empty());

    // Nor do they reach a running instance: the first request it sees is the next start's.
    auto running = Helper({"serve", "ask"});
    ASSERT_EQ(running->ReadLine(), "ready");
    EXPECT_EQ(Kurofel({"--help"})->Wait(), 0);
    EXPECT_EQ(Kurofel({"--auto"})->Wait(), 2);
    auto second = Kurofel({});
    EXPECT_EQ(running->ReadLine(), "restore");
    EXPECT_EQ(second->Wait(), 0);
}

// An answer that cannot be written is a failure with its reason, never a silent success.
TEST_F(InstanceProcess, AnOptionsAnswerThatCannotBeWrittenEndsWithStatus1) {
    for (const char* argument : {"--help", "--version"}) {
        SCOPED_TRACE(argument);
        ChildOptions options = Options();
        options.errors = ChildStream::Pipe;
        const test::ChildResult result =
            test::RunChild({"/bin/sh", "-c", "exec \"$0\" \"$1\" >/dev/full",
                            install_.Program().string(), argument},
                           options);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.output,
                  cp932::ToUtf8(std::string(kOutputFailedText) + std::strerror(ENOSPC)) + "\n");
    }
}

// Without a plug-in anywhere the run says where it looked and tells the scheduler.
TEST_F(InstanceProcess, AnAutomaticStartWithoutADisplayRunsAndEnds) {
    auto program = Kurofel({"/auto"});
    EXPECT_EQ(program->Wait(), 1);
    const std::string noPlugIn = kNoPlugInText + (home_ / "plug-in").string() + ", " +
                                 (install_.Path() / "plug-in").string();
    EXPECT_NE(LogText().find(ErrorLine(noPlugIn.c_str())), std::string::npos)
        << test::Utf8(LogText());
    // It took the lock and the socket, and left both behind free.
    EXPECT_FALSE(fs::exists(LockFolder() / "kurofel.sock"));
    EXPECT_TRUE(fs::exists(LockFolder() / "kurofel.lock"));
    EXPECT_TRUE(IsFirstInstance(kInstanceName, 0));
    ReleaseAppMutex();
}

// A recipient list written by hand without "Count", and the temporary file of a settings save
// that a kill cut short in an earlier run: the automatic run keeps the list whole, says so in
// the log, and removes the leftover.
TEST_F(InstanceProcess, AnAutomaticRunKeepsAHandMadeListAndRemovesOnlyAKilledSavesTemporaryFile) {
    home_.WriteIdlePlugIn();
    home_.WriteFile("Kurofel.ini", "[TSetup.MailTo_Lines]\r\nItem0=a@example.jp\r\n"
                                   "Item1=b@example.jp\r\n");
    // Beside it a killed save's temporary file, and the user's own copy of the settings.
    const test::PlantedLeftovers planted = test::PlantLeftovers(home_.Path(), "Kurofel.ini");

    EXPECT_EQ(Kurofel({"/auto"})->Wait(), 0) << test::Utf8(LogText());
    const ProfileFile ini(home_ / "Kurofel.ini");
    EXPECT_EQ(ini.ReadRawString("TSetup.MailTo_Lines", "Count", ""), "2");
    EXPECT_EQ(ini.ReadRawString("TSetup.MailTo_Lines", "Item0", ""), "a@example.jp");
    EXPECT_EQ(ini.ReadRawString("TSetup.MailTo_Lines", "Item1", ""), "b@example.jp");
    EXPECT_NE(LogText().find("[TSetup.MailTo_Lines] Countなし (2行)"), std::string::npos)
        << test::Utf8(LogText());
    EXPECT_TRUE(planted.OnlyOursGone());
}

// A start without an argument while the daily run goes on headless: the run's window is not
// one to bring back, so the start waits for the run to end and then opens its own window.
TEST_F(InstanceProcess, AStartDuringAHeadlessAutomaticRunGetsAWindowOnceTheRunHasEnded) {
    // A plug-in that shows it runs and then waits to be let go.
    ASSERT_EQ(::mkfifo((home_ / "release").c_str(), 0600), 0);
    home_.WriteFile("plug-in/waiting", "#!/bin/sh\nexec 3<>release\n: > started\nread line <&3\n");
    fs::permissions(home_ / "plug-in" / "waiting", fs::perms::owner_all);
    auto automatic = Kurofel({"/auto"});
    while (automatic->Running() && !home_.Exists("started")) {
        ::usleep(1000);
    }
    ASSERT_TRUE(home_.Exists("started")) << test::Utf8(LogText());
    EXPECT_EQ(SendHandOver(kInstanceName, RestoreMessage()), HandOverResult::NoWindow);

    auto plain = Kurofel({}, {"QT_QPA_PLATFORM=offscreen"});
    const int release = ::open((home_ / "release").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(release, 0) << std::strerror(errno);
    EXPECT_EQ(::write(release, "\n", 1), 1);
    ::close(release);
    EXPECT_EQ(automatic->Wait(), 0) << test::Utf8(LogText());

    // The window that opened answers as an open window does.
    HandOverResult answer = HandOverResult::NoAnswer;
    while (plain->Running() &&
           (answer = SendHandOver(kInstanceName, RestoreMessage())) != HandOverResult::Accepted) {
        ::usleep(10000);
    }
    EXPECT_EQ(answer, HandOverResult::Accepted);
    plain->Signal(SIGTERM);
    EXPECT_EQ(plain->Wait(), 128 + SIGTERM);
}

// The program folder after automatic runs against the sample store.
class AutomaticRun : public InstanceProcess {
protected:
    void SetUp() override { store_.PrepareProgramFolder(home_, KUROFEL_PLUGIN_DIR); }

    int StoredBooks() const {
        BookTables tables(home_.Path());
        tables.TableMas.Open();
        return tables.TableMas.RecordCount();
    }

    static int Count(const std::string& text, const std::string& part) {
        int count = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++count;
        }
        return count;
    }

    // A tenth of the catalogue: these runs need an update, not every book.
    test::SampleStoreProcess store_{KUROFEL_SAMPLESTORE, 10};
    const int storeBooks_ = static_cast<int>(store_.Books());
};

constexpr const char* kUpdatedText = "件追加/更新しました.";
constexpr const char* kPelboRunMark = "*** Pelbo DLL ***";

TEST_F(AutomaticRun, UpdatesFromTheStoreLogsItsRunAndEnds) {
    auto program = Kurofel({"/auto"});
    ASSERT_EQ(program->Wait(), 0);
    const std::string log = LogText();
    EXPECT_EQ(log.rfind("--- START ---", 0), 0u) << log;
    EXPECT_NE(log.find("\r\nVersion "), std::string::npos) << log;
    EXPECT_EQ(Count(log, kUpdatedText), 1) << log;
    EXPECT_NE(log.find("--- END ---", log.rfind(kUpdatedText)), std::string::npos)
        << "the main program's own END line closes the log";
    EXPECT_EQ(log.find(" (C.ERROR)"), std::string::npos) << log;
    EXPECT_EQ(StoredBooks(), storeBooks_);
}

// The built program folder holds the plug-ins beside the program; KUROFEL_HOME names a
// program folder of the user's own without any. A clean run prints nothing: a scheduled job's
// output is mailed to its user.
TEST_F(AutomaticRun, FindsThePlugInsBesideTheProgramAndPrintsNothing) {
    fs::remove_all(home_ / "plug-in");
    ChildOptions options = Options();
    options.errors = ChildStream::Pipe;
    ChildProcess program({KUROFEL_PROGRAM, "/auto"}, options);
    EXPECT_EQ(program.ReadAll(), "");
    ASSERT_EQ(program.Wait(), 0) << test::Utf8(LogText());
    EXPECT_EQ(StoredBooks(), storeBooks_);
    EXPECT_EQ(LogText().find(" (C.ERROR)"), std::string::npos) << test::Utf8(LogText());
}

// A plug-in in the user's program folder is taken before the one of the same name beside the
// program, and a name found in both is listed once.
TEST_F(AutomaticRun, APlugInOfTheProgramFolderComesBeforeTheOneBesideTheProgram) {
    fs::remove(home_ / "plug-in/Pelbo");
    fs::permissions(home_ / "plug-in/Tomoriva", fs::perms::owner_read);
    ChildProcess program({KUROFEL_PROGRAM, "/auto"}, Options());
    EXPECT_EQ(program.Wait(), 1);
    const std::string log = LogText();
    EXPECT_EQ(Count(log, std::string(kPlugInNotStartedText) + "Tomoriva (C.ERROR)"), 1)
        << test::Utf8(log);
    EXPECT_EQ(Count(log, kPelboRunMark), 1) << test::Utf8(log);
}

// The exit status tells the scheduler whether the run did its work. The cases start from
// the program folder with a new-release file already written, and with a plug-in that adds
// nothing in place of the store's.
TEST_F(AutomaticRun, ARunThatDidNotCompleteEndsWithANonZeroStatus) {
    const std::string record = "\"4000000001\",\"Title\",\"\",\"Author\",\"\",\"\","
                               "\"Publisher\",1000,0,\"\",\"0\",20270115,0,0,\"\","
                               "\"http://example.invalid/4000000001\"\r\n";
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int exitCode;
        std::string logged;
    };
    const Case cases[] = {
        {"imported", [] {}, 0, kUpdatedText},
        // The book file's temporary copy cannot be made: no save of it succeeds.
        {"the book file cannot be written",
         [&] {
             fs::create_directories(home_ / "KurofelMas.$$$");
             home_.WriteFile("KurofelMas.$$$/keep", "");
         },
         1, "KurofelMas.$$$"},
        // A program without any execute bit, which not even root may start.
        {"a plug-in that cannot start",
         [&] {
             fs::copy_file(fs::path(KUROFEL_PLUGIN_DIR) / "Tomoriva", home_ / "plug-in/Tomoriva");
             fs::permissions(home_ / "plug-in/Tomoriva", fs::perms::owner_read);
         },
         1, std::string(kPlugInNotStartedText) + "Tomoriva (C.ERROR)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(home_.Path())) {
            fs::remove_all(entry.path());
        }
        store_.PrepareProgramFolder(home_, KUROFEL_PLUGIN_DIR);
        fs::remove_all(home_ / "plug-in");
        home_.WriteIdlePlugIn();
        home_.WriteFile("KurofelMas.csv", record);
        c.arrange();

        EXPECT_EQ(Kurofel({"/auto"})->Wait(), c.exitCode);
        EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
    }
}

// With both stores out of reach (nothing listens on port 1 of the loopback) the plug-ins read
// nothing: the run fails, says which plug-ins failed, and leaves the day of the last update,
// so that the next start offers the update again.
TEST_F(AutomaticRun, ARunThatReachesNoStoreFailsAndKeepsTheDayOfTheLastUpdate) {
    std::string ini = home_.ReadFile("Kurofel.ini");
    const std::string port = ":" + std::to_string(store_.Port());
    for (std::size_t at = ini.find(port); at != std::string::npos; at = ini.find(port)) {
        ini.replace(at, port.size(), ":1");
    }
    home_.WriteFile("Kurofel.ini", ini + "[etc]\r\nDownLordDate=2026/12/01\r\n");
    ChildOptions options = Options();
    options.errors = ChildStream::Pipe;
    ChildProcess program({install_.Program().string(), "/auto"}, options);
    const std::string printed = program.ReadAll();

    EXPECT_EQ(program.Wait(), 1) << printed;
    const std::string log = LogText();
    for (const char* plugIn : {"Tomoriva", "Pelbo"}) {
        // With the plug-in's own reason, so that a cron mail tells a network fault from a crash.
        const std::string line = PlugInFailedText(plugIn, RunResult{true, 1, 0, {}}, false) +
                                 ": ストアのページを1つも読めませんでした (http://";
        EXPECT_NE(log.find("Kurofel.log: " + line), std::string::npos) << test::Utf8(log);
        // cron mails what a job prints: the same lines, one each, on stderr.
        EXPECT_NE(printed.find(test::Utf8(line)), std::string::npos) << printed;
    }
    EXPECT_NE(home_.ReadFile("Kurofel.ini").find("DownLordDate=2026/12/01\r\n"), std::string::npos)
        << home_.ReadFile("Kurofel.ini");
    EXPECT_EQ(StoredBooks(), 0) << "nothing to import";
}

// A plug-in's settings window left open holds the plug-in lock: the daily run neither hangs
// nor passes for a success. Its plug-ins say that the window keeps them out, the import does
// not wait for the window (the real wait, minutes, is left as it is), the run ends with 1 and
// its lines on stderr, and the day of the last update stays.
TEST_F(AutomaticRun, ARunWithAPlugInSettingsWindowOpenFailsAndKeepsTheDayOfTheLastUpdate) {
    home_.WriteFile("Kurofel.ini",
                    home_.ReadFile("Kurofel.ini") + "[etc]\r\nDownLordDate=2026/12/01\r\n");
    ChildProcess window({(home_ / "plug-in" / "Tomoriva").string(), "/c"},
                        Options({"QT_QPA_PLATFORM=offscreen"}));
    // Watched, never taken: the window tries the lock once, and a probe that held it in that
    // moment would turn the window away.
    const fs::path lock = LockFolder() / "KurofelPlugIn.lock";
    bool held = false;
    for (int round = 0; round < 6000 && !held && window.Running(); ++round) {
        held = FlockState(lock) == FileLockState::Held;
        if (!held) {
            ::usleep(10000);
        }
    }
    ASSERT_TRUE(held) << "the settings window did not take the plug-in lock";

    ChildOptions options = Options();
    options.errors = ChildStream::Pipe;
    ChildProcess program({install_.Program().string(), "/auto"}, options);
    const std::string printed = program.ReadAll();
    EXPECT_EQ(program.Wait(), 1) << printed;

    for (const char* plugIn : {"Tomoriva", "Pelbo"}) {
        const std::string line =
            test::Utf8(PlugInFailedText(plugIn, RunResult{true, kPlugInBusyExitCode, 0, {}}, true));
        EXPECT_NE(printed.find(line + "\n"), std::string::npos) << printed;
    }
    EXPECT_EQ(printed.find(test::Utf8(PlugInLockTimeOutText())), std::string::npos) << printed;
    EXPECT_NE(home_.ReadFile("Kurofel.ini").find("DownLordDate=2026/12/01\r\n"), std::string::npos)
        << home_.ReadFile("Kurofel.ini");
    EXPECT_TRUE(window.Running());
}

TEST_F(AutomaticRun, ASecondUpdateFromAnUnchangedStoreChangesNoBook) {
    ASSERT_EQ(Kurofel({"/auto"})->Wait(), 0);
    ASSERT_EQ(StoredBooks(), storeBooks_);
    const std::string books = test::ReadFileBytes(home_ / "KurofelMas.dat");
    const bool kept = fs::exists(home_ / "KurofelMas.old");
    const std::string keptBooks = kept ? test::ReadFileBytes(home_ / "KurofelMas.old") : "";
    ASSERT_EQ(Kurofel({"/auto"})->Wait(), 0);
    // The plug-ins find every page unchanged and append nothing, so nothing is imported.
    EXPECT_EQ(Count(LogText(), kUpdatedText), 1) << LogText();
    EXPECT_EQ(test::ReadFileBytes(home_ / "KurofelMas.dat"), books);
    // A table that did not change is not written, so the kept copy is still the one before
    // the last change.
    ASSERT_EQ(fs::exists(home_ / "KurofelMas.old"), kept) << "the kept copy";
    if (kept) {
        EXPECT_EQ(test::ReadFileBytes(home_ / "KurofelMas.old"), keptBooks) << "the kept copy";
    }
}

TEST_F(AutomaticRun, ASecondStartHandsItsUpdateToTheRunningInstanceAndWaitsForIt) {
    ASSERT_EQ(Kurofel({"/auto"})->Wait(), 0);
    // The running instance has a window of its own; its start-up saves the registry values
    // last, so their file coming back tells that it is idle.
    const fs::path registryFile =
        home_.Path() / "config" / "Dorncrest" / "Kurofel" / "registry.ini";
    ASSERT_TRUE(fs::exists(registryFile));
    fs::remove(registryFile);
    auto running = Kurofel({}, {"QT_QPA_PLATFORM=offscreen"});
    for (int round = 0; round < 600 && !fs::exists(registryFile); ++round) {
        ::usleep(100000);
    }
    ASSERT_TRUE(fs::exists(registryFile)) << "the interactive start did not finish";
    ASSERT_TRUE(running->Running());

    auto second = Kurofel({"/auto"});
    EXPECT_EQ(second->Wait(), 0);
    // The running instance started the plug-ins once more before the second start got its
    // answer (they find the store unchanged and bring nothing new).
    EXPECT_EQ(Count(LogText(), kPelboRunMark), 2) << LogText();
    EXPECT_TRUE(running->Running()) << "the running window stays open";
}

TEST_F(AutomaticRun, ASecondAutomaticStartDuringTheFirstsUpdateWaitsForIt) {
    auto first = Kurofel({"/auto"});
    const fs::path socket = LockFolder() / "kurofel.sock";
    // A loaded machine may take long to start it; the socket is there until its run ends.
    for (int round = 0; round < 1200 && !fs::exists(socket) && first->Running(); ++round) {
        ::usleep(50000);
    }
    ASSERT_TRUE(fs::exists(socket));
    auto second = Kurofel({"/auto"});
    // The request comes while the first updates: that update is the one the second start
    // asked for, and it returns when the update has ended. Had the second run on its own,
    // two updates would have imported side by side.
    EXPECT_EQ(second->Wait(), 0);
    EXPECT_NE(LogText().find(kUpdatedText), std::string::npos)
        << "the second returned before the update it waited for had imported";
    EXPECT_EQ(first->Wait(), 0);
    EXPECT_EQ(LogText().find(ErrorLine(kHandOverRefusedText)), std::string::npos) << LogText();
    EXPECT_EQ(StoredBooks(), storeBooks_);
}

// Automatic runs with favourites: the new books they match are notified once, through each
// channel that is ticked. The favourites take a title word and an author of the store's
// catalogue, whose books in the part the store sells are named here as the import stores
// their titles (digits and blanks in full width).
class AutomaticNotify : public AutomaticRun {
protected:
    void SetUp() override {
        AutomaticRun::SetUp();
        test::WriteTableFile(DefineTableFavo, home_ / "KurofelFav.csv",
                             {{{"Syoname", "記憶"}}, {{"Choname", "はやせ樹"}}});
    }

    // Adds settings lines (CP932, CRLF) to the TSetup section and further sections after it.
    void AddSettings(const std::string& setupLines, const std::string& sections = "") const {
        std::string ini = home_.ReadFile("Kurofel.ini");
        const std::string head = "[TSetup]\r\n";
        ASSERT_EQ(ini.rfind(head, 0), 0u);
        ini.insert(head.size(), setupLines);
        home_.WriteFile("Kurofel.ini", ini + sections);
    }

    // The titles of the stored books that carry the notified bit.
    std::set<std::string> NotifiedTitles() const {
        std::set<std::string> titles;
        for (const std::string& row :
             test::ReadTableFile(DefineTableMas, home_ / "KurofelMas.dat", {"SyoName", "Flag"})) {
            const std::size_t bar = row.rfind('|');
            // A book imported without any flag has none stored.
            const std::string flag = bar == std::string::npos ? "" : row.substr(bar + 1);
            if (!flag.empty() && (std::stoi(flag) & FlagInfo) != 0) {
                titles.insert(row.substr(0, bar));
            }
        }
        return titles;
    }

    // The settings lines of the calendar channels: the calendar files in `files_`, the
    // calendar store's items in `calendar_` and `tasks_`.
    std::string CalendarSettings() const {
        fs::create_directories(files_);
        return "SaveICal_Checked=True\r\nSaveVCal_Checked=True\r\nSaveAppoint_Checked=True\r\n"
               "SaveTask_Checked=True\r\nCalendarDir_Text=" +
               calendar_.string() + "\r\nTaskDir_Text=" + tasks_.string() +
               "\r\nvCalSaveTo_Text=" + files_.string() + "\r\n";
    }

    // The mail settings: to the server's SMTP port, cut at `mailSize` bytes, each book's entry
    // its title.
    void AddMailSettings(const test::ScriptedMailServer& server, const std::string& mailSize,
                         const std::string& otherLines = "") const {
        AddSettings(otherLines +
                        "SendMail_Checked=True\r\nSmtpServer_Text=127.0.0.1\r\n"
                        "SMTPPort_Text=" +
                        std::to_string(server.SmtpPort()) + "\r\nMailSize_Text=" + mailSize +
                        "\r\n",
                    "[TSetup.MailTo_Lines]\r\nCount=1\r\nItem0=reader@example.jp\r\n"
                    "[TSetupMacro.MacroMailBody_Lines]\r\nCount=1\r\nItem0=%タイトル\r\n");
    }

    // Every matching book has one event in kurofel.ics, one vCalendar file, one appointment
    // and one task in the calendar store, and nothing else is there.
    void ExpectOneCalendarItemPerBook() const;

    const std::set<std::string> matching_ = {"鈴蘭館の記憶", "遠花火の記憶",
                                             "星読みの少女と観測所　１４", "溶けない氷の温度　３"};
    const fs::path files_ = home_ / "files";
    const fs::path calendar_ = home_ / "calendar";
    const fs::path tasks_ = home_ / "tasks";
};

// ISO-2022-JP text back to CP932; empty when iconv refuses it.
std::string JisToCp932(const std::string& jis) {
    iconv_t cd = iconv_open("CP932", "ISO-2022-JP");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return "";
    }
    std::string in = jis;
    std::string out(jis.size() * 2 + 16, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    return ok ? out.substr(0, out.size() - outLeft) : "";
}

bool HasAttachment(const std::string& message) {
    return message.find("\r\nContent-Disposition: attachment") != std::string::npos;
}

// The titles a mail template of "%タイトル" put into the notification mails of `messages`,
// one a line (a mail sent whole has an empty line after each entry).
std::multiset<std::string> MailedTitles(const std::vector<std::string>& messages) {
    std::multiset<std::string> titles;
    for (const std::string& message : messages) {
        if (HasAttachment(message)) {
            continue;
        }
        const std::string body = JisToCp932(message.substr(message.find("\r\n\r\n") + 4));
        std::istringstream lines(body);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (!line.empty()) {
                titles.insert(line);
            }
        }
    }
    return titles;
}

TEST_F(AutomaticNotify, MailsTheMatchingBooksOnceToTheSmtpServer) {
    test::ScriptedMailServer server;
    AddMailSettings(server, "0");

    ASSERT_EQ(Kurofel({"/auto"})->Wait(), 0) << LogText();
    const std::vector<std::string> messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u) << LogText();
    const std::string& message = messages.front();
    EXPECT_TRUE(std::all_of(message.begin(), message.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    EXPECT_TRUE(server.HasEntry("smtp RCPT TO:<reader@example.jp>"));
    EXPECT_EQ(MailedTitles(messages),
              std::multiset<std::string>(matching_.begin(), matching_.end()))
        << message;
    EXPECT_EQ(NotifiedTitles(), matching_);

    ASSERT_EQ(Kurofel({"/auto"})->Wait(), 0) << LogText();
    EXPECT_EQ(server.Messages().size(), 1u) << "the notified books are not mailed again";
    EXPECT_EQ(NotifiedTitles(), matching_);
}

// The summaries of the items of an iCalendar text, in CP932.
std::multiset<std::string> Summaries(const std::string& calendar) {
    std::multiset<std::string> summaries;
    const std::string key = "\r\nSUMMARY";
    for (std::size_t at = calendar.find(key); at != std::string::npos;
         at = calendar.find(key, at + 1)) {
        const std::size_t start = calendar.find(':', at) + 1;
        summaries.insert(
            cp932::FromUtf8(calendar.substr(start, calendar.find('\r', start) - start)));
    }
    return summaries;
}

void AutomaticNotify::ExpectOneCalendarItemPerBook() const {
    std::multiset<std::string> expected;
    std::multiset<std::string> vcsNames;
    for (const std::string& title : matching_) {
        expected.insert(title + " 発売");
        vcsNames.insert(title + ".vcs");
    }
    const std::string ics = test::ReadFileBytes(files_ / "kurofel.ics");
    EXPECT_EQ(Summaries(ics), expected);
    EXPECT_EQ(Count(ics, "BEGIN:VEVENT"), static_cast<int>(matching_.size()));

    std::multiset<std::string> written;
    for (const std::string& name : test::FolderEntries(files_)) {
        if (name != "kurofel.ics") {
            written.insert(cp932::FromUtf8(name));
        }
    }
    EXPECT_EQ(written, vcsNames);

    for (const fs::path& folder : {calendar_, tasks_}) {
        SCOPED_TRACE(folder.string());
        std::multiset<std::string> items;
        for (const std::string& name : test::FolderEntries(folder)) {
            ASSERT_TRUE(name.ends_with(".ics")) << name;
            const std::multiset<std::string> item = Summaries(test::ReadFileBytes(folder / name));
            items.insert(item.begin(), item.end());
        }
        EXPECT_EQ(items, expected);
    }
}

TEST_F(AutomaticNotify, WritesTheCalendarFilesAndStoresItemsOfTheMatchingBooks) {
    // Both items are to be shown, which an automatic run cannot: it stores them.
    AddSettings(CalendarSettings() + "CheckAppoint_Checked=True\r\nCheckTask_Checked=True\r\n");

    ASSERT_EQ(Kurofel({"/auto"})->Wait(), 0) << test::Utf8(LogText());
    ExpectOneCalendarItemPerBook();
    const std::string log = LogText();
    EXPECT_EQ(Count(log, "自動実行のため表示せずに予定表へ保存しました"),
              2 * static_cast<int>(matching_.size()))
        << test::Utf8(log);
    EXPECT_EQ(NotifiedTitles(), matching_);
}

// A relative calendar folder lies in the program folder, as the calendar files' folder does:
// the daily task, started there, and a start from a terminal elsewhere write into one folder.
// The data is reset before each start, so that both notify the same books.
TEST_F(AutomaticNotify, RelativeCalendarFoldersAreOneFolderWhereverTheProgramStarts) {
    fs::create_directories(files_);
    AddSettings("SaveICal_Checked=True\r\nSaveVCal_Checked=True\r\nSaveAppoint_Checked=True\r\n"
                "SaveTask_Checked=True\r\nCalendarDir_Text=calendar\r\nTaskDir_Text=tasks\r\n"
                "vCalSaveTo_Text=files\r\n");
    const fs::path terminal = home_ / "terminal";
    fs::create_directories(terminal);
    for (const fs::path& current : {home_.Path(), terminal}) {
        SCOPED_TRACE(current.string());
        for (const char* data : {"KurofelMas.dat", "KurofelMas.old", kNotifyRecordFileName}) {
            fs::remove(home_ / data);
        }
        ChildOptions options = Options();
        options.workDir = current;
        ASSERT_EQ(ChildProcess({install_.Program().string(), "/auto"}, options).Wait(), 0)
            << test::Utf8(LogText());
        EXPECT_EQ(NotifiedTitles(), matching_);
    }
    EXPECT_TRUE(test::FolderEntries(terminal).empty());
    ExpectOneCalendarItemPerBook();
}

TEST_F(AutomaticNotify,
       ACalendarStoreThatCannotBeWrittenAsksNothingAndLeavesTheBooksForTheNextRun) {
    // The items are to be shown first, which is where a run with a user would ask to retry.
    home_.WriteFile("blocker", "");
    AddSettings("SaveAppoint_Checked=True\r\nSaveTask_Checked=True\r\n"
                "CheckAppoint_Checked=True\r\nCheckTask_Checked=True\r\nCalendarDir_Text=" +
                (home_ / "blocker" / "calendar").string() +
                "\r\nTaskDir_Text=" + (home_ / "blocker" / "tasks").string() + "\r\n");

    EXPECT_EQ(Kurofel({"/auto"})->Wait(), 3) << test::Utf8(LogText());
    EXPECT_TRUE(NotifiedTitles().empty());
    EXPECT_NE(LogText().find(std::to_string(matching_.size()) + "件は通知できなかった"),
              std::string::npos)
        << test::Utf8(LogText());

    // Once the store can be written, the next run notifies them.
    fs::remove(home_ / "blocker");
    EXPECT_EQ(Kurofel({"/auto"})->Wait(), 0) << test::Utf8(LogText());
    EXPECT_EQ(NotifiedTitles(), matching_);
}

// A mail refused one day is sent the next; the calendar channels, which succeeded on the first
// day, are not run again. The vCalendar files, whose mail was refused too, are written again
// in place and mailed once.
TEST_F(AutomaticNotify, ARunWhoseMailWasRefusedIsRetriedWithoutCopies) {
    test::ScriptedMailServer server(test::SmtpScript::AnsweringData("554 5.7.1 Refused"));
    AddMailSettings(server, "0", CalendarSettings() + "vCalSendMail_Checked=True\r\n");
    AddSettings("", "[TSetup.vCalMailTo_Lines]\r\nCount=1\r\nItem0=reader@example.jp\r\n");

    EXPECT_EQ(Kurofel({"/auto"})->Wait(), 3) << test::Utf8(LogText());
    EXPECT_TRUE(server.Messages().empty());
    EXPECT_TRUE(NotifiedTitles().empty());
    EXPECT_NE(LogText().find(std::to_string(matching_.size()) + "件は通知できなかった"),
              std::string::npos)
        << test::Utf8(LogText());
    ExpectOneCalendarItemPerBook();
    const std::string calendar = test::ReadFileBytes(files_ / "kurofel.ics");

    server.SetSmtpScript({});
    ASSERT_EQ(Kurofel({"/auto"})->Wait(), 0) << test::Utf8(LogText());
    ExpectOneCalendarItemPerBook();
    EXPECT_EQ(test::ReadFileBytes(files_ / "kurofel.ics"), calendar) << "written once more";
    const std::vector<std::string> messages = server.Messages();
    EXPECT_EQ(MailedTitles(messages),
              std::multiset<std::string>(matching_.begin(), matching_.end()));
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(), HasAttachment),
              static_cast<long>(matching_.size()));
    EXPECT_EQ(NotifiedTitles(), matching_);
}

// A mail cut into parts whose second part is refused: the books of the first part are
// notified, and the next run mails only the others. The vCalendar files, mailed on the first
// day, are not mailed again.
TEST_F(AutomaticNotify, ASplitMailRefusedHalfWayMailsNoBookTwice) {
    const int books = static_cast<int>(matching_.size());
    // The files of the books, then the first part of the mail.
    test::ScriptedMailServer server(test::SmtpScript::AcceptingOnly(books + 1));
    // At most two of the titles fit into one part of 50 bytes.
    AddMailSettings(server, "50", CalendarSettings() + "vCalSendMail_Checked=True\r\n");
    AddSettings("", "[TSetup.vCalMailTo_Lines]\r\nCount=1\r\nItem0=reader@example.jp\r\n");

    EXPECT_EQ(Kurofel({"/auto"})->Wait(), 3) << test::Utf8(LogText());
    ASSERT_EQ(server.Messages().size(), static_cast<std::size_t>(books + 1))
        << test::Utf8(LogText());
    const std::multiset<std::string> firstPart = MailedTitles(server.Messages());
    EXPECT_EQ(NotifiedTitles(), std::set<std::string>(firstPart.begin(), firstPart.end()));
    EXPECT_LT(firstPart.size(), matching_.size());
    EXPECT_NE(LogText().find("件は通知できなかった"), std::string::npos) << test::Utf8(LogText());

    server.SetSmtpScript({});
    ASSERT_EQ(Kurofel({"/auto"})->Wait(), 0) << test::Utf8(LogText());
    ExpectOneCalendarItemPerBook();
    const std::vector<std::string> messages = server.Messages();
    EXPECT_EQ(MailedTitles(messages),
              std::multiset<std::string>(matching_.begin(), matching_.end()));
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(), HasAttachment), books);
    EXPECT_EQ(NotifiedTitles(), matching_);
}

// The notification of a first run of many books, killed at moments chosen by what it has
// written (a random number of items of one channel, the calendar file, the record, the mail),
// then run again cleanly: every book is notified, every channel holds each book's item once,
// the mail lists each book and comes at most twice, and no file is damaged. The hidden
// temporary files a kill leaves beside a replaced file are not looked at here.
class KilledNotify : public AutomaticNotify {
protected:
    static constexpr int kBooks = 24;

    // A program folder with the new-release file of the books, a plug-in that adds nothing
    // and every channel ticked.
    void PrepareRun(const test::ScriptedMailServer& server) {
        for (const auto& entry : fs::directory_iterator(home_.Path())) {
            fs::remove_all(entry.path());
        }
        store_.PrepareProgramFolder(home_, KUROFEL_PLUGIN_DIR);
        fs::remove_all(home_ / "plug-in");
        home_.WriteIdlePlugIn();
        test::WriteTableFile(DefineTableFavo, home_ / "KurofelFav.csv", {{{"Syoname", "記憶"}}});
        std::string records;
        for (int i = 0; i < kBooks; ++i) {
            records +=
                test::Cat("\"", std::to_string(4000000001LL + i), "\",\"", Title(i),
                          "\",\"\",\"Author\",\"\",\"\",\"Publisher\",1000,0,\"\",\"0\",20270",
                          std::to_string(1 + i % 9), "15,0,0,\"\",\"http://example.invalid/",
                          std::to_string(i), "\"\r\n");
        }
        home_.WriteFile("KurofelMas.csv", records);
        AddMailSettings(server, "0", CalendarSettings());
    }

    static std::string Title(int i) {
        static const char* const kana[] = {"あ", "い", "う", "え", "お", "か"};
        return std::string("記憶の") + kana[i / 6] + kana[i % 6];
    }

    static std::set<std::string> Titles() {
        std::set<std::string> titles;
        for (int i = 0; i < kBooks; ++i) {
            titles.insert(Title(i));
        }
        return titles;
    }

    // The item files of a folder, without the temporary files of replacements.
    static std::vector<std::string> Items(const fs::path& folder, std::string_view extension) {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with(".") && name.ends_with(extension)) {
                names.push_back(name);
            }
        }
        return names;
    }

    // Each book once in each calendar channel, every file whole.
    void ExpectEveryBookOnceInEveryCalendar() const {
        std::multiset<std::string> expected;
        for (const std::string& title : Titles()) {
            expected.insert(title + " 発売");
        }
        const std::string ics = test::ReadFileBytes(files_ / "kurofel.ics");
        EXPECT_TRUE(ics.starts_with("BEGIN:VCALENDAR\r\n") && ics.ends_with("END:VCALENDAR\r\n"));
        EXPECT_EQ(Summaries(ics), expected) << "kurofel.ics";
        std::multiset<std::string> vcs;
        for (const std::string& name : Items(files_, ".vcs")) {
            const std::string text = test::ReadFileBytes(files_ / name);
            EXPECT_TRUE(text.ends_with("END:VEVENT\r\nEND:VCALENDAR\r\n")) << name;
            vcs.insert(cp932::FromUtf8(name.substr(0, name.size() - 4)));
        }
        const std::set<std::string> titles = Titles();
        EXPECT_EQ(vcs, std::multiset<std::string>(titles.begin(), titles.end()));
        for (const fs::path& folder : {calendar_, tasks_}) {
            std::multiset<std::string> items;
            for (const std::string& name : Items(folder, ".ics")) {
                const std::string text = test::ReadFileBytes(folder / name);
                EXPECT_TRUE(text.ends_with("END:VCALENDAR\r\n")) << name;
                const std::multiset<std::string> summaries = Summaries(text);
                items.insert(summaries.begin(), summaries.end());
            }
            EXPECT_EQ(items, expected) << folder;
        }
    }
};

TEST_F(KilledNotify, AKilledNotificationLosesNothingAndRepeatsAtMostOneMail) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> anyBook(1, kBooks);
    const auto count = [](const fs::path& folder, std::string_view extension) {
        return [folder, extension] { return Items(folder, extension).size(); };
    };
    struct Moment {
        std::string what;
        std::function<bool(const test::ScriptedMailServer&)> reached;
        // The script of the killed run's mail server.
        test::SmtpScript script;
    };
    std::vector<Moment> moments;
    for (const auto& [name, items] : {std::pair{"appointments", count(calendar_, ".ics")},
                                      {"tasks", count(tasks_, ".ics")},
                                      {"vCalendar files", count(files_, ".vcs")}}) {
        const std::size_t k = static_cast<std::size_t>(anyBook(random));
        moments.push_back({std::to_string(k) + " " + name,
                           [items, k](const test::ScriptedMailServer&) { return items() >= k; },
                           {}});
    }
    moments.push_back(
        {"the calendar file",
         [&](const test::ScriptedMailServer&) { return fs::exists(files_ / "kurofel.ics"); },
         {}});
    moments.push_back(
        {"the record",
         [&](const test::ScriptedMailServer&) { return home_.Exists(kNotifyRecordFileName); },
         {}});
    moments.push_back(
        {"the mail accepted",
         [](const test::ScriptedMailServer& server) { return server.HasEntry("smtp message"); },
         {}});
    // The server does not answer the mail, and the run waits for it: a kill that always lands.
    moments.push_back(
        {"waiting for the mail server",
         [](const test::ScriptedMailServer& server) { return server.HasEntry("smtp DATA"); },
         test::SmtpScript::SilentFrom("DATA")});

    int killed = 0;
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.what);
        test::ScriptedMailServer server(moment.script);
        PrepareRun(server);
        auto program = Kurofel({"/auto"});
        // The condition is looked at as often as the machine lets the test run.
        while (program->Running() && !moment.reached(server)) {
            ::usleep(200);
        }
        program->Kill();
        if (program->Wait() == 128 + SIGKILL) {
            ++killed;
        }
        server.SetSmtpScript({});
        ASSERT_EQ(Kurofel({"/auto"})->Wait(), 0) << test::Utf8(LogText());
        EXPECT_EQ(NotifiedTitles(), Titles());
        ExpectEveryBookOnceInEveryCalendar();
        const std::vector<std::string> messages = server.Messages();
        EXPECT_TRUE(messages.size() == 1 || messages.size() == 2) << messages.size();
        const std::multiset<std::string> mailed = MailedTitles(messages);
        EXPECT_EQ(std::set<std::string>(mailed.begin(), mailed.end()), Titles());
        EXPECT_EQ(mailed.size(), Titles().size() * messages.size()) << "whole mails only";
    }
    // The run waiting for the mail server is killed whatever the machine's speed.
    EXPECT_GE(killed, 1);
}

// A step that failed alike more than once (a save retried at every close) is one line of what
// a failed automatic run prints.
TEST(RunErrors, AnErrorLoggedAgainAlikeIsPrintedOnce) {
    TLogFile off;
    const std::string error = "同じ失敗 " + std::to_string(::getpid());
    off.WriteLog(error, true);
    off.WriteLog("別の失敗", true);
    off.WriteLog(error, true);
    testing::internal::CaptureStderr();
    WriteRunErrors(1);
    const std::string printed = testing::internal::GetCapturedStderr();
    const std::size_t first = printed.find(test::Utf8(error));
    ASSERT_NE(first, std::string::npos) << printed;
    EXPECT_EQ(printed.find(test::Utf8(error), first + 1), std::string::npos) << printed;
}

} // namespace
} // namespace kurofel
