// The settings of a table that keeps its content in a data file: which layout it uses, what a
// save writes, the kept previous file and the CSV options.
#pragma once

#include "memtable/dataset/FieldTypes.h"
#include "platform/FileOps.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kurofel {

enum class TVaskMemTablePersistentSaveFormat { mtsfBinary, mtsfCSV };
inline constexpr auto mtsfBinary = TVaskMemTablePersistentSaveFormat::mtsfBinary;
inline constexpr auto mtsfCSV = TVaskMemTablePersistentSaveFormat::mtsfCSV;

// Save flags (bit number = position).
enum TVaskMemTableSaveFlag : int {
    mtfSaveData,
    mtfSaveCalculated,
    mtfSaveLookup,
    mtfSaveNonVisible,
    mtfSaveBlobs,
    mtfSaveDef,
    mtfSaveIndexDef,
    mtfSkipRest,
    mtfSaveFiltered,
    mtfSaveInLocalFormat,
    mtfSaveIgnoreRange,
    mtfSaveIgnoreMasterDetail,
    mtfSaveDeltas,
    mtfSaveDontFilterDeltas,
    mtfSaveAppend,
    mtfSaveFieldKind,
    mtfSaveNoHeader,
};
using TVaskMemTableSaveFlags = std::uint32_t;
constexpr TVaskMemTableSaveFlags SaveBit(TVaskMemTableSaveFlag flag) {
    return TVaskMemTableSaveFlags{1} << flag;
}
constexpr bool HasSaveFlag(TVaskMemTableSaveFlags flags, TVaskMemTableSaveFlag flag) {
    return (flags & SaveBit(flag)) != 0;
}

// A field that a table's data file must define for the table to load it: its name (compared
// without case) and type, and for a text its size.
struct TVaskExpectedField {
    std::string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
};

struct TVaskPersistentSettings {
    bool Persistent = false;
    std::string PersistentFile;
    TVaskMemTablePersistentSaveFormat PersistentSaveFormat = mtsfBinary;
    TVaskMemTableSaveFlags PersistentSaveOptions =
        SaveBit(mtfSaveData) | SaveBit(mtfSaveNonVisible) | SaveBit(mtfSaveIgnoreRange) |
        SaveBit(mtfSaveIgnoreMasterDetail);
    bool PersistentBackup = false;
    std::string PersistentBackupExt;
    std::int32_t LoadLimit = -1;
    bool LoadedCompletely = false;
    // Set when a save replaced the file; cleared by every load.
    bool PersistentSaved = false;
    // A load that failed or stopped at LoadLimit leaves a partial table: it is not written back.
    bool WriteBackRefused = false;
    std::int32_t LoadCount = 0;
    // The file as this table last loaded or wrote it, and the store's change count then: while
    // both still hold, the file already says what a save would write.
    bool FileKnown = false;
    FileStamp KnownStamp;
    std::string KnownFile;
    TVaskMemTablePersistentSaveFormat KnownFormat = mtsfBinary;
    TVaskMemTableSaveFlags KnownOptions = 0;
    std::uint64_t KnownChangeCount = 0;
    // Checked against the definitions a data file brings before any record is read; a file
    // that lacks one of them does not load.
    std::vector<TVaskExpectedField> ExpectedFields;

    char CSVQuote = '"';
    char CSVFieldDelimiter = ',';
    char CSVRecordDelimiter = ',';
    std::string CSVTrueString = "True";
    std::string CSVFalseString = "False";
};

} // namespace kurofel
