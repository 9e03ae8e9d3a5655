// The private per-user folder that holds the single-instance locks and the hand-over
// sockets of the programs.
#pragma once

#include <filesystem>

namespace kurofel {

// $XDG_RUNTIME_DIR/kurofel when XDG_RUNTIME_DIR is an absolute path, else /tmp/kurofel-<uid>.
// The folder is made with mode 0700 when it is missing; it is used only when it is a real
// folder (not a symbolic link) owned by this user and closed to everyone else. Empty when no
// such folder can be had.
std::filesystem::path RuntimeDir();

} // namespace kurofel
