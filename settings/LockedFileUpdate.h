// Read-modify-replace of a small file shared by several processes: the change runs under an
// exclusive lock on the file, and the new contents replace it through a temporary file, fsync
// and rename, so that no reader ever sees half a file and no concurrent change is lost.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kurofel {

// Files larger than this are not read: the settings files are a few kilobytes.
inline constexpr std::size_t kMaxSettingsFileBytes = 16 * 1024 * 1024;

// The whole file; nullopt when it is missing or cannot be read or exceeds maxBytes. A file
// that is there but cannot be read (too large, not a regular file, a read error) also puts
// the reason (CP932) into `error` when one is given; a missing file leaves it empty.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& file,
                                         std::size_t maxBytes = kMaxSettingsFileBytes,
                                         std::string* error = nullptr);

// Locks `file` (creating it empty with mode 0600 when missing), reads it, passes its contents
// to `change` and writes what that returns in its place, unless the file already holds it with
// the mode asked for. The new file gets `mode` when one is given, else it keeps the mode of the
// old one. Raises EInOutError when a step fails (a path
// that names no regular file fails too); the file is then as it was (a file made only for the
// lock is removed again). An exception from `change` leaves the file untouched too.
void UpdateLockedFile(const std::filesystem::path& file,
                      const std::function<std::string(const std::string& current)>& change,
                      std::optional<unsigned> mode = std::nullopt,
                      std::size_t maxBytes = kMaxSettingsFileBytes);

} // namespace kurofel
