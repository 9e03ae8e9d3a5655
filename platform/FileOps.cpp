/*
 * Each operation calls the POSIX function directly, opens with O_CLOEXEC, and returns 0 or the
 * errno value. SystemFileOps hands every caller one shared instance. Descriptors from OpenWrite,
 * CreateNew, CreateTemp and OpenRead belong to the caller, who closes them through Close; ReadAll,
 * SyncFolder and SyncFileSystems open and close their own.
 */
#include "platform/FileOps.h"

#include "platform/Fd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace kurofel {

int FileOps::OpenWrite(const std::string& path, bool append, int& fd) {
    // O_NOFOLLOW refuses a symbolic link as the last component; without append the file is
    // truncated, and a new file gets 0644 less the umask.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    fd = ::open(path.c_str(), flags, 0644);
    return fd < 0 ? errno : 0;
}

int FileOps::CreateNew(const std::string& path, unsigned mode, int& fd) {
    // O_EXCL makes this fail with EEXIST when anything already has the name, so an existing file
    // is never overwritten.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                static_cast<mode_t>(mode));
    return fd < 0 ? errno : 0;
}

int FileOps::CreateTemp(std::string& path, int& fd) {
    // mkostemp replaces the trailing "XXXXXX" of `path` in place, so the caller learns the chosen
    // name through `path`.
    fd = ::mkostemp(path.data(), O_CLOEXEC);
    return fd < 0 ? errno : 0;
}

int FileOps::SetMode(int fd, unsigned mode) {
    return ::fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

int FileOps::Write(int fd, std::string_view bytes) {
    return WriteAll(fd, bytes);
}

int FileOps::Sync(int fd) {
    return ::fsync(fd) == 0 ? 0 : errno;
}

int FileOps::Close(int fd) {
    return ::close(fd) == 0 ? 0 : errno;
}

int FileOps::Unlink(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int FileOps::Link(const std::string& from, const std::string& to) {
    return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int FileOps::Rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int FileOps::SyncFolder(const std::string& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

int FileOps::SyncFileSystems(const std::vector<std::string>& folders) {
    int result = 0;
    // Devices already flushed: three folders on one file system cost a single syncfs.
    std::set<dev_t> flushed;
    for (const std::string& folder : folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat info {};
        // errno is taken before close can change it; an open or fstat failure skips the flush for
        // that folder only.
        int error = fd < 0 || ::fstat(fd, &info) != 0 ? errno : 0;
        if (error == 0 && flushed.insert(info.st_dev).second && ::syncfs(fd) != 0) {
            error = errno;
        }
        if (fd >= 0) {
            ::close(fd);
        }
        // Only the first error is kept, but the loop goes on so the other file systems are still
        // flushed.
        if (result == 0) {
            result = error;
        }
    }
    return result;
}

int FileOps::ReadAll(const std::string& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    bytes.clear();
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        // The size is only a hint for the reserve; reading continues to end of file, so a file
        // reporting size 0 or growing meanwhile is still read whole.
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(fd);
            return error;
        }
        if (n == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return 0;
}

int FileOps::OpenRead(const std::string& path, int& fd, std::uint64_t& size) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    struct stat st {};
    // A directory opens fine read-only, so it is refused here as EISDIR; st starts zeroed, so
    // after a failed fstat S_ISDIR is false and fstat's errno is returned.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        fd = -1;
        return error;
    }
    // A negative size is reported as 0.
    size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return 0;
}

// A single read: `got` may be less than `count`, and 0 means end of file.
int FileOps::Read(int fd, char* buffer, std::size_t count, std::size_t& got) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, count);
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            return 0;
        }
        if (errno != EINTR) {
            return errno;
        }
    }
}

bool FileOps::Exists(const std::string& path) {
    struct stat st {};
    // lstat, so a symbolic link counts as existing even when its target is gone.
    return ::lstat(path.c_str(), &st) == 0;
}

int FileOps::Stamp(const std::string& path, FileStamp& stamp) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return errno;
    }
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    stamp.mtimeSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    stamp.mtimeNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    return 0;
}

FileOps& SystemFileOps() {
    // Built on the first call and shared by all callers afterwards.
    static FileOps ops;
    return ops;
}

} // namespace kurofel
