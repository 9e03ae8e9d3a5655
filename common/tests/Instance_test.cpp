#include "common/Instance.h"

#include "tests/support/ScopedRuntimeDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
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

class Instance : public ::testing::Test {
protected:
    void TearDown() override { ReleaseAppMutex(); }

    fs::path LockFile(const char* name) const {
        return runtime_.Path() / "kurofel" / (std::string(name) + ".lock");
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

TEST_F(Instance, WithoutAPrivateRuntimeFolderNoLockIsTaken) {
    fs::create_directory(runtime_.Path() / "kurofel");
    fs::permissions(runtime_.Path() / "kurofel", fs::perms::all);
    EXPECT_FALSE(IsFirstInstance("kurofel", 0));
}

} // namespace
} // namespace kurofel
