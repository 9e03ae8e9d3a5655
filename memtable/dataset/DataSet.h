// The dataset layer the table engine is built on: states, the active record buffer and the cursor
// protocol, navigation, the edit cycle (Append/Insert/Edit/Post/Cancel/Delete), fields and their
// definitions, calculated fields, bookmarks, filtering, events and the observers of bound views.
// A descendant supplies records through the protected virtual operations.
#pragma once

#include "memtable/dataset/DataSetObserver.h"
#include "memtable/dataset/Field.h"
#include "memtable/dataset/FieldDefs.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

enum TDataSetState {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
};

enum class TGetMode { gmCurrent, gmNext, gmPrior };
enum class TGetResult { grOK, grBOF, grEOF, grError };
// Where the record in a buffer stands: a stored record, or a new one (inserted, or appended at
// the end, or the first of an empty dataset).
enum class TBookmarkFlag : std::uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };
enum class TDataAction { daFail, daAbort, daRetry };
enum class TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };
// How a blob stream is opened.
enum TBlobStreamMode { bmRead = 0, bmWrite = 1, bmReadWrite = 2 };

// Resync modes: exact (the cursor's record must still be there) and centre.
enum TResyncMode : unsigned { rmNone = 0, rmExact = 1, rmCenter = 2 };

struct TFilterOptions {
    bool CaseInsensitive = false;
    bool NoPartialCompare = false;
};

// An opaque mark of one stored record: it never matches a record that was freed, even when its
// slot was reused. An empty bookmark marks nothing.
struct TBookmark {
    std::uint32_t Generation = 0;
    std::int32_t Slot = -1;
    std::int32_t Serial = -1;
    bool Empty() const { return Slot < 0; }
    bool operator==(const TBookmark&) const = default;
};

// A record buffer of the descendant's own form.
using TRecordBuffer = void*;

class TDataSet {
public:
    using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
    using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;
    using TDataSetErrorEvent = std::function<void(TDataSet&, const std::exception&, TDataAction&)>;

    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    // ---- state ----
    TDataSetState State() const { return state_; }
    bool Active() const { return state_ != dsInactive; }
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty() const { return !recordLoaded_; }
    bool Modified() const { return modified_; }
    bool CanModify() const { return GetCanModify(); }
    virtual TUpdateStatus UpdateStatus() { return TUpdateStatus::usUnmodified; }

    // ---- navigation ----
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // Moves over `distance` records; returns how many it moved (negative backwards).
    int MoveBy(int distance);
    // Raises the closed-dataset error on a closed dataset.
    int RecordCount();
    // 1-based number of the current record, -1 when there is none.
    int RecNo() { return GetRecNo(); }
    void SetRecNo(int value) { SetRecNoImpl(value); }

    // ---- edit cycle ----
    void Append();
    void Insert();
    // On an empty dataset Edit appends.
    void Edit();
    void Post();
    void Cancel();
    // Afterwards the following record is current; after deleting the last, the previous one.
    void Delete();
    // Posts a pending change that modified a field, cancels one that did not.
    void CheckBrowseMode();
    void CheckActive() const;
    void CheckInactive() const;

    // ---- cursor protocol ----
    // Moves the descendant's cursor to the record of the active buffer.
    void UpdateCursorPos();
    // Notes that the cursor was moved away from the active buffer's record.
    void CursorPosChanged() { cursorSynced_ = false; }
    // Re-reads the active buffer from the cursor. Exact: the cursor's record must be there.
    // Otherwise the cursor's record, else the following, else the preceding one.
    void Resync(unsigned mode);
    void Refresh();

    // ---- fields ----
    TFieldDefs& FieldDefs() { return fieldDefs_; }
    const TFieldDefs& FieldDefs() const { return fieldDefs_; }
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField& Field(int i) const { return *fields_[static_cast<std::size_t>(i)]; }
    // ASCII letters of the name compared without case. FindField gives null when there is no
    // such field; FieldByName raises SFieldNotFound.
    TField* FindField(std::string_view name) const;
    TField& FieldByName(std::string_view name) const;
    int IndexOfField(const TField& field) const;
    // A blob field's bytes in the record the dataset looks at (false when null), and their
    // replacement (no bytes make the field null), as the blob field classes read and write them.
    virtual bool GetBlobValue(const TField& field, std::string& bytes) = 0;
    virtual void SetBlobValue(TField& field, std::string_view bytes) = 0;
    // A field of the dataset itself (kept while the dataset closes and opens), of the class of
    // `type`; only while the dataset is closed.
    TField& CreateField(std::string name, TFieldType type, int size = 0, TFieldKind kind = fkData);
    template <class F, class... Args> F& AddField(Args&&... args) {
        return static_cast<F&>(AddFieldObject(std::make_unique<F>(std::forward<Args>(args)...)));
    }
    // Fields made from the definitions at open (no fields of its own); destroyed at close.
    bool DefaultFields() const { return defaultFields_; }
    // Bytes the calculated fields take in a record (a null byte and the value each).
    int CalcFieldsSize() const { return calcFieldsSize_; }
    bool AutoCalcFields() const { return autoCalcFields_; }
    void SetAutoCalcFields(bool value) { autoCalcFields_ = value; }

    // ---- bookmarks ----
    // Empty when no stored record is current.
    TBookmark GetBookmark();
    void GotoBookmark(const TBookmark& bookmark);
    virtual bool BookmarkValid(const TBookmark& bookmark) = 0;
    virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b) = 0;

    // ---- filtering and finding ----
    const std::string& Filter() const { return filterText_; }
    void SetFilter(const std::string& text) { SetFilterText(text); }
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool value) { SetFilteredImpl(value); }
    const TFilterOptions& FilterOptions() const { return filterOptions_; }
    void SetFilterOptions(const TFilterOptions& options) { filterOptions_ = options; }
    bool FindFirst() { return FindRecord(true, true); }
    bool FindLast() { return FindRecord(true, false); }
    bool FindNext() { return FindRecord(false, true); }
    bool FindPrior() { return FindRecord(false, false); }
    bool Found() const { return found_; }

    // ---- bound views ----
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }
    void AddObserver(TDataSetObserver* observer);
    void RemoveObserver(TDataSetObserver* observer);

    // ---- events ----
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;
    TFilterRecordEvent OnFilterRecord;
    TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;

protected:
    TDataSet() = default;

    // ---- what a descendant supplies ----
    virtual TRecordBuffer AllocRecordBuffer() = 0;
    virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
    virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
    // Fills the buffer with the current, next or prior record of the cursor.
    virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode) = 0;
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual bool IsCursorOpen() const = 0;
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual void InternalPost() = 0;
    virtual void InternalDelete() = 0;
    virtual void InternalEdit() {}
    virtual void InternalInsert() {}
    virtual void InternalCancel() {}
    virtual void InternalRefresh() {}
    virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
    virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
    virtual void GetBookmarkData(TRecordBuffer buffer, TBookmark& bookmark) = 0;
    virtual void SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) = 0;
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
    virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
    // The value of a field in the record the dataset looks at; false when null. A null buffer
    // asks only whether there is a value.
    virtual bool GetFieldData(const TField& field, void* buffer) = 0;
    virtual void SetFieldData(TField& field, const void* buffer) = 0;
    virtual int GetRecordCount() = 0;
    virtual int GetRecNo() = 0;
    virtual void SetRecNoImpl(int value) = 0;
    virtual bool GetCanModify() const { return true; }
    virtual bool GetIsIndexField(const TField&) const { return false; }
    virtual void SetFilterText(const std::string& text) { filterText_ = text; }
    virtual void SetFilteredImpl(bool value) { filtered_ = value; }
    virtual bool FindRecord(bool restart, bool goForward) = 0;
    // Empties the calculated area of a buffer.
    virtual void ClearCalcFields(TRecordBuffer buffer) = 0;

    virtual void DoBeforeOpen() { Fire(BeforeOpen); }
    virtual void DoAfterOpen() { Fire(AfterOpen); }
    virtual void DoBeforeClose() { Fire(BeforeClose); }
    virtual void DoAfterClose() { Fire(AfterClose); }
    virtual void DoBeforeInsert() { Fire(BeforeInsert); }
    virtual void DoAfterInsert() { Fire(AfterInsert); }
    virtual void DoBeforeEdit() { Fire(BeforeEdit); }
    virtual void DoAfterEdit() { Fire(AfterEdit); }
    virtual void DoBeforePost() { Fire(BeforePost); }
    virtual void DoAfterPost() { Fire(AfterPost); }
    virtual void DoBeforeCancel() { Fire(BeforeCancel); }
    virtual void DoAfterCancel() { Fire(AfterCancel); }
    virtual void DoBeforeDelete() { Fire(BeforeDelete); }
    virtual void DoAfterDelete() { Fire(AfterDelete); }
    virtual void DoBeforeScroll() { Fire(BeforeScroll); }
    virtual void DoAfterScroll() { Fire(AfterScroll); }
    virtual void DoOnNewRecord() { Fire(OnNewRecord); }

    // ---- helpers for descendants ----
    TRecordBuffer ActiveBuffer() const { return recordLoaded_ ? activeBuffer_ : nullptr; }
    TRecordBuffer CalcBuffer() const { return calcBuffer_; }
    void SetState(TDataSetState value);
    // A state entered for a moment (calculating, filtering) without telling the views.
    TDataSetState SetTempState(TDataSetState value);
    void RestoreState(TDataSetState value);
    void SetFound(bool value) { found_ = value; }
    // Drops the active record (the dataset then shows no record).
    void ClearBuffers();
    // Computes the calculated fields of a buffer (OnCalcFields in the calculated-fields state).
    void CalculateFields(TRecordBuffer buffer);
    void GetCalcFields(TRecordBuffer buffer);
    // Makes the fields of the definitions (default fields); binds fields to their definitions
    // and lays out the calculated fields, or unbinds them.
    void CreateFields();
    void BindFields(bool binding);
    void DestroyFields();
    // Runs the field's OnValidate with the value about to be stored.
    void ValidateField(TField& field, const void* value);
    // Closes without events and without raising (a destructor whose close failed).
    void CloseWithoutEvents() noexcept;
    // A value of the current record changed: marks the record modified, recomputes the
    // calculated fields, runs OnChange and tells the views.
    void FieldChanged(TField& field);
    // The views' notifications, held back while controls are disabled.
    void NotifyDataSetChanged();
    void NotifyStateChanged();
    void NotifyScrolled(int distance);
    void NotifyRecordChanged(TField* field);

private:
    friend class TField;

    void Fire(const TDataSetNotifyEvent& event) {
        if (event) {
            event(*this);
        }
    }
    void OpenCursor();
    void CloseCursor();
    void FreeBuffers();
    void BeginInsertAppend();
    void EndInsertAppend();
    void InitRecord(TRecordBuffer buffer);
    void CheckCanModify() const;
    // Runs a descendant operation, giving the error event a chance to retry or abort it.
    void CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& onError);
    TField& AddFieldObject(std::unique_ptr<TField> field);
    template <class Send> void Notify(bool stateChange, Send send);
    TGetResult Fetch(TGetMode mode);

    TDataSetState state_ = dsInactive;
    TRecordBuffer activeBuffer_ = nullptr;
    TRecordBuffer tempBuffer_ = nullptr;
    TRecordBuffer calcBuffer_ = nullptr;
    bool recordLoaded_ = false;
    bool bof_ = true;
    bool eof_ = true;
    bool cursorSynced_ = false;
    bool modified_ = false;
    bool found_ = false;
    bool autoCalcFields_ = true;
    bool defaultFields_ = false;
    int calcFieldsSize_ = 0;
    int tempStateDepth_ = 0;
    std::vector<std::unique_ptr<TField>> fields_;
    TFieldDefs fieldDefs_;
    std::string filterText_;
    bool filtered_ = false;
    TFilterOptions filterOptions_;
    int disableCount_ = 0;
    bool pendingChange_ = false;
    bool pendingState_ = false;
    std::vector<TDataSetObserver*> observers_;
};

// A field object of the class for a field type (String/FixedChar, Smallint, Integer, Word,
// AutoInc, Largeint, Float, Currency, Boolean, Date, Time, DateTime, the blob types); any other
// type raises SFieldTypeNotAvailable.
std::unique_ptr<TField> MakeField(std::string name, TFieldType type, int size);

} // namespace kurofel
