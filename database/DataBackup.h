// The daily backup of the book file, the favourites file and the settings file into
// "backup/yyyy-mm-dd/" of the program folder, the pruning to the five newest days, and the
// user's restore from one of those folders.
#pragma once

namespace kurofel {

class MainData;

inline constexpr const char* kBackupFolderName = "backup";
// Backup folders kept after a backup.
inline constexpr int kBackupDays = 5;
extern const char* const kRestoreCaption;
extern const char* const kRestoreInstruction;

// Copies the three files into today's folder "backup/yyyy-mm-dd/" (folders 0700, copies 0600),
// each through a temporary file and a rename. A file that is missing, empty or holds no row
// does not replace a copy made earlier the same day; a failed copy leaves the earlier one.
// Then deletes the oldest date-named folders until five remain; symbolic links, files and
// any other names ("pre-restore-..." among them) are never counted nor deleted. Failures are
// passed over.
void BackupData(MainData& data);

// Lets the user choose a backup folder (starting in "backup/") and, once confirmed, puts its
// book, favourites and settings files in place of the current ones: the open book and
// favourites tables are written and closed first, the current files are kept in
// "backup/pre-restore-yyyy-mm-dd-hhnnss/", the backup is copied in and the tables that were
// open are opened again; each file put in place is a log line. The settings take effect at
// the next start, which the user is told.
// True when files were restored. Refused (false) while an operation runs; an error while the
// current files are kept stops the restore before anything is replaced and passes on.
bool RestoreBackup(MainData& data);

} // namespace kurofel
