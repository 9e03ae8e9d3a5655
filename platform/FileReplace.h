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
enum class ReplaceStep { None, Create, Mode, Write, Sync, Close, Rename, Link };

struct ReplaceResult {
    // The step that failed and its errno value; None and 0 when all went through.
    ReplaceStep failed = ReplaceStep::None;
    int error = 0;
    // The errno value of the folder flush after the rename (0 when flushed). The file is
    // replaced either way; callers that report it do so as a warning.
    int folderError = 0;

    bool Ok() const { return failed == ReplaceStep::None; }
};

// The mark that tells the program's own temporary files from everyone else's: every temporary
// file it writes beside another file is named ".<name>" + kTempMark + six letters or digits.
inline constexpr std::string_view kTempMark = ".kurofel-tmp.";

// The mkstemp pattern of a hidden temporary file beside `file` (".name.kurofel-tmp.XXXXXX" in
// the same folder), so that a rename over `file` never crosses file systems. A name too long
// for the mark is cut on a character.
std::string TempSiblingPattern(const std::filesystem::path& file);

// Creates the temporary file of TempSiblingPattern beside `file` (`temp` becomes its name)
// with mode 0600 and opens it for writing; 0 or an errno value. The first one of a process in
// a folder first removes what a killed process of ours left there (RemoveStaleTempFiles since
// the process started).
int CreateTempSibling(const std::filesystem::path& file, std::string& temp, int& fd,
                      FileOps& ops = SystemFileOps());

// Writes `bytes` into a new temporary file beside `file` with permission bits `mode`,
// flushes and closes it, renames it over `file` (which need not exist) and flushes the folder.
// When a step up to the rename fails, `file` is as it was and the temporary file is removed.
// The temporary file is made by CreateTempSibling.
ReplaceResult ReplaceFile(const std::filesystem::path& file, std::string_view bytes, unsigned mode,
                          FileOps& ops = SystemFileOps());

// As ReplaceFile, but for a name that must not be taken: the complete temporary file is linked
// to `file` instead of renamed over it, so that whatever holds the name meanwhile (a file, a
// link, a folder) stays as it is and the result fails at Link with EEXIST. The temporary file
// is removed in every case.
ReplaceResult CreateNewFile(const std::filesystem::path& file, std::string_view bytes,
                            unsigned mode, FileOps& ops = SystemFileOps());

// The second half alone, for a caller that writes and flushes its own temporary file and has
// work to do before it goes into place (the data-file save keeps a copy of the old file first).
// Renames the complete `temp` over `file` and flushes the folder; a failed rename leaves
// `temp` in place.
ReplaceResult MoveIntoPlace(const std::string& temp, const std::string& file,
                            FileOps& ops = SystemFileOps());

// When this process started, on the clock the file system stamps files with.
struct timespec ProcessStartTime();

// Removes from `folder` the temporary files that a write of ours killed before its rename left
// there: the names with the mark of TempSiblingPattern that are regular files of this user last
// written before `before`. A file written since belongs to a write still under way and stays;
// a name without the mark is never ours, whatever its age. Failures are ignored: the files are
// only clutter.
void RemoveStaleTempFiles(const std::filesystem::path& folder, const struct timespec& before,
                          FileOps& ops = SystemFileOps());

} // namespace kurofel
