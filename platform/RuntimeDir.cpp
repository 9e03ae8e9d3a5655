#include "platform/RuntimeDir.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kurofel {

namespace {

// A real folder (not a link) owned by this user, which only this user may read, write and
// enter: what the XDG base-folder rules and Qt demand of a runtime folder.
bool IsPrivateFolder(const std::filesystem::path& folder) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == geteuid() && (info.st_mode & 0777) == 0700;
}

// The folder, made when it is missing; false when it is not surely ours. In a shared /tmp
// anyone may have made the name first: a link or a folder of someone else's would let them
// see or replace our locks and sockets.
bool MakePrivateFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) {
        // The umask may have taken bits that the owner needs.
        ::chmod(folder.c_str(), 0700);
    } else if (errno != EEXIST) {
        return false;
    }
    return IsPrivateFolder(folder);
}

bool IsSet(const char* value) {
    return value != nullptr && *value != '\0';
}

} // namespace

std::filesystem::path RuntimeDir(const RuntimeDirBases& bases) {
    if (bases.xdgRuntimeDir != nullptr && bases.xdgRuntimeDir[0] == '/') {
        const std::filesystem::path folder = std::filesystem::path(bases.xdgRuntimeDir) / "kurofel";
        if (MakePrivateFolder(folder)) {
            return folder;
        }
    }
    const std::string uid = std::to_string(geteuid());
    // Only the folder the login manager made for this user, so that a job without
    // XDG_RUNTIME_DIR, or with a stale one, meets the desktop's instance in the same folder.
    const std::filesystem::path userRuntime = bases.userRuntimeRoot / uid;
    if (IsPrivateFolder(userRuntime) && MakePrivateFolder(userRuntime / "kurofel")) {
        return userRuntime / "kurofel";
    }
    const std::filesystem::path last = bases.tmp / ("kurofel-" + uid);
    if (MakePrivateFolder(last)) {
        return last;
    }
    return {};
}

std::filesystem::path RuntimeDir() {
    if (const char* chosen = std::getenv(kRuntimeDirVariable); IsSet(chosen)) {
        const std::filesystem::path folder(chosen);
        return folder.is_absolute() && IsPrivateFolder(folder) ? folder : std::filesystem::path();
    }
    RuntimeDirBases bases;
    bases.xdgRuntimeDir = std::getenv("XDG_RUNTIME_DIR");
    return RuntimeDir(bases);
}

std::filesystem::path SettleRuntimeDir() {
    const std::filesystem::path folder = RuntimeDir();
    if (folder.empty()) {
        return folder;
    }
    ::setenv(kRuntimeDirVariable, folder.c_str(), 1);
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (!IsSet(xdg) || xdg[0] != '/' || !IsPrivateFolder(xdg)) {
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    return folder;
}

} // namespace kurofel
