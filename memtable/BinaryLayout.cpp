/*
 * Saves a memory table to a tagged binary stream and loads it back. A stream starts with the bytes
 * "TPF0" and a version integer, followed by three lists: field definitions, index definitions, and
 * records. Each record is a list of its versions, newest first, and each field value in a version
 * is preceded by a null tag. Writing and reading move values through the table's fields by
 * pointing the table at one record with SetRecordOverride, and they clear that override
 * afterwards. When reading, the version number decides which parts are present, so files from
 * older layouts still load.
 */
#include "memtable/BinaryLayout.h"

#include "memtable/DatabaseError.h"
#include "memtable/Field.h"
#include "memtable/PersistentAccess.h"
#include "memtable/PersistentFile.h"
#include "memtable/PersistentMessages.h"
#include "memtable/ValueStream.h"
#include "memtable/VaskMemTable.h"

#include <algorithm>
#include <cmath>

namespace kurofel {

namespace {

// The version written after "TPF0". Readers accept lower numbers, with features gated at 200, 230,
// 249, 250 and 251.
constexpr std::int32_t kWrittenVersion = 251;
// A definition list longer than this is not a table this engine wrote.
constexpr int kMaxDefinitions = 4096;
// The block size handed to ReadDataFile when a table is read from a path.
constexpr std::size_t kReadBlock = 16384;

void WriteValue(TValueWriter& w, const TField& field) {
    switch (field.DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        w.WriteInteger(field.AsInteger());
        break;
    case ftBoolean:
        w.WriteBoolean(field.AsBoolean());
        break;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        w.WriteFloat(field.AsFloat());
        break;
    case ftDate:
    case ftTime:
    case ftDateTime:
        w.WriteFloat(field.AsDateTime().Value);
        break;
    case ftLargeint:
        // A 64-bit integer is stored as a double, so values beyond 2^53 lose their low digits.
        w.WriteFloat(static_cast<double>(field.AsLargeInt()));
        break;
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
        w.WriteBytes(field.AsString());
        break;
    default:
        w.WriteText(field.AsString());
        break;
    }
}

void WriteVersion(TVaskMemTable& table, TValueWriter& w, const TVaskRecord* record,
                  const std::vector<bool>& saved, bool first) {
    // Pointing the table at this record makes table.Field(i) read this record's values.
    table.SetRecordOverride(const_cast<TVaskRecord*>(record));
    w.WriteInteger(record->ChangeStatus);
    for (int i = 0; i < table.FieldCount(); ++i) {
        if (!saved[static_cast<std::size_t>(i)]) {
            continue;
        }
        TField& field = table.Field(i);
        // OnSaveField runs only for the newest version, so a hook sees each record once.
        if (first && table.OnSaveField) {
            table.OnSaveField(table, i, field);
        }
        if (field.IsNull()) {
            // vaTrue marks a null value, and no value follows it; vaFalse is followed by the
            // value. ReadLayout reads the same tag from version 249 on.
            w.WriteTag(vaTrue);
        } else {
            w.WriteTag(vaFalse);
            WriteValue(w, field);
        }
    }
}

const TVaskRecord* OldestVersion(const TVaskRecord* record) {
    while (record->OlderVersion != nullptr) {
        record = record->OlderVersion;
    }
    return record;
}

void ReadValue(TValueReader& r, TField& field, TVaskCommon& store) {
    switch (field.DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
        field.SetAsInteger(r.ReadInteger());
        break;
    case ftAutoInc: {
        const std::int32_t value = r.ReadInteger();
        field.SetAsInteger(value);
        // The store's auto-increment high mark is raised to the largest value loaded, so values
        // created later do not repeat loaded ones.
        if (value > store.AutoIncMax()) {
            store.SetAutoIncMax(value);
        }
        break;
    }
    case ftBoolean:
        field.SetAsBoolean(r.ReadBoolean());
        break;
    case ftFloat:
        field.SetAsFloat(r.ReadFloat());
        break;
    case ftLargeint: {
        const double value = r.ReadFloat();
        // Written as a negated comparison so that NaN also fails, and so that only values that fit
        // an int64 are converted.
        if (!(std::fabs(value) < 9.2e18)) {
            MemTableError(msg::SInvalidPropertyValue);
        }
        field.SetAsLargeInt(static_cast<std::int64_t>(value));
        break;
    }
    case ftCurrency:
    case ftBCD: {
        const double value = r.ReadFloat();
        // The bound keeps value * 10000 within the range llround can handle. The value is then
        // rounded to four decimals: 1.23456 becomes llround(12345.6) = 12346, which gives 1.2346.
        if (!(std::fabs(value) < 9.2e14)) {
            MemTableError(msg::SInvalidPropertyValue);
        }
        field.SetAsFloat(static_cast<double>(std::llround(value * 10000)) / 10000);
        break;
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
        const double value = r.ReadFloat();
        // A zero date is read as a null field.
        if (value == 0) {
            field.Clear();
        } else if (!(std::fabs(value) < 3e6)) {
            MemTableError(msg::SInvalidPropertyValue);
        } else {
            field.SetAsDateTime(TDateTime{value});
        }
        break;
    }
    default:
        field.SetAsString(r.ReadText());
        break;
    }
}

// A record not yet stored, with the older versions chained to it.
void DisposeChain(TVaskCommon& store, TVaskRecord* record) {
    while (record != nullptr) {
        TVaskRecord* older = record->OlderVersion;
        // Each record is freed only after its OlderVersion link has been read.
        store.DisposeRecord(record, true, false);
        record = older;
    }
}

TFieldType TypeByName(const std::string& name) {
    // The name is matched by comparing it with FieldTypeName for every type number below
    // kFieldTypeCount, and an unmatched name raises an error.
    for (int t = 0; t < kFieldTypeCount; ++t) {
        if (FieldTypeName(static_cast<TFieldType>(t)) == name) {
            return static_cast<TFieldType>(t);
        }
    }
    MemTableError(FormatMessage(msg::SUnknownFieldType, name.c_str()));
}

TFileFieldDef ReadFieldDef(TValueReader& r, int version) {
    TFileFieldDef def;
    def.name = r.ReadText();
    const std::string typeName = r.ReadText();
    def.type = TypeByName(typeName);
    // A name that matches ftUnknown is also rejected.
    if (def.type == ftUnknown) {
        MemTableError(FormatMessage(msg::SUnknownFieldType, typeName.c_str()));
    }
    def.size = r.ReadInteger();
    def.displayName = r.ReadText();
    def.editMask = r.ReadText();
    def.displayWidth = r.ReadInteger();
    def.required = r.ReadBoolean();
    def.readOnly = r.ReadBoolean();
    // Version 250 added a field-kind text and version 251 a default expression; older files have
    // neither.
    if (version >= 250) {
        // Fields made from definitions hold data whatever kind the file names.
        r.ReadText();
    }
    if (version >= 251) {
        def.defaultExpression = r.ReadText();
    }
    return def;
}

} // namespace

void WriteBinaryStream(TVaskMemTable& table, std::string& out, TVaskMemTableSaveFlags flags) {
    // The table must be open and in browse mode before anything is written.
    table.CheckActive();
    table.CheckBrowseMode();
    TVaskSaveScope scope(table, flags);
    const std::vector<bool> saved = SavedFields(table, flags, true);
    // Records with ChangeStatus 0 are written only when one of these three flags is set; records
    // with other statuses are always considered.
    const bool withData = HasSaveFlag(flags, mtfSaveData) ||
                          HasSaveFlag(flags, mtfSaveCalculated) ||
                          HasSaveFlag(flags, mtfSaveLookup);
    const bool deltas = HasSaveFlag(flags, mtfSaveDeltas);
    TVaskSaveOutput output(table, out);
    TValueWriter w(output.Buffer());
    w.WriteRaw("TPF0");
    w.WriteInteger(kWrittenVersion);

    // The list is always written, and left empty without mtfSaveDef, so readers find the same
    // three lists in every stream.
    w.WriteListBegin();
    if (HasSaveFlag(flags, mtfSaveDef)) {
        for (int i = 0; i < table.FieldCount(); ++i) {
            if (!saved[static_cast<std::size_t>(i)]) {
                continue;
            }
            const TField& field = table.Field(i);
            w.WriteText(field.FieldName());
            w.WriteText(FieldTypeName(field.DataType()));
            w.WriteInteger(field.Size());
            w.WriteText(field.DisplayName());
            w.WriteText(field.EditMask());
            w.WriteInteger(field.DisplayWidth());
            w.WriteBoolean(field.Required());
            w.WriteBoolean(field.ReadOnly());
            w.WriteText(
                FieldKindName(HasSaveFlag(flags, mtfSaveFieldKind) ? field.FieldKind() : fkData));
            w.WriteText(field.DefaultExpression());
        }
    }
    w.WriteListEnd();

    w.WriteListBegin();
    if (HasSaveFlag(flags, mtfSaveIndexDef)) {
        TIndexDefs& defs = table.IndexDefs();
        for (int i = 0; i < defs.Count(); ++i) {
            // The name is written twice, in the places of the name and of the display name.
            // ReadLayout keeps the second copy.
            w.WriteText(defs[i].Name);
            w.WriteText(defs[i].Fields);
            w.WriteText(defs[i].Name);
            w.WriteBoolean((defs[i].Options & ixDescending) != 0);
            w.WriteBoolean((defs[i].Options & ixCaseInsensitive) != 0);
            w.WriteBoolean((defs[i].Options & ixNonMaintained) != 0);
            w.WriteBoolean((defs[i].Options & ixUnique) != 0);
        }
    }
    w.WriteListEnd();

    w.WriteListBegin();
    ForEachSavedRecord(table, mtpcSave, [&](TVaskRecord* record) {
        if (record->ChangeStatus == 0 && !withData) {
            return;
        }
        // A record whose current status is 3 and whose oldest version has status 2 is left out,
        // unless mtfSaveDontFilterDeltas is set.
        if (!HasSaveFlag(flags, mtfSaveDontFilterDeltas) && record->ChangeStatus == 3 &&
            OldestVersion(record)->ChangeStatus == 2) {
            return;
        }
        w.WriteListBegin();
        WriteVersion(table, w, record, saved, true);
        // Without mtfSaveDeltas only the newest version of each record is written.
        if (deltas) {
            for (const TVaskRecord* older = record->OlderVersion; older != nullptr;
                 older = older->OlderVersion) {
                WriteVersion(table, w, older, saved, false);
            }
        }
        w.WriteListEnd();
    });
    // The override set by WriteVersion is cleared here, so the table reads its own current record
    // again.
    table.SetRecordOverride(nullptr);
    w.WriteListEnd();
    output.Finish();
}

namespace {

// The reading steps after the load has begun (LoadScope held).
void ReadLayout(TVaskMemTable& table, TValueReader& r) {
    TVaskPersistentSettings& settings = table.Persistence();
    settings.LoadCount = 0;
    settings.LoadedCompletely = true;
    // An empty source loads nothing and counts as a complete load.
    if (r.Size() == 0) {
        return;
    }
    // At most four bytes are read, so a shorter source reports a read error while a wrong
    // signature reports an invalid image.
    if (r.ReadRaw(static_cast<std::size_t>(std::min<std::uint64_t>(4, r.Size()))) != "TPF0") {
        if (r.Size() < 4) {
            MemTableError(msg::SReadError);
        }
        MemTableError(msg::SInvalidImage);
    }
    // A stream whose first list follows the signature directly has no version number and is
    // treated as version 100.
    const int version = r.PeekTag() == vaList ? 100 : r.ReadInteger();

    std::vector<TFileFieldDef> fieldDefs;
    r.ReadListBegin();
    while (!r.EndOfList()) {
        // The kMaxDefinitions cap stops a damaged list from growing without end.
        if (fieldDefs.size() >= kMaxDefinitions) {
            MemTableError(msg::SInvalidPropertyValue);
        }
        fieldDefs.push_back(ReadFieldDef(r, version));
    }
    // A file without definitions is read by the table's own fields.
    if (!fieldDefs.empty()) {
        // The file's definitions are compared with the table's before anything is replaced.
        CheckExpectedFields(table, fieldDefs);
    }
    std::vector<TIndexDef> indexDefs;
    // Index definitions exist only from version 200 on.
    if (version >= 200) {
        r.ReadListBegin();
        while (!r.EndOfList()) {
            if (indexDefs.size() >= kMaxDefinitions) {
                MemTableError(msg::SInvalidPropertyValue);
            }
            TIndexDef def;
            def.Name = r.ReadText();
            def.Fields = r.ReadText();
            const std::string displayName = r.ReadText();
            if (r.ReadBoolean()) {
                def.Options |= ixDescending;
            }
            if (r.ReadBoolean()) {
                def.Options |= ixCaseInsensitive;
            }
            if (r.ReadBoolean()) {
                def.Options |= ixNonMaintained;
            }
            if (r.ReadBoolean()) {
                def.Options |= ixUnique;
            }
            // The third text, written as a second copy of the name, becomes the index's name.
            def.Name = displayName;
            indexDefs.push_back(std::move(def));
        }
    }
    // The table's index definitions are replaced only when the file has some.
    if (!indexDefs.empty()) {
        table.IndexDefs().Clear();
        for (const TIndexDef& def : indexDefs) {
            table.IndexDefs().Add(def.Name, def.Fields, def.Options);
        }
    }
    // File fields replace the table's fields. When only index definitions came, the user indexes
    // are rebuilt from them instead.
    if (!fieldDefs.empty()) {
        TVaskFileAccess::RemoveFields(table);
        ApplyFileFieldDefs(table, fieldDefs);
    } else if (!indexDefs.empty()) {
        table.Indexes().DropUserIndexes();
        for (int i = 0; i < table.IndexDefs().Count(); ++i) {
            table.Indexes().AddFromIndexDef(table.IndexDefs()[i]);
        }
    }
    table.CheckActive();

    TVaskCommon& store = table.Common();
    if (store.RecordSize() > 0) {
        // The remaining slot need is guessed from the source size divided by RecordSize, plus 2
        // percent. For example, 100000 bytes at a RecordSize of 100 gives 1000 + 20 slots beyond
        // those already stored; the reserve is skipped if the sum would not fit an int.
        const std::uint64_t estimate = r.Size() / static_cast<std::uint64_t>(store.RecordSize());
        const std::uint64_t wanted =
            static_cast<std::uint64_t>(store.StoredCount()) + estimate + estimate / 50;
        if (wanted < static_cast<std::uint64_t>(INT32_MAX)) {
            store.ReserveSlots(static_cast<int>(wanted));
        }
    }

    TVaskStoreLock lock(store);
    TVaskFileAccess::RecordWriting writing(table);
    const int fieldCount = table.FieldCount();
    int counted = 0;
    r.ReadListBegin();
    for (;;) {
        if (r.EndOfList()) {
            break;
        }
        // Progress is reported every 100 records, as the percentage of source bytes consumed so
        // far.
        if (++counted % 100 == 0) {
            table.Progress(static_cast<int>(r.Position() * 100 / r.Size()), mtpcLoad);
        }
        // The limit is checked before a record is made, so exactly LoadLimit records are kept and
        // the rest are not read.
        if (settings.LoadLimit > 0 && settings.LoadCount >= settings.LoadLimit) {
            settings.LoadedCompletely = false;
            return;
        }
        TVaskRecord* record = store.NewRecord();
        try {
            if (version >= 230) {
                r.ReadListBegin();
            }
            TVaskRecord* current = record;
            bool first = true;
            for (;;) {
                table.SetRecordOverride(current);
                if (version >= 230) {
                    const std::int32_t status = r.ReadInteger();
                    // Only statuses 0 to 3 are valid.
                    if (status < 0 || status > 3) {
                        MemTableError(msg::SInvalidPropertyValue);
                    }
                    current->ChangeStatus = static_cast<std::uint8_t>(status);
                }
                for (int i = 0; i < fieldCount; ++i) {
                    TField& field = table.Field(i);
                    bool isNull = false;
                    if (version >= 249) {
                        const TValueTag flag = r.ReadTag();
                        if (flag != vaTrue && flag != vaFalse) {
                            MemTableError(msg::SInvalidPropertyValue);
                        }
                        isNull = flag == vaTrue;
                    }
                    if (isNull) {
                        field.Clear();
                    } else {
                        ReadValue(r, field, store);
                    }
                    if (first && table.OnLoadField) {
                        table.OnLoadField(table, i, field);
                    }
                }
                // Before version 230 a record has one version. After that, the versions continue
                // until a vaNull tag, which ReadListEnd then consumes.
                if (version < 230 || r.PeekTag() == vaNull) {
                    break;
                }
                // Each older version hangs from the previous one through OlderVersion, the same
                // chain WriteBinaryStream walks.
                TVaskRecord* older = store.NewRecord();
                current->OlderVersion = older;
                current = older;
                first = false;
            }
            if (version >= 230) {
                r.ReadListEnd();
            }
            bool accept = true;
            if (table.OnLoadRecord) {
                // The hook sees the newest version and may clear accept to drop the whole chain.
                table.SetRecordOverride(record);
                table.OnLoadRecord(table, accept);
            }
            table.SetRecordOverride(nullptr);
            if (!accept) {
                DisposeChain(store, record);
                continue;
            }
            store.StoreRecord(record);
        } catch (...) {
            table.SetRecordOverride(nullptr);
            DisposeChain(store, record);
            throw;
        }
        record->InStore = 1;
        // A loaded record is marked as stored at the store's current transaction level.
        record->TxLevel = store.TransactionLevel();
        ++settings.LoadCount;
    }
}

} // namespace

void ReadBinaryStream(TVaskMemTable& table, std::string_view source) {
    TVaskLoadScope scope(table);
    std::string decompressed;
    // decompressed is declared before the reader, so it outlives the reader and any bytes
    // LoadedBytes places in it.
    TValueReader r(LoadedBytes(table, source, decompressed));
    ReadLayout(table, r);
}

void WriteBinaryTable(TVaskMemTable& table, const std::string& path, TVaskMemTableSaveFlags flags,
                      FileOps* ops) {
    std::string bytes;
    // The whole stream is built in memory first and then written in one call; mtfSaveAppend makes
    // the write add to the file.
    WriteBinaryStream(table, bytes, flags);
    WriteWholeFile(path, bytes, HasSaveFlag(flags, mtfSaveAppend), ops);
}

void ReadBinaryTable(TVaskMemTable& table, const std::string& path, FileOps* ops) {
    // ReadDataFile gets both an in-memory reader and a streaming one that runs ReadLayout on a
    // TValueReader over the TFileSource.
    ReadDataFile(table, path, ops, kReadBlock, ReadBinaryStream, [&](TFileSource& file) {
        TValueReader r(file);
        ReadLayout(table, r);
    });
}

} // namespace kurofel
