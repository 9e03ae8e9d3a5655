#include "platform/FileLockProbe.h"

#include "platform/Fd.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace kurofel {
namespace {

// A file as /proc/locks names it: the device of its file system's superblock and its inode.
// stat's device is not always that one (a btrfs subvolume has a device of its own), so the
// device comes from the mount the descriptor lies on.
struct LockedFile {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned long inode = 0;

    bool operator==(const LockedFile&) const = default;
};

// The value of the "<key>:" line in /proc/self/fdinfo/<fd>.
std::optional<unsigned long> FdInfoValue(int fd, const std::string& key) {
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
    std::string line;
    while (std::getline(info, line)) {
        if (line.starts_with(key + ":")) {
            char* end = nullptr;
            const unsigned long value = std::strtoul(line.c_str() + key.size() + 1, &end, 10);
            return end != line.c_str() + key.size() + 1 ? std::optional(value) : std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<LockedFile> FileOf(int fd) {
    const auto mount = FdInfoValue(fd, "mnt_id");
    struct stat info {};
    if (!mount || ::fstat(fd, &info) != 0) {
        return std::nullopt;
    }
    LockedFile file;
    // The inode as the kernel counts it; older kernels do not give it, and stat's is the same
    // on the usual file systems.
    file.inode = FdInfoValue(fd, "ino").value_or(info.st_ino);
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        unsigned long id = 0;
        unsigned major = 0;
        unsigned minor = 0;
        if (std::sscanf(line.c_str(), "%lu %*u %u:%u", &id, &major, &minor) == 3 && id == *mount) {
            file.major = major;
            file.minor = minor;
            return file;
        }
    }
    return std::nullopt;
}

// One line of /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"; a process that
// waits for the lock has "->" before the kind and holds nothing.
bool HoldsFlock(const std::string& line, const LockedFile& file) {
    std::istringstream words(line);
    std::string number, kind;
    words >> number >> kind;
    if (kind != "FLOCK") {
        return false;
    }
    std::string word;
    while (words >> word) {
        LockedFile locked;
        char end = '\0';
        if (std::sscanf(word.c_str(), "%x:%x:%lu%c", &locked.major, &locked.minor, &locked.inode,
                        &end) == 3) {
            return locked == file;
        }
    }
    return false;
}

} // namespace

FileLockState FlockState(const std::filesystem::path& file) {
    // A descriptor of its own shares no open file with the holder, so closing it frees nothing.
    const Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.Get() < 0) {
        return errno == ENOENT || errno == ENOTDIR ? FileLockState::Free : FileLockState::Unknown;
    }
    const std::optional<LockedFile> locked = FileOf(fd.Get());
    std::ifstream locks("/proc/locks");
    if (!locked || !locks) {
        return FileLockState::Unknown;
    }
    std::string line;
    while (std::getline(locks, line)) {
        if (HoldsFlock(line, *locked)) {
            return FileLockState::Held;
        }
    }
    return FileLockState::Free;
}

} // namespace kurofel
