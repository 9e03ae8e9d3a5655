#include "platform/PrivateFolder.h"

#include "platform/Fd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <iterator>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kurofel {

namespace {

PrivateFolderResult Fault(PrivateFolderFault fault, const std::filesystem::path& where,
                          int error = 0) {
    return {fault, where, error};
}

// The kind of entry in the folder's place, without following a link there.
PrivateFolderResult CheckKind(const std::filesystem::path& folder, struct stat& info) {
    if (::lstat(folder.c_str(), &info) != 0) {
        return Fault(PrivateFolderFault::CannotOpen, folder, errno);
    }
    if (S_ISLNK(info.st_mode)) {
        return Fault(PrivateFolderFault::Link, folder);
    }
    if (!S_ISDIR(info.st_mode)) {
        return Fault(PrivateFolderFault::NotAFolder, folder);
    }
    return {};
}

// Every missing level above `folder` and `folder` itself, each 0700. Levels that are there
// are left as they are: they may be the home folder or /tmp.
PrivateFolderResult MakeLevels(const std::filesystem::path& folder) {
    std::filesystem::path level;
    for (const std::filesystem::path& part : folder) {
        level /= part;
        if (::mkdir(level.c_str(), 0700) == 0) {
            // The umask may have taken bits that the owner needs.
            ::chmod(level.c_str(), 0700);
            continue;
        }
        // Levels that exist may refuse mkdir with another error than EEXIST (a read-only
        // file system, a folder we may not write to).
        const int failure = errno;
        struct stat info {};
        if (::stat(level.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            continue;
        }
        if (failure == EEXIST && level == folder) {
            // Something else is in the folder's place; the check below names it.
            break;
        }
        return Fault(failure == EEXIST ? PrivateFolderFault::NotAFolder
                                       : PrivateFolderFault::CannotMake,
                     level, failure == EEXIST ? 0 : failure);
    }
    return {};
}

// Whether the group `gid` is this user's alone: named after the user, as where every user
// gets a group of their own, and listing nobody else.
bool GroupIsOwnersAlone(gid_t gid) {
    std::vector<char> buffer(16384);
    passwd account{};
    passwd* foundAccount = nullptr;
    group entry{};
    group* foundGroup = nullptr;
    int failure;
    while ((failure = ::getpwuid_r(::geteuid(), &account, buffer.data(), buffer.size(),
                                   &foundAccount)) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (failure != 0 || foundAccount == nullptr) {
        return false;
    }
    const std::string user = account.pw_name;
    while ((failure = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &foundGroup)) ==
           ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (failure != 0 || foundGroup == nullptr || user != entry.gr_name) {
        return false;
    }
    for (char** member = entry.gr_mem; *member != nullptr; ++member) {
        if (user != *member) {
            return false;
        }
    }
    return true;
}

enum class Level {
    Passed, // a level on the way that was there already: left as it is, only checked
    Made,   // a level on the way made just now
    Last,   // the folder asked for
};

// The rule for an opened level: ours; the folder asked for 0700 (narrowed to it when
// `narrow`), a level made on the way 0700 too, a level passed closed to everybody else.
PrivateFolderResult SettleOpened(int fd, const std::filesystem::path& where, Level level,
                                 bool narrow) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return Fault(PrivateFolderFault::CannotOpen, where, errno);
    }
    // Checked before any narrowing: a superuser's chmod would take another user's folder.
    if (info.st_uid != ::geteuid()) {
        return Fault(PrivateFolderFault::NotOurs, where);
    }
    const mode_t mode = info.st_mode & 0777;
    if (level == Level::Passed) {
        const bool othersWrite =
            (mode & S_IWOTH) != 0 || ((mode & S_IWGRP) != 0 && !GroupIsOwnersAlone(info.st_gid));
        return othersWrite ? Fault(PrivateFolderFault::NotPrivate, where) : PrivateFolderResult{};
    }
    if (mode == 0700) {
        return {};
    }
    if (!narrow) {
        return Fault(PrivateFolderFault::NotPrivate, where);
    }
    // A level made just now may lack bits the umask took.
    if (::fchmod(fd, 0700) != 0) {
        return Fault(PrivateFolderFault::CannotNarrow, where, errno);
    }
    return {};
}

// What stands in the place of `name` inside the opened folder `parent`, which could not be
// opened as a folder without following a link.
PrivateFolderResult NameOpenFailure(int parent, const char* name,
                                    const std::filesystem::path& where, int failure) {
    struct stat info {};
    if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(info.st_mode)) {
            return Fault(PrivateFolderFault::Link, where);
        }
        if (!S_ISDIR(info.st_mode)) {
            return Fault(PrivateFolderFault::NotAFolder, where);
        }
    }
    return Fault(PrivateFolderFault::CannotOpen, where, failure);
}

PrivateFolderResult WalkBelow(const std::filesystem::path& base,
                              const std::filesystem::path& inside, bool make) {
    // Every level stays open until the end: each is reached from the one above it.
    std::vector<Fd> levels;
    levels.emplace_back(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (levels.back().Get() < 0) {
        const int failure = errno;
        return failure == ENOTDIR ? Fault(PrivateFolderFault::NotAFolder, base)
                                  : Fault(PrivateFolderFault::CannotOpen, base, failure);
    }
    std::filesystem::path where = base;
    for (auto part = inside.begin(); part != inside.end(); ++part) {
        const int parent = levels.back().Get();
        const char* name = part->c_str();
        where /= *part;
        bool made = false;
        if (make) {
            made = ::mkdirat(parent, name, 0700) == 0;
            if (!made && errno != EEXIST) {
                return Fault(PrivateFolderFault::CannotMake, where, errno);
            }
        }
        levels.emplace_back(
            ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (levels.back().Get() < 0) {
            return NameOpenFailure(parent, name, where, errno);
        }
        const Level level = std::next(part) == inside.end() ? Level::Last
                            : made                          ? Level::Made
                                                            : Level::Passed;
        if (PrivateFolderResult settled = SettleOpened(levels.back().Get(), where, level, make);
            !settled.Ok()) {
            return settled;
        }
    }
    return {};
}

} // namespace

PrivateFolderResult CheckPrivateFolder(const std::filesystem::path& folder) {
    struct stat info {};
    if (PrivateFolderResult kind = CheckKind(folder, info); !kind.Ok()) {
        return kind;
    }
    if (info.st_uid != ::geteuid()) {
        return Fault(PrivateFolderFault::NotOurs, folder);
    }
    if ((info.st_mode & 0777) != 0700) {
        return Fault(PrivateFolderFault::NotPrivate, folder);
    }
    return {};
}

PrivateFolderResult MakePrivateFolder(const std::filesystem::path& folder) {
    if (PrivateFolderResult made = MakeLevels(folder); !made.Ok()) {
        return made;
    }
    struct stat info {};
    if (PrivateFolderResult kind = CheckKind(folder, info); !kind.Ok()) {
        return kind;
    }
    if (info.st_uid != ::geteuid()) {
        return Fault(PrivateFolderFault::NotOurs, folder);
    }
    // The checks and the narrowing go to what was opened, which a link put in the folder's
    // place since cannot be.
    const Fd opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (opened.Get() < 0) {
        const int failure = errno;
        return Fault(failure == ELOOP ? PrivateFolderFault::Link : PrivateFolderFault::CannotOpen,
                     folder, failure == ELOOP ? 0 : failure);
    }
    return SettleOpened(opened.Get(), folder, Level::Last, true);
}

PrivateFolderResult MakePrivateFolderBelow(const std::filesystem::path& base,
                                           const std::filesystem::path& inside) {
    return WalkBelow(base, inside, true);
}

PrivateFolderResult CheckPrivateFolderBelow(const std::filesystem::path& base,
                                            const std::filesystem::path& inside) {
    return WalkBelow(base, inside, false);
}

} // namespace kurofel
