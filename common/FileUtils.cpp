#include "common/FileUtils.h"

#include "common/Exceptions.h"
#include "common/TrimBlanks.h"
#include "platform/Fd.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kurofel {

namespace {

// Empties and removes the folder `name` inside the open folder `parent`. Every step is
// relative to an open folder and opens nothing through a link, so a folder swapped for
// a link while the tree is removed cannot lead outside it.
bool RemoveTreeAt(int parent, const char* name) {
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR* dir = fdopendir(fd)) {
            while (const dirent* entry = readdir(dir)) {
                const char* child = entry->d_name;
                if (std::strcmp(child, ".") == 0 || std::strcmp(child, "..") == 0) {
                    continue;
                }
                bool isFolder = entry->d_type == DT_DIR;
                if (entry->d_type == DT_UNKNOWN) {
                    struct stat info {};
                    isFolder = fstatat(dirfd(dir), child, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                               S_ISDIR(info.st_mode);
                }
                if (isFolder) {
                    RemoveTreeAt(dirfd(dir), child);
                } else {
                    unlinkat(dirfd(dir), child, 0);
                }
            }
            closedir(dir);
        } else {
            close(fd);
        }
    }
    return unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

// "/", and names that lead there such as "/tmp/.." (a link to it is not followed).
bool IsRootFolder(const std::string& name) {
    struct stat info {};
    struct stat root {};
    return name == "/" || (lstat(name.c_str(), &info) == 0 && stat("/", &root) == 0 &&
                           info.st_dev == root.st_dev && info.st_ino == root.st_ino);
}

bool IsRegularFile(const std::string& name) {
    struct stat info {};
    return stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Opens a file for reading; O_NONBLOCK keeps a FIFO put in the file's place from
// blocking the caller.
int OpenForReading(const std::string& name) {
    return open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

// Reads until `buffer` is full or the file ends; the number of bytes read.
std::size_t ReadFull(int fd, char* buffer, std::size_t size, const std::string& name) {
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = read(fd, buffer + filled, size - filled);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EInOutError("ファイル " + name + " を読み込めません");
        }
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

} // namespace

bool DeleteDirTree(const std::string& folder) {
    std::string name(TrimBlanks(folder));
    if (name.empty() || name == "/") {
        return true;
    }
    // Every trailing slash goes: "//" names the root folder as well as "/" does.
    while (name.size() > 1 && name.back() == '/') {
        name.pop_back();
    }
    if (TrimBlanks(name).empty() || IsRootFolder(name)) {
        return true;
    }
    return RemoveTreeAt(AT_FDCWD, name.c_str());
}

double FileSizeOf(const std::string& fileName) {
    const Fd file(OpenForReading(fileName));
    if (file.Get() < 0) {
        return -1;
    }
    struct stat info {};
    if (fstat(file.Get(), &info) != 0) {
        return 0;
    }
    if (!S_ISREG(info.st_mode)) {
        return -1;
    }
    return static_cast<double>(info.st_size);
}

bool SameFileBytes(const std::string& fileName1, const std::string& fileName2) {
    if (!IsRegularFile(fileName1) || !IsRegularFile(fileName2)) {
        return false;
    }
    const Fd file1(OpenForReading(fileName1));
    if (file1.Get() < 0) {
        throw EInOutError("ファイル " + fileName1 + " を開けません");
    }
    const Fd file2(OpenForReading(fileName2));
    if (file2.Get() < 0) {
        throw EInOutError("ファイル " + fileName2 + " を開けません");
    }
    std::vector<char> buffer1(65536);
    std::vector<char> buffer2(buffer1.size());
    for (;;) {
        const auto got1 = ReadFull(file1.Get(), buffer1.data(), buffer1.size(), fileName1);
        const auto got2 = ReadFull(file2.Get(), buffer2.data(), buffer2.size(), fileName2);
        if (got1 != got2 || std::memcmp(buffer1.data(), buffer2.data(), got1) != 0) {
            return false;
        }
        if (got1 < buffer1.size()) {
            return true;
        }
    }
}

} // namespace kurofel
