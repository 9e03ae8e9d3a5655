// The save and load cycle of a table's data file.
#include "common/SystemErrorText.h"
#include "memtable/dataset/DataSetMessages.h"
#include "memtable/dataset/DatabaseError.h"
#include "memtable/dataset/Field.h"
#include "memtable/dataset/NameText.h"
#include "memtable/files/BinaryLayout.h"
#include "memtable/files/CsvLayout.h"
#include "memtable/files/FileSource.h"
#include "memtable/files/PersistentAccess.h"
#include "memtable/files/PersistentFile.h"
#include "memtable/files/PersistentMessages.h"
#include "memtable/records/VaskMemTable.h"
#include "platform/ErrorOutput.h"
#include "platform/FileOps.h"

#include <algorithm>
#include <cstdio>

namespace kurofel {

// Gives one flag per table field, in field order. A blob is skipped at once without mtfSaveBlobs,
// and with it starts as saved, so mtfSaveBlobs alone keeps a blob of data, calculated or lookup
// kind, because those cases only ever set save to true. Other fields need their kind's flag;
// mtfSaveDeltas counts for data fields only when deltasCountAsData.
std::vector<bool> SavedFields(TVaskMemTable& table, TVaskMemTableSaveFlags flags,
                              bool deltasCountAsData) {
    std::vector<bool> saved(static_cast<std::size_t>(table.FieldCount()), false);
    for (int i = 0; i < table.FieldCount(); ++i) {
        const TField& field = table.Field(i);
        bool save = false;
        if (IsBlobType(field.DataType())) {
            if (!HasSaveFlag(flags, mtfSaveBlobs)) {
                continue;
            }
            save = true;
        }
        switch (field.FieldKind()) {
        case fkData:
            if (HasSaveFlag(flags, mtfSaveData) ||
                (deltasCountAsData && HasSaveFlag(flags, mtfSaveDeltas))) {
                save = true;
            }
            break;
        case fkCalculated:
            if (HasSaveFlag(flags, mtfSaveCalculated)) {
                save = true;
            }
            break;
        case fkLookup:
            if (HasSaveFlag(flags, mtfSaveLookup)) {
                save = true;
            }
            break;
        default:
            save = false;
            break;
        }
        // Visibility is tested last, so it overrides every flag above.
        if (!field.Visible() && !HasSaveFlag(flags, mtfSaveNonVisible)) {
            save = false;
        }
        saved[static_cast<std::size_t>(i)] = save;
    }
    return saved;
}

namespace {

// Only these two types have their size compared with an expected field; for the rest the type
// alone must match.
bool IsTextType(TFieldType type) {
    return type == ftString || type == ftFixedChar;
}

[[noreturn]] void ExpectedFieldMissing(const TVaskExpectedField& expected) {
    DatabaseError(FormatMessage(msg::SFieldNotFound, expected.Name.c_str()));
}

} // namespace

// Fails at the first expected field that has no definition of the same name as SameName compares,
// or whose type differs, or, for String and FixedChar, whose size differs.
void CheckExpectedFields(const TVaskMemTable& table, const std::vector<TFileFieldDef>& defs) {
    for (const TVaskExpectedField& expected : table.Persistence().ExpectedFields) {
        const auto def = std::find_if(defs.begin(), defs.end(), [&](const TFileFieldDef& d) {
            return SameName(d.name, expected.Name);
        });
        if (def == defs.end() || def->type != expected.DataType ||
            (IsTextType(def->type) && def->size != expected.Size)) {
            ExpectedFieldMissing(expected);
        }
    }
}

// Checks against the fields that header columns named; only names can be compared, as a header
// carries no type or size.
void CheckExpectedColumns(const TVaskMemTable& table,
                          const std::vector<const TField*>& namedFields) {
    for (const TVaskExpectedField& expected : table.Persistence().ExpectedFields) {
        if (std::none_of(namedFields.begin(), namedFields.end(), [&](const TField* field) {
                return SameName(field->FieldName(), expected.Name);
            })) {
            ExpectedFieldMissing(expected);
        }
    }
}

// When compressing, the buffered layout goes to OnCompressSave in one piece and only its result is
// appended to out_; otherwise Finish adds nothing.
void TVaskSaveOutput::Finish() {
    if (compress_) {
        std::string compressed;
        table_.OnCompressSave(buffer_, compressed);
        out_ += compressed;
    }
}

// An empty stream or no OnDecompressLoad returns data as it is; otherwise the returned view points
// into holder, which must outlive it.
std::string_view LoadedBytes(TVaskMemTable& table, std::string_view data, std::string& holder) {
    if (data.empty() || !table.OnDecompressLoad) {
        return data;
    }
    holder.clear();
    table.OnDecompressLoad(data, holder);
    return holder;
}

void ReadDataFile(TVaskMemTable& table, const std::string& path, FileOps* ops, std::size_t block,
                  void (*readStream)(TVaskMemTable&, std::string_view),
                  const std::function<void(TFileSource&)>& readFile) {
    // With OnDecompressLoad the layout exists only after the whole file is decompressed, so the
    // file is read in one piece and parsed as a stream.
    if (table.OnDecompressLoad) {
        readStream(table, ReadWholeFile(path, ops));
        return;
    }
    // The source opens the file before the scope is made, so a file that cannot be opened leaves
    // the table's settings as they were.
    TFileSource file(path, ops != nullptr ? *ops : SystemFileOps(), block);
    TVaskLoadScope scope(table);
    readFile(file);
}

// Fields are looked up only after Open, and a definition with no field found then is skipped; a
// display name equal to the field name leaves the label unset.
void ApplyFileFieldDefs(TVaskMemTable& table, const std::vector<TFileFieldDef>& defs) {
    for (const TFileFieldDef& def : defs) {
        table.FieldDefs().Add(def.name, def.type, def.size, def.required);
    }
    table.Open();
    for (const TFileFieldDef& def : defs) {
        TField* field = table.FindField(def.name);
        if (field == nullptr) {
            continue;
        }
        if (def.displayName != def.name) {
            field->SetDisplayLabel(def.displayName);
        }
        field->SetEditMask(def.editMask);
        field->SetReadOnly(def.readOnly);
        field->SetDisplayWidth(def.displayWidth);
        field->SetDefaultExpression(def.defaultExpression);
        field->SetVisible(def.visible);
    }
}

TVaskSaveScope::TVaskSaveScope(TVaskMemTable& table, TVaskMemTableSaveFlags flags)
    : table_(table), wasFiltered_(table.Filtered()) {
    // With mtfSaveFiltered, a filtered table has its filter switched off, so the save sees the
    // unfiltered records; the destructor restores the filter state.
    if (HasSaveFlag(flags, mtfSaveFiltered) && wasFiltered_) {
        table_.SetFiltered(false);
    }
    table_.Progress(0, mtpcSave);
    table_.Common().LockStore();
    locked_ = true;
    table_.DisableControls();
}

// Undoes the constructor's steps; refiltering and progress errors are swallowed so that an
// exception already leaving the save is the one the caller gets.
TVaskSaveScope::~TVaskSaveScope() {
    try {
        table_.SetFiltered(wasFiltered_);
    } catch (...) {
        // The save's own outcome is what the caller hears about.
    }
    if (locked_) {
        table_.Common().UnlockStore();
    }
    table_.EnableControls();
    try {
        table_.Progress(100, mtpcSave);
    } catch (...) {
    }
}

// Persistence and index upkeep are switched off for the load and their values kept; the destructor
// rebuilds the indexes in one pass and restores both.
TVaskLoadScope::TVaskLoadScope(TVaskMemTable& table)
    : table_(table), persistent_(table.Persistent()), enableIndexes_(table.EnableIndexes()) {
    table_.SetPersistent(false);
    table_.SetEnableIndexes(false);
    table_.Progress(0, mtpcLoad);
    table_.DisableControls();
}

TVaskLoadScope::~TVaskLoadScope() {
    try {
        // Every open table on the store gets its indexes marked stale and rebuilt, since the
        // loaded records reach all of them.
        table_.Common().ForEachOpenTable([](TVaskMemTable& t) {
            t.Indexes().MarkAllStale();
            t.Indexes().RebuildAll();
        });
    } catch (...) {
        // A unique index that the loaded records break stays stale; its own error comes at
        // the next change.
    }
    table_.SetPersistent(persistent_);
    table_.SetEnableIndexes(enableIndexes_);
    table_.EnableControls();
    try {
        table_.Progress(100, mtpcLoad);
        // Only an active table in browse state is refreshed, so a table in any other state is left
        // as it is.
        if (table_.Active() && table_.State() == dsBrowse) {
            table_.Refresh();
        }
    } catch (...) {
    }
}

namespace {

// Lines go to OnPersistentLog when assigned, else to the error output.
void LogLine(TVaskMemTable& table, const std::string& line) {
    if (table.OnPersistentLog) {
        table.OnPersistentLog(line);
    } else {
        WriteErrorLine(line);
    }
}

} // namespace

// Events that transform records or bytes on their way between the table and the file make the
// file differ from what the table holds.
bool TransformsFile(const TVaskMemTable& table) {
    return table.OnLoadRecord || table.OnLoadField || table.OnDecompressLoad ||
           table.OnSaveRecord || table.OnSaveField || table.OnCompressSave;
}

// Remembers the file only with a stamp and no transforming event; stamp, file, format, options and
// change count are what FileIsCurrent compares later.
void TVaskMemTable::RememberFile(const FileStamp* stamp) {
    TVaskPersistentSettings& p = persistence_;
    p.FileKnown = stamp != nullptr && !TransformsFile(*this);
    if (!p.FileKnown) {
        return;
    }
    p.KnownStamp = *stamp;
    p.KnownFile = p.PersistentFile;
    p.KnownFormat = p.PersistentSaveFormat;
    p.KnownOptions = p.PersistentSaveOptions;
    p.KnownChangeCount = store_->ChangeCount();
}

bool TVaskMemTable::FileIsCurrent() {
    const TVaskPersistentSettings& p = persistence_;
    // A save writes the rows the current index shows that pass the record test; only in row
    // order and with every row passing is that the loaded file again.
    if (!p.FileKnown || p.KnownChangeCount != store_->ChangeCount() ||
        p.KnownFile != p.PersistentFile || p.KnownFormat != p.PersistentSaveFormat ||
        p.KnownOptions != p.PersistentSaveOptions || TransformsFile(*this) ||
        currentIndex_ != indexes_->RowOrderIndex() || NeedsRecordTest()) {
        return false;
    }
    FileOps& ops = fileOps_ != nullptr ? *fileOps_ : SystemFileOps();
    FileStamp now;
    // Last, the file on disk must still carry the remembered stamp; a stamp that cannot be read
    // counts as changed.
    return ops.Stamp(p.PersistentFile, now) == 0 && now == p.KnownStamp;
}

bool TVaskMemTable::RecordsAsLastFiled() const {
    return persistence_.FileKnown && persistence_.KnownChangeCount == store_->ChangeCount();
}

// A failed read sets WriteBackRefused, logs and rethrows; from then on SavePersistent logs and
// returns, so the file is not overwritten from a partly loaded table.
void TVaskMemTable::LoadPersistent() {
    TVaskPersistentSettings& p = persistence_;
    p.WriteBackRefused = false;
    p.FileKnown = false;
    FileOps& ops = fileOps_ != nullptr ? *fileOps_ : SystemFileOps();
    if (p.Persistent && !p.PersistentFile.empty() && ops.Exists(p.PersistentFile)) {
        FileStamp before;
        const bool stamped = ops.Stamp(p.PersistentFile, before) == 0;
        try {
            if (p.PersistentSaveFormat == mtsfBinary) {
                ReadBinaryTable(*this, p.PersistentFile, fileOps_);
            } else {
                ReadCsvTable(*this, p.PersistentFile, fileOps_);
            }
        } catch (const std::exception& e) {
            p.WriteBackRefused = true;
            LogLine(*this, p.PersistentFile + ": " + e.what());
            throw;
        }
        // A load that did not complete refuses write-back in the same way, without an error.
        if (!p.LoadedCompletely) {
            p.WriteBackRefused = true;
        }
        // A file replaced while it was read may not be what the table now holds.
        FileStamp after;
        if (stamped && !p.WriteBackRefused && ops.Stamp(p.PersistentFile, after) == 0 &&
            after == before) {
            RememberFile(&after);
        }
        First();
    }
    // Whether or not a file was read, the next SavePersistent may write.
    p.PersistentSaved = false;
}

void TVaskMemTable::SavePersistent() {
    TVaskPersistentSettings& p = persistence_;
    // Nothing to do once saved in this cycle, or without persistence or a file name.
    if (p.PersistentSaved || !p.Persistent || p.PersistentFile.empty()) {
        return;
    }
    if (p.WriteBackRefused) {
        LogLine(*this, FormatMessage(msg::SWriteBackRefused, p.PersistentFile.c_str()));
        return;
    }
    // Rewriting an unchanged table would only cost time and turn the kept previous file into a
    // copy of the current one.
    if (FileIsCurrent()) {
        p.PersistentSaved = true;
        return;
    }
    const std::string& file = p.PersistentFile;
    // The table is written to a ".$$$" file first and ReplaceDataFile is given it afterwards, so a
    // write that fails never touches the file itself.
    const std::string temp = ChangeFileExt(file, ".$$$");
    int flushError = 0;
    try {
        if (p.PersistentSaveFormat == mtsfBinary) {
            WriteBinaryTable(*this, temp, p.PersistentSaveOptions, fileOps_);
        } else {
            WriteCsvTable(*this, temp, p.PersistentSaveOptions, fileOps_);
        }
        // With PersistentBackup the path built from PersistentBackupExt is passed on for the
        // previous file.
        if (p.PersistentBackup) {
            const std::string backup = ChangeFileExt(file, p.PersistentBackupExt);
            flushError = ReplaceDataFile(temp, file, &backup, fileOps_);
        } else {
            flushError = ReplaceDataFile(temp, file, nullptr, fileOps_);
        }
    } catch (const std::exception& e) {
        // On a full disk a partly written temporary file would hold the last free bytes.
        (fileOps_ != nullptr ? *fileOps_ : SystemFileOps()).Unlink(temp);
        const std::string line = file + ": " + e.what();
        LogLine(*this, line);
        // The caller reports the error it gets as well: the same line, naming the file, lets
        // the two reports of one failure read as one.
        if (dynamic_cast<const EMemTableError*>(&e) != nullptr) {
            // An EMemTableError is thrown again carrying the logged line; any other exception
            // passes on unchanged.
            throw EMemTableError(line);
        }
        throw;
    }
    // The new file is in place; saving again in this cycle would make it the kept copy and
    // lose the previous one.
    p.PersistentSaved = true;
    FileStamp written;
    FileOps& ops = fileOps_ != nullptr ? *fileOps_ : SystemFileOps();
    // Without a stamp the file is forgotten, so the next save rewrites it instead of trusting
    // FileIsCurrent.
    RememberFile(ops.Stamp(file, written) == 0 ? &written : nullptr);
    // A folder flush error is only logged; the save still counts as done.
    if (flushError != 0) {
        LogLine(*this, FormatMessage(msg::SFolderFlushFailed, file.c_str(),
                                     SystemErrorText(flushError).c_str()));
    }
}

// Saves an open table without closing it, cancelling any edit or insert instead of posting it.
// Returns true when the save wrote or the file was already current; a closed table reports its
// saved state.
bool TVaskMemTable::SaveKeepingRecords() {
    if (!Active()) {
        return PersistentSaved();
    }
    if (State() == dsEdit || State() == dsInsert) {
        Cancel();
    }
    SavePersistent();
    const bool saved = persistence_.PersistentSaved;
    // Still open: a change from now on must reach the file at the close.
    persistence_.PersistentSaved = false;
    return saved;
}

void TVaskMemTable::CloseWithoutSaving() {
    const bool saved = persistence_.PersistentSaved;
    // While PersistentSaved is true, any SavePersistent during the close returns without writing;
    // if Close throws, the old value comes back so a later close can still save.
    persistence_.PersistentSaved = true;
    try {
        Close();
    } catch (...) {
        persistence_.PersistentSaved = saved;
        throw;
    }
}

void TVaskMemTable::ClearView() {
    CheckBrowseMode();
    ClearBuffers();
    NotifyDataSetChanged();
    indexes_->ClearAll();
    // Runs only in browse mode, after buffers and indexes are cleared and the change is announced.
    curRec_ = -1;
}

// Controls and progress are restored on both the success and the failure path.
void TVaskMemTable::ClearRecords() {
    Progress(0, mtpcEmpty);
    DisableControls();
    try {
        TVaskStoreLock lock(*store_);
        // Every open table on the store has its view cleared before the store itself is emptied,
        // all under the store lock.
        store_->ForEachOpenTable([](TVaskMemTable& table) { table.ClearView(); });
        store_->EmptyStore();
    } catch (...) {
        EnableControls();
        Progress(100, mtpcEmpty);
        throw;
    }
    EnableControls();
    Progress(100, mtpcEmpty);
}

} // namespace kurofel
