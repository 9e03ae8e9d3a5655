/*
 * Converts the previous data format's files into the current tables. ConvertOldData runs at
 * start-up: it opens the conversion window, which runs ConvertMaster, waits for that window to go,
 * and then converts the favourites. ConvertMaster copies the old book rows into a fresh table,
 * then numbers them and marks the flagged ones, and writes the book file only once every row is
 * in. Each old file is deleted only after its rows are written to the new file; after an error the
 * unsaved tables are dropped and the old files are set aside.
 */
#include "database/OldDataConversion.h"

#include "common/Exceptions.h"
#include "common/NumberText.h"
#include "common/Waits.h"
#include "database/BookTables.h"
#include "database/DataFileCopy.h"
#include "database/MainData.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <vector>

namespace kurofel {

const char* const kConvertingMasterText = "新刊マスターコンバート中...";
const char* const kNumberingRowsText = "RowID作成中...";
const char* const kConversionEndText = "終了";

namespace fs = std::filesystem;

namespace {

// The fields the previous book table shares with the book table.
constexpr std::array<const char*, 13> kOldBookFields = {
    "ISBN",  "SyoName",     "SyonameKana", "Choname",  "ChonameKana", "SriName", "Syuname",
    "Price", "ReleaseDate", "Memo",        "filename", "maintdate",   "ISBNC"};

// Copied by name from each old favourites row to a new one, in this order.
constexpr std::array<const char*, 4> kFavoriteFields = {"Syoname", "Choname", "Sriname", "Syuname"};

// A file whose existence cannot be checked counts as absent, since the error code is swallowed.
bool FileExists(const std::string& file) {
    std::error_code ec;
    return fs::exists(fs::path(file), ec);
}

// Swallows its own errors so that the catch blocks can rethrow the conversion's original
// exception.
void CloseUnsaved(TVaskMemTable& table) noexcept {
    try {
        if (table.Active()) {
            table.CloseWithoutSaving();
        }
    } catch (const std::exception&) {
        // The conversion's own error is what gets reported.
    }
}

// Closes the table, writing its file; a close that did not write it is an error.
void CloseWritten(TVaskMemTable& table) {
    table.Close();
    // Without this test a failed write would still let the caller delete the old file, losing its
    // rows.
    if (!table.PersistentSaved()) {
        throw Exception(FileNameText(table.PersistentFile()) + " を書き込めません.");
    }
}

void RemoveConverted(MainData& data, const std::string& file) {
    // A file already gone is fine; any other failure is only logged, because the new data is
    // written by then.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
        data.LogError(FileNameText(file) + " を削除できません.");
    }
}

// Keeps an old file whose rows did not reach the new data under a name the next start does
// not convert again.
void SetAside(MainData& data, const std::string& file) {
    if (!FileExists(file)) {
        return;
    }
    // MoveAside gives the new name, or nothing when the move failed.
    if (const auto aside = MoveAside(file, data.Now())) {
        data.LogError(FileNameText(file) + " -> " + FileNameText(*aside) + " に移しました.");
    } else {
        data.LogError(FileNameText(file) + " を移せません.");
    }
}

void ConvertFavorites(MainData& data) {
    TVaskMemTable& old = data.tables.TableFavoBin;
    TVaskMemTable& favo = data.tables.TableFavo;
    try {
        old.Open();
        favo.Open();
        // Every old row is read before the first is added, so that a damaged file adds none.
        std::vector<std::array<Variant, kFavoriteFields.size()>> rows;
        for (old.First(); !old.Eof(); old.Next()) {
            auto& row = rows.emplace_back();
            for (std::size_t i = 0; i < kFavoriteFields.size(); ++i) {
                row[i] = old.FieldByName(kFavoriteFields[i]).AsVariant();
            }
        }
        for (const auto& row : rows) {
            favo.Append();
            for (std::size_t i = 0; i < kFavoriteFields.size(); ++i) {
                favo.FieldByName(kFavoriteFields[i]).SetAsVariant(row[i]);
            }
            favo.Post();
            YieldMessages();
        }
        CloseWritten(favo);
    } catch (...) {
        CloseUnsaved(favo);
        CloseUnsaved(old);
        throw;
    }
    // The old table was only read, so it is closed without writing before its file is deleted.
    old.CloseWithoutSaving();
    RemoveConverted(data, old.PersistentFile());
}

} // namespace

// For example 1234 gives "1,234件" and 12 gives "   12件".
std::string FormatCount(int count) {
    return FormatCountN(count, 5) + "件";
}

bool IsFlaggedBook(TVaskMemTable& flagTable, const TDataSet& book) {
    const std::string key =
        FlagKey(book.FieldByName("ISBN").AsString(), book.FieldByName("SyoName").AsString());
    return flagTable.Locate("Syoname", Variant(key), 0);
}

void ConvertOldData(MainData& data) {
    if (!data.state.Enabled(Command::ActionExit)) {
        return;
    }
    if (FileExists(data.tables.TableMasOld.PersistentFile())) {
        data.ui.ShowConvertWindow(data);
        // Cleared first so that a cancel left from earlier does not end the wait at once; a later
        // cancel stops the wait even while the window still exists.
        data.state.cancelRequested = false;
        while (data.ui.ConvertWindowExists() && !data.state.cancelRequested) {
            WaitSeconds(0.1);
        }
    }
    if (FileExists(data.tables.TableFavoBin.PersistentFile())) {
        ConvertFavorites(data);
    }
}

void ConvertMaster(MainData& data, const std::function<void(const std::string&)>& showProgress) {
    BookTables& tables = data.tables;
    TVaskMemTable& old = tables.TableMasOld;
    TVaskMemTable& flags = tables.VaskMemTableFlag;
    if (!FileExists(old.PersistentFile())) {
        return;
    }
    // The converted rows replace the book file, so an open book table goes to its file first
    // and cannot write over them later.
    if (tables.TableMas.Active()) {
        tables.TableMas.Close();
    }
    // A local table, so the loaded book table and its file are untouched until the final write.
    TVaskMemTable fresh;
    DefineTableMas(fresh);
    fresh.SetPersistentFile(tables.TableMas.PersistentFile());
    // Opened without reading the current book file: the table starts empty.
    fresh.SetPersistent(false);
    int rowId = 0;
    try {
        flags.Open();
        old.Open();
        fresh.Open();
        int copied = 0;
        for (old.First(); !old.Eof(); old.Next()) {
            fresh.Append();
            for (const char* name : kOldBookFields) {
                fresh.FieldByName(name).SetAsVariant(old.FieldByName(name).AsVariant());
            }
            // Every converted row gets FlagInfo; FlagDelete may be added in the numbering pass.
            fresh.FieldByName("Flag").SetAsInteger(FlagInfo);
            fresh.Post();
            showProgress(kConvertingMasterText + FormatCount(++copied));
            YieldMessages();
            // YieldMessages lets window events run, and they may close the old table; reading on
            // from a closed table is stopped here.
            if (!old.Active()) {
                throw Exception(FileNameText(old.PersistentFile()) + " が閉じられました.");
            }
        }
        // The second pass starts only after all rows are copied, so RowIDs follow the fresh
        // table's order.
        for (fresh.First(); !fresh.Eof(); fresh.Next()) {
            fresh.Edit();
            fresh.FieldByName("RowID").SetAsInteger(++rowId);
            if (IsFlaggedBook(flags, fresh)) {
                TField& flag = fresh.FieldByName("Flag");
                flag.SetAsInteger(flag.AsInteger() | FlagDelete);
            }
            fresh.Post();
            showProgress(kNumberingRowsText + FormatCount(rowId + 1));
            YieldMessages();
        }
        // Persistence is turned on only now, so that CloseWritten writes the file; a close in the
        // catch block before this point writes nothing and the existing book file stays.
        fresh.SetPersistent(true);
        CloseWritten(fresh);
    } catch (...) {
        CloseUnsaved(fresh);
        CloseUnsaved(old);
        CloseUnsaved(flags);
        // Set aside so the next start does not try to convert the same files again.
        SetAside(data, old.PersistentFile());
        SetAside(data, flags.PersistentFile());
        showProgress(kConversionEndText);
        throw;
    }
    old.CloseWithoutSaving();
    flags.CloseWithoutSaving();
    RemoveConverted(data, old.PersistentFile());
    RemoveConverted(data, flags.PersistentFile());
    // New rows continue after the last number: three rows get RowIDs 1 to 3 and NextRowID becomes
    // 4; an empty old file gives 1.
    data.state.NextRowID = rowId + 1;
    showProgress(kConversionEndText);
}

} // namespace kurofel
