// The private per-user folder that holds the single-instance locks and the hand-over
// sockets of the programs.
#pragma once

#include <filesystem>

namespace kurofel {

// The variable through which a process hands the folder it chose to the programs it starts.
inline constexpr const char* kRuntimeDirVariable = "KUROFEL_RUNTIME_DIR";

// The places RuntimeDir chooses from.
struct RuntimeDirBases {
    // The value of XDG_RUNTIME_DIR; null when it is unset.
    const char* xdgRuntimeDir = nullptr;
    // Holds the per-user runtime folders the login manager makes, one per user id.
    std::filesystem::path userRuntimeRoot = "/run/user";
    // The shared temporary folder of the last resort.
    std::filesystem::path tmp = "/tmp";
};

// The first of these that can be had: $XDG_RUNTIME_DIR/kurofel when XDG_RUNTIME_DIR is an
// absolute path; /run/user/<uid>/kurofel when /run/user/<uid> is a real folder of this user
// with mode 0700 (the folder the desktop's XDG_RUNTIME_DIR names, which jobs started by cron
// are not told); /tmp/kurofel-<uid>. A folder is made with mode 0700 when it is missing and
// can be had only when it is a real folder (not a symbolic link) owned by this user with mode
// 0700. Empty when none can be had.
std::filesystem::path RuntimeDir(const RuntimeDirBases& bases);

// The folder of this process: the one KUROFEL_RUNTIME_DIR names when it is set (empty when
// that folder cannot be had any more), else RuntimeDir of this environment's bases.
std::filesystem::path RuntimeDir();

// Chooses this process's folder once, at start: afterwards RuntimeDir() and the programs
// this process starts keep to it, whatever becomes of the folders it was chosen from. Qt is
// given a runtime folder it accepts as well: when XDG_RUNTIME_DIR does not name a folder of
// this user with mode 0700, it names the chosen folder. Call before any thread is started.
// The chosen folder; empty when none can be had.
std::filesystem::path SettleRuntimeDir();

} // namespace kurofel
