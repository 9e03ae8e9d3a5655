// Replacing a file that others read without ever rewriting it in place: the new contents go to
// a temporary file beside it, which is written, flushed to disk and closed; only then is it
// renamed over the old name, and the folder is flushed so that the rename survives a crash.
// Every step goes through FileOps, so that tests can make any single one fail.
#pragma once

#include "platform/FileOps.h"

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace kurofel {

// The steps of a replacement in their order.
enum class ReplaceStep { None, Create, Mode, Write, Sync, Close, Rename };

struct ReplaceResult {
    // The step that failed and its errno value; None and 0 when all went through.
    ReplaceStep failed = ReplaceStep::None;
    int error = 0;
    // The errno value of the folder flush after the rename (0 when flushed). The file is
    // replaced either way; callers that report it do so as a warning.
    int folderError = 0;

    bool Ok() const { return failed == ReplaceStep::None; }
};

// The mkstemp pattern of a hidden temporary file beside `file` (".name.XXXXXX" in the
// same folder), so that a rename over `file` never crosses file systems.
std::string TempSiblingPattern(const std::filesystem::path& file);

// Writes `bytes` into a new temporary file beside `file` with permission bits `mode`,
// flushes and closes it, renames it over `file` (which need not exist) and flushes the folder.
// When a step up to the rename fails, `file` is as it was and the temporary file is removed.
// The first replacement of a kind of file in a folder also removes what a killed process of
// ours left there (RemoveStaleTempSiblings since the process started).
ReplaceResult ReplaceFile(const std::filesystem::path& file, std::string_view bytes, unsigned mode,
                          FileOps& ops = SystemFileOps());

// The second half alone, for a caller that writes and flushes its own temporary file and has
// work to do before it goes into place (the data-file save keeps a copy of the old file first).
// Renames the complete `temp` over `file` and flushes the folder; a failed rename leaves
// `temp` in place.
ReplaceResult MoveIntoPlace(const std::string& temp, const std::string& file,
                            FileOps& ops = SystemFileOps());

// When this process started, on the clock the file system stamps files with.
struct timespec ProcessStartTime();

// Removes the temporary files of TempSiblingPattern that a replacement killed before its
// rename left beside files like `file`: in its folder, those of `file` itself and of every
// file with the same extension (the calendar items of a folder are each their own file), that
// are regular files of this user last written before `before`. A file written since belongs to
// a replacement still under way and stays; so does every other name. Failures are ignored: the
// files are only clutter.
void RemoveStaleTempSiblings(const std::filesystem::path& file, const struct timespec& before,
                             FileOps& ops = SystemFileOps());

} // namespace kurofel
