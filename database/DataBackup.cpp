/*
 * Copies the book, favourites and settings files into a folder per day under the program folder's
 * backup folder, deletes older day folders, and restores a chosen folder's copies over the current
 * files. Backup and restore walk the same list from BackedUpFiles and match copies to current
 * files by file name alone. HoldsNothing decides whether a source is worth copying by comparing
 * its bytes with those of an empty table built from the same definition. A restore closes the open
 * tables, keeps the current files, copies the backup in and opens only the tables it closed.
 */
#include "database/DataBackup.h"

#include "common/Exceptions.h"
#include "common/FileUtils.h"
#include "database/BookTables.h"
#include "database/DataFileCopy.h"
#include "database/MainData.h"
#include "memtable/dataset/DateTimeText.h"
#include "memtable/files/BinaryLayout.h"
#include "memtable/files/CsvLayout.h"
#include "memtable/files/PersistentFile.h"
#include "platform/cp932.h"
#include "settings/ProfileFile.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace kurofel {

const char* const kRestoreCaption = "バックアップからリカバリー";
const char* const kRestoreInstruction = "リカバリーする日付を選んでください.";

namespace fs = std::filesystem;

namespace {

// Copies are readable and writable by the owner only, whatever the permission bits of their
// sources.
constexpr mode_t kCopyMode = 0600;

// One file a backup holds, and the definition of its table when it is a data file.
struct BackedUpFile {
    fs::path file;
    void (*define)(TVaskMemTable&) = nullptr;
};

// Only the two data files carry a definition; the settings file has none, so HoldsNothing never
// compares it with a table image.
std::vector<BackedUpFile> BackedUpFiles(MainData& data) {
    return {{data.tables.TableMas.PersistentFile(), DefineTableMas},
            {data.tables.TableFavo.PersistentFile(), DefineTableFavo},
            {SettingsFilePath(data.ProgramDir()), nullptr}};
}

// The bytes of the data file of a table without rows.
std::string EmptyTableImage(void (*define)(TVaskMemTable&)) {
    // The table is made non-persistent before it is opened and is then written in the format and
    // with the options its persistence settings name, so the result can be compared byte for byte
    // with a saved file of the same definition.
    TVaskMemTable table;
    define(table);
    table.SetPersistent(false);
    table.Open();
    const TVaskPersistentSettings& p = table.Persistence();
    std::string image;
    if (p.PersistentSaveFormat == mtsfBinary) {
        WriteBinaryStream(table, image, p.PersistentSaveOptions);
    } else {
        WriteCsvStream(table, image, p.PersistentSaveOptions);
    }
    table.Close();
    return image;
}

// Missing, of length 0, or a data file without rows: nothing worth keeping over an earlier
// copy.
bool HoldsNothing(const BackedUpFile& source) {
    const double size = FileSizeOf(source.file.string());
    // A size of zero or below covers a missing file as well as one of length 0.
    if (size <= 0) {
        return true;
    }
    if (source.define == nullptr) {
        return false;
    }
    const std::string image = EmptyTableImage(source.define);
    // Comparing lengths first spares reading the file: a 40000-byte file against a 120-byte image
    // returns false at once.
    if (size != static_cast<double>(image.size())) {
        return false;
    }
    try {
        return ReadWholeFile(source.file.string()) == image;
    } catch (const std::exception&) {
        return false;
    }
}

bool IsDateName(const std::string& name) {
    // Ten characters with dashes at positions 4 and 7 and digits elsewhere; month and day are not
    // range-checked, so "9999-99-99" passes, while any "pre-restore-..." name fails on its length.
    if (name.size() != 10 || name[4] != '-' || name[7] != '-') {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i != 4 && i != 7 && (name[i] < '0' || name[i] > '9')) {
            return false;
        }
    }
    return true;
}

void PruneBackups(const fs::path& backupDir) {
    std::vector<std::string> days;
    std::error_code ec;
    // With an error code, a missing or unreadable backup folder yields no entries rather than
    // throwing.
    for (const fs::directory_entry& entry : fs::directory_iterator(backupDir, ec)) {
        const std::string name = entry.path().filename().string();
        if (IsDateName(name) && IsRealFolder(entry.path())) {
            days.push_back(name);
        }
    }
    // The names are fixed-width and zero-padded, so string order is date order; with 7 folders, i
    // = 0 and 1 satisfy i + 5 < 7, and the two oldest are deleted.
    std::sort(days.begin(), days.end());
    for (std::size_t i = 0; i + kBackupDays < days.size(); ++i) {
        DeleteDirTree((backupDir / days[i]).string());
    }
}

} // namespace

void BackupData(MainData& data) {
    const fs::path backupDir = data.ProgramDir() / kBackupFolderName;
    const fs::path dayDir = backupDir / FormatDateTime("yyyy'-'mm'-'dd", data.Now());
    // When either folder cannot be made, no copy is attempted, but pruning still runs.
    if (CreatePrivateFolder(backupDir) && CreatePrivateFolder(dayDir)) {
        for (const BackedUpFile& source : BackedUpFiles(data)) {
            const fs::path copy = dayDir / source.file.filename();
            // An empty source is still copied when today's folder has no copy with content yet, so
            // the first backup of a day always writes every file.
            if (HoldsNothing(source) && FileSizeOf(copy.string()) > 0) {
                continue;
            }
            // The result is ignored: a failed copy leaves the day's earlier copy in place.
            CopyFileReplacing(source.file, copy, kCopyMode);
        }
    }
    PruneBackups(backupDir);
}

bool RestoreBackup(MainData& data) {
    MainState& state = data.state;
    if (state.busy || state.busyGrid || !state.Enabled(Command::ActionExit)) {
        return false;
    }
    const fs::path backupDir = data.ProgramDir() / kBackupFolderName;
    const auto chosen = data.ui.ChooseFolder(kRestoreCaption, kRestoreInstruction, backupDir);
    if (!chosen) {
        return false;
    }
    const std::vector<BackedUpFile> files = BackedUpFiles(data);
    std::vector<std::pair<fs::path, fs::path>> restores; // backup copy, current file
    for (const BackedUpFile& current : files) {
        // Only files present as regular files in the chosen folder are restored; any other current
        // file is left as it is.
        const fs::path copy = *chosen / current.file.filename();
        std::error_code ec;
        if (fs::is_regular_file(copy, ec)) {
            restores.emplace_back(copy, current.file);
        }
    }
    if (restores.empty()) {
        return false;
    }
    const fs::path keepDir =
        backupDir / ("pre-restore-" + FormatDateTime("yyyy'-'mm'-'dd'-'hhnnss", data.Now()));
    if (!data.ui.AskYesNo(FileNameText(*chosen) + " のバックアップから本の情報, お気に入り, " +
                          "設定を戻します. 今のデータは backup の " + FileNameText(keepDir) +
                          " に残します. よろしいですか.")) {
        return false;
    }

    // Written before they are kept, so the kept files hold what the tables hold; and closed,
    // so that nothing open writes over the restored files.
    TVaskMemTable* tables[] = {&data.tables.TableMas, &data.tables.TableFavo};
    // Only tables that were open are noted, so a table closed before the restore stays closed
    // afterwards.
    std::vector<TVaskMemTable*> reopen;
    for (TVaskMemTable* table : tables) {
        if (table->Active()) {
            table->Close();
            reopen.push_back(table);
        }
    }
    if (!CreatePrivateFolder(keepDir)) {
        throw Exception(FileNameText(keepDir) + " を作成できません.");
    }
    // Current files that do not exist are simply not kept; a failure to keep one throws before any
    // file is replaced.
    for (const BackedUpFile& current : files) {
        std::error_code ec;
        if (fs::exists(current.file, ec) &&
            !CopyFileReplacing(current.file, keepDir / current.file.filename(), kCopyMode)) {
            throw Exception(FileNameText(current.file) + " を " + FileNameText(keepDir) +
                            " にコピーできません.");
        }
    }
    std::string failed;
    // Every restore is attempted before failures are reported; each failed name is added after a
    // space.
    for (const auto& [copy, current] : restores) {
        // Without a mode, each restored file takes the permission bits of its backup copy.
        if (CopyFileReplacing(copy, current)) {
            data.LogLine(RestoredText(current, copy));
        } else {
            failed += ' ';
            failed += FileNameText(current);
        }
    }
    // The tables are reopened before any failure is thrown, so they load whatever files are now in
    // place.
    for (TVaskMemTable* table : reopen) {
        table->Open();
    }
    if (!failed.empty()) {
        throw Exception("戻せなかったファイル:" + failed);
    }
    data.LogLine(cp932::FromUtf8(chosen->string()) + " から戻しました.");
    data.ui.ShowMessage("バックアップから戻しました. 設定は次回の起動時に読み込まれます.");
    return true;
}

} // namespace kurofel
