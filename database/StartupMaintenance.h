// The order the main window puts its program folder and data files in at its first activation,
// before any view is loaded: the folder must take new files, plug-in programs dropped beside
// the program go to the plug-in folder, and a data file that loads empty gives way to its
// ".old" copy. The conversion of the previous data format is OldDataConversion.h, the daily
// backup and the restore DataBackup.h.
#pragma once

#include <filesystem>
#include <string>

namespace kurofel {

class MainData;

extern const char* const kNoBooksText;
extern const char* const kNoFavoritesText;

// The log line of the page copies removed because the book table starts empty (CP932).
extern const char kPageCopiesRemovedText[];

// True when a new file can be made in `folder`: a hidden temporary file is made there and
// removed again. Every data file, the settings file and the backups are written that way.
bool CanCreateFilesIn(const std::filesystem::path& folder);

// What the main window says when its program folder takes no new files (CP932): names the
// folder and how to choose another one.
std::string ProgramFolderNotWritableText(const std::filesystem::path& programDir);

// Moves every program file of `programDir` (a regular file that starts with the ELF magic or
// "#!", or has an execute bit) into its "plug-in" folder under the same name, replacing a file
// there. Never the running program `programFile` (compared by device and inode), and never
// the program's own data, settings and log files, whose names begin with "Kurofel". Within one
// file system the file is renamed, else copied and then deleted. Failures are passed over.
void InstallPlugIns(const std::filesystem::path& programDir,
                    const std::filesystem::path& programFile = "/proc/self/exe");

// Runs the disk-space guard, then gives a favourites file that holds no row, when it has a
// ".old" copy, and a book file that holds no row the content of that copy, showing
// kNoFavoritesText resp. kNoBooksText; each restore is an error line of the log naming the
// file. A file that fails to load counts as empty and is set aside as
// "<name>.bad-yyyymmdd-hhnnss" first (logged). The tables are opened to look and closed
// without being written back. When no book file is left (it was missing, or set aside with no
// copy to take its place), the plug-ins' page copies are removed, so that the first update
// reads every page instead of skipping those it has seen; that is a log line. Only the names
// of kPageCopyNames that are regular files of this user go: the folder, and whatever else
// it holds, stays; a copy that cannot go is an error line.
// Does nothing when the guard fires (false) or ActionExit is disabled (true).
bool RestoreEmptyTables(MainData& data);

} // namespace kurofel
