// TVaskMemTable: the in-memory table every data table of the program is. Its records live in a
// record store (TVaskCommon) and are shown, navigated and searched through its current index;
// the dataset layer (TDataSet) drives it through the operations below.
#pragma once

#include "memtable/dataset/DataSet.h"
#include "memtable/files/PersistentTypes.h"
#include "memtable/filter/FilterExprNode.h"
#include "memtable/records/IndexDefs.h"
#include "memtable/records/LocateOptions.h"
#include "memtable/records/MemTableTypes.h"
#include "memtable/records/VaskCommon.h"
#include "memtable/records/VaskFieldList.h"
#include "memtable/records/VaskIndex.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

class FileOps;
class TVaskBlobStream;
class TVaskCustomDeltaHandler;
class TVaskEqualityIndexes;

class TVaskMemTable : public TDataSet {
public:
    using TVaskProgressEvent = std::function<void(TVaskMemTable&, int percent, TVaskProgressCode)>;
    // Replaces the engine's comparison of two values (key and other point behind the null bytes).
    using TVaskCompareFieldsEvent =
        std::function<void(TVaskMemTable&, const void* key, const void* other, TFieldType,
                           TVaskCompareOptions, bool& fullCompare, int& result)>;
    using TVaskFilterIndexEvent = std::function<void(TVaskMemTable&, TVaskIndex&, bool& accept)>;
    // May change the kVaskFieldOutOfLine / kVaskFieldCompressed flags of a long field.
    using TVaskSetupFieldEvent = std::function<void(TVaskMemTable&, TField&, std::uint8_t& flags)>;
    using TVaskCompressFieldEvent =
        std::function<void(TVaskMemTable&, TField&, const std::uint8_t* buffer, int& size,
                           std::vector<std::uint8_t>& result)>;
    using TVaskErrorEvent = std::function<void(TVaskMemTable&, const std::exception&)>;
    // Turns the bytes of source into those of target (compression of a blob value or of a
    // whole data file, and back).
    using TVaskStreamTransformEvent =
        std::function<void(std::string_view source, std::string& target)>;

    TVaskMemTable();
    // An open table closes; an error then is reported to OnDestroyError (or stderr), never thrown.
    ~TVaskMemTable() override;

    // ---- properties kept by the store ----
    int AttachMaxCount() const { return store_->AttachMaxCount(); }
    void SetAttachMaxCount(int value) { store_->SetAttachMaxCount(value); }
    bool Standalone() const { return store_->Standalone(); }
    void SetStandalone(bool value);
    TVaskPerformance Performance() const { return store_->Performance(); }
    void SetPerformance(TVaskPerformance value) { store_->SetPerformance(value); }
    std::int32_t AutoIncMinValue() const { return store_->AutoIncMinValue(); }
    void SetAutoIncMinValue(std::int32_t value) { store_->SetAutoIncMinValue(value); }
    // Versioning is not provided: turning it on raises "Versioning is not available.".
    bool EnableVersioning() const { return store_->EnableVersioning(); }
    void SetEnableVersioning(bool value) { store_->SetEnableVersioning(value); }
    TVaskVersioningMode VersioningMode() const { return store_->VersioningMode(); }
    void SetVersioningMode(TVaskVersioningMode value) { store_->SetVersioningMode(value); }
    int LocaleID() const { return store_->LocaleID(); }
    void SetLocaleID(int value) { store_->SetLocaleID(value); }
    int LanguageID() const { return store_->LanguageID(); }
    void SetLanguageID(int value) { store_->SetLanguageID(value); }
    int SubLanguageID() const { return store_->SubLanguageID(); }
    void SetSubLanguageID(int value) { store_->SetSubLanguageID(value); }
    int SortID() const { return store_->SortID(); }
    void SetSortID(int value) { store_->SetSortID(value); }

    // ---- properties of the table ----
    bool EnableIndexes() const { return enableIndexes_; }
    void SetEnableIndexes(bool value) { enableIndexes_ = value; }
    bool AutoReposition() const { return autoReposition_; }
    void SetAutoReposition(bool value) { autoReposition_ = value; }
    bool AttachedAutoRefresh() const { return attachedAutoRefresh_; }
    void SetAttachedAutoRefresh(bool value) { attachedAutoRefresh_ = value; }
    bool RecalcOnIndex() const { return recalcOnIndex_; }
    void SetRecalcOnIndex(bool value) { recalcOnIndex_ = value; }
    bool RecalcOnFetch() const { return recalcOnFetch_; }
    void SetRecalcOnFetch(bool value) { recalcOnFetch_ = value; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    TVaskProgressCodes ProgressFlags() const { return progressFlags_; }
    void SetProgressFlags(TVaskProgressCodes value) { progressFlags_ = value; }
    static constexpr std::string_view Version() { return "2.53g"; }
    // Choose the current index by field text or by name (only stored on a closed table; on an
    // open table an existing index is made current, and empty text chooses row order).
    const std::string& IndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(const std::string& text);
    const std::string& IndexName() const { return indexName_; }
    void SetIndexName(const std::string& name);
    TIndexDefs& IndexDefs() { return indexDefs_; }
    // Attached tables and master/detail links are not provided: a table or field text raises.
    void SetAttachedTo(TVaskMemTable* table);
    void SetMasterFields(const std::string& text);
    void SetDetailFields(const std::string& text);
    bool IsSequenced() const { return !Filtered(); }
    // Transactions need versioning: raises "Transactioning requires multiversion versioning.".
    void OpenTransaction();

    // ---- key search and sort ----
    // Key values: one value, or an array of one value per key field. Moves to the first record
    // in the current order that the table shows and whose key equals; False (cursor unmoved)
    // when there is none.
    bool Locate(std::string_view keyFields, const Variant& keyValues, TLocateOptions options);
    // The result fields' values (an array for several) of the first matching record, computed
    // fields included; unassigned when nothing matches. The cursor does not move.
    Variant Lookup(std::string_view keyFields, const Variant& keyValues,
                   std::string_view resultFields);
    // Position of the first match in the current index, or -1.
    int LocateRecordPosition(std::string_view keyFields, const Variant& keyValues,
                             TLocateOptions options);
    // Orders the table by the field text (options bit 0 descending, bit 1 case-insensitive)
    // through the hidden index "__MT__DEFSORT"; empty text returns to row order.
    void SortByFields(std::string_view fieldText, unsigned options);
    TVaskEqualityIndexes& EqualityIndexes() { return *equalityIndexes_; }
    // Deletes the records of `bookmarks` (stale and repeated ones are passed over) with one
    // pass over each index, where Delete shifts every index once per record. No delete events
    // fire; the table is at its first record afterwards. Returns how many were deleted.
    int DeleteBookmarks(const std::vector<TBookmark>& bookmarks);
    // Writes the table to a named file in the CSV or binary layout.
    void WriteCsvFile(const std::string& fileName, TVaskMemTableSaveFlags flags);
    void WriteBinaryFile(const std::string& fileName, TVaskMemTableSaveFlags flags);
    // A stream on a blob field of the record the table looks at. Writing (modes bmWrite and
    // bmReadWrite) needs edit or insert state ("Dataset is not in edit mode.") and a field that
    // is not read-only ("Field %s is read only"), except while a loader fills the table;
    // bmWrite empties the field at once. A field of another type raises the access error.
    std::unique_ptr<TVaskBlobStream> CreateBlobStream(TField& field, TBlobStreamMode mode);
    bool GetBlobValue(const TField& field, std::string& bytes) override;
    void SetBlobValue(TField& field, std::string_view bytes) override;
    TVaskCustomDeltaHandler* DeltaHandler() const { return deltaHandler_; }
    void SetDeltaHandler(TVaskCustomDeltaHandler* handler);
    // The target field takes the source's presentation and input settings (and those of its
    // kind: formats, bounds, display values), then OnSetupFieldProperties runs.
    void CopyFieldProperties(const TField& source, TField& target);
    std::function<void(TVaskMemTable&, TField&)> OnSetupFieldProperties;

    // ---- bookmarks ----
    bool BookmarkValid(const TBookmark& bookmark) override;
    // An empty or stale bookmark orders after any other; otherwise by the current index.
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
    TUpdateStatus UpdateStatus() override;

    // ---- the engine's own operations (indexes, searches, loaders) ----
    TVaskCommon& Common() { return *store_; }
    const TVaskCommon& Common() const { return *store_; }
    TVaskIndexes& Indexes() { return *indexes_; }
    TVaskIndex* CurrentIndex() const { return currentIndex_; }
    TVaskIndex* SortIndex() const { return sortIndex_; }
    int TableNo() const { return tableNo_; }
    bool CursorOpen() const { return isOpen_; }
    // Position of the current record in the current index (-1 before the first, the count
    // after the last).
    int CurrentPosition() const { return curRec_; }
    // Makes an index current: the current record stays current when the new index shows it.
    void SwitchToIndex(TVaskIndex* index);
    // Field-list text "Name[:options];..." (options C, D, N, P, L). A missing field raises the
    // missing-field error; a field that cannot be ordered "Can't index on field %s".
    void BuildFieldList(TVaskFieldList& list, std::string_view text);
    // Fields of the list named in the text get the option, the others lose it.
    void SetFieldListOptions(TVaskFieldList& list, TVaskCompareOptions option,
                             std::string_view text) const;
    // Whether any part of the record test can reject a record: the store holds records of
    // deleted status (from a loaded file), or the table is filtered.
    bool NeedsRecordTest() const;
    // The record test: a record of deleted status is rejected; filtered tables ask
    // OnFilterRecord, then the filter expression; force applies both while Filtered is off
    // (finding).
    bool AcceptRecord(TVaskRecord* record, bool force);
    // The tree's value for the record (field reads go to it and are restored afterwards, also
    // after an error).
    bool EvaluateFilter(TVaskRecord* record, const TFilterNode& tree);
    // The tree of the filter text; null when the text is blank or the table is closed.
    const TFilterNode* FilterTree() const { return filterTree_.get(); }
    // The stored record the cursor is on ("Record not found" when none).
    TVaskRecord* CurrentStoredRecord() const;
    // Stores a record made by Common().NewRecord() and filled by the caller as a new last row,
    // as Append and Post would, but without the edit cycle: no events, no field checks, the
    // cursor and the bound controls are not moved (First or Resync shows the new rows). The
    // store owns the record afterwards, also when storing it fails.
    void AppendStoredRecord(TVaskRecord* record);
    // Computes a record's calculated fields.
    void ComputeCalcFields(TVaskRecord* record);
    // Field reads and writes go to this record while it is set (null: the dataset's record).
    void SetRecordOverride(TVaskRecord* record) { recordOverride_ = record; }
    TVaskRecord* RecordOverride() const { return recordOverride_; }
    // Writes a value into a key record: a null or unassigned value makes the field null (an
    // empty text is a value); text is cut to the field's size on a character boundary.
    void SetKeyField(const TField& field, TVaskRecord* key, const Variant& value);
    void Progress(int percent, TVaskProgressCode code);
    void SetLastChangePosition(int position) { lastChangePos_ = position; }
    int LastChangePosition() const { return lastChangePos_; }
    // Used by the index collection when the current or sort index leaves it.
    void IndexRemoved(TVaskIndex* index);
    // Lets a rebuilt current index cut the current position back to its last reference.
    void ClampPosition();

    // ---- events ----
    TVaskProgressEvent OnProgress;
    TVaskCompareFieldsEvent OnCompareFields;
    TVaskFilterIndexEvent OnFilterIndex;
    TVaskSetupFieldEvent OnSetupField;
    TVaskCompressFieldEvent OnCompressField;
    TVaskCompressFieldEvent OnDecompressField;
    TVaskErrorEvent OnDestroyError;
    // Blob values are stored through OnCompressBlobStream (uncompressed, compressed) and read
    // through OnDecompressBlobStream (compressed, decompressed) when assigned.
    TVaskStreamTransformEvent OnCompressBlobStream;
    TVaskStreamTransformEvent OnDecompressBlobStream;

    // ---- data file (load on open, save on close) ----
    bool Persistent() const { return persistence_.Persistent; }
    void SetPersistent(bool value) { persistence_.Persistent = value; }
    const std::string& PersistentFile() const { return persistence_.PersistentFile; }
    void SetPersistentFile(std::string path) { persistence_.PersistentFile = std::move(path); }
    TVaskPersistentSettings& Persistence() { return persistence_; }
    const TVaskPersistentSettings& Persistence() const { return persistence_; }
    bool LoadedCompletely() const { return persistence_.LoadedCompletely; }
    bool PersistentSaved() const { return persistence_.PersistentSaved; }
    // Reads PersistentFile into the table (after-open step).
    void LoadPersistent();
    // Writes the table to PersistentFile by way of a temporary file (before-close step). A
    // failure before the new file is in place removes the temporary file and passes on; once
    // it is in place the save counts as done, and a failed folder flush is only logged.
    void SavePersistent();
    // Closes without writing the data file back.
    void CloseWithoutSaving();
    // Writes the data file as a close would, a pending edit or insert cancelled first, and
    // keeps the records loaded; the next close writes only what changed after this. False
    // when the write was refused (the file had not loaded completely). A closed table has
    // nothing to write: the answer is whether its last close wrote.
    bool SaveKeepingRecords();
    // Whether the data file still holds exactly what a save would write: it is the file this
    // table last loaded or wrote, nobody replaced it since, and no stored record changed.
    bool FileIsCurrent();
    // Whether no stored record changed since the table last loaded or wrote its data file,
    // whatever happened to the file since.
    bool RecordsAsLastFiled() const;
    // Removes every record of the store: each open table of the store is emptied (ClearView),
    // then the store.
    void ClearRecords();
    void ClearView();
    // The file operations the save and load go through (tests replace them).
    void SetFileOps(FileOps* ops) { fileOps_ = ops; }
    FileOps* FileOperations() const { return fileOps_; }
    using TVaskAcceptEvent = std::function<void(TVaskMemTable&, bool& accept)>;
    using TVaskFileFieldEvent = std::function<void(TVaskMemTable&, int fieldNo, TField&)>;
    TVaskAcceptEvent OnSaveRecord;
    TVaskAcceptEvent OnLoadRecord;
    TVaskFileFieldEvent OnSaveField;
    TVaskFileFieldEvent OnLoadField;
    // When assigned, a writer writes into a buffer that OnCompressSave (uncompressed,
    // compressed) turns into what goes to the file, and a reader reads what OnDecompressLoad
    // (compressed, decompressed) makes of the file's bytes.
    TVaskStreamTransformEvent OnCompressSave;
    TVaskStreamTransformEvent OnDecompressLoad;
    // Receives the error lines of the save and load cycle (standard error when unassigned).
    std::function<void(const std::string&)> OnPersistentLog;

protected:
    friend class TVaskFileAccess;
    friend class TVaskBlobStream;
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& buffer) override;
    void InternalInitRecord(TRecordBuffer buffer) override;
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode) override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return isOpen_; }
    void InternalFirst() override { curRec_ = -1; }
    void InternalLast() override;
    void InternalPost() override;
    void InternalDelete() override;
    void InternalGotoBookmark(const TBookmark& bookmark) override;
    void InternalSetToRecord(TRecordBuffer buffer) override;
    void GetBookmarkData(TRecordBuffer buffer, TBookmark& bookmark) override;
    void SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
    bool GetFieldData(const TField& field, void* buffer) override;
    void SetFieldData(TField& field, const void* buffer) override;
    int GetRecordCount() override;
    int GetRecNo() override;
    void SetRecNoImpl(int value) override;
    bool GetCanModify() const override { return !readOnly_; }
    bool GetIsIndexField(const TField& field) const override;
    void SetFilterText(const std::string& text) override;
    void SetFilteredImpl(bool value) override;
    bool FindRecord(bool restart, bool goForward) override;
    void ClearCalcFields(TRecordBuffer buffer) override;
    void DoBeforeInsert() override;
    void DoOnNewRecord() override;
    void DoBeforePost() override;
    void DoAfterPost() override;
    void DoAfterDelete() override;
    void DoBeforeClose() override;
    void DoAfterOpen() override;

private:
    static TVaskRecord* Record(TRecordBuffer buffer) { return static_cast<TVaskRecord*>(buffer); }
    // The record field reads and writes go to, by the dataset's state.
    TVaskRecord* ActiveRecordFor() const;
    void InternalInitFieldDefs();
    void FillBuffer(TVaskRecord* buffer, TVaskRecord* stored);
    void ParseFilter();
    void RunBeforeClose();
    void FindPosition(TVaskRecord* stored, int hint);
    void ChooseIndex(std::string& stored, const std::string& text, bool byName);
    // After a change, the other open tables of the store show it (AttachedAutoRefresh).
    void RefreshOtherTables();
    // Notes the data file (null: unknown) as matching the table's records now.
    void RememberFile(const FileStamp* stamp);
    // Blob streams still alive lose their place to store into.
    void DetachBlobStreams();

    std::unique_ptr<TVaskCommon> ownStore_;
    TVaskCommon* store_;
    int tableNo_ = 0;
    std::unique_ptr<TVaskIndexes> indexes_;
    TVaskIndex* currentIndex_ = nullptr;
    TVaskIndex* sortIndex_ = nullptr;
    TIndexDefs indexDefs_;
    TVaskFieldList indexFieldList_;
    std::string indexFieldNames_;
    std::string indexName_;
    int curRec_ = -1;
    int insertRecNo_ = -1;
    int lastChangePos_ = -1;
    bool isOpen_ = false;
    bool beforeCloseRan_ = false;
    bool inAfterOpen_ = false;
    TVaskRecord* recordOverride_ = nullptr;
    TVaskRecord* filterRecord_ = nullptr;
    std::unique_ptr<TFilterNode> filterTree_;
    std::unique_ptr<TVaskEqualityIndexes> equalityIndexes_;
    TVaskCustomDeltaHandler* deltaHandler_ = nullptr;
    std::vector<TVaskBlobStream*> blobStreams_;
    TField* autoIncField_ = nullptr;

    bool enableIndexes_ = true;
    bool autoReposition_ = false;
    bool attachedAutoRefresh_ = true;
    bool recalcOnIndex_ = false;
    bool recalcOnFetch_ = true;
    bool readOnly_ = false;
    TVaskPersistentSettings persistence_;
    FileOps* fileOps_ = nullptr;
    TVaskProgressCodes progressFlags_ =
        ProgressBit(mtpcLoad) | ProgressBit(mtpcSave) | ProgressBit(mtpcCopy);
};

} // namespace kurofel
