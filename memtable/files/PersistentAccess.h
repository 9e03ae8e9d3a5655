// What the data-file readers and writers need of a table beyond its public face: writing field
// values into a record outside an edit (read-only fields included) and the saved-field choice.
#pragma once

#include "memtable/files/PersistentTypes.h"
#include "memtable/records/VaskMemTable.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

class FileOps;
class TFileSource;

class TVaskFileAccess {
public:
    // Closes the table and drops its field definitions and fields, for a file that brings its
    // own.
    static void RemoveFields(TVaskMemTable& table) {
        table.Close();
        table.FieldDefs().Clear();
        table.DestroyFields();
    }

    // What a value written through the field layer tells the table, for a reader that writes
    // a value into the record itself (the field has no change handler).
    static void NoteFieldChange(TVaskMemTable& table, TField& field) { table.FieldChanged(field); }

    // While alive, field writes go to the given records whatever the table's state is.
    class RecordWriting {
    public:
        explicit RecordWriting(TVaskMemTable& table)
            : table_(table), saved_(table.SetTempState(dsSetKey)) {}
        ~RecordWriting() {
            table_.SetRecordOverride(nullptr);
            table_.RestoreState(saved_);
        }
        RecordWriting(const RecordWriting&) = delete;
        RecordWriting& operator=(const RecordWriting&) = delete;

    private:
        TVaskMemTable& table_;
        TDataSetState saved_;
    };
};

// A field definition as a data file carries it.
struct TFileFieldDef {
    std::string name;
    TFieldType type = ftUnknown;
    int size = 0;
    std::string displayName;
    std::string editMask;
    int displayWidth = 0;
    bool required = false;
    bool readOnly = false;
    bool visible = true;
    std::string defaultExpression;
};

// Opens the table (whose fields were removed) with the file's definitions and sets the fields'
// presentation from them. Adding a definition checks the name (non-empty, not taken) and a
// text's size (1 to 8,192).
void ApplyFileFieldDefs(TVaskMemTable& table, const std::vector<TFileFieldDef>& defs);

// Raises the missing-field error (SFieldNotFound) for the first of the table's
// ExpectedFields that the file's definitions lack, or define with another type or, for a text,
// another size.
void CheckExpectedFields(const TVaskMemTable& table, const std::vector<TFileFieldDef>& defs);
// The same for a file that brings no definitions but a header: namedFields are the table's
// fields that a header column names.
void CheckExpectedColumns(const TVaskMemTable& table,
                          const std::vector<const TField*>& namedFields);

// Where a writer puts its bytes: straight into out, or, with OnCompressSave assigned, into a
// buffer that the event turns into the bytes appended to out once the write is complete.
class TVaskSaveOutput {
public:
    TVaskSaveOutput(TVaskMemTable& table, std::string& out)
        : table_(table), out_(out), compress_(static_cast<bool>(table.OnCompressSave)) {}
    std::string& Buffer() { return compress_ ? buffer_ : out_; }
    void Finish();

private:
    TVaskMemTable& table_;
    std::string& out_;
    bool compress_;
    std::string buffer_;
};

// The bytes a reader parses: the data, or what OnDecompressLoad makes of them (held in
// holder). Empty data stays empty without the event, as an empty file is an empty table.
std::string_view LoadedBytes(TVaskMemTable& table, std::string_view data, std::string& holder);

// Reads a table's data file for one of the layouts: with OnDecompressLoad assigned the event
// takes the file's bytes whole, so they go to readStream; otherwise the file is opened and
// handed to readFile, which reads it in blocks of `block` bytes while the load's scope is held.
void ReadDataFile(TVaskMemTable& table, const std::string& path, FileOps* ops, std::size_t block,
                  void (*readStream)(TVaskMemTable&, std::string_view),
                  const std::function<void(TFileSource&)>& readFile);

// The fields a save writes, in field order (blob, kind and visibility rules); deltasCountAsData
// lets mtfSaveDeltas save data fields as the binary writer does.
std::vector<bool> SavedFields(TVaskMemTable& table, TVaskMemTableSaveFlags flags,
                              bool deltasCountAsData);

// Holds the store's lock, the table's controls and its filtering for a save, and puts them back
// afterwards (filtering is always set again, which moves an open table to its first record).
class TVaskSaveScope {
public:
    TVaskSaveScope(TVaskMemTable& table, TVaskMemTableSaveFlags flags);
    ~TVaskSaveScope();
    TVaskSaveScope(const TVaskSaveScope&) = delete;
    TVaskSaveScope& operator=(const TVaskSaveScope&) = delete;

private:
    TVaskMemTable& table_;
    bool wasFiltered_;
    bool locked_ = false;
};

// Switches Persistent and EnableIndexes off for a load, and afterwards rebuilds the indexes of
// every open table of the store once and puts both back.
class TVaskLoadScope {
public:
    explicit TVaskLoadScope(TVaskMemTable& table);
    ~TVaskLoadScope();
    TVaskLoadScope(const TVaskLoadScope&) = delete;
    TVaskLoadScope& operator=(const TVaskLoadScope&) = delete;

private:
    TVaskMemTable& table_;
    bool persistent_;
    bool enableIndexes_;
};

// The records a save walks: the current index's, each passed through the record test and
// OnSaveRecord. Calls visit(record) for each accepted one.
template <typename Visit>
void ForEachSavedRecord(TVaskMemTable& table, TVaskProgressCode code, Visit&& visit) {
    TVaskIndex* index = table.CurrentIndex();
    const int count = index->Count();
    const bool test = table.NeedsRecordTest();
    for (int i = 0; i < count; ++i) {
        if (i % 100 == 0) {
            table.Progress(static_cast<int>(static_cast<long long>(i) * 100 / count), code);
        }
        // The record test reads through the table's own record, not the last one written.
        table.SetRecordOverride(nullptr);
        TVaskRecord* record = index->Reference(i);
        if (record == nullptr) {
            continue;
        }
        if (table.CalcFieldsSize() > 0) {
            table.ComputeCalcFields(record);
        }
        if (test && !table.AcceptRecord(record, false)) {
            continue;
        }
        if (table.OnSaveRecord) {
            bool accept = true;
            table.SetRecordOverride(record);
            table.OnSaveRecord(table, accept);
            table.SetRecordOverride(nullptr);
            if (!accept) {
                continue;
            }
        }
        visit(record);
    }
}

} // namespace kurofel
