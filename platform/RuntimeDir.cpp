#include "platform/RuntimeDir.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kurofel {

namespace {

// The permission bits of a real folder (not a link) owned by this user and closed to
// everyone else; nothing for anything else.
std::optional<mode_t> PrivateFolderMode(const std::filesystem::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 077) != 0) {
        return std::nullopt;
    }
    return info.st_mode & 07777;
}

std::filesystem::path ChooseFolder(const RuntimeDirBases& bases) {
    if (bases.xdgRuntimeDir != nullptr && bases.xdgRuntimeDir[0] == '/') {
        return std::filesystem::path(bases.xdgRuntimeDir) / "kurofel";
    }
    const std::string uid = std::to_string(geteuid());
    // Only the folder the login manager made for this user: mode 0700 exactly, so that a
    // job without XDG_RUNTIME_DIR meets the desktop's instance in the same folder.
    const std::filesystem::path userRuntime = bases.userRuntimeRoot / uid;
    if (PrivateFolderMode(userRuntime) == mode_t{0700}) {
        return userRuntime / "kurofel";
    }
    return bases.tmp / ("kurofel-" + uid);
}

} // namespace

std::filesystem::path RuntimeDir() {
    RuntimeDirBases bases;
    bases.xdgRuntimeDir = std::getenv("XDG_RUNTIME_DIR");
    return RuntimeDir(bases);
}

std::filesystem::path RuntimeDir(const RuntimeDirBases& bases) {
    const std::filesystem::path folder = ChooseFolder(bases);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    // In a shared /tmp anyone may have made the name first: a link or a folder of someone
    // else's would let them see or replace our locks and sockets.
    if (!PrivateFolderMode(folder)) {
        return {};
    }
    return folder;
}

} // namespace kurofel
