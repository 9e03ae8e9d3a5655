#include "memtable/files/BinaryLayout.h"

#include "memtable/dataset/DatabaseError.h"
#include "memtable/dataset/Field.h"
#include "memtable/dataset/NumericField.h"
#include "memtable/dataset/StringField.h"
#include "memtable/files/PersistentAccess.h"
#include "memtable/files/PersistentFile.h"
#include "memtable/files/PersistentMessages.h"
#include "memtable/files/ValueStream.h"
#include "memtable/records/VaskMemTable.h"
#include "platform/cp932.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

namespace kurofel {

namespace {

constexpr std::int32_t kWrittenVersion = 251;
// A definition list longer than this is not a table this engine wrote.
constexpr int kMaxDefinitions = 4096;
constexpr std::size_t kReadBlock = 16384;
constexpr std::size_t kWriteBlock = 1 << 20;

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

// How a field's value is written: a plain text or integer field kept in the record itself is
// read in place, as the field would give it; the field would copy the whole width, allocate
// and lock the store for every value.
enum class SavedValue : std::uint8_t { Skipped, InLineText, InLineInteger, ThroughField };

std::vector<SavedValue> SavedValues(TVaskMemTable& table, const std::vector<bool>& saved) {
    std::vector<SavedValue> values;
    for (int i = 0; i < table.FieldCount(); ++i) {
        const TField& field = table.Field(i);
        SavedValue value = SavedValue::ThroughField;
        if (!saved[static_cast<std::size_t>(i)]) {
            value = SavedValue::Skipped;
        } else if (field.FieldKind() == fkData && !table.Common().OutOfLine(field)) {
            if (typeid(field) == typeid(TStringField)) {
                value = SavedValue::InLineText;
            } else if (typeid(field) == typeid(TIntegerField) && field.DataType() == ftInteger) {
                value = SavedValue::InLineInteger;
            }
        }
        values.push_back(value);
    }
    return values;
}

void WriteVersion(TVaskMemTable& table, TValueWriter& w, const TVaskRecord* record,
                  const std::vector<SavedValue>& values, bool first) {
    table.SetRecordOverride(const_cast<TVaskRecord*>(record));
    w.WriteInteger(record->ChangeStatus);
    for (int i = 0; i < table.FieldCount(); ++i) {
        const SavedValue value = values[static_cast<std::size_t>(i)];
        if (value == SavedValue::Skipped) {
            continue;
        }
        TField& field = table.Field(i);
        if (first && table.OnSaveField) {
            table.OnSaveField(table, i, field);
        }
        // An event may have pointed the table at another record: then the field reads it.
        const std::uint8_t* slot =
            value != SavedValue::ThroughField && table.RecordOverride() == record
                ? table.Common().FieldSlot(record, field)
                : nullptr;
        if (slot != nullptr && slot[0] != 1) {
            w.WriteTag(vaTrue);
        } else if (slot != nullptr && value == SavedValue::InLineText) {
            w.WriteTag(vaFalse);
            const char* text = reinterpret_cast<const char*>(slot + 1);
            w.WriteText(
                std::string_view(text, strnlen(text, static_cast<std::size_t>(field.DataSize()))));
        } else if (slot != nullptr) {
            std::int32_t number;
            std::memcpy(&number, slot + 1, sizeof number);
            w.WriteTag(vaFalse);
            w.WriteInteger(number);
        } else if (field.IsNull()) {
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
        if (!(std::fabs(value) < 9.2e18)) {
            MemTableError(msg::SInvalidPropertyValue);
        }
        field.SetAsLargeInt(static_cast<std::int64_t>(value));
        break;
    }
    case ftCurrency:
    case ftBCD: {
        const double value = r.ReadFloat();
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
        store.DisposeRecord(record, true, false);
        record = older;
    }
}

TFieldType TypeByName(const std::string& name) {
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
    if (def.type == ftUnknown) {
        MemTableError(FormatMessage(msg::SUnknownFieldType, typeName.c_str()));
    }
    def.size = r.ReadInteger();
    def.displayName = r.ReadText();
    def.editMask = r.ReadText();
    def.displayWidth = r.ReadInteger();
    def.required = r.ReadBoolean();
    def.readOnly = r.ReadBoolean();
    if (version >= 250) {
        // Fields made from definitions hold data whatever kind the file names.
        r.ReadText();
    }
    if (version >= 251) {
        def.defaultExpression = r.ReadText();
    }
    return def;
}

// Writes the stream into out; with a file, the bytes written so far go to it whenever a
// record has filled a block, so that out stays small.
void WriteLayout(TVaskMemTable& table, std::string& out, TVaskMemTableSaveFlags flags,
                 TDataFileWriter* file) {
    table.CheckActive();
    table.CheckBrowseMode();
    TVaskSaveScope scope(table, flags);
    const std::vector<bool> saved = SavedFields(table, flags, true);
    const bool withData = HasSaveFlag(flags, mtfSaveData) ||
                          HasSaveFlag(flags, mtfSaveCalculated) ||
                          HasSaveFlag(flags, mtfSaveLookup);
    const bool deltas = HasSaveFlag(flags, mtfSaveDeltas);
    TVaskSaveOutput output(table, out);
    std::string& buffer = output.Buffer();
    TValueWriter w(buffer);
    w.WriteRaw("TPF0");
    w.WriteInteger(kWrittenVersion);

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
    const std::vector<SavedValue> values = SavedValues(table, saved);
    ForEachSavedRecord(table, mtpcSave, [&](TVaskRecord* record) {
        if (record->ChangeStatus == 0 && !withData) {
            return;
        }
        if (!HasSaveFlag(flags, mtfSaveDontFilterDeltas) && record->ChangeStatus == 3 &&
            OldestVersion(record)->ChangeStatus == 2) {
            return;
        }
        w.WriteListBegin();
        WriteVersion(table, w, record, values, true);
        if (deltas) {
            for (const TVaskRecord* older = record->OlderVersion; older != nullptr;
                 older = older->OlderVersion) {
                WriteVersion(table, w, older, values, false);
            }
        }
        w.WriteListEnd();
        if (file != nullptr && buffer.size() >= kWriteBlock) {
            file->Write(buffer);
            buffer.clear();
        }
    });
    table.SetRecordOverride(nullptr);
    w.WriteListEnd();
    output.Finish();
}

} // namespace

void WriteBinaryStream(TVaskMemTable& table, std::string& out, TVaskMemTableSaveFlags flags) {
    WriteLayout(table, out, flags, nullptr);
}

namespace {

// "TPF0" and the version number; a stream that starts a list at once has none and counts as
// 100.
int ReadHeader(TValueReader& r) {
    if (r.ReadRaw(static_cast<std::size_t>(std::min<std::uint64_t>(4, r.Size()))) != "TPF0") {
        if (r.Size() < 4) {
            MemTableError(msg::SReadError);
        }
        MemTableError(msg::SInvalidImage);
    }
    return r.PeekTag() == vaList ? 100 : r.ReadInteger();
}

std::vector<TFileFieldDef> ReadFieldDefs(TValueReader& r, int version) {
    std::vector<TFileFieldDef> defs;
    r.ReadListBegin();
    while (!r.EndOfList()) {
        if (defs.size() >= kMaxDefinitions) {
            MemTableError(msg::SInvalidPropertyValue);
        }
        defs.push_back(ReadFieldDef(r, version));
    }
    return defs;
}

TIndexDef ReadIndexDef(TValueReader& r) {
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
    def.Name = displayName;
    return def;
}

std::vector<TIndexDef> ReadIndexDefs(TValueReader& r, int version) {
    std::vector<TIndexDef> defs;
    if (version < 200) {
        return defs;
    }
    r.ReadListBegin();
    while (!r.EndOfList()) {
        if (defs.size() >= kMaxDefinitions) {
            MemTableError(msg::SInvalidPropertyValue);
        }
        defs.push_back(ReadIndexDef(r));
    }
    return defs;
}

// The definitions a stream carries replace the table's own; empty lists leave them.
void ApplyDefinitions(TVaskMemTable& table, const std::vector<TFileFieldDef>& fieldDefs,
                      const std::vector<TIndexDef>& indexDefs) {
    if (!indexDefs.empty()) {
        table.IndexDefs().Clear();
        for (const TIndexDef& def : indexDefs) {
            table.IndexDefs().Add(def.Name, def.Fields, def.Options);
        }
    }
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
}

// Room for the records the stream's size suggests, so that the slots are not moved again
// and again while they are read.
void ReserveForRecords(TVaskCommon& store, const TValueReader& r) {
    if (store.RecordSize() <= 0) {
        return;
    }
    const std::uint64_t estimate = r.Size() / static_cast<std::uint64_t>(store.RecordSize());
    const std::uint64_t wanted =
        static_cast<std::uint64_t>(store.StoredCount()) + estimate + estimate / 50;
    if (wanted < static_cast<std::uint64_t>(INT32_MAX)) {
        store.ReserveSlots(static_cast<int>(wanted));
    }
}

// What the reading of the record list keeps from record to record.
struct TRecordReading {
    // Per field: a plain text field kept in the record itself.
    std::vector<bool> inLineText;
    // The table has seen a field change, as the first value written through a field tells it.
    bool changeNoted = false;
    std::string scratch;
};

TRecordReading StartRecordReading(TVaskMemTable& table) {
    TRecordReading reading;
    for (int i = 0; i < table.FieldCount(); ++i) {
        const TField& field = table.Field(i);
        reading.inLineText.push_back(typeid(field) == typeid(TStringField) &&
                                     field.FieldKind() == fkData &&
                                     !table.Common().OutOfLine(field));
    }
    return reading;
}

// The slot a text value read for field i goes to straight, the mirror of the in-place writes: the
// field layer would copy the value twice and check and announce it for no one. Null where a
// handler watches the field, the table is read-only (the field layer refuses the value) or an
// event has pointed the table at another record.
std::uint8_t* LoadedTextSlot(TVaskMemTable& table, const TRecordReading& reading,
                             TVaskRecord* record, int i, TField& field) {
    if (!reading.inLineText[static_cast<std::size_t>(i)] || field.OnValidate || field.OnChange ||
        table.ReadOnly() || table.RecordOverride() != record) {
        return nullptr;
    }
    return table.Common().FieldSlot(record, field);
}

// Stores the text (or null) as TStringField would: cut to whole characters of the field's
// size, padded with zero bytes.
void StoreLoadedText(TVaskMemTable& table, TRecordReading& reading, TField& field,
                     std::uint8_t* slot, const std::string_view* text) {
    if (!reading.changeNoted) {
        TVaskFileAccess::NoteFieldChange(table, field);
        reading.changeNoted = true;
    }
    const auto size = static_cast<std::size_t>(field.DataSize());
    if (text == nullptr) {
        slot[0] = 0;
        std::memset(slot + 1, 0, size);
        return;
    }
    const std::size_t length = cp932::CharBoundary(*text, static_cast<std::size_t>(field.Size()));
    slot[0] = 1;
    std::memcpy(slot + 1, text->data(), length);
    std::memset(slot + 1 + length, 0, size - length);
}

// One version of a record: its status (from 230 on) and its field values.
void ReadVersion(TVaskMemTable& table, TValueReader& r, TRecordReading& reading,
                 TVaskRecord* current, int version, bool first) {
    TVaskCommon& store = table.Common();
    table.SetRecordOverride(current);
    if (version >= 230) {
        const std::int32_t status = r.ReadInteger();
        if (status < 0 || status > 3) {
            MemTableError(msg::SInvalidPropertyValue);
        }
        current->ChangeStatus = static_cast<std::uint8_t>(status);
    }
    const int fieldCount = table.FieldCount();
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
        if (std::uint8_t* slot = LoadedTextSlot(table, reading, current, i, field)) {
            if (isNull) {
                StoreLoadedText(table, reading, field, slot, nullptr);
            } else {
                const std::string_view text = r.ReadText(reading.scratch);
                StoreLoadedText(table, reading, field, slot, &text);
            }
        } else if (isNull) {
            field.Clear();
        } else {
            ReadValue(r, field, store);
        }
        if (first && table.OnLoadField) {
            table.OnLoadField(table, i, field);
        }
    }
}

// A record and its older versions, chained to record.
void ReadRecordVersions(TVaskMemTable& table, TValueReader& r, TRecordReading& reading,
                        TVaskRecord* record, int version) {
    if (version >= 230) {
        r.ReadListBegin();
    }
    TVaskRecord* current = record;
    bool first = true;
    for (;;) {
        ReadVersion(table, r, reading, current, version, first);
        if (version < 230 || r.PeekTag() == vaNull) {
            break;
        }
        TVaskRecord* older = table.Common().NewRecord();
        current->OlderVersion = older;
        current = older;
        first = false;
    }
    if (version >= 230) {
        r.ReadListEnd();
    }
}

// Reads one record and stores it unless OnLoadRecord refuses it; true when stored.
bool ReadRecord(TVaskMemTable& table, TValueReader& r, TRecordReading& reading, int version) {
    TVaskCommon& store = table.Common();
    TVaskRecord* record = store.NewRecord();
    try {
        ReadRecordVersions(table, r, reading, record, version);
        bool accept = true;
        if (table.OnLoadRecord) {
            table.SetRecordOverride(record);
            table.OnLoadRecord(table, accept);
        }
        table.SetRecordOverride(nullptr);
        if (!accept) {
            DisposeChain(store, record);
            return false;
        }
        store.StoreRecord(record);
    } catch (...) {
        table.SetRecordOverride(nullptr);
        DisposeChain(store, record);
        throw;
    }
    record->InStore = 1;
    record->TxLevel = store.TransactionLevel();
    return true;
}

// The record list, up to the load limit.
void ReadRecords(TVaskMemTable& table, TValueReader& r, int version) {
    TVaskPersistentSettings& settings = table.Persistence();
    TVaskCommon& store = table.Common();
    ReserveForRecords(store, r);
    TVaskStoreLock lock(store);
    TVaskFileAccess::RecordWriting writing(table);
    TRecordReading reading = StartRecordReading(table);
    int counted = 0;
    r.ReadListBegin();
    while (!r.EndOfList()) {
        if (++counted % 100 == 0) {
            table.Progress(static_cast<int>(r.Position() * 100 / r.Size()), mtpcLoad);
        }
        if (settings.LoadLimit > 0 && settings.LoadCount >= settings.LoadLimit) {
            settings.LoadedCompletely = false;
            return;
        }
        if (ReadRecord(table, r, reading, version)) {
            ++settings.LoadCount;
        }
    }
}

// The reading steps after the load has begun (LoadScope held).
void ReadLayout(TVaskMemTable& table, TValueReader& r) {
    TVaskPersistentSettings& settings = table.Persistence();
    settings.LoadCount = 0;
    settings.LoadedCompletely = true;
    if (r.Size() == 0) {
        return;
    }
    const int version = ReadHeader(r);
    const std::vector<TFileFieldDef> fieldDefs = ReadFieldDefs(r, version);
    // A file without definitions is read by the table's own fields.
    if (!fieldDefs.empty()) {
        CheckExpectedFields(table, fieldDefs);
    }
    const std::vector<TIndexDef> indexDefs = ReadIndexDefs(r, version);
    ApplyDefinitions(table, fieldDefs, indexDefs);
    ReadRecords(table, r, version);
}

} // namespace

void ReadBinaryStream(TVaskMemTable& table, std::string_view source) {
    TVaskLoadScope scope(table);
    std::string decompressed;
    TValueReader r(LoadedBytes(table, source, decompressed));
    ReadLayout(table, r);
}

void WriteBinaryTable(TVaskMemTable& table, const std::string& path, TVaskMemTableSaveFlags flags,
                      FileOps* ops) {
    const bool append = HasSaveFlag(flags, mtfSaveAppend);
    std::string bytes;
    if (table.OnCompressSave) {
        // The event needs the whole stream at once.
        WriteBinaryStream(table, bytes, flags);
        WriteWholeFile(path, bytes, append, ops);
        return;
    }
    // A table that cannot be written is refused before its file is created.
    table.CheckActive();
    table.CheckBrowseMode();
    // Fresh memory costs more than the encoding itself for a large table, so the stream goes
    // to the file in blocks through one buffer that stays the same size.
    bytes.reserve(kWriteBlock + kWriteBlock / 4);
    TDataFileWriter file(path, append, ops);
    WriteLayout(table, bytes, flags, &file);
    file.Write(bytes);
    file.Finish();
}

void ReadBinaryTable(TVaskMemTable& table, const std::string& path, FileOps* ops) {
    ReadDataFile(table, path, ops, kReadBlock, ReadBinaryStream, [&](TFileSource& file) {
        TValueReader r(file);
        ReadLayout(table, r);
    });
}

} // namespace kurofel
