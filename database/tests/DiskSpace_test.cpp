/*
 * Tests the disk-space guard CheckDiskSpace, which passes when the free space of the book file's
 * file system is at least 2.5 times that file's size. When it fires it sets the cancel request,
 * lets the window close while busy, asks once for a close, and shows its status text with a
 * message box, or in an automatic run only a log line. The first tests stub the free-space query;
 * the last measures a real tmpfs in a child process.
 */
#include "database/DiskSpace.h"

#include "database/tests/MainDataFixture.h"
#include "tests/support/Cp932Text.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace kurofel::test {
namespace {

class DiskSpaceTest : public MainDataTest {
protected:
    // Replaces the free-space query with a fixed answer for any path.
    void FreeBytes(std::uintmax_t bytes) {
        data.FreeSpace = [bytes](const std::filesystem::path&) { return bytes; };
    }
};

// Without a book file there is nothing to grow, so even zero free bytes pass.
TEST_F(DiskSpaceTest, MissingBookFileAlwaysPasses) {
    FreeBytes(0);
    EXPECT_TRUE(CheckDiskSpace(data));
    EXPECT_FALSE(state.cancelRequested);
    EXPECT_EQ(window.closeRequests, 0);
}

// A 1000-byte file needs 1000 × 2.5 = 2500 free bytes: 2500 passes, 2499 fires the guard.
TEST_F(DiskSpaceTest, PassesFromTwoAndAHalfTimesTheBookFile) {
    folder.WriteFile("KurofelMas.dat", std::string(1000, 'x'));
    FreeBytes(2500);
    EXPECT_TRUE(CheckDiskSpace(data));
    EXPECT_EQ(window.closeRequests, 0);

    FreeBytes(2499);
    EXPECT_FALSE(CheckDiskSpace(data));
    EXPECT_TRUE(state.cancelRequested);
    EXPECT_TRUE(state.allowCloseWhileBusy);
    EXPECT_EQ(window.closeRequests, 1);
    EXPECT_EQ(state.StatusText(), "ディスクがいっぱいです.");
    EXPECT_EQ(window.messages.size(), 1u);
}

TEST_F(DiskSpaceTest, FullDiskInAnAutomaticRunLogsWithoutAMessageBox) {
    folder.WriteFile("KurofelMas.dat", std::string(1000, 'x'));
    log.SetActive(true);
    state.autoMode = true;
    FreeBytes(10);
    EXPECT_FALSE(CheckDiskSpace(data));
    EXPECT_TRUE(window.messages.empty());
    // The close is still requested without a message box, and the log line carries the error text.
    EXPECT_EQ(window.closeRequests, 1);
    const std::string logText = folder.ReadFile("Kurofel.log");
    EXPECT_NE(logText.find("ディスクがいっぱいです. (C.ERROR)"), std::string::npos)
        << Utf8(logText);
}

// Exit codes of the child that runs the guard on a real small file system.
enum GuardOnTmpfs {
    kGuardBehaved = 0,
    kNoPrivateMount = 1, // the kernel does not let an unprivileged user mount a tmpfs
    kSmallFileRefused = 2,
    kLargeFilePassed = 3,
    kFileNotWritten = 4,
};

// The whole text must go in one write; a failed open or a short write returns false.
bool WriteProcFile(const char* file, const std::string& text) {
    const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// In a user and mount namespace of its own, mounts a 64 KiB tmpfs over `folder`.
bool MountSmallTmpfs(const std::filesystem::path& folder) {
    // The ids are read before unshare, because inside the new user namespace the caller's ids are
    // not mapped yet. Writing "deny" to setgroups must come before gid_map for an unprivileged
    // user, and making "/" private keeps the tmpfs mount from reaching the parent's namespace.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    return ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
           WriteProcFile("/proc/self/setgroups", "deny") &&
           WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
}

TEST_F(DiskSpaceTest, MeasuresTheRealFreeSpaceOfTheBookFilesFileSystem) {
    // The namespaces and the mount exist only in the child, so the parent's folder is untouched,
    // and _exit ends the child without the parent's exit handlers.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!MountSmallTmpfs(folder.Path())) {
            ::_exit(kNoPrivateMount);
        }
        // 64 KiB in 4 KiB pages: 8000 bytes leave 56 KiB (over 2.5 times the file), 24000
        // bytes leave 40 KiB (under 2.5 times).
        try {
            folder.WriteFile("KurofelMas.dat", std::string(8000, 'x'));
            if (!CheckDiskSpace(data)) {
                ::_exit(kSmallFileRefused);
            }
            // A full tmpfs can make the write throw, which is reported as its own exit code.
            folder.WriteFile("KurofelMas.dat", std::string(24000, 'x'));
        } catch (...) {
            ::_exit(kFileNotWritten);
        }
        ::_exit(CheckDiskSpace(data) || !state.cancelRequested ? kLargeFilePassed : kGuardBehaved);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Some kernels refuse the unprivileged namespace or mount, so the test is skipped instead of
    // failed.
    if (WEXITSTATUS(status) == kNoPrivateMount) {
        GTEST_SKIP() << "this kernel does not let an unprivileged user mount a tmpfs";
    }
    EXPECT_EQ(WEXITSTATUS(status), kGuardBehaved)
        << "2: a file with room enough was refused, 3: a file without was let pass, "
           "4: the book file could not be written";
}

} // namespace
} // namespace kurofel::test
