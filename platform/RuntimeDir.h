// The private per-user folder that holds the single-instance locks and the hand-over
// sockets of the programs.
#pragma once

#include <filesystem>

namespace kurofel {

// The places RuntimeDir chooses from.
struct RuntimeDirBases {
    // The value of XDG_RUNTIME_DIR; null when it is unset.
    const char* xdgRuntimeDir = nullptr;
    // Holds the per-user runtime folders the login manager makes, one per user id.
    std::filesystem::path userRuntimeRoot = "/run/user";
    // The shared temporary folder of the last resort.
    std::filesystem::path tmp = "/tmp";
};

// $XDG_RUNTIME_DIR/kurofel when XDG_RUNTIME_DIR is an absolute path; else
// /run/user/<uid>/kurofel when /run/user/<uid> is a real folder of this user with mode 0700
// (the folder the desktop's XDG_RUNTIME_DIR names, which jobs started by cron are not told);
// else /tmp/kurofel-<uid>. The folder is made with mode 0700 when it is missing; it is used
// only when it is a real folder (not a symbolic link) owned by this user and closed to
// everyone else. Empty when no such folder can be had.
std::filesystem::path RuntimeDir();
std::filesystem::path RuntimeDir(const RuntimeDirBases& bases);

} // namespace kurofel
