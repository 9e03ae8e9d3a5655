// The record store of the table engine: it owns the records, gives each a slot and a serial
// number, lays out a record's bytes from the table's field definitions, copies and compares
// records, and guards all of this with one lock. Tables attached to one store are listed in it.
#pragma once

#include "memtable/dataset/FieldTypes.h"
#include "memtable/records/MemTableTypes.h"
#include "memtable/records/VaskRecord.h"
#include "memtable/records/VaskRecordPool.h"
#include "memtable/records/VaskTextArena.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

class TField;
class TVaskFieldList;
class TVaskMemTable;
struct TBookmark;
enum class TBookmarkFlag : std::uint8_t;

class TVaskCommon {
public:
    explicit TVaskCommon(TVaskMemTable* owner);
    ~TVaskCommon();
    TVaskCommon(const TVaskCommon&) = delete;
    TVaskCommon& operator=(const TVaskCommon&) = delete;

    // ---- records ----
    // A fresh record: IndexPos, SlotNo, SerialNo and TxLevel -1, all values zero (null).
    TVaskRecord* NewRecord();
    void ResetRecord(TVaskRecord* record);
    // Frees a record; its out-of-line blocks and (for a stored record) its older versions when
    // asked.
    void DisposeRecord(TVaskRecord* record, bool withOutOfLine, bool withVersions);
    void DropOutOfLineValues(TVaskRecord* record);
    // Copies the header and the in-line, calculated and bookmark areas; of out-of-line fields
    // only the null byte.
    void CopyRecordValues(const TVaskRecord* source, TVaskRecord* target);
    TVaskRecord* CloneRecord(const TVaskRecord* source, bool withOutOfLine);
    // Posts an edit: blocks present in the source move to the target, then CopyRecordValues.
    void MoveRecordValues(TVaskRecord* source, TVaskRecord* target);
    // Gives the record a slot (the most recently freed one, else a new one at the end) and the
    // next serial number. Raises the bookmark-counter error, storing nothing, once serial numbers
    // run out.
    void StoreRecord(TVaskRecord* record);
    // Frees the record's slot for reuse and disposes of the record.
    void UnstoreRecord(TVaskRecord* record);
    // Disposes of every record; slots and serial numbers start again at 0.
    void EmptyStore();
    // Number of slots, empty ones included.
    int StoredCount() const { return static_cast<int>(slots_.size()); }
    // The record in a slot, or null for an empty or unknown slot.
    TVaskRecord* Slot(int slotNo) const {
        return slotNo >= 0 && slotNo < StoredCount() ? slots_[static_cast<std::size_t>(slotNo)]
                                                     : nullptr;
    }
    void ReserveSlots(int count) { slots_.reserve(static_cast<std::size_t>(count)); }
    // True while a stored record has the deleted change status (only a loaded file brings
    // such records): every table of the store must then test the records it shows and writes.
    bool HoldsDeletedRecords() const { return deletedRecords_ > 0; }
    // Incremented whenever the store is emptied; part of every bookmark.
    std::uint32_t Generation() const { return generation_; }

    // ---- field values ----
    // The field's null byte in the record (followed by the value, or by the reference to an
    // out-of-line block); null when the record is missing or the field has no place in it.
    std::uint8_t* FieldSlot(const TVaskRecord* record, const TField& field) const;
    static int FieldStoreSize(TFieldType type, int size);
    bool OutOfLine(const TField& field) const;
    bool Compressed(const TField& field) const;
    // The value of an out-of-line field: the record's own block, else the stored record's in
    // its SlotNo ("Invalid record " when that is -1), decompressed when marked compressed.
    // False for null.
    bool ReadOutOfLine(const TVaskRecord* record, const TField& field,
                       std::vector<std::uint8_t>& value) const;
    // The same into `buffer` of `size` bytes, cut there or padded with zero bytes.
    bool ReadOutOfLineInto(const TVaskRecord* record, const TField& field, std::uint8_t* buffer,
                           std::size_t size) const;
    // Replaces the block of an out-of-line field (null value: frees it); compresses when marked.
    void WriteOutOfLine(TVaskRecord* record, const TField& field, const void* value);
    // The bytes of a blob field as stored: the record's own block, else (the null byte set) the
    // block of the stored record in its SlotNo; false for null. Blob streams compress with
    // events of their own, so no field compression applies.
    bool ReadBlob(const TVaskRecord* record, const TField& field, std::string& bytes) const;
    // Replaces the record's block of a blob field; no bytes make the field null.
    void WriteBlob(TVaskRecord* record, const TField& field, std::string_view bytes);

    // ---- comparison ----
    // Orders key before (< 0), with (0) or after (> 0) other, both pointing at values (behind
    // the null bytes). fullCompare ends False when a partial key cut the other text.
    int CompareFieldValues(const void* key, const void* other, TFieldType type, int size,
                           bool& fullCompare, TVaskCompareOptions options) const;
    // Compares record a (the key) with b over the list's fields (the first maxFields of them
    // when 0 < maxFields < count). A null orders before any value.
    int CompareKeys(const TVaskFieldList& list, int maxFields, bool partial, bool ignoreNull,
                    const TVaskRecord* a, const TVaskRecord* b) const;
    // Exactly CompareKeys(...) == 0, but texts are only tested for equality (no collation).
    bool KeysEqual(const TVaskFieldList& list, int maxFields, bool partial, bool ignoreNull,
                   const TVaskRecord* a, const TVaskRecord* b) const;

    // ---- layout ----
    // From the owner's field definitions: raises "There must be at least one field" and the
    // unsupported-type error; then offsets, areas and out-of-line flags.
    void CheckFieldDefs() const;
    void ComputeLayout();
    int RecordSize() const { return recordSize_; }
    int ValuesSize() const { return valuesSize_; }
    int CalcAreaStart() const { return calcStart_; }
    int CalcAreaSize() const { return bookmarkStart_ - calcStart_; }

    // ---- bookmark entries (one per table of the store) ----
    void GetBookmark(const TVaskRecord* buffer, int tableNo, TBookmark& bookmark) const;
    void SetBookmark(TVaskRecord* buffer, int tableNo, const TBookmark& bookmark);
    TBookmarkFlag GetBookmarkFlag(const TVaskRecord* buffer, int tableNo) const;
    void SetBookmarkFlag(TVaskRecord* buffer, int tableNo, TBookmarkFlag flag);
    // The stored record a bookmark marks, or null when it was freed (or the store emptied).
    TVaskRecord* BookmarkRecord(const TBookmark& bookmark) const;
    TBookmark BookmarkOf(const TVaskRecord* stored) const;

    // ---- tables ----
    TVaskMemTable* Owner() const { return owner_; }
    // Registers a table and returns its number (a free number, else a new one; a new one only
    // while no table of the store is open).
    int RegisterTable(TVaskMemTable* table);
    void DeregisterTable(TVaskMemTable* table);
    int TableCount() const;
    bool AnyTableOpen() const;
    void ForEachOpenTable(const std::function<void(TVaskMemTable&)>& action) const;
    // Carries a change into the indexes of every open table; only the table that made it gets
    // the insert position.
    void ReflectChangeAll(TVaskChangeKind kind, TVaskRecord* oldRecord, int insertPosition,
                          TVaskRecord* newRecord, TVaskMemTable* changedBy);

    // ---- lock ----
    void LockStore();
    void UnlockStore();

    // ---- properties ----
    int AttachMaxCount() const { return static_cast<int>(tables_.size()); }
    void SetAttachMaxCount(int value);
    bool Standalone() const { return standalone_; }
    void SetStandalone(bool value);
    TVaskPerformance Performance() const { return performance_; }
    void SetPerformance(TVaskPerformance value) { performance_ = value; }
    std::int32_t AutoIncMinValue() const { return autoIncMin_; }
    void SetAutoIncMinValue(std::int32_t value);
    std::int32_t AutoIncMax() const { return autoIncMax_; }
    void SetAutoIncMax(std::int32_t value) { autoIncMax_ = value; }
    bool EnableVersioning() const { return false; }
    // Versioning is not provided: turning it on raises.
    void SetEnableVersioning(bool value);
    TVaskVersioningMode VersioningMode() const { return versioningMode_; }
    void SetVersioningMode(TVaskVersioningMode value) { versioningMode_ = value; }
    int TransactionLevel() const { return 0; }
    int LocaleID() const { return sortID_ * 65536 + subLanguageID_ * 1024 + languageID_; }
    void SetLocaleID(int value);
    int LanguageID() const { return languageID_; }
    void SetLanguageID(int value) { languageID_ = value; }
    int SubLanguageID() const { return subLanguageID_; }
    void SetSubLanguageID(int value) { subLanguageID_ = value; }
    int SortID() const { return sortID_; }
    void SetSortID(int value) { sortID_ = value; }

    // ---- changes ----
    // Counts every change to the stored records (stored, removed, edited, emptied); a table
    // compares it with the count at its last load or save to know whether its file is current.
    std::uint64_t ChangeCount() const { return changeCount_; }
    void NoteChange() { ++changeCount_; }

private:
    friend struct TVaskCommonTestAccess;
    friend class TVaskRecordCopier;

    struct FieldLayout {
        TFieldType type = ftUnknown;
        int storeSize = 0;
        int offset = -1;   // in-line: the null byte in the values block
        int oolEntry = -1; // out of line: the entry in the out-of-line area
        bool outOfLine = false;
        bool compressed = false;
    };

    const FieldLayout* LayoutOf(const TField& field) const;
    void FreeRecordMemory(TVaskRecord* record);
    // With equalityOnly a text comparison answers only 0 (equal) or 1 (not equal).
    int CompareText(const void* key, const void* other, int size, bool& fullCompare,
                    TVaskCompareOptions options, bool equalityOnly) const;
    int CompareValues(const void* key, const void* other, TFieldType type, int size,
                      bool& fullCompare, TVaskCompareOptions options, bool equalityOnly) const;
    int CompareRecords(const TVaskFieldList& list, int maxFields, bool partial, bool ignoreNull,
                       const TVaskRecord* a, const TVaskRecord* b, bool equalityOnly) const;
    // The bytes of an out-of-line block (4-byte length, then the bytes) as a value.
    static std::uint8_t* NewBlock(const void* bytes, std::uint32_t length);
    // The same block carved from the store's text arena, for values written in bulk.
    std::uint8_t* NewBulkBlock(const void* bytes, std::uint32_t length);
    // Frees a block of either kind.
    void FreeBlock(std::uint8_t* block);
    std::uint8_t* BlockOf(const TVaskRecord* record, const FieldLayout& layout) const;
    // The record's own block, else the block of the stored record in its SlotNo (null when it
    // has none).
    const std::uint8_t* SharedBlockOf(const TVaskRecord* record, const FieldLayout& layout) const;
    void SetBlockOf(TVaskRecord* record, const FieldLayout& layout, std::uint8_t* block) const;

    TVaskMemTable* owner_;
    // Records of the current layout; pools of earlier layouts stay while records of theirs live.
    std::unique_ptr<TVaskRecordPool> pool_;
    std::vector<std::unique_ptr<TVaskRecordPool>> retiredPools_;
    TVaskTextArena textArena_;
    std::vector<TVaskRecord*> slots_;
    std::vector<std::int32_t> freeSlots_;
    std::int32_t nextSlot_ = 0;
    std::int32_t serialCounter_ = 0;
    std::uint32_t generation_ = 1;
    int deletedRecords_ = 0; // stored records of deleted change status
    std::uint64_t changeCount_ = 0;
    std::vector<TVaskMemTable*> tables_;

    std::vector<FieldLayout> layout_;
    int calcStart_ = 0;
    int bookmarkStart_ = 0;
    int outOfLineStart_ = 0;
    int valuesSize_ = 0;
    int recordSize_ = 0;

    TVaskPerformance performance_ = TVaskPerformance::mtpfFast;
    TVaskVersioningMode versioningMode_ = TVaskVersioningMode::mtvm1SinceCheckPoint;
    std::int32_t autoIncMin_ = 0;
    std::int32_t autoIncMax_ = -1;
    int languageID_ = 0;
    int subLanguageID_ = 1;
    int sortID_ = 0;
    bool standalone_ = false;
    std::recursive_mutex lock_;
};

// Holds the store's lock for a scope.
class TVaskStoreLock {
public:
    explicit TVaskStoreLock(TVaskCommon& store) : store_(store) { store_.LockStore(); }
    ~TVaskStoreLock() { store_.UnlockStore(); }
    TVaskStoreLock(const TVaskStoreLock&) = delete;
    TVaskStoreLock& operator=(const TVaskStoreLock&) = delete;

private:
    TVaskCommon& store_;
};

} // namespace kurofel
