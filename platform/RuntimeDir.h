// The private per-user folder that holds the single-instance locks and the hand-over
// sockets of the programs.
#pragma once

#include "platform/PrivateFolder.h"

#include <filesystem>
#include <vector>

namespace kurofel {

// The variable through which a process hands the folder it chose to the programs it starts.
inline constexpr const char* kRuntimeDirVariable = "KUROFEL_RUNTIME_DIR";

// A folder that stands for "/" in the two places the whole machine shares (run/user and tmp):
// tests set it so that no program they start meets an instance of the machine's users.
inline constexpr const char* kSystemRootVariable = "KUROFEL_SYSTEM_ROOT";

// The places RuntimeDir chooses from.
struct RuntimeDirBases {
    // The value of XDG_RUNTIME_DIR; null when it is unset.
    const char* xdgRuntimeDir = nullptr;
    // Holds the per-user runtime folders the login manager makes, one per user id.
    std::filesystem::path userRuntimeRoot = "/run/user";
    // The user's home folder; empty when none is known.
    std::filesystem::path home;
    // The shared temporary folder of the last resort.
    std::filesystem::path tmp = "/tmp";
};

// The bases of this process's environment: XDG_RUNTIME_DIR; HOME, else the home folder of
// the user's account; /run/user and /tmp, below KUROFEL_SYSTEM_ROOT when that is set.
RuntimeDirBases EnvironmentRuntimeDirBases();

// The folder inside a home folder that stands in for a runtime folder.
std::filesystem::path HomeRuntimeDir(const std::filesystem::path& home);

struct RuntimeDirChoice {
    // Empty when none can be had.
    std::filesystem::path folder;
    // Why each place before it was not taken, in the order they were tried.
    std::vector<PrivateFolderResult> passedOver;
};

// The first of these that can be had:
// - $XDG_RUNTIME_DIR/kurofel, when XDG_RUNTIME_DIR is an absolute path that names a private
//   folder of this user (mode 0700, as the XDG rules demand of it);
// - /run/user/<uid>/kurofel, when /run/user/<uid> is such a folder: the one the desktop's
//   XDG_RUNTIME_DIR names, which jobs started by cron are not told;
// - HomeRuntimeDir of the home folder: where no login manager made a runtime folder, a
//   place no other user can make or take first, so every start of this user meets there;
// - /tmp/kurofel-<uid>, when even that cannot be had (no home, a read-only one).
// Each is made as MakePrivateFolder makes a folder and taken only when that succeeds.
RuntimeDirChoice ChooseRuntimeDir(const RuntimeDirBases& bases);

// The folder of this process: the one KUROFEL_RUNTIME_DIR names when it is set (none when
// that folder is no longer private), else the choice among this environment's bases.
RuntimeDirChoice ChooseRuntimeDir();

// The chosen folders alone.
std::filesystem::path RuntimeDir(const RuntimeDirBases& bases);
std::filesystem::path RuntimeDir();

// Chooses this process's folder once, at start: afterwards RuntimeDir() and the programs
// this process starts keep to it, whatever becomes of the folders it was chosen from. Qt is
// given a runtime folder it accepts as well: when XDG_RUNTIME_DIR does not name a folder of
// this user with mode 0700, it names the chosen folder. Call before any thread is started.
// The chosen folder; empty when none can be had.
std::filesystem::path SettleRuntimeDir();

} // namespace kurofel
