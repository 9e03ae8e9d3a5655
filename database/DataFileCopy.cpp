/*
 * Copies and renames whole files: a copy is read into memory and handed to ReplaceFile, which puts
 * it in place through a temporary file. MoveAside renames a file to a dated name beside it and
 * never overwrites an existing one. It relies on RenameNoReplace setting errno to EEXIST when a
 * name is taken, which makes it try the next suffix. The remaining helpers make private folders
 * and turn file names into CP932 text for messages.
 */
#include "database/DataFileCopy.h"

#include "memtable/dataset/DateTimeText.h"
#include "platform/FileReplace.h"
#include "platform/cp932.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace kurofel {

namespace fs = std::filesystem;

namespace {

// rename without replacing an existing target; where the file system cannot refuse by itself,
// the test before the rename has to do.
bool RenameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // EINVAL or ENOSYS means the kernel or file system does not support the flag; any other error,
    // EEXIST included, is final.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    struct stat info {};
    // lstat also counts a dangling symbolic link as a taken name; errno is set to EEXIST so
    // MoveAside tries the next suffix.
    if (::lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    // Any lstat error other than a missing target leaves errno as it is, which makes MoveAside
    // stop.
    if (errno != ENOENT) {
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace

bool CopyFileReplacing(const fs::path& from, const fs::path& to, std::optional<mode_t> mode) {
    struct stat info {};
    FileOps& ops = SystemFileOps();
    std::string bytes;
    // stat follows symbolic links, so a link to a regular file is copied as that file.
    if (::stat(from.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        ops.ReadAll(from.string(), bytes) != 0) {
        return false;
    }
    // Masking with 07777 keeps the permission bits, including setuid, setgid and sticky, and drops
    // the file-type bits.
    return ReplaceFile(to, bytes, mode ? *mode : (info.st_mode & 07777), ops).Ok();
}

bool IsRealFolder(const fs::path& path) {
    std::error_code ec;
    // symlink_status does not follow the last link, and an error yields a type other than
    // directory, so both give false.
    return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

bool CreatePrivateFolder(const fs::path& folder) {
    fs::path made;
    // Each component is created in turn, starting at the root of an absolute path; EEXIST is
    // passed over, and existing folders keep their mode.
    for (const fs::path& part : folder) {
        made /= part;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    std::error_code ec;
    // EEXIST is also raised when a component is a file, and this final check is what rejects that
    // case.
    return fs::is_directory(folder, ec);
}

std::optional<fs::path> MoveAside(const fs::path& file, TDateTime now) {
    const std::string base =
        file.filename().string() + ".bad-" + FormatDateTime("yyyymmdd'-'hhnnss", now);
    // Up to 99 names are tried: the bare name, then the suffixes "-2" to "-99".
    for (int n = 1; n < 100; ++n) {
        const fs::path target =
            file.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
        if (RenameNoReplace(file, target)) {
            return target;
        }
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string FileNameText(const fs::path& path) {
    return cp932::FromUtf8(path.filename().string());
}

std::string RestoredText(const fs::path& file, const fs::path& from) {
    return FileNameText(file) + " を " + cp932::FromUtf8(from.string()) + " から戻しました.";
}

} // namespace kurofel
