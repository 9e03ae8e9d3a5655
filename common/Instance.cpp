/*
 * Takes named flock locks on files in the runtime folder to tell whether an instance is the first.
 * IsFirstInstance keeps its lock in keptLock until ReleaseAppMutex, and ScopedInstanceLock holds
 * one lock per object until Release or destruction. Both take the lock through TakeLock.
 * LockUnavailableText explains why the lock file could not be used.
 */
#include "common/Instance.h"

#include "common/PrivateFolderError.h"
#include "common/SystemErrorText.h"
#include "common/Waits.h"
#include "platform/RuntimeDir.h"
#include "platform/cp932.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace kurofel {
namespace {

// The kept lock: closing the descriptor is what frees it, also when the process dies.
int keptLock = -1;

void PauseRandomly(int pauseRangeMs) {
    // PauseMs may replace the range through KUROFEL_START_PAUSE_MS. A random pause below the range
    // lets programs started together try the lock at different moments.
    pauseRangeMs = PauseMs("KUROFEL_START_PAUSE_MS", pauseRangeMs);
    if (pauseRangeMs <= 0) {
        return;
    }
    std::random_device seed;
    std::mt19937 generator(seed());
    std::uniform_int_distribution<int> pause(0, pauseRangeMs - 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(pause(generator)));
}

// A new open file description of the lock file with the lock taken; kLockBusy while another
// holds it, kLockUnavailable when there is no lock file to take it on.
constexpr int kLockBusy = -1;
constexpr int kLockUnavailable = -2;

int OpenLockFile(const std::filesystem::path& file) {
    // O_NOFOLLOW refuses a link at the lock path. Each call opens a new file description, and the
    // flock lock belongs to that description.
    return ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

std::filesystem::path LockFileIn(const std::filesystem::path& folder, std::string_view name) {
    return folder / (std::string(name) + ".lock");
}

int TakeLock(std::string_view name) {
    const std::filesystem::path folder = RuntimeDir();
    if (folder.empty()) {
        return kLockUnavailable;
    }
    const int fd = OpenLockFile(LockFileIn(folder, name));
    if (fd < 0) {
        return kLockUnavailable;
    }
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? kLockBusy : kLockUnavailable;
    }
    return fd;
}

} // namespace

std::string LockUnavailableText(std::string_view name) {
    // Asked again rather than remembered: what stands in the way now is what the user mends.
    const RuntimeDirChoice choice = ChooseRuntimeDir();
    if (choice.folder.empty()) {
        std::string text =
            "ロックを置くフォルダーを作れないため、ロック " + std::string(name) + " を取れません";
        for (const PrivateFolderResult& passed : choice.passedOver) {
            text += " (" + PrivateFolderErrorText(passed) + ")";
        }
        return text;
    }
    const std::filesystem::path file = LockFileIn(choice.folder, name);
    const int fd = OpenLockFile(file);
    // errno is saved before close can change it. When the file opens now, no system error is added
    // to the text.
    const int failure = fd < 0 ? errno : 0;
    if (fd >= 0) {
        ::close(fd);
    }
    std::string text =
        "ロック " + std::string(name) + " を取れません: " + cp932::FromUtf8(file.string());
    if (failure != 0) {
        text += ": " + SystemErrorText(failure);
    }
    return text;
}

bool IsFirstInstance(std::string_view name, int pauseRangeMs) {
    PauseRandomly(pauseRangeMs);
    const int fd = TakeLock(name);
    if (fd < 0) {
        return false;
    }
    // Closes any lock kept by an earlier call, so only the newest lock is held.
    ReleaseAppMutex();
    keptLock = fd;
    return true;
}

void ReleaseAppMutex() {
    if (keptLock >= 0) {
        ::close(keptLock);
        keptLock = -1;
    }
}

FileLockState InstanceLockState(std::string_view name) {
    const std::filesystem::path folder = RuntimeDir();
    return folder.empty() ? FileLockState::Unknown : FlockState(LockFileIn(folder, name));
}

ScopedInstanceLock::ScopedInstanceLock(std::string_view name) : name_(name) {}

ScopedInstanceLock::~ScopedInstanceLock() {
    Release();
}

bool ScopedInstanceLock::TryLock() {
    if (fd_ < 0) {
        const int taken = TakeLock(name_);
        unavailable_ = taken == kLockUnavailable;
        // std::max folds kLockUnavailable into -1, so fd_ is either a descriptor or -1, and
        // unavailable_ keeps the reason. While a lock is held, TryLock returns true without
        // reopening the file.
        fd_ = std::max(taken, -1);
    }
    return fd_ >= 0;
}

void ScopedInstanceLock::Release() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace kurofel
