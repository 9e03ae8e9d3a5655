#include "common/Instance.h"

#include "platform/RuntimeDir.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedRuntimeDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kurofel {
namespace {

namespace fs = std::filesystem;

// Whether another open of the lock file could take the lock now.
bool LockIsFree(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return true;
    }
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// The descriptor this process holds on `file`, or -1.
int DescriptorOf(const fs::path& file) {
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(entry.path(), ec) == file) {
            return std::stoi(entry.path().filename().string());
        }
    }
    return -1;
}

// Runs `step` in a child process and gives its exit code (-1 when it did not exit).
int InChild(const std::function<int()>& step) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(step());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// A plug-in started now: 1 when it would run, 0 when it would find another instance.
int PlugInWouldRun() {
    return InChild([] { return IsFirstInstance("KurofelPlugIn", 0) ? 1 : 0; });
}

class Instance : public ::testing::Test {
protected:
    void TearDown() override { ReleaseAppMutex(); }

    static fs::path LockFile(const char* name) {
        return RuntimeDir() / (std::string(name) + ".lock");
    }

    test::ScopedRuntimeDir runtime_;
};

TEST_F(Instance, TheFirstCallerKeepsTheLockUntilItReleasesIt) {
    ASSERT_TRUE(IsFirstInstance("kurofel", 0));
    const fs::path file = LockFile("kurofel");
    EXPECT_FALSE(LockIsFree(file));
    EXPECT_FALSE(IsFirstInstance("kurofel", 0)) << "held already";
    EXPECT_FALSE(LockIsFree(file)) << "a refused call keeps the lock";
    // Started programs must not inherit the lock and keep it past our end.
    const int fd = DescriptorOf(file);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);

    ReleaseAppMutex();
    EXPECT_TRUE(LockIsFree(file));
    EXPECT_TRUE(IsFirstInstance("kurofel", 0));
}

TEST_F(Instance, NamesAreSeparateLocksAndANewOneReplacesTheKeptOne) {
    ASSERT_TRUE(IsFirstInstance("kurofel", 0));
    ASSERT_TRUE(IsFirstInstance("KurofelPlugIn", 0));
    EXPECT_TRUE(LockIsFree(LockFile("kurofel")));
    EXPECT_FALSE(LockIsFree(LockFile("KurofelPlugIn")));
}

// The folder chosen at start is no longer private: no lock is taken there, and a scoped lock
// tells that waiting for it would not help.
TEST_F(Instance, WithoutAPrivateRuntimeFolderNoLockIsTaken) {
    const fs::path open = runtime_.Path() / "open";
    fs::create_directory(open);
    fs::permissions(open, fs::perms::all);
    test::ScopedEnv chosen(kRuntimeDirVariable, open.string());
    EXPECT_FALSE(IsFirstInstance("kurofel", 0));
    ScopedInstanceLock lock("KurofelPlugIn");
    EXPECT_FALSE(lock.TryLock());
    EXPECT_TRUE(lock.Unavailable());
    // The error line names the folder and what is wrong with it.
    const std::string text = LockUnavailableText("KurofelPlugIn");
    EXPECT_NE(text.find(open.string() + " は自分だけが使えるフォルダではありません"),
              std::string::npos)
        << text;

    fs::permissions(open, fs::perms::owner_all);
    EXPECT_TRUE(lock.TryLock());
    EXPECT_FALSE(lock.Unavailable());
    ScopedInstanceLock other("KurofelPlugIn");
    EXPECT_FALSE(other.TryLock());
    EXPECT_FALSE(other.Unavailable()) << "held by another: worth waiting for";
}

TEST_F(Instance, AScopedLockKeepsThePlugInsOutUntilItIsReleased) {
    ScopedInstanceLock lock("KurofelPlugIn");
    EXPECT_FALSE(lock.Held());
    ASSERT_TRUE(lock.TryLock());
    EXPECT_TRUE(lock.TryLock()) << "taking a held lock again keeps it";
    EXPECT_EQ(PlugInWouldRun(), 0);
    lock.Release();
    EXPECT_FALSE(lock.Held());
    EXPECT_EQ(PlugInWouldRun(), 1);
    {
        ScopedInstanceLock scoped("KurofelPlugIn");
        ASSERT_TRUE(scoped.TryLock());
    }
    EXPECT_EQ(PlugInWouldRun(), 1) << "the lock ends with its object";
}

TEST_F(Instance, ARunningPlugInKeepsTheScopedLockFromBeingTaken) {
    int toChild[2];
    int fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The plug-in: takes its instance lock, says so, and runs until the test closes its
        // end of the pipe.
        ::close(toChild[1]);
        ::close(fromChild[0]);
        const char took = IsFirstInstance("KurofelPlugIn", 0) ? 'y' : 'n';
        char ignored;
        const bool told =
            ::write(fromChild[1], &took, 1) == 1 && ::read(toChild[0], &ignored, 1) == 0;
        ::_exit(told ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    char took = 0;
    ASSERT_EQ(::read(fromChild[0], &took, 1), 1);
    ::close(fromChild[0]);
    ASSERT_EQ(took, 'y');

    ScopedInstanceLock lock("KurofelPlugIn");
    EXPECT_FALSE(lock.TryLock());
    EXPECT_FALSE(lock.Held());

    ::close(toChild[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(lock.TryLock()) << "the plug-in has ended";
}

TEST_F(Instance, AScopedLockLeavesTheKeptLockAlone) {
    ASSERT_TRUE(IsFirstInstance("kurofel", 0));
    {
        ScopedInstanceLock own("kurofel");
        EXPECT_FALSE(own.TryLock()) << "it conflicts with the kept lock of this process";
    }
    ScopedInstanceLock plugIns("KurofelPlugIn");
    ASSERT_TRUE(plugIns.TryLock());
    EXPECT_FALSE(IsFirstInstance("KurofelPlugIn", 0));
    EXPECT_FALSE(LockIsFree(LockFile("kurofel"))) << "a refused call keeps the kept lock";
    plugIns.Release();
    EXPECT_FALSE(LockIsFree(LockFile("kurofel"))) << "releasing frees only the scoped lock";

    ASSERT_TRUE(plugIns.TryLock());
    ASSERT_TRUE(IsFirstInstance("other", 0));
    EXPECT_TRUE(LockIsFree(LockFile("kurofel")));
    EXPECT_EQ(PlugInWouldRun(), 0) << "replacing the kept lock leaves the scoped one";
}

// No runtime folder (no XDG_RUNTIME_DIR, no /run/user/<uid>) and /tmp/kurofel-<uid> taken by
// someone else: two holders still meet, in the folder inside the home.
TEST(InstanceWithoutRuntimeFolder, TwoHoldersMeetInTheHome) {
    test::ScopedRuntimeDir temp;
    const fs::path home = temp.Path() / "home";
    const fs::path machine = temp.Path() / "machine";
    fs::create_directories(home);
    const fs::path taken = machine / "tmp" / ("kurofel-" + std::to_string(geteuid()));
    fs::create_directories(taken);
    fs::permissions(taken, fs::perms::all);
    if (geteuid() == 0) {
        ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);
    }
    test::ScopedEnv chosen(kRuntimeDirVariable, nullptr);
    test::ScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
    test::ScopedEnv homeVariable("HOME", home.string());
    test::ScopedEnv root(kSystemRootVariable, machine.string());

    ASSERT_TRUE(IsFirstInstance("KurofelPlugIn", 0));
    EXPECT_FALSE(LockIsFree(HomeRuntimeDir(home) / "KurofelPlugIn.lock"));
    EXPECT_EQ(PlugInWouldRun(), 0) << "the second holder meets the first";
    ReleaseAppMutex();
    EXPECT_EQ(PlugInWouldRun(), 1);
}

} // namespace
} // namespace kurofel
