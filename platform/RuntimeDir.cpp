#include "platform/RuntimeDir.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kurofel {

std::filesystem::path RuntimeDir() {
    std::filesystem::path folder;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && xdg[0] == '/') {
        folder = std::filesystem::path(xdg) / "kurofel";
    } else {
        folder = "/tmp/kurofel-" + std::to_string(geteuid());
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    // In a shared /tmp anyone may have made the name first: a link or a folder of someone
    // else's would let them see or replace our locks and sockets.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 077) != 0) {
        return {};
    }
    return folder;
}

} // namespace kurofel
