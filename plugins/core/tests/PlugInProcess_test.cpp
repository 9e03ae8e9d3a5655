#include "plugins/core/PlugInProcess.h"

#include "common/Instance.h"
#include "common/RunProgram.h"
#include "platform/RuntimeDir.h"
#include "plugins/core/PlugInEngine.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedRuntimeDir.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace kurofel {
namespace {

TEST(PlugInProcessTest, FirstArgumentSlashCInAnyCaseOpensTheSettings) {
    struct Case {
        std::vector<const char*> argv;
        PlugInMode mode;
    };
    const Case cases[] = {
        {{"Tomoriva"}, PlugInMode::Download},
        {{"Tomoriva", "/c"}, PlugInMode::Settings},
        {{"Tomoriva", "/C"}, PlugInMode::Settings},
        {{"Tomoriva", "/c", "x"}, PlugInMode::Settings},
        {{"Tomoriva", "/cc"}, PlugInMode::Download},
        {{"Tomoriva", "-c"}, PlugInMode::Download},
        {{"Tomoriva", "x", "/c"}, PlugInMode::Download},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlugInModeOf(static_cast<int>(c.argv.size()), c.argv.data()), c.mode)
            << c.argv.size() << " " << c.argv.back();
    }
}

TEST(PlugInProcessTest, BaseDirIsTheProgramFolder) {
    test::TempProgramFolder folder;
    EXPECT_EQ(PlugInBaseDir(), folder.Path());
}

TEST(PlugInProcessTest, BaseDirWithoutHomeIsTheParentOfTheProgramsFolder) {
    test::ScopedEnv home("KUROFEL_HOME", nullptr);
    char exe[4096];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(length, 0);
    EXPECT_EQ(PlugInBaseDir(),
              std::filesystem::path(std::string(exe, length)).parent_path().parent_path());
}

// The reason reaches the main program's pipe as one line, and nothing else: a variable that
// names no pipe (a file, a word, nothing) gets nothing written.
TEST(PlugInProcessTest, TheReasonGoesOnlyToThePipeTheMainProgramNamed) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    test::TempProgramFolder folder;
    folder.WriteFile("file", "");
    const int file = ::open((folder / "file").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    for (const std::string& named : {std::to_string(file), std::string("abc"), std::string()}) {
        test::ScopedEnv variable(kReasonFdVariable, named.empty() ? nullptr : named.c_str());
        ReportFailureReason("届きません");
    }
    EXPECT_EQ(folder.ReadFile("file"), "");
    {
        test::ScopedEnv variable(kReasonFdVariable, std::to_string(ends[1]));
        ReportFailureReason("ストアのページを1つも読めませんでした");
    }
    char buffer[256];
    const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0),
              "ストアのページを1つも読めませんでした\n");
    ::close(file);
    ::close(ends[0]);
    ::close(ends[1]);
}

// Another process holds the plug-in lock the way a running plug-in does.
class OtherPlugIn {
public:
    OtherPlugIn() {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release_) != 0) {
            throw std::runtime_error("pipe");
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release_[1]);
            const char took = IsFirstInstance(kPlugInMutexName, 0) ? '1' : '0';
            [[maybe_unused]] auto a = write(ready[1], &took, 1);
            // Until the test closes its end of the pipe, and no longer than a minute.
            pollfd release{release_[0], POLLIN, 0};
            poll(&release, 1, 60000);
            _exit(0);
        }
        close(ready[1]);
        close(release_[0]);
        char took = '0';
        [[maybe_unused]] auto a = read(ready[0], &took, 1);
        close(ready[0]);
        holds_ = took == '1';
    }
    ~OtherPlugIn() {
        close(release_[1]);
        int status;
        waitpid(pid_, &status, 0);
    }
    bool Holds() const { return holds_; }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool holds_ = false;
};

// The whole download side of a plug-in: activation, a run that appends a record.
void PlugInProgram() {
    TPlugInEngine engine(PelboProfile(), PlugInBaseDir());
    engine.Activate();
    engine.ExecDownload([](TPlugInEngine& e) {
        KurofelMasRecord record;
        record.Title = "本";
        e.AppendRecords({record});
    });
}

// A run kept out by another plug-in says so by its status; one kept out because the lock
// cannot be had at all says why instead, since no window explains it.
TEST(PlugInProcessTest, AKeptOutRunTellsABusyLockFromOneThatCannotBeHad) {
    test::ScopedRuntimeDir runtime;
    {
        OtherPlugIn other;
        ASSERT_TRUE(other.Holds());
        EXPECT_EQ(KeptOutStatus(), kPlugInBusyExitCode);
    }
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    const std::filesystem::path open = runtime.Path() / "open";
    std::filesystem::create_directory(open);
    std::filesystem::permissions(open, std::filesystem::perms::all);
    std::string reason;
    {
        test::ScopedEnv chosen(kRuntimeDirVariable, open.string());
        test::ScopedEnv variable(kReasonFdVariable, std::to_string(ends[1]));
        EXPECT_EQ(KeptOutStatus(), 1);
        reason = LockUnavailableText(kPlugInMutexName);
    }
    char buffer[1024];
    const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0), reason + "\n");
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(PlugInProcessTest, SecondPlugInEndsAtOnceWithoutWriting) {
    test::ScopedRuntimeDir runtime;
    test::TempProgramFolder folder;
    {
        OtherPlugIn other;
        ASSERT_TRUE(other.Holds());
        bool ran = false;
        EXPECT_FALSE(RunAsOnlyPlugIn(
            [&] {
                ran = true;
                PlugInProgram();
            },
            0));
        EXPECT_FALSE(ran);
        EXPECT_FALSE(folder.Exists("Kurofel.log"));
        EXPECT_FALSE(folder.Exists("KurofelMas.csv"));
        EXPECT_FALSE(folder.Exists("old"));
    }
    // Once the other plug-in has ended, the next one runs, and frees the lock again.
    EXPECT_TRUE(RunAsOnlyPlugIn(PlugInProgram, 0));
    EXPECT_TRUE(folder.Exists("KurofelMas.csv"));
    EXPECT_TRUE(folder.Exists("Kurofel.log"));
    OtherPlugIn later;
    EXPECT_TRUE(later.Holds());
}

} // namespace
} // namespace kurofel
