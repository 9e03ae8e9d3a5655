#include "platform/PrivateFolder.h"

#include "platform/Fd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    if (::fstat(opened.Get(), &info) != 0) {
        return Fault(PrivateFolderFault::CannotOpen, folder, errno);
    }
    // Checked again before the narrowing: a superuser's chmod would take another user's folder.
    if (info.st_uid != ::geteuid()) {
        return Fault(PrivateFolderFault::NotOurs, folder);
    }
    if ((info.st_mode & 0777) != 0700 && ::fchmod(opened.Get(), 0700) != 0) {
        return Fault(PrivateFolderFault::CannotNarrow, folder, errno);
    }
    return {};
}

} // namespace kurofel
