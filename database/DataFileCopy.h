// Copies and moves of whole data files for the start-up maintenance and the backups: a copy
// replaces its target only once it is complete, and a damaged file is set aside, never deleted.
#pragma once

#include "common/DateTime.h"

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace kurofel {

// Copies `from` over `to` through a temporary file beside `to` that is flushed and then
// renamed, so that `to` holds either its old or the complete new content. The copy gets
// `mode`, or the permission bits of `from` when none is given. False, with `to` untouched and
// no temporary file left, when `from` is no regular file or any step fails.
bool CopyFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                       std::optional<mode_t> mode = std::nullopt);

// Creates `folder` with any missing parent, new folders private to the user (0700). True when
// it is a folder afterwards (an existing one may be reached through a symbolic link).
bool CreatePrivateFolder(const std::filesystem::path& folder);

// Whether `path` is a folder itself, not a symbolic link to one.
bool IsRealFolder(const std::filesystem::path& path);

// Renames `file` to "<name>.bad-yyyymmdd-hhnnss" beside it (with "-2", "-3"... added when that
// name is taken; nothing is overwritten). The new path, or nothing when it could not be moved.
std::optional<std::filesystem::path> MoveAside(const std::filesystem::path& file, TDateTime now);

// The file name of `path` as CP932 text, for messages and the log.
std::string FileNameText(const std::filesystem::path& path);

// The log line of a data or settings file that was given the content of `from` (its kept
// copy, or a backup): names the file and where its content came from.
std::string RestoredText(const std::filesystem::path& file, const std::filesystem::path& from);

} // namespace kurofel
