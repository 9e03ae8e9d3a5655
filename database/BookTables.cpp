/*
 * Builds the fields and persistence settings of the program's in-memory tables and names their
 * data files. Each Define... call hands Define one static field list, or a slice of it. Define
 * adds those fields, records them as the expected fields, sets layout, kept copy and save options,
 * and applies labels and display formats now and after every open. BookTables runs the five
 * definitions before SetDataFileNames. CategoryDigits, KindOfCategory and FlagKey read the book's
 * codes.
 */
#include "database/BookTables.h"

#include "memtable/dataset/DateTimeField.h"
#include "memtable/dataset/NumericField.h"
#include "memtable/dataset/StringField.h"

#include <cstdio>
#include <vector>

namespace kurofel {

namespace {

// One column of a definition; size is the text width in bytes for strings and 0 for integer and
// date fields.
struct TableField {
    const char* name;
    TFieldType type;
    int size;
    const char* label; // empty: none
};

// Fields 2 to 14 are also the whole previous-format book table.
const std::vector<TableField>& BookFields() {
    // Static, so the list outlives every table; the AfterOpen handler keeps a reference to it and
    // ApplyPresentation compares its address.
    static const std::vector<TableField> fields = {
        {"RowID", ftInteger, 0, ""},
        {"ISBN", ftString, kIsbnWidth, ""},
        {"SyoName", ftString, kTitleWidth, "タイトル"},
        {"SyonameKana", ftString, kKanaWidth, "書名かな"},
        {"Choname", ftString, kAuthorWidth, "著者名"},
        {"ChonameKana", ftString, kKanaWidth, "著者名かな"},
        {"SriName", ftString, kSeriesWidth, "シリーズ名"},
        {"Syuname", ftString, kPublisherWidth, "出版社"},
        {"Price", ftInteger, 0, "価格"},
        {"ReleaseDate", ftDateTime, 0, "発売日"},
        {"Memo", ftString, kMemoWidth, "解説"},
        {"filename", ftString, kUrlWidth, "URL"},
        {"maintdate", ftDateTime, 0, "登録日"},
        {"ISBNC", ftInteger, 0, ""},
        {"Flag", ftInteger, 0, ""},
        {"Bunrui2", ftString, kGenreWidth, "中分類"},
        {"NDC", ftString, kNdcWidth, ""},
    };
    return fields;
}

const std::vector<TableField>& FavoFields() {
    static const std::vector<TableField> fields = {
        {"Syoname", ftString, 40, "タイトル"},
        {"Choname", ftString, 40, "著者名"},
        {"Sriname", ftString, 40, "シリーズ"},
        {"Syuname", ftString, 20, "出版社"},
    };
    return fields;
}

const std::vector<TableField>& FlagFields() {
    static const std::vector<TableField> fields = {
        {"Syoname", ftString, kTitleWidth, ""},
        {"Flag", ftInteger, 0, ""},
    };
    return fields;
}

// The presentation the book table's fields keep also when a data file replaced the
// fields with its own definitions.
void ApplyPresentation(TVaskMemTable& table, const std::vector<TableField>& fields) {
    // Columns the table lacks are skipped, and an empty label leaves the field's current label
    // alone.
    for (const TableField& column : fields) {
        TField* field = table.FindField(column.name);
        if (field == nullptr) {
            continue;
        }
        if (*column.label != '\0') {
            field->SetDisplayLabel(column.label);
        }
    }
    // dynamic_cast applies a format only when the field has the expected class, so a redefined
    // Price or ReleaseDate of another type keeps its own. In the three-section format, 1500 shows
    // as 1,500 and 0 as 未定.
    if (auto* price = dynamic_cast<TIntegerField*>(table.FindField("Price"))) {
        price->SetDisplayFormat("#,##0;-#,##0;未定");
    }
    if (auto* date = dynamic_cast<TDateTimeField*>(table.FindField("ReleaseDate"))) {
        date->SetDisplayFormat("mm/dd");
    }
    // The address comparison limits the width of 80 to the favourites list; the flag list also has
    // a Syoname field but is left alone.
    if (auto* title = table.FindField("Syoname"); title != nullptr && &fields == &FavoFields()) {
        title->SetDisplayWidth(80);
    }
}

// Defines only fields [first, last), so first <= last <= fields.size() must hold; presentation
// still uses the whole list, whose absent columns are skipped.
void Define(TVaskMemTable& table, const std::vector<TableField>& fields, std::size_t first,
            std::size_t last, TVaskMemTablePersistentSaveFormat format, bool keepCopy) {
    std::vector<TableField> used(fields.begin() + static_cast<std::ptrdiff_t>(first),
                                 fields.begin() + static_cast<std::ptrdiff_t>(last));
    TVaskPersistentSettings& p = table.Persistence();
    // Cleared so the expected fields hold exactly the columns added below, in the same order.
    p.ExpectedFields.clear();
    for (const TableField& column : used) {
        switch (column.type) {
        case ftString:
            table.AddField<TStringField>(column.name, column.size);
            break;
        case ftInteger:
            table.AddField<TIntegerField>(column.name);
            break;
        // Every type other than string and integer becomes a date-time field, the only other type
        // these lists use.
        default:
            table.AddField<TDateTimeField>(column.name);
            break;
        }
        p.ExpectedFields.push_back({column.name, column.type, column.size});
    }
    // Only the window's thread uses the tables and none is attached to another, so the lock
    // that lets attached tables be used from several threads would guard nothing; once the
    // program has other threads, taking it costs two atomic operations per field read or write.
    table.SetStandalone(true);
    p.Persistent = true;
    p.PersistentSaveFormat = format;
    p.PersistentBackup = keepCopy;
    // With no kept copy the backup extension is left empty.
    p.PersistentBackupExt = keepCopy ? std::string(kKeptCopyExt) : std::string();
    // A filter set on the table for a while (the purchase list sets "Flag<>0") must never
    // make a close drop the rows it hides.
    p.PersistentSaveOptions |= SaveBit(mtfSaveFiltered);
    // Applied now and again after every open, because opening a file may replace the fields.
    ApplyPresentation(table, fields);
    // `fields` is one of the static lists above, so the handler may keep it.
    table.AfterOpen = [&fields](TDataSet& dataSet) {
        ApplyPresentation(static_cast<TVaskMemTable&>(dataSet), fields);
    };
}

} // namespace

// %5.5d pads to five digits with leading zeros, so 79 gives "00079". Above 99999 or below zero the
// text is longer, and -5 gives "-00005".
std::string CategoryDigits(int isbnc) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%5.5d", isbnc);
    return buffer;
}

BookKind KindOfCategory(int isbnc) {
    const std::string d = CategoryDigits(isbnc);
    // Any code that is not exactly five digits is Other.
    if (d.size() != 5) {
        return BookKind::Other;
    }
    switch (d[0]) {
    case '0':
        // The paperback test comes first, so "00179" is Bunko, while "01079" has d3 '0' and d4 d5
        // "79" and is Comic.
        if (d[2] == '1') {
            return BookKind::Bunko;
        }
        if (d[3] == '7' && d[4] == '9') {
            return BookKind::Comic;
        }
        return BookKind::Book;
    case '1':
        return BookKind::CD;
    case '2':
        return BookKind::DVD;
    case '4':
        return BookKind::Game;
    // Digit '3' and 5 to 9 have no kind and fall here.
    default:
        return BookKind::Other;
    }
}

void DefineTableMas(TVaskMemTable& table) {
    Define(table, BookFields(), 0, BookFields().size(), mtsfBinary, true);
}

void DefineTableFavo(TVaskMemTable& table) {
    Define(table, FavoFields(), 0, FavoFields().size(), mtsfCSV, true);
}

void DefineFlagTable(TVaskMemTable& table) {
    Define(table, FlagFields(), 0, FlagFields().size(), mtsfBinary, false);
}

void DefineTableMasOld(TVaskMemTable& table) {
    Define(table, BookFields(), 1, 14, mtsfBinary, false);
}

void DefineTableFavoBin(TVaskMemTable& table) {
    Define(table, FavoFields(), 0, FavoFields().size(), mtsfBinary, false);
}

BookTables::BookTables(const std::filesystem::path& programDir) {
    DefineTableMas(TableMas);
    DefineTableFavo(TableFavo);
    DefineFlagTable(VaskMemTableFlag);
    DefineTableMasOld(TableMasOld);
    DefineTableFavoBin(TableFavoBin);
    SetDataFileNames(programDir);
}

void BookTables::SetDataFileNames(const std::filesystem::path& programDir) {
    // Builds programDir/file and sets it only when it differs from the table's current file.
    const auto name = [&](TVaskMemTable& table, std::string_view file) {
        const std::string path = (programDir / std::string(file)).string();
        if (table.PersistentFile() != path) {
            table.SetPersistentFile(path);
        }
    };
    name(TableMas, kBookFile);
    name(TableFavo, kFavoFile);
    name(VaskMemTableFlag, kFlagFile);
    name(TableMasOld, kOldBookFile);
    name(TableFavoBin, kOldFavoFile);
}

std::string FlagKey(std::string_view isbn, std::string_view title) {
    // "9784..." falls back to the title, and so does an empty ISBN.
    if (!isbn.empty() && isbn.front() == '4') {
        return std::string(isbn);
    }
    return std::string(title);
}

} // namespace kurofel
