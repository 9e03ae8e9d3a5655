// Whether some process holds an flock(2) lock on a file, seen from outside: /proc/locks lists
// every lock with the device and inode of its file. Taking the lock to find out, however
// briefly, would turn away a program that tries it in that moment.
#pragma once

#include <filesystem>

namespace kurofel {

enum class FileLockState { Free, Held, Unknown };

// Held when a process (this one too) holds an flock lock on `file`; Free when none does or the
// file does not exist; Unknown when the system does not say (no /proc).
FileLockState FlockState(const std::filesystem::path& file);

} // namespace kurofel
