#include "database/OldBooks.h"

#include "common/EndStep.h"
#include "common/Waits.h"
#include "database/DiskSpace.h"
#include "database/LongOperation.h"
#include "database/MainData.h"
#include "database/OldDataConversion.h"

#include <optional>
#include <string>
#include <vector>

namespace kurofel {

const char* const kDeletingBooksText = " / データベース削除中...";
const char* const kBooksDeletedText = "削除しました.";
namespace {

// The status text stays as it is and no command is taken: these run inside the update,
// which already holds its commands and Cancel.
OperationFrame PruningFrame() {
    return {BusyFlag::Busy, HeldCommands{false, {}, false}, false};
}

// Opens the table unless it is open; false when its file does not load.
bool OpenWhereClosed(TVaskMemTable& table) {
    if (table.Active()) {
        return true;
    }
    try {
        table.Open();
    } catch (const std::exception&) {
        // A file that did not load completely must not be written back over.
        if (table.Active()) {
            table.CloseWithoutSaving();
        }
        return false;
    }
    return true;
}

// The start both share: the disk guard, the wait for a running operation, the cancel test
// and the book table as its file holds it. False when the pruning must not run.
bool ReadyToPrune(MainData& data) {
    if (!CheckDiskSpace(data)) {
        data.ui.RequestClose();
    }
    while (data.state.busy && !data.state.cancelRequested) {
        WaitSeconds(0.1);
    }
    if (data.state.cancelRequested) {
        return false;
    }
    return LoadAsFileHolds(data.tables.TableMas);
}

// Closing writes a changed table; one that its file still equals stays loaded, so that the
// next step need not read the file again.
void CloseUnlessCurrent(TVaskMemTable& table) {
    if (table.Active() && !table.FileIsCurrent()) {
        table.Close();
    }
}

// The rows found are deleted together at the end, while the table is still open: one Delete
// per row would shift the table's indexes each time, a cost that grows with the square of
// the table's size.
void DeleteCollected(TVaskMemTable& table, const std::vector<TBookmark>& rows) {
    if (table.Active() && !rows.empty()) {
        table.DeleteBookmarks(rows);
    }
}

} // namespace

bool LoadAsFileHolds(TVaskMemTable& table) {
    // The table's change count and the file's stamp (inode, size, time) both unchanged since
    // its last load or save: its records are the file's, and reading the file again would only
    // cost time. A file that someone else replaced or touched is read again.
    if (table.Active() && table.FileIsCurrent()) {
        return true;
    }
    // Rows that only repeat what the file held before someone replaced it must not be
    // written over the new file.
    if (table.Active() && table.RecordsAsLastFiled()) {
        table.CloseWithoutSaving();
    } else {
        table.Close();
    }
    return OpenWhereClosed(table);
}

void DeleteOldBooks(MainData& data) {
    if (!ReadyToPrune(data)) {
        return;
    }
    TVaskMemTable& books = data.tables.TableMas;
    const std::string prefix = data.state.StatusText();
    std::optional<LongOperation> operation(std::in_place, data.state, prefix, PruningFrame());
    const double limit = data.Today().Value - data.setup.DataDeleteDays(kDataDeleteDaysForDeletion);
    std::vector<TBookmark> old;
    RunThenEnd(
        [&] {
            const TField& releaseDate = books.FieldByName("ReleaseDate");
            const TField& maintDate = books.FieldByName("maintdate");
            // The count last given to the status line: the same text again changes nothing
            // until it is due to be shown.
            std::optional<std::size_t> counted;
            // Next comes before the yield: a table closed meanwhile ends the loop at its test.
            books.First();
            while (books.Active() && !books.Eof() && !data.state.cancelRequested) {
                double date = releaseDate.AsFloat();
                if (date == 0) {
                    date = maintDate.AsFloat();
                }
                if (date <= limit) {
                    old.push_back(books.GetBookmark());
                }
                books.Next();
                if (counted != old.size() || data.state.ProgressDue()) {
                    counted = old.size();
                    data.state.SetProgressText(prefix + kDeletingBooksText +
                                               FormatCount(static_cast<int>(old.size())));
                }
                data.state.YieldAfterRecord();
            }
        },
        [&] {
            DeleteCollected(books, old);
            const std::string count = FormatCount(static_cast<int>(old.size())) + kBooksDeletedText;
            operation->SetResultText(prefix + " / " + count);
            operation.reset();
            data.LogLine(count);
            CloseUnlessCurrent(books);
        });
}

void PurgeFlags(MainData& data) {
    if (!ReadyToPrune(data)) {
        return;
    }
    TVaskMemTable& books = data.tables.TableMas;
    TVaskMemTable& flags = data.tables.VaskMemTableFlag;
    std::optional<LongOperation> operation(std::in_place, data.state, data.state.StatusText(),
                                           PruningFrame());
    if (!OpenWhereClosed(flags) || !OpenWhereClosed(books)) {
        return;
    }
    std::vector<TBookmark> orphans;
    RunThenEnd(
        [&] {
            flags.First();
            while (flags.Active() && books.Active() && !flags.Eof() &&
                   !data.state.cancelRequested) {
                const std::string key = flags.FieldByName("Syoname").AsString();
                const char* field = key.starts_with('4') ? "ISBN" : "SyoName";
                if (!books.Locate(field, Variant(key), 0)) {
                    orphans.push_back(flags.GetBookmark());
                }
                flags.Next();
                data.state.YieldAfterRecord();
            }
        },
        [&] {
            DeleteCollected(flags, orphans);
            operation.reset();
            CloseUnlessCurrent(books);
            flags.Close();
        });
}

} // namespace kurofel
