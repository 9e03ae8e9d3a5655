// Folders that only this user may enter: the runtime folder of the locks and sockets, the
// settings folder, the folders of shown calendar items and of the printable list. One rule for
// all of them, so that none is trusted on weaker grounds than another.
#pragma once

#include <filesystem>

namespace kurofel {

// Why a folder is not a private one of this user.
enum class PrivateFolderFault {
    None,
    CannotMake,   // mkdir failed (error)
    CannotOpen,   // the folder is there but cannot be opened to be checked (error)
    NotAFolder,   // a file or another kind of entry
    Link,         // a symbolic link, whatever it points at
    NotOurs,      // another user owns it
    NotPrivate,   // others may use it (only from CheckPrivateFolder, which changes nothing)
    CannotNarrow, // chmod to 0700 failed (error)
};

struct PrivateFolderResult {
    PrivateFolderFault fault = PrivateFolderFault::None;
    // The folder the fault is about: the one asked for, or the level above it that failed.
    std::filesystem::path where;
    // The errno of the failed call, 0 when the fault is no failed call.
    int error = 0;

    bool Ok() const { return fault == PrivateFolderFault::None; }
};

// Makes `folder` and every missing level above it with mode 0700 whatever the umask, and
// narrows `folder` to 0700 when it was there with another mode. `folder` must then be a real
// folder (not a link) owned by this user; it is opened without following a link in its place,
// so that no other folder is changed.
PrivateFolderResult MakePrivateFolder(const std::filesystem::path& folder);

// Whether `folder` is already such a folder: real, this user's, mode 0700. Changes nothing.
PrivateFolderResult CheckPrivateFolder(const std::filesystem::path& folder);

inline bool IsPrivateFolder(const std::filesystem::path& folder) {
    return CheckPrivateFolder(folder).Ok();
}

} // namespace kurofel
