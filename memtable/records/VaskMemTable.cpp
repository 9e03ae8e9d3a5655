/*
 * Implements an in-memory dataset on top of TDataSet, whose records live in a store that this
 * table creates and owns, and which other open tables can share. The cursor is `curRec_`, a
 * position in `currentIndex_`. GetRecord copies the stored record at that position into a cursor
 * buffer, and AcceptRecord skips deleted and filtered-out records. Field reads and writes go
 * through ActiveRecordFor, which picks the buffer, calc buffer, filter record or override that
 * matches the dataset state. Posts and deletes go through `ReflectChangeAll` so that every table
 * on the store updates its indexes, and the equality indexes are kept in step by hand. Most store
 * access runs under a TVaskStoreLock.
 */
#include "memtable/records/VaskMemTable.h"

#include "common/TrimBlanks.h"
#include "memtable/dataset/DataSetMessages.h"
#include "memtable/dataset/DatabaseError.h"
#include "memtable/dataset/DateTimeField.h"
#include "memtable/filter/FilterExprEval.h"
#include "memtable/filter/FilterExprParser.h"
#include "memtable/records/MemTableMessages.h"
#include "memtable/records/VaskDeltaHandler.h"
#include "memtable/records/VaskEqualityIndex.h"
#include "platform/ErrorOutput.h"
#include "platform/cp932.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace kurofel {
namespace {

// Byte and blob types have no ordering, so BuildFieldList refuses them as index keys.
bool IsOrderable(TFieldType type) {
    return type != ftBytes && type != ftVarBytes && !IsBlobType(type);
}

// Only these two types get a terminating zero byte forced when values are copied in or out of a
// record.
bool IsTextType(TFieldType type) {
    return type == ftString || type == ftFixedChar;
}

// Maps per-field option letters to compare option bits, ignoring case and any letter it does not
// know. For example, "dC" gives mtcoDescending | mtcoCaseInsensitive.
TVaskCompareOptions OptionLetters(std::string_view letters) {
    TVaskCompareOptions options = 0;
    for (char c : letters) {
        switch (c) {
        case 'C':
        case 'c':
            options |= mtcoCaseInsensitive;
            break;
        case 'D':
        case 'd':
            options |= mtcoDescending;
            break;
        case 'N':
        case 'n':
            options |= mtcoIgnoreNullKey;
            break;
        case 'P':
        case 'p':
            options |= mtcoPartialKey;
            break;
        case 'L':
        case 'l':
            options |= mtcoIgnoreLocale;
            break;
        default:
            break;
        }
    }
    return options;
}

// Calls f(name, option letters) for each entry of a field-list text.
template <class F> void ForEachFieldName(std::string_view text, F&& f) {
    // Entries are split on ';' and each one on its first ':'. Names are trimmed and empty names,
    // as from ";;", are skipped. For example, "Name:D; Age" calls f("Name", "D") and then f("Age",
    // "").
    while (!text.empty()) {
        const std::size_t semicolon = text.find(';');
        std::string_view entry = text.substr(0, semicolon);
        text =
            semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon + 1);
        const std::size_t colon = entry.find(':');
        const std::string_view name = TrimBlanks(entry.substr(0, colon));
        const std::string_view letters =
            colon == std::string_view::npos ? std::string_view() : entry.substr(colon + 1);
        if (!name.empty()) {
            f(name, letters);
        }
    }
}

} // namespace

// Registering with the store yields `tableNo_`, which selects this table's bookmark area inside
// each record. The row-order index is current until another one is chosen.
TVaskMemTable::TVaskMemTable()
    : ownStore_(std::make_unique<TVaskCommon>(this)), store_(ownStore_.get()) {
    tableNo_ = store_->RegisterTable(this);
    indexes_ = std::make_unique<TVaskIndexes>(*this);
    currentIndex_ = indexes_->RowOrderIndex();
    equalityIndexes_ = std::make_unique<TVaskEqualityIndexes>(*this);
}

// A failing Close must not leave a destructor. Its error goes to OnDestroyError, whose own
// exceptions are swallowed, or to the error output, and the table is then closed without events.
// Deregistering from the store comes last.
TVaskMemTable::~TVaskMemTable() {
    if (Active()) {
        try {
            Close();
        } catch (const std::exception& e) {
            if (OnDestroyError) {
                try {
                    OnDestroyError(*this, e);
                } catch (...) {
                }
            } else {
                WriteErrorLine(std::string("TVaskMemTable: ") + e.what());
            }
            CloseWithoutEvents();
        }
    }
    recordOverride_ = nullptr;
    DetachBlobStreams();
    SetDeltaHandler(nullptr);
    store_->DeregisterTable(this);
}

// ---------------------------------------------------------------- properties

void TVaskMemTable::SetStandalone(bool value) {
    // Standalone is a setting of the shared store, so it may change only while the table is
    // closed.
    if (Active()) {
        MemTableError(msg::STableMustBeClosed);
    }
    store_->SetStandalone(value);
}

// Any non-null table is refused, and nullptr is accepted as a no-op.
void TVaskMemTable::SetAttachedTo(TVaskMemTable* table) {
    if (table != nullptr) {
        MemTableError(msg::SAttachNotAvailable);
    }
}

// Only blank text is accepted, because master/detail linking is refused.
void TVaskMemTable::SetMasterFields(const std::string& text) {
    if (!TrimBlanks(text).empty()) {
        MemTableError(msg::SMasterDetailNotAvailable);
    }
}

// As with master fields, only blank text passes.
void TVaskMemTable::SetDetailFields(const std::string& text) {
    if (!TrimBlanks(text).empty()) {
        MemTableError(msg::SMasterDetailNotAvailable);
    }
}

// Does nothing beyond checking setup: it throws unless versioning is enabled in
// mtvmAllSinceCheckPoint mode.
void TVaskMemTable::OpenTransaction() {
    if (!EnableVersioning() || VersioningMode() != TVaskVersioningMode::mtvmAllSinceCheckPoint) {
        MemTableError(msg::STransactionVersioning);
    }
}

void TVaskMemTable::Progress(int percent, TVaskProgressCode code) {
    // OnProgress is called only for codes whose bit is set in `progressFlags_`.
    if (OnProgress && (progressFlags_ & ProgressBit(code))) {
        OnProgress(*this, percent, code);
    }
}

// ---------------------------------------------------------------- field lists

void TVaskMemTable::BuildFieldList(TVaskFieldList& list, std::string_view text) {
    // `recalcOnIndex_` is reset here and set again if any listed field is calculated, so it
    // reflects the list built last. AcceptRecord uses it to compute calculated fields before
    // testing a record.
    list.Clear();
    recalcOnIndex_ = false;
    ForEachFieldName(text, [&](std::string_view name, std::string_view letters) {
        TField& field = FieldByName(name);
        const bool kindOk = field.FieldKind() == fkData || field.Calculated();
        if (!kindOk || !IsOrderable(field.DataType())) {
            MemTableError(FormatMessage(msg::SCannotIndexOnField, field.DisplayName().c_str()));
        }
        list.Add(&field, OptionLetters(letters));
        if (field.Calculated()) {
            recalcOnIndex_ = true;
        }
    });
}

void TVaskMemTable::SetFieldListOptions(TVaskFieldList& list, TVaskCompareOptions option,
                                        std::string_view text) const {
    // Fields named in the text get the option bit set, and every other field in the list has it
    // cleared. Names that FindField cannot resolve are ignored without error.
    std::vector<const TField*> named;
    ForEachFieldName(text, [&](std::string_view name, std::string_view) {
        if (const TField* field = FindField(name)) {
            named.push_back(field);
        }
    });
    for (int i = 0; i < list.Count(); ++i) {
        const bool isNamed = std::find(named.begin(), named.end(), list.Fields(i)) != named.end();
        list.SetOptions(i, isNamed ? (list.Options(i) | option)
                                   : static_cast<TVaskCompareOptions>(list.Options(i) & ~option));
    }
}

// ---------------------------------------------------------------- open and close

void TVaskMemTable::InternalInitFieldDefs() {
    // When fields exist before opening, FieldDefs is rebuilt from their data fields only, so
    // calculated and lookup fields never become defs.
    if (FieldCount() > 0) {
        FieldDefs().Clear();
        for (int i = 0; i < FieldCount(); ++i) {
            const TField& field = Field(i);
            if (field.FieldKind() == fkData) {
                FieldDefs().Add(field.FieldName(), field.DataType(), field.Size(),
                                field.Required());
            }
        }
    }
    autoIncField_ = nullptr;
    // Only the first ftAutoInc field is tracked; the loop stops once one is found.
    for (int i = 0; i < FieldCount() && autoIncField_ == nullptr; ++i) {
        if (Field(i).DataType() == ftAutoInc) {
            autoIncField_ = &Field(i);
        }
    }
    // Sets the maximum to one below the minimum, so the first DoOnNewRecord proposes exactly
    // AutoIncMinValue.
    store_->SetAutoIncMax(store_->AutoIncMinValue() - 1);
}

void TVaskMemTable::InternalOpen() {
    TVaskStoreLock lock(*store_);
    // With no fields declared up front, fields are created from the defs and the defs are then
    // rederived from them. The catch undoes the binding and destroys only fields made here, so a
    // failed open leaves the declared fields intact.
    const bool ownFields = FieldCount() > 0;
    try {
        InternalInitFieldDefs();
        if (!ownFields) {
            store_->CheckFieldDefs();
            CreateFields();
            InternalInitFieldDefs();
        }
        BindFields(true);
        store_->ComputeLayout();
    } catch (...) {
        BindFields(false);
        if (!ownFields) {
            DestroyFields();
        }
        throw;
    }
    // The cursor starts before the first row, and user indexes are rebuilt from `indexDefs_` on
    // every open.
    isOpen_ = true;
    curRec_ = -1;
    lastChangePos_ = -1;
    indexes_->DropUserIndexes();
    sortIndex_ = nullptr;
    currentIndex_ = indexes_->RowOrderIndex();
    indexFieldList_.Clear();
    for (int i = 0; i < indexDefs_.Count(); ++i) {
        indexes_->AddFromIndexDef(indexDefs_[i]);
    }
    beforeCloseRan_ = false;
}

void TVaskMemTable::DoAfterOpen() {
    // The guard stops nested runs. It is reset on an exception, so a later open runs again.
    if (inAfterOpen_) {
        return;
    }
    inAfterOpen_ = true;
    try {
        indexes_->MarkAllStale();
        indexes_->RebuildAll();
        if (!indexFieldNames_.empty()) {
            // The saved choice is copied and cleared before it is replayed. If the lookup finds
            // nothing, the choice stays cleared rather than pointing at a missing index. Field
            // names take precedence over an index name.
            const std::string text = indexFieldNames_;
            indexFieldNames_.clear();
            SetIndexFieldNames(text);
        } else if (!indexName_.empty()) {
            const std::string name = indexName_;
            indexName_.clear();
            SetIndexName(name);
        }
        LoadPersistent();
        ParseFilter();
    } catch (...) {
        inAfterOpen_ = false;
        throw;
    }
    inAfterOpen_ = false;
    TDataSet::DoAfterOpen();
}

void TVaskMemTable::RunBeforeClose() {
    // Runs once per open, since InternalOpen resets the flag. A pending edit or insert is
    // cancelled before the base event and SavePersistent run.
    if (beforeCloseRan_) {
        return;
    }
    if (State() == dsEdit || State() == dsInsert) {
        Cancel();
    }
    TDataSet::DoBeforeClose();
    SavePersistent();
    beforeCloseRan_ = true;
}

void TVaskMemTable::DoBeforeClose() {
    RunBeforeClose();
}

void TVaskMemTable::InternalClose() {
    TVaskStoreLock lock(*store_);
    DetachBlobStreams();
    // Only the store's owner empties it. Before that, every open table on the store clears its
    // indexes so none keeps pointers to records that are being freed.
    if (store_->Owner() == this) {
        store_->ForEachOpenTable([](TVaskMemTable& table) { table.Indexes().ClearAll(); });
        store_->EmptyStore();
    }
    indexes_->DropUserIndexes();
    equalityIndexes_->Clear();
    sortIndex_ = nullptr;
    currentIndex_ = indexes_->RowOrderIndex();
    indexFieldList_.Clear();
    curRec_ = -1;
    isOpen_ = false;
    recordOverride_ = nullptr;
    filterRecord_ = nullptr;
    filterTree_.reset();
    BindFields(false);
    // Default fields were created by InternalOpen, so they are destroyed again on close.
    if (DefaultFields()) {
        DestroyFields();
    }
}

// ---------------------------------------------------------------- record buffers

TRecordBuffer TVaskMemTable::AllocRecordBuffer() {
    return store_->NewRecord();
}

void TVaskMemTable::FreeRecordBuffer(TRecordBuffer& buffer) {
    // A buffer owns the blocks written into it while it was edited.
    store_->DisposeRecord(Record(buffer), true, false);
    // The caller's handle is nulled so it cannot be used after disposal.
    buffer = nullptr;
}

void TVaskMemTable::InternalInitRecord(TRecordBuffer buffer) {
    // Out-of-line values are released before the reset so a reused buffer does not keep blocks
    // from its previous record.
    store_->DropOutOfLineValues(Record(buffer));
    store_->ResetRecord(Record(buffer));
}

void TVaskMemTable::ClearCalcFields(TRecordBuffer buffer) {
    // Zeroes only the calculated-field area of the values and leaves the data fields alone.
    std::memset(Record(buffer)->Values + store_->CalcAreaStart(), 0,
                static_cast<std::size_t>(store_->CalcAreaSize()));
}

void TVaskMemTable::ComputeCalcFields(TVaskRecord* record) {
    CalculateFields(record);
}

void TVaskMemTable::FillBuffer(TVaskRecord* buffer, TVaskRecord* stored) {
    store_->DropOutOfLineValues(buffer);
    store_->ResetRecord(buffer);
    store_->CopyRecordValues(stored, buffer);
    // Position, slot and serial are stamped so that InternalSetToRecord can later tell whether the
    // stored record is still the same one. `InStore` 0 marks a cursor copy, so SetFieldData on it
    // does not note a store change.
    buffer->IndexPos = curRec_;
    buffer->SlotNo = stored->SlotNo;
    buffer->SerialNo = stored->SerialNo;
    store_->SetBookmark(buffer, tableNo_, store_->BookmarkOf(stored));
    store_->SetBookmarkFlag(buffer, tableNo_, TBookmarkFlag::bfCurrent);
    buffer->InStore = 0;
    if (recalcOnFetch_) {
        GetCalcFields(buffer);
    }
}

TGetResult TVaskMemTable::GetRecord(TRecordBuffer buffer, TGetMode mode) {
    TVaskStoreLock lock(*store_);
    const int count = currentIndex_->Count();
    // The index may have shrunk since the last move, so the cursor is clamped to the count. gmNext
    // from -1 tries row 0 first, and gmPrior from `count` tries `count - 1` first. Rejected
    // records are stepped over. On failure the cursor stays on the last row tried.
    curRec_ = std::min(curRec_, count);
    bool found = false;
    TGetResult failure = TGetResult::grError;
    switch (mode) {
    case TGetMode::gmCurrent:
        // gmCurrent reports grError both when the cursor is out of range and when its record is
        // rejected.
        found = curRec_ >= 0 && curRec_ < count &&
                AcceptRecord(currentIndex_->Reference(curRec_), false);
        break;
    case TGetMode::gmNext:
        failure = TGetResult::grEOF;
        while (!found && curRec_ < count - 1) {
            ++curRec_;
            found = AcceptRecord(currentIndex_->Reference(curRec_), false);
        }
        break;
    case TGetMode::gmPrior:
        failure = TGetResult::grBOF;
        while (!found && curRec_ > 0) {
            --curRec_;
            found = AcceptRecord(currentIndex_->Reference(curRec_), false);
        }
        break;
    }
    if (!found) {
        return failure;
    }
    FillBuffer(Record(buffer), currentIndex_->Reference(curRec_));
    return TGetResult::grOK;
}

void TVaskMemTable::InternalLast() {
    // The cursor is placed one past the end, so the next gmPrior starts at the last row.
    curRec_ = currentIndex_->Count();
}

TVaskRecord* TVaskMemTable::CurrentStoredRecord() const {
    // Throws unless the cursor is on a real row of the current index.
    if (curRec_ < 0 || curRec_ >= currentIndex_->Count()) {
        DatabaseError(msg::SRecordNotFound);
    }
    return currentIndex_->Reference(curRec_);
}

// ---------------------------------------------------------------- the record test

bool TVaskMemTable::NeedsRecordTest() const {
    // A per-record test is needed only when the store keeps deleted records or an active filter
    // has an expression or a handler. Otherwise every indexed record is accepted.
    return store_->HoldsDeletedRecords() ||
           (Filtered() && (filterTree_ != nullptr || static_cast<bool>(OnFilterRecord)));
}

bool TVaskMemTable::AcceptRecord(TVaskRecord* record, bool force) {
    // `force` skips the quick exits and applies the filter even when Filtered is off; FindRecord
    // relies on this. A deleted status is always rejected.
    if (!force && !NeedsRecordTest()) {
        return true;
    }
    if (record->ChangeStatus == kDeletedStatus) {
        return false;
    }
    // With filtering off the deleted status is all there is to test.
    if (!force && !Filtered()) {
        return true;
    }
    // The dsFilter state plus `filterRecord_` make field reads inside OnFilterRecord resolve to
    // `record`. Both are restored on every exit, including exceptions, so nested calls stay
    // correct.
    TVaskRecord* savedFilter = filterRecord_;
    filterRecord_ = record;
    const TDataSetState saved = SetTempState(dsFilter);
    bool accept = true;
    try {
        if (recalcOnIndex_) {
            CalculateFields(record);
        }
        if (force || Filtered()) {
            if (OnFilterRecord) {
                OnFilterRecord(*this, accept);
            }
            // The expression is evaluated only if the handler left the record accepted.
            if (accept && filterTree_ != nullptr) {
                accept = EvaluateFilter(record, *filterTree_);
            }
        }
    } catch (...) {
        RestoreState(saved);
        filterRecord_ = savedFilter;
        throw;
    }
    RestoreState(saved);
    filterRecord_ = savedFilter;
    return accept;
}

bool TVaskMemTable::EvaluateFilter(TVaskRecord* record, const TFilterNode& tree) {
    // `recordOverride_` takes priority in ActiveRecordFor, so the evaluator reads fields of
    // `record` whatever the state is. The previous override is restored afterwards.
    TVaskRecord* saved = recordOverride_;
    recordOverride_ = record;
    bool result = false;
    try {
        result = TFilterExprEvaluator(*this).EvaluateBoolean(tree);
    } catch (...) {
        recordOverride_ = saved;
        throw;
    }
    recordOverride_ = saved;
    return result;
}

void TVaskMemTable::ParseFilter() {
    // The old tree is dropped first, so a parse error leaves no filter expression rather than the
    // stale one.
    filterTree_.reset();
    const std::string_view text = TrimBlanks(Filter());
    if (!text.empty()) {
        filterTree_ = ParseFilterExpression(text, FilterOptions());
    }
}

void TVaskMemTable::SetFilterText(const std::string& text) {
    TDataSet::SetFilterText(text);
    // While closed, only the text is kept; DoAfterOpen parses it. When open, the cursor returns to
    // the first row only if filtering is on.
    if (isOpen_) {
        ParseFilter();
        if (Filtered()) {
            First();
        }
    }
}

void TVaskMemTable::SetFilteredImpl(bool value) {
    TDataSet::SetFilteredImpl(value);
    // Turning filtering on parses the current text. Either way the visible rows change, so the
    // cursor goes to the first row.
    if (isOpen_) {
        if (value) {
            ParseFilter();
        }
        First();
    }
}

bool TVaskMemTable::FindRecord(bool restart, bool goForward) {
    CheckBrowseMode();
    DoBeforeScroll();
    SetFound(false);
    UpdateCursorPos();
    CursorPosChanged();
    bool found = false;
    {
        TVaskStoreLock lock(*store_);
        const int count = currentIndex_->Count();
        // Restarting puts the cursor just outside the range, -1 forward or `count` backward, so
        // the first step lands on row 0 or on row `count - 1`.
        if (restart) {
            curRec_ = goForward ? -1 : count;
        }
        curRec_ = std::min(curRec_, count);
        if (goForward) {
            // Records are tested with `force`, so the filter applies even when Filtered is off.
            while (!found && curRec_ < count - 1) {
                ++curRec_;
                found = AcceptRecord(currentIndex_->Reference(curRec_), true);
            }
        } else {
            while (!found && curRec_ > 0) {
                --curRec_;
                found = AcceptRecord(currentIndex_->Reference(curRec_), true);
            }
        }
    }
    // When nothing is found, the cursor stays where the search stopped and no after-scroll event
    // fires.
    if (found) {
        SetFound(true);
        Resync(rmExact | rmCenter);
        DoAfterScroll();
    }
    return found;
}

// ---------------------------------------------------------------- count and number

int TVaskMemTable::GetRecordCount() {
    if (!isOpen_) {
        DatabaseError(msg::SDataSetClosed);
    }
    TVaskStoreLock lock(*store_);
    // With no per-record test, the count is the index size. Otherwise every indexed record is
    // tested, which costs a full pass.
    if (!NeedsRecordTest()) {
        return currentIndex_->Count();
    }
    int count = 0;
    for (int i = 0; i < currentIndex_->Count(); ++i) {
        if (AcceptRecord(currentIndex_->Reference(i), false)) {
            ++count;
        }
    }
    return count;
}

int TVaskMemTable::GetRecNo() {
    if (!isOpen_ || ActiveBuffer() == nullptr) {
        return -1;
    }
    // IndexPos is the zero-based position set by FillBuffer. For example, 4 gives RecNo 5, and a
    // negative position gives -1.
    const int pos = Record(ActiveBuffer())->IndexPos;
    return pos < 0 ? -1 : pos + 1;
}

void TVaskMemTable::SetRecNoImpl(int value) {
    CheckActive();
    const int recNo = GetRecNo();
    // Values out of range or equal to the current number are ignored. The range uses the
    // unfiltered index count. The move is relative: from 2 to 5 it calls MoveBy(3).
    if (value >= 1 && value <= currentIndex_->Count() && value != recNo) {
        MoveBy(value - recNo);
        CursorPosChanged();
    }
}

// ---------------------------------------------------------------- bookmarks

void TVaskMemTable::GetBookmarkData(TRecordBuffer buffer, TBookmark& bookmark) {
    // Each record holds bookmark data per table, selected by `tableNo_`.
    store_->GetBookmark(Record(buffer), tableNo_, bookmark);
}

void TVaskMemTable::SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) {
    store_->SetBookmark(Record(buffer), tableNo_, bookmark);
}

TBookmarkFlag TVaskMemTable::GetBookmarkFlag(TRecordBuffer buffer) {
    return store_->GetBookmarkFlag(Record(buffer), tableNo_);
}

void TVaskMemTable::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
    store_->SetBookmarkFlag(Record(buffer), tableNo_, flag);
}

bool TVaskMemTable::BookmarkValid(const TBookmark& bookmark) {
    // A bookmark is valid while the store still resolves it to a record.
    return store_->BookmarkRecord(bookmark) != nullptr;
}

int TVaskMemTable::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
    const TVaskRecord* ra = store_->BookmarkRecord(a);
    const TVaskRecord* rb = store_->BookmarkRecord(b);
    if (ra == nullptr || rb == nullptr) {
        // Unresolvable bookmarks sort after resolvable ones and compare equal to each other.
        return ra == rb ? 0 : ra == nullptr ? 1 : -1;
    }
    int result = 0;
    // Under a user index, key order decides first and index position breaks ties. In row order
    // only the slot number counts. The result is normalized to -1, 0 or 1.
    if (currentIndex_ != indexes_->RowOrderIndex()) {
        result = currentIndex_->CompareInIndex(nullptr, ra, false, true, rb);
        if (result == 0) {
            result = ra->IndexPos - rb->IndexPos;
        }
    }
    if (result == 0) {
        result = ra->SlotNo - rb->SlotNo;
    }
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

// Moves the cursor to a stored record when the current index shows it; `hint` is where it was
// last seen.
void TVaskMemTable::FindPosition(TVaskRecord* stored, int hint) {
    // The hint is tried before searching the index. If the record is not found, the cursor is left
    // unchanged.
    if (hint >= 0 && hint < currentIndex_->Count() && currentIndex_->Reference(hint) == stored) {
        curRec_ = hint;
        return;
    }
    int position = -1;
    currentIndex_->FindRecordPosition(stored, position, false);
    if (position >= 0) {
        curRec_ = position;
    }
}

void TVaskMemTable::InternalGotoBookmark(const TBookmark& bookmark) {
    if (bookmark.Empty()) {
        // An empty bookmark is an error. A bookmark that no longer resolves is ignored and leaves
        // the cursor unchanged.
        MemTableError(FormatMessage(msg::SBookmarkNotFound, -200));
    }
    TVaskStoreLock lock(*store_);
    if (TVaskRecord* stored = store_->BookmarkRecord(bookmark)) {
        FindPosition(stored, stored->IndexPos);
    }
}

void TVaskMemTable::InternalSetToRecord(TRecordBuffer buffer) {
    const TVaskRecord* record = Record(buffer);
    // A record that was never stored (a new one) has no place to go to.
    TVaskRecord* stored = store_->Slot(record->SlotNo);
    // A slot whose serial differs has been reused by another record, so the buffered record is no
    // longer stored.
    if (stored == nullptr || stored->SerialNo != record->SerialNo) {
        return;
    }
    TVaskStoreLock lock(*store_);
    FindPosition(stored, record->IndexPos);
}

TUpdateStatus TVaskMemTable::UpdateStatus() {
    const TVaskRecord* record = ActiveRecordFor();
    if (record == nullptr) {
        return TDataSet::UpdateStatus();
    }
    // Change statuses above 3 all report as 3.
    return static_cast<TUpdateStatus>(std::min<int>(record->ChangeStatus, 3));
}

// ---------------------------------------------------------------- field values

TVaskRecord* TVaskMemTable::ActiveRecordFor() const {
    // An override wins; otherwise the state picks the record. dsOldValue reads the stored record
    // behind the buffer, or the buffer itself when it was never stored (negative slot). Unlisted
    // states give nullptr.
    if (recordOverride_ != nullptr) {
        return recordOverride_;
    }
    switch (State()) {
    case dsBrowse:
    case dsEdit:
    case dsInsert:
    case dsNewValue:
    case dsCurValue:
    case dsBlockRead:
        return Record(ActiveBuffer());
    case dsCalcFields:
    case dsInternalCalc:
        return Record(CalcBuffer());
    case dsFilter:
        return filterRecord_;
    case dsOldValue: {
        TVaskRecord* buffer = Record(ActiveBuffer());
        if (buffer == nullptr || buffer->SlotNo < 0) {
            return buffer;
        }
        return store_->Slot(buffer->SlotNo);
    }
    default:
        return nullptr;
    }
}

bool TVaskMemTable::GetFieldData(const TField& field, void* buffer) {
    if (!isOpen_) {
        return false;
    }
    TVaskStoreLock lock(*store_);
    const TVaskRecord* record = ActiveRecordFor();
    const std::uint8_t* slot = store_->FieldSlot(record, field);
    if (slot == nullptr) {
        return false;
    }
    // The slot's first byte is a presence flag (1 means a value is present) and the value follows
    // it. A null buffer asks only whether a value is present, and blobs report presence only.
    const bool hasValue = slot[0] == 1;
    if (!hasValue || buffer == nullptr || IsBlobType(field.DataType())) {
        return hasValue;
    }
    const auto size = static_cast<std::size_t>(field.DataSize());
    if (store_->OutOfLine(field)) {
        store_->ReadOutOfLineInto(record, field, static_cast<std::uint8_t*>(buffer), size);
        // The last byte is forced to zero so out-of-line text copied into `buffer` always ends in
        // a terminator.
        if (IsTextType(field.DataType())) {
            static_cast<char*>(buffer)[size - 1] = '\0';
        }
    } else {
        std::memcpy(buffer, slot + 1, size);
    }
    return true;
}

void TVaskMemTable::SetFieldData(TField& field, const void* buffer) {
    if (!isOpen_) {
        return;
    }
    TVaskStoreLock lock(*store_);
    const TDataSetState state = State();
    // Writes are allowed only in editing, key, calc, filter and new-value states.
    switch (state) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
        break;
    default:
        DatabaseError(msg::SNotEditing);
    }
    // Calculated fields are computed for read-only tables too.
    const bool computing = state == dsCalcFields || state == dsInternalCalc;
    // A read-only table still accepts calculated values, and a read-only field can still be set as
    // a search key in dsSetKey.
    if ((readOnly_ && !computing) || (field.ReadOnly() && state != dsSetKey)) {
        MemTableError(FormatMessage(msg::SFieldReadOnly, field.DisplayName().c_str()));
    }
    TVaskRecord* record = ActiveRecordFor();
    std::uint8_t* slot = store_->FieldSlot(record, field);
    if (slot == nullptr) {
        return;
    }
    // Validated before anything is stored, so a refused value leaves the old one whole.
    if (field.FieldKind() == fkData || field.Calculated()) {
        ValidateField(field, buffer);
    }
    const auto size = static_cast<std::size_t>(field.DataSize());
    if (store_->OutOfLine(field)) {
        store_->WriteOutOfLine(record, field, buffer);
    } else {
        // Only writes into a record held in the store are noted as store changes; cursor buffers
        // are not.
        if (record->InStore != 0) {
            store_->NoteChange();
        }
        slot[0] = buffer != nullptr ? 1 : 0;
        if (buffer != nullptr) {
            std::memcpy(slot + 1, buffer, size);
            if (IsTextType(field.DataType())) {
                // The value starts at `slot + 1`, so `slot[size]` is its last byte, which becomes
                // the terminator.
                slot[size] = 0;
            }
        } else {
            std::memset(slot + 1, 0, size);
        }
    }
    // FieldChanged is not raised while computing fields, filtering or setting new values.
    if (state != dsCalcFields && state != dsFilter && state != dsNewValue) {
        FieldChanged(field);
    }
}

// Writes a Variant into a key record with no state check and no validation. Null or empty clears
// the field. Unsupported types, and date values that fail conversion, leave the key unchanged.
void TVaskMemTable::SetKeyField(const TField& field, TVaskRecord* key, const Variant& value) {
    std::uint8_t* slot = store_->FieldSlot(key, field);
    if (slot == nullptr) {
        return;
    }
    const auto size = static_cast<std::size_t>(field.DataSize());
    if (value.IsNull() || value.IsEmpty()) {
        if (store_->OutOfLine(field)) {
            store_->WriteOutOfLine(key, field, nullptr);
        } else {
            slot[0] = 0;
        }
        return;
    }
    // The scratch area starts zeroed: 512 bytes on the stack, or a heap vector when the field is
    // larger. Bytes the value does not fill therefore stay zero.
    std::uint8_t small[512] = {};
    std::vector<std::uint8_t> large;
    std::uint8_t* bytes = small;
    if (size > sizeof small) {
        large.assign(size, 0);
        bytes = large.data();
    }
    bool stored = true;
    switch (field.DataType()) {
    case ftString:
    case ftFixedChar: {
        const std::string converted = value.Text() != nullptr ? std::string() : value.AsString();
        const std::string& text = value.Text() != nullptr ? *value.Text() : converted;
        // At most `size - 1` bytes are copied, the length being chosen by cp932::CharBoundary, so
        // the zeroed last byte ends the text. For a field of size 20, at most 19 bytes are copied.
        std::memcpy(bytes, text.data(), cp932::CharBoundary(text, size - 1));
        break;
    }
    case ftSmallint:
    case ftWord: {
        const auto v = static_cast<std::uint16_t>(value.AsInteger());
        std::memcpy(bytes, &v, 2);
        break;
    }
    case ftInteger:
    case ftAutoInc: {
        const std::int32_t v = value.AsInteger();
        std::memcpy(bytes, &v, 4);
        break;
    }
    case ftLargeint: {
        const std::int64_t v = value.AsInt64();
        std::memcpy(bytes, &v, 8);
        break;
    }
    case ftBoolean: {
        // Booleans are stored as a 2-byte 0 or 1.
        const std::uint16_t v = value.AsBoolean() ? 1 : 0;
        std::memcpy(bytes, &v, 2);
        break;
    }
    case ftFloat:
    case ftCurrency: {
        const double v = value.AsFloat();
        std::memcpy(bytes, &v, 8);
        break;
    }
    case ftDate:
    case ftTime:
    case ftDateTime:
        stored = TDateTimeField::ToNative(
            field.DataType(),
            value.Type() == TVarType::String ? value.AsDateTime() : TDateTime(value.AsFloat()),
            bytes);
        break;
    default:
        stored = false;
        break;
    }
    if (!stored) {
        return;
    }
    if (store_->OutOfLine(field)) {
        store_->WriteOutOfLine(key, field, bytes);
    } else {
        slot[0] = 1;
        std::memcpy(slot + 1, bytes, size);
    }
}

bool TVaskMemTable::GetIsIndexField(const TField& field) const {
    // A field counts as an index field when it is in the field list of the current index.
    return indexFieldList_.IndexOf(&field) >= 0;
}

// ---------------------------------------------------------------- edit cycle

void TVaskMemTable::DoBeforeInsert() {
    // The row number is kept so InternalPost can insert the new record at the position the cursor
    // had.
    insertRecNo_ = GetRecNo();
    TDataSet::DoBeforeInsert();
}

void TVaskMemTable::DoOnNewRecord() {
    // Default expressions are applied first, then the base event and its handlers. Auto-increment
    // is proposed last, so it overrides both. For example, a maximum of 41 gives 42.
    for (int i = 0; i < FieldCount(); ++i) {
        TField& field = Field(i);
        if (!field.DefaultExpression().empty()) {
            field.SetAsString(field.DefaultExpression());
        }
    }
    TDataSet::DoOnNewRecord();
    if (autoIncField_ != nullptr) {
        autoIncField_->SetAsInteger(store_->AutoIncMax() + 1);
    }
}

void TVaskMemTable::DoBeforePost() {
    TDataSet::DoBeforePost();
    // A larger value entered by the user raises the maximum. For example, posting 100 when the
    // maximum is 42 makes the next proposal 101.
    if (autoIncField_ != nullptr && !autoIncField_->IsNull()) {
        const int value = autoIncField_->AsInteger();
        if (value > store_->AutoIncMax()) {
            store_->SetAutoIncMax(value);
        }
    }
}

void TVaskMemTable::InternalPost() {
    TVaskStoreLock lock(*store_);
    TVaskRecord* buffer = Record(ActiveBuffer());
    if (State() == dsInsert) {
        // Uniqueness is checked before anything is stored. If storing the clone fails, the clone
        // is freed and the buffer is untouched.
        indexes_->CheckUnique(buffer, nullptr);
        TVaskRecord* record = store_->CloneRecord(buffer, true);
        try {
            store_->StoreRecord(record);
        } catch (...) {
            store_->DisposeRecord(record, true, false);
            throw;
        }
        store_->DropOutOfLineValues(buffer);
        record->TxLevel = store_->TransactionLevel();
        record->InStore = 1;
        // A record appended at EOF passes -1; otherwise the row number saved in DoBeforeInsert is
        // used.
        const int insertPosition =
            GetBookmarkFlag(buffer) == TBookmarkFlag::bfEOF ? -1 : insertRecNo_;
        store_->ReflectChangeAll(TVaskChangeKind::Insert, nullptr, insertPosition, record, this);
        equalityIndexes_->RecordAdded(record);
    } else {
        TVaskRecord* stored = CurrentStoredRecord();
        // The stored record itself is excluded from the uniqueness check. Equality indexes drop it
        // before its values change and re-add it afterwards, so they never hold entries keyed by
        // old values.
        indexes_->CheckUnique(buffer, stored);
        store_->ReflectChangeAll(TVaskChangeKind::Edit, stored, curRec_, buffer, this);
        equalityIndexes_->RecordRemoved(stored);
        store_->MoveRecordValues(buffer, stored);
        equalityIndexes_->RecordAdded(stored);
        stored->InStore = 1;
        stored->TxLevel = store_->TransactionLevel();
    }
}

// Takes ownership of `record`: if the uniqueness check or storing fails, it is disposed before the
// exception propagates. Records are always appended, with position -1.
void TVaskMemTable::AppendStoredRecord(TVaskRecord* record) {
    CheckActive();
    TVaskStoreLock lock(*store_);
    try {
        indexes_->CheckUnique(record, nullptr);
        store_->StoreRecord(record);
    } catch (...) {
        store_->DisposeRecord(record, true, false);
        throw;
    }
    record->TxLevel = store_->TransactionLevel();
    store_->ReflectChangeAll(TVaskChangeKind::Insert, nullptr, -1, record, this);
    equalityIndexes_->RecordAdded(record);
}

void TVaskMemTable::InternalDelete() {
    TVaskStoreLock lock(*store_);
    TVaskRecord* stored = CurrentStoredRecord();
    // The change is reflected while the record is still stored, before UnstoreRecord.
    store_->ReflectChangeAll(TVaskChangeKind::Delete, stored, curRec_, nullptr, this);
    equalityIndexes_->RecordRemoved(stored);
    store_->UnstoreRecord(stored);
}

int TVaskMemTable::DeleteBookmarks(const std::vector<TBookmark>& bookmarks) {
    CheckActive();
    CheckBrowseMode();
    if (!CanModify()) {
        DatabaseError(msg::SDataSetReadOnly);
    }
    // The set drops duplicate bookmarks and null is skipped, so unresolvable ones are ignored. For
    // example, three bookmarks with two on one record and one stale delete 1 record. Every table's
    // indexes are purged in one pass before any record is unstored.
    std::unordered_set<const TVaskRecord*> gone;
    std::vector<TVaskRecord*> records;
    {
        TVaskStoreLock lock(*store_);
        for (const TBookmark& bookmark : bookmarks) {
            TVaskRecord* stored = store_->BookmarkRecord(bookmark);
            if (stored != nullptr && gone.insert(stored).second) {
                records.push_back(stored);
            }
        }
        if (records.empty()) {
            return 0;
        }
        store_->ForEachOpenTable(
            [&gone](TVaskMemTable& table) { table.Indexes().RemoveRecords(gone); });
        for (TVaskRecord* stored : records) {
            equalityIndexes_->RecordRemoved(stored);
            store_->UnstoreRecord(stored);
        }
    }
    First();
    RefreshOtherTables();
    return static_cast<int>(records.size());
}

void TVaskMemTable::RefreshOtherTables() {
    // Only other tables in browse state resync; tables in the middle of an edit are left alone.
    if (attachedAutoRefresh_) {
        store_->ForEachOpenTable([this](TVaskMemTable& table) {
            if (&table != this && table.State() == dsBrowse) {
                table.Resync(rmNone);
            }
        });
    }
}

void TVaskMemTable::DoAfterPost() {
    RefreshOtherTables();
    // With auto reposition on, the cursor moves once to `lastChangePos_`, which is then cleared.
    if (autoReposition_ && lastChangePos_ >= 0) {
        curRec_ = lastChangePos_;
        lastChangePos_ = -1;
        Resync(rmNone);
    }
    TDataSet::DoAfterPost();
}

void TVaskMemTable::DoAfterDelete() {
    RefreshOtherTables();
    TDataSet::DoAfterDelete();
}

// ---------------------------------------------------------------- indexes

void TVaskMemTable::ClampPosition() {
    // Keeps the cursor at or below the last row; an empty index gives -1.
    curRec_ = std::min(curRec_, currentIndex_->Count() - 1);
}

void TVaskMemTable::IndexRemoved(TVaskIndex* index) {
    // Prevents the table from keeping a pointer to a removed index: a removed current index falls
    // back to row order.
    if (index == currentIndex_) {
        currentIndex_ = indexes_->RowOrderIndex();
        indexFieldList_.Clear();
    }
    if (index == sortIndex_) {
        sortIndex_ = nullptr;
    }
}

void TVaskMemTable::SwitchToIndex(TVaskIndex* index) {
    // nullptr means row order.
    if (index == nullptr) {
        index = indexes_->RowOrderIndex();
    }
    if (index == currentIndex_) {
        return;
    }
    // The active record's slot is remembered so the cursor can follow the same record into the new
    // order.
    int slot = -1;
    if (isOpen_) {
        CheckBrowseMode();
        if (const TVaskRecord* buffer = Record(ActiveBuffer())) {
            slot = buffer->SlotNo;
        }
    }
    // Hidden indexes leave the saved names blank, so DoAfterOpen does not replay them.
    if (index->Hidden()) {
        indexFieldNames_.clear();
        indexName_.clear();
    } else {
        indexFieldNames_ = index->FieldText();
        indexName_ = index->Name();
    }
    currentIndex_ = index;
    if (indexFieldNames_.empty()) {
        indexFieldList_.Clear();
    } else {
        BuildFieldList(indexFieldList_, indexFieldNames_);
    }
    ClampPosition();
    // A closed table only records the choice.
    if (!isOpen_ || State() == dsInactive) {
        return;
    }
    int position = -1;
    if (slot >= 0) {
        TVaskStoreLock lock(*store_);
        currentIndex_->FindBySlot(slot, position);
    }
    // If the record is missing from the new index or fails the record test, the cursor goes to the
    // first row instead.
    if (position >= 0 && AcceptRecord(currentIndex_->Reference(position), false)) {
        curRec_ = position;
        Resync(rmNone);
    } else {
        First();
    }
}

void TVaskMemTable::ChooseIndex(std::string& stored, const std::string& text, bool byName) {
    // While closed, the text is kept for DoAfterOpen. Blank text selects row order. An unknown
    // name or field list changes nothing and raises no error.
    if (!isOpen_) {
        stored = text;
    } else if (TrimBlanks(text).empty()) {
        SwitchToIndex(indexes_->RowOrderIndex());
    } else if (TVaskIndex* index =
                   byName ? indexes_->IndexByName(text) : indexes_->IndexByFieldNames(text)) {
        SwitchToIndex(index);
    }
}

void TVaskMemTable::SetIndexFieldNames(const std::string& text) {
    ChooseIndex(indexFieldNames_, text, false);
}

void TVaskMemTable::SetIndexName(const std::string& name) {
    ChooseIndex(indexName_, name, true);
}

} // namespace kurofel
