// Kurofel's single instance and hand-over between real processes: the helper program
// instance_child plays the running instance or a second start, and Kurofel itself is started
// as a second start and as a program without a display.
#include "common/Instance.h"
#include "database/BookTables.h"
#include "database/UpdateRun.h"
#include "mainwindow/HandOverRequest.h"
#include "mainwindow/InstanceStart.h"
#include "platform/HandOver.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SampleStoreProcess.h"
#include "tests/support/ScopedRuntimeDir.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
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
        args.insert(args.begin(), KUROFEL_PROGRAM);
        return std::make_unique<ChildProcess>(args, Options(std::move(environment)));
    }

    std::string LogText() const {
        return home_.Exists("Kurofel.log") ? home_.ReadFile("Kurofel.log") : "";
    }

    static std::string ErrorLine(const char* text) {
        return std::string("Kurofel.log: ") + text + " (C.ERROR)\r\n";
    }

    test::ScopedRuntimeDir runtime_;
    test::TempProgramFolder home_;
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

    // The update ran in the running instance but did not complete: the scheduler that
    // started this one is told so.
    auto incomplete = Kurofel({"/auto"});
    ASSERT_EQ(running->ReadLine(), "download");
    ASSERT_TRUE(running->Write("c"));
    EXPECT_EQ(incomplete->Wait(), 1);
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

TEST_F(InstanceProcess, ALockHeldWithoutAnAnswerPastTheWaitEndsTheStart) {
    auto holder = Helper({"hold"});
    ASSERT_EQ(holder->ReadLine(), "first");
    auto second = Helper({"second", "0"});
    ASSERT_EQ(second->ReadLine(), "second");
    EXPECT_EQ(second->Wait(), 1);
    EXPECT_NE(LogText().find(ErrorLine(kNoInstanceAnswerText)), std::string::npos) << LogText();
}

TEST_F(InstanceProcess, AnAutomaticStartWithoutADisplayRunsAndEnds) {
    auto program = Kurofel({"/auto"});
    EXPECT_EQ(program->Wait(), 0);
    // It took the lock and the socket, and left both behind free.
    EXPECT_FALSE(fs::exists(runtime_.Path() / "kurofel" / "kurofel.sock"));
    EXPECT_TRUE(fs::exists(runtime_.Path() / "kurofel" / "kurofel.lock"));
    EXPECT_TRUE(IsFirstInstance(kInstanceName, 0));
    ReleaseAppMutex();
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

// The exit status tells the scheduler whether the run did its work. The cases start from
// the program folder with a new-release file already written, and without the store's
// plug-ins unless the case keeps one.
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
             fs::create_directories(home_ / "plug-in");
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
        home_.WriteFile("KurofelMas.csv", record);
        c.arrange();

        EXPECT_EQ(Kurofel({"/auto"})->Wait(), c.exitCode);
        EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
    }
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
    const fs::path socket = runtime_.Path() / "kurofel" / "kurofel.sock";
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

} // namespace
} // namespace kurofel
