// The private per-user folder that holds the single-instance locks and the hand-over
// sockets of the programs.
#pragma once

#include "platform/PrivateFolder.h"

#include <filesystem>
#include <vector>

namespace kurofel {

// The variable through which a process hands the folder it chose to the programs it starts.
inline constexpr const char* kRuntimeDirVariable = "KUROFEL_RUNTIME_DIR";

// A folder that stands for "/" in /tmp, which the whole machine shares: tests set it so that
// no program they start meets an instance of the machine's users.
inline constexpr const char* kSystemRootVariable = "KUROFEL_SYSTEM_ROOT";

// The places RuntimeDir chooses from.
struct RuntimeDirBases {
    // The user's home folder; empty when none is known.
    std::filesystem::path home;
    // The shared temporary folder of the last resort.
    std::filesystem::path tmp = "/tmp";
};

// The bases of this process's environment: HOME, else the home folder of the user's account;
// /tmp, below KUROFEL_SYSTEM_ROOT when that is set.
RuntimeDirBases EnvironmentRuntimeDirBases();

// The folder inside a home folder that holds the locks and sockets.
std::filesystem::path HomeRuntimeDir(const std::filesystem::path& home);

struct RuntimeDirChoice {
    // Empty when none can be had.
    std::filesystem::path folder;
    // Why each place before it was not taken, in the order they were tried.
    std::vector<PrivateFolderResult> passedOver;
};

// The first of these that can be had:
// - HomeRuntimeDir of the home folder, made as MakePrivateFolderBelow makes a folder below
//   the home;
// - /tmp/kurofel-<uid>, when that cannot be had (no home, a read-only one), made as
//   MakePrivateFolder makes a folder.
// Neither depends on what else the environment says (XDG_RUNTIME_DIR, a login's /run/user),
// so every start of a user meets every other in one folder: a job that cron or a timer
// starts, a window of any desktop, the plug-ins of each.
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
