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
    NotPrivate,   // others may use it (a level passed on the way, or one that is only checked)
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

// MakePrivateFolder for `base / inside`, where `base` is taken as it is (the home folder) and
// every level below it is held to the rule as well: a level that is there must be a real
// folder of this user that nobody else may write to (a group only when it is the user's own:
// named after the user, nobody else in it), or whoever may could move the folder away; a
// missing level is made 0700. The way is walked through descriptors opened without following
// links, so no level can be swapped for a link meanwhile. `where` names the level that failed.
PrivateFolderResult MakePrivateFolderBelow(const std::filesystem::path& base,
                                           const std::filesystem::path& inside);

// The same checks without making or narrowing anything: the last level must be 0700.
PrivateFolderResult CheckPrivateFolderBelow(const std::filesystem::path& base,
                                            const std::filesystem::path& inside);

} // namespace kurofel
