/*
 * Implements the dataset's shared cursor behaviour on top of hooks that a descendant supplies,
 * such as InternalOpen, GetRecord and InternalPost. Records are fetched into a spare buffer and
 * swapped into the active one only on success. recordLoaded_, cursorSynced_, bof_ and eof_ track
 * what the active buffer holds and whether the descendant's cursor still stands on it.
 * UpdateCursorPos must run before any Internal* call that acts on the current record. The edit
 * cycle moves through browse, edit and insert, and a pending edit is posted or cancelled before
 * navigation. Observers are told through Notify, which drops messages under a temporary state and
 * defers them while controls are disabled.
 */
#include "memtable/dataset/DataSet.h"

#include "memtable/dataset/BlobField.h"
#include "memtable/dataset/BooleanField.h"
#include "memtable/dataset/DataSetMessages.h"
#include "memtable/dataset/DatabaseError.h"
#include "memtable/dataset/DateTimeField.h"
#include "memtable/dataset/NameText.h"
#include "memtable/dataset/NumericField.h"
#include "memtable/dataset/StringField.h"

#include <algorithm>
#include <utility>

namespace kurofel {

std::unique_ptr<TField> MakeField(std::string name, TFieldType type, int size) {
    // String and fixed-char fields have their size checked; the other fixed-size types ignore
    // size, and the blob kinds keep the requested type.
    switch (type) {
    case ftString:
    case ftFixedChar:
        CheckFieldSize(name, type, size);
        return std::make_unique<TStringField>(std::move(name), size, type);
    case ftSmallint:
        return std::make_unique<TSmallintField>(std::move(name));
    case ftInteger:
        return std::make_unique<TIntegerField>(std::move(name));
    case ftWord:
        return std::make_unique<TWordField>(std::move(name));
    case ftAutoInc:
        return std::make_unique<TAutoIncField>(std::move(name));
    case ftLargeint:
        return std::make_unique<TLargeintField>(std::move(name));
    case ftFloat:
        return std::make_unique<TFloatField>(std::move(name));
    case ftCurrency:
        return std::make_unique<TCurrencyField>(std::move(name));
    case ftBoolean:
        return std::make_unique<TBooleanField>(std::move(name));
    case ftDate:
        return std::make_unique<TDateField>(std::move(name));
    case ftTime:
        return std::make_unique<TTimeField>(std::move(name));
    case ftDateTime:
        return std::make_unique<TDateTimeField>(std::move(name));
    case ftMemo:
    case ftFmtMemo:
        return std::make_unique<TMemoField>(std::move(name), size, type);
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
        return std::make_unique<TBlobField>(std::move(name), size, type);
    default:
        break;
    }
    // Any type not listed raises the type-not-available error, so this function never falls off
    // its end.
    DatabaseError(FormatMessage(msg::SFieldTypeNotAvailable, name.c_str(),
                                std::string(FieldTypeName(type)).c_str()));
}

TDataSet::~TDataSet() {
    // A descendant closes itself in its own destructor; this only releases what is left.
    for (auto& field : fields_) {
        // Detaches every field before the owned fields are destroyed, so none of them keeps
        // pointing at this dataset.
        field->dataSet_ = nullptr;
    }
}

// ---------------------------------------------------------------- state

void TDataSet::CheckActive() const {
    if (!Active()) {
        DatabaseError(msg::SDataSetClosed);
    }
}

void TDataSet::CheckInactive() const {
    if (Active()) {
        DatabaseError(msg::SDataSetOpen);
    }
}

void TDataSet::CheckCanModify() const {
    if (!CanModify()) {
        DatabaseError(msg::SDataSetReadOnly);
    }
}

void TDataSet::SetState(TDataSetState value) {
    if (state_ != value) {
        // Every real state change resets modified_ and tells the observers.
        state_ = value;
        modified_ = false;
        NotifyStateChanged();
    }
}

TDataSetState TDataSet::SetTempState(TDataSetState value) {
    const TDataSetState old = state_;
    state_ = value;
    // A temporary state sends no notification and raises the depth that makes Notify drop
    // messages. Each call must be paired with RestoreState, passing back the state it returned.
    ++tempStateDepth_;
    return old;
}

void TDataSet::RestoreState(TDataSetState value) {
    --tempStateDepth_;
    state_ = value;
}

void TDataSet::SetActive(bool value) {
    if (value == Active()) {
        return;
    }
    if (value) {
        DoBeforeOpen();
        OpenCursor();
        SetState(dsBrowse);
        InternalFirst();
        // The first record is fetched with gmNext from the position InternalFirst sets. bof_ is
        // always set, and eof_ is set only when no record came.
        recordLoaded_ = Fetch(TGetMode::gmNext) == TGetResult::grOK;
        bof_ = true;
        eof_ = !recordLoaded_;
        DoAfterOpen();
        if (!IsEmpty()) {
            DoAfterScroll();
        }
        NotifyDataSetChanged();
    } else {
        DoBeforeClose();
        // The state goes inactive before the cursor is closed.
        SetState(dsInactive);
        CloseCursor();
        NotifyDataSetChanged();
        DoAfterClose();
    }
}

void TDataSet::OpenCursor() {
    try {
        InternalOpen();
        activeBuffer_ = AllocRecordBuffer();
        tempBuffer_ = AllocRecordBuffer();
        InternalInitRecord(activeBuffer_);
        InternalInitRecord(tempBuffer_);
    } catch (...) {
        // A failed open frees any buffer it made and closes the cursor if it opened, then
        // rethrows.
        FreeBuffers();
        if (IsCursorOpen()) {
            InternalClose();
        }
        throw;
    }
    recordLoaded_ = false;
    cursorSynced_ = false;
}

void TDataSet::CloseCursor() {
    ClearBuffers();
    FreeBuffers();
    InternalClose();
}

void TDataSet::CloseWithoutEvents() noexcept {
    state_ = dsInactive;
    ClearBuffers();
    // Errors are swallowed and no events or notifications are sent, which keeps the noexcept
    // promise.
    try {
        FreeBuffers();
        if (IsCursorOpen()) {
            InternalClose();
        }
    } catch (...) {
    }
}

void TDataSet::FreeBuffers() {
    if (activeBuffer_ != nullptr) {
        FreeRecordBuffer(activeBuffer_);
        activeBuffer_ = nullptr;
    }
    if (tempBuffer_ != nullptr) {
        FreeRecordBuffer(tempBuffer_);
        tempBuffer_ = nullptr;
    }
}

void TDataSet::ClearBuffers() {
    recordLoaded_ = false;
    cursorSynced_ = false;
    bof_ = true;
    eof_ = true;
}

// The record comes into the spare buffer, which becomes the active one only when it holds it.
TGetResult TDataSet::Fetch(TGetMode mode) {
    const TGetResult result = GetRecord(tempBuffer_, mode);
    if (result == TGetResult::grOK) {
        std::swap(activeBuffer_, tempBuffer_);
        cursorSynced_ = true;
    } else {
        // On failure the active buffer keeps its record, but it is marked as no longer matching
        // the cursor, so UpdateCursorPos repositions before the next move.
        cursorSynced_ = false;
    }
    return result;
}

// ---------------------------------------------------------------- navigation

void TDataSet::First() {
    // Posts or cancels a pending edit first.
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    InternalFirst();
    recordLoaded_ = Fetch(TGetMode::gmNext) == TGetResult::grOK;
    bof_ = true;
    eof_ = !recordLoaded_;
    NotifyDataSetChanged();
    DoAfterScroll();
}

void TDataSet::Last() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    InternalLast();
    recordLoaded_ = Fetch(TGetMode::gmPrior) == TGetResult::grOK;
    eof_ = true;
    bof_ = !recordLoaded_;
    NotifyDataSetChanged();
    DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    if (distance == 0) {
        return 0;
    }
    DoBeforeScroll();
    int moved = 0;
    // Nothing moves when no record is loaded. For example, a distance of 3 with only one record
    // beyond the current one fetches once, sets eof_ and returns 1.
    if (recordLoaded_) {
        UpdateCursorPos();
        const bool forward = distance > 0;
        bof_ = false;
        eof_ = false;
        while (moved != distance) {
            if (Fetch(forward ? TGetMode::gmNext : TGetMode::gmPrior) != TGetResult::grOK) {
                (forward ? eof_ : bof_) = true;
                break;
            }
            moved += forward ? 1 : -1;
        }
    }
    if (moved != 0) {
        NotifyScrolled(moved);
    }
    DoAfterScroll();
    return moved;
}

int TDataSet::RecordCount() {
    CheckActive();
    return GetRecordCount();
}

// ---------------------------------------------------------------- cursor protocol

void TDataSet::UpdateCursorPos() {
    if (cursorSynced_ || !recordLoaded_) {
        return;
    }
    // Moves the descendant's cursor back to the active buffer's record. A BOF or EOF flag sends it
    // to that end instead.
    switch (GetBookmarkFlag(activeBuffer_)) {
    case TBookmarkFlag::bfCurrent:
    case TBookmarkFlag::bfInserted:
        InternalSetToRecord(activeBuffer_);
        break;
    case TBookmarkFlag::bfBOF:
        InternalFirst();
        break;
    case TBookmarkFlag::bfEOF:
        InternalLast();
        break;
    }
    cursorSynced_ = true;
}

void TDataSet::Resync(unsigned mode) {
    // rmExact requires the record to still be found at the cursor, or SRecordNotFound is raised.
    // Otherwise the current, next and then prior record are tried in turn. For example, after
    // deleting the last record the prior record is taken and eof_ is set.
    if (mode & rmExact) {
        CursorPosChanged();
        if (GetRecord(tempBuffer_, TGetMode::gmCurrent) != TGetResult::grOK) {
            DatabaseError(msg::SRecordNotFound);
        }
        bof_ = eof_ = false;
    } else if (GetRecord(tempBuffer_, TGetMode::gmCurrent) == TGetResult::grOK) {
        bof_ = eof_ = false;
    } else if (GetRecord(tempBuffer_, TGetMode::gmNext) == TGetResult::grOK) {
        bof_ = eof_ = false;
    } else if (GetRecord(tempBuffer_, TGetMode::gmPrior) == TGetResult::grOK) {
        // The cursor stood past the last record: this is the last one.
        bof_ = false;
        eof_ = true;
    } else {
        // No record is left, so the dataset is shown empty.
        ClearBuffers();
        NotifyDataSetChanged();
        return;
    }
    std::swap(activeBuffer_, tempBuffer_);
    recordLoaded_ = true;
    cursorSynced_ = true;
    NotifyDataSetChanged();
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    UpdateCursorPos();
    InternalRefresh();
    Resync(rmNone);
}

// ---------------------------------------------------------------- edit cycle

void TDataSet::CheckBrowseMode() {
    CheckActive();
    // A pending edit is posted if any field changed, and cancelled otherwise.
    if (state_ == dsEdit || state_ == dsInsert) {
        if (modified_) {
            Post();
        } else {
            Cancel();
        }
    }
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
    InternalInitRecord(buffer);
    ClearCalcFields(buffer);
    // The inserted flag marks the buffer as a record that is not yet stored.
    SetBookmarkFlag(buffer, TBookmarkFlag::bfInserted);
}

void TDataSet::BeginInsertAppend() {
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    DoBeforeScroll();
}

// The active buffer holds the new record, and the cursor stands where it goes.
void TDataSet::EndInsertAppend() {
    recordLoaded_ = true;
    cursorSynced_ = true;
    bof_ = eof_ = false;
    InternalInsert();
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        // If OnNewRecord throws, the insert is undone: the cursor is repositioned, the descendant
        // cancels, browse is restored and the record is reloaded before rethrowing.
        UpdateCursorPos();
        InternalCancel();
        SetState(dsBrowse);
        Resync(rmNone);
        throw;
    }
    // Values set by OnNewRecord don't count as changes, so a later CheckBrowseMode cancels an
    // untouched new record instead of posting it.
    modified_ = false;
    NotifyDataSetChanged();
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Insert() {
    BeginInsertAppend();
    // UpdateCursorPos must read the active buffer's bookmark flag before InitRecord overwrites
    // that buffer.
    UpdateCursorPos();
    const bool hadRecord = recordLoaded_;
    InitRecord(activeBuffer_);
    // In an empty dataset the new record takes the BOF flag and the cursor goes to the start.
    // Otherwise it is placed at the current record.
    if (!hadRecord) {
        SetBookmarkFlag(activeBuffer_, TBookmarkFlag::bfBOF);
        InternalFirst();
    }
    EndInsertAppend();
}

void TDataSet::Append() {
    BeginInsertAppend();
    InitRecord(activeBuffer_);
    SetBookmarkFlag(activeBuffer_, TBookmarkFlag::bfEOF);
    InternalLast();
    EndInsertAppend();
}

void TDataSet::Edit() {
    if (state_ == dsEdit || state_ == dsInsert) {
        return;
    }
    // Editing an empty dataset appends a new record instead.
    if (!recordLoaded_) {
        Append();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeEdit();
    UpdateCursorPos();
    CheckOperation(&TDataSet::InternalEdit, OnEditError);
    GetCalcFields(activeBuffer_);
    SetState(dsEdit);
    NotifyRecordChanged(nullptr);
    DoAfterEdit();
}

void TDataSet::Post() {
    if (state_ != dsEdit && state_ != dsInsert) {
        // Outside edit or insert, Post only checks that the dataset is active.
        CheckActive();
        return;
    }
    DoBeforePost();
    UpdateCursorPos();
    CheckOperation(&TDataSet::InternalPost, OnPostError);
    SetState(dsBrowse);
    // The record is reloaded from where the cursor stands after the post.
    Resync(rmNone);
    DoAfterPost();
}

void TDataSet::Cancel() {
    if (state_ != dsEdit && state_ != dsInsert) {
        return;
    }
    DoBeforeCancel();
    UpdateCursorPos();
    InternalCancel();
    SetState(dsBrowse);
    Resync(rmNone);
    DoAfterCancel();
}

void TDataSet::Delete() {
    CheckActive();
    // In insert state, Delete just discards the unsaved new record.
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    if (!recordLoaded_) {
        DatabaseError(msg::SDataSetEmpty);
    }
    CheckCanModify();
    DoBeforeDelete();
    DoBeforeScroll();
    UpdateCursorPos();
    CheckOperation(&TDataSet::InternalDelete, OnDeleteError);
    SetState(dsBrowse);
    Resync(rmNone);
    DoAfterDelete();
    DoAfterScroll();
}

void TDataSet::CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& onError) {
    // The operation is retried for as long as the error handler chooses neither daFail nor
    // daAbort. daFail rethrows the original error, daAbort throws EAbort, and errors other than
    // EDatabaseError propagate at once.
    for (;;) {
        try {
            (this->*operation)();
            return;
        } catch (const EDatabaseError& e) {
            TDataAction action = TDataAction::daFail;
            if (onError) {
                onError(*this, e, action);
            }
            if (action == TDataAction::daFail) {
                throw;
            }
            if (action == TDataAction::daAbort) {
                throw EAbort();
            }
        }
    }
}

// ---------------------------------------------------------------- fields

TField* TDataSet::FindField(std::string_view name) const {
    // The first field whose name matches by SameName is returned; the search is linear.
    for (const auto& field : fields_) {
        if (SameName(field->FieldName(), name)) {
            return field.get();
        }
    }
    return nullptr;
}

TField& TDataSet::FieldByName(std::string_view name) const {
    TField* field = FindField(name);
    if (field == nullptr) {
        DatabaseError(FormatMessage(msg::SFieldNotFound, std::string(name).c_str()));
    }
    return *field;
}

int TDataSet::IndexOfField(const TField& field) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i].get() == &field) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TField& TDataSet::AddFieldObject(std::unique_ptr<TField> field) {
    // Fields can be added only while the dataset is inactive, and only with a non-empty, unique
    // name and a valid size; the dataset then owns the field.
    CheckInactive();
    if (field->FieldName().empty()) {
        DatabaseError(msg::SFieldNameMissing);
    }
    if (FindField(field->FieldName()) != nullptr) {
        DatabaseError(FormatMessage(msg::SDuplicateFieldName, field->FieldName().c_str()));
    }
    CheckFieldSize(field->FieldName(), field->DataType(), field->Size());
    field->dataSet_ = this;
    fields_.push_back(std::move(field));
    return *fields_.back();
}

TField& TDataSet::CreateField(std::string name, TFieldType type, int size, TFieldKind kind) {
    auto field = MakeField(std::move(name), type, size);
    field->fieldKind_ = kind;
    return AddFieldObject(std::move(field));
}

void TDataSet::CreateFields() {
    // Builds one field per definition, in definition order, and attaches each field directly.
    for (int i = 0; i < fieldDefs_.Count(); ++i) {
        const TFieldDef& def = fieldDefs_[i];
        auto field = MakeField(def.Name, def.DataType, def.Size);
        field->SetRequired(def.Required);
        field->dataSet_ = this;
        fields_.push_back(std::move(field));
    }
    defaultFields_ = true;
}

void TDataSet::DestroyFields() {
    fields_.clear();
    defaultFields_ = false;
}

void TDataSet::BindFields(bool binding) {
    // Calculated fields get offsets in the calculated area, each taking a one-byte flag plus its
    // DataSize. For example, a calculated Boolean then a calculated blob get offsets 0 and 3, with
    // calcFieldsSize_ 3. Data fields take FieldNo from the definition of the same name, and a
    // missing definition raises SFieldDefNotFound.
    calcFieldsSize_ = 0;
    for (auto& field : fields_) {
        field->fieldNo_ = 0;
        field->offset_ = 0;
        if (!binding) {
            continue;
        }
        if (field->Calculated()) {
            field->offset_ = calcFieldsSize_;
            calcFieldsSize_ += 1 + field->DataSize();
        } else if (field->FieldKind() == fkData) {
            const TFieldDef* def = fieldDefs_.Find(field->FieldName());
            if (def == nullptr) {
                DatabaseError(FormatMessage(msg::SFieldDefNotFound, field->FieldName().c_str()));
            }
            field->fieldNo_ = def->FieldNo;
        }
    }
}

void TDataSet::ValidateField(TField& field, const void* value) {
    if (!field.OnValidate) {
        return;
    }
    // Nested writes (a handler that sets another field) keep their own value visible.
    const void* savedValue = field.validatingValue_;
    const bool savedValidating = field.validating_;
    field.validatingValue_ = value;
    field.validating_ = true;
    try {
        field.OnValidate(field);
    } catch (...) {
        field.validatingValue_ = savedValue;
        field.validating_ = savedValidating;
        throw;
    }
    field.validatingValue_ = savedValue;
    field.validating_ = savedValidating;
}

void TDataSet::FieldChanged(TField& field) {
    // Only data and internal calculated fields mark the record as modified.
    if (field.FieldKind() == fkData || field.FieldKind() == fkInternalCalc) {
        modified_ = true;
    }
    // A change to a data field recalculates the calculated fields, except in dsSetKey state.
    if (autoCalcFields_ && state_ != dsSetKey && field.FieldKind() == fkData && recordLoaded_) {
        GetCalcFields(activeBuffer_);
    }
    if (field.OnChange) {
        field.OnChange(field);
    }
    NotifyRecordChanged(&field);
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
    const TRecordBuffer savedBuffer = calcBuffer_;
    calcBuffer_ = buffer;
    // dsCalcFields is a temporary state, so observers hear nothing while OnCalcFields runs.
    // calcBuffer_ and the state are restored even on a throw.
    const TDataSetState saved = SetTempState(dsCalcFields);
    try {
        ClearCalcFields(buffer);
        Fire(OnCalcFields);
    } catch (...) {
        RestoreState(saved);
        calcBuffer_ = savedBuffer;
        throw;
    }
    RestoreState(saved);
    calcBuffer_ = savedBuffer;
}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
    if (calcFieldsSize_ > 0) {
        CalculateFields(buffer);
    }
}

// ---------------------------------------------------------------- bookmarks

TBookmark TDataSet::GetBookmark() {
    TBookmark bookmark;
    // Only a stored record (bfCurrent) has a bookmark; inserted, BOF and EOF buffers give an empty
    // one.
    if ((state_ == dsBrowse || state_ == dsEdit || state_ == dsInsert) && recordLoaded_ &&
        GetBookmarkFlag(activeBuffer_) == TBookmarkFlag::bfCurrent) {
        GetBookmarkData(activeBuffer_, bookmark);
    }
    return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    CheckBrowseMode();
    DoBeforeScroll();
    UpdateCursorPos();
    InternalGotoBookmark(bookmark);
    Resync(rmExact | rmCenter);
    DoAfterScroll();
}

// ---------------------------------------------------------------- views

void TDataSet::DisableControls() {
    ++disableCount_;
}

void TDataSet::EnableControls() {
    // An unmatched enable is ignored. On the last enable, deferred messages go out once, and a
    // state change also sends DataSetChanged.
    if (disableCount_ == 0) {
        return;
    }
    if (--disableCount_ > 0) {
        return;
    }
    const bool state = std::exchange(pendingState_, false);
    const bool change = std::exchange(pendingChange_, false);
    if (state) {
        NotifyStateChanged();
    }
    if (state || change) {
        NotifyDataSetChanged();
    }
}

void TDataSet::AddObserver(TDataSetObserver* observer) {
    // An observer already in the list is not added twice.
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(observer);
    }
}

void TDataSet::RemoveObserver(TDataSetObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

template <class Send> void TDataSet::Notify(bool stateChange, Send send) {
    // Under a temporary state messages are dropped, not deferred. Scroll and record messages
    // deferred while controls are disabled arrive later only as one DataSetChanged.
    if (tempStateDepth_ > 0) {
        return;
    }
    if (disableCount_ > 0) {
        (stateChange ? pendingState_ : pendingChange_) = true;
        return;
    }
    // A copy of the observer list is walked, so observers may add or remove observers while being
    // told.
    for (auto* observer : std::vector<TDataSetObserver*>(observers_)) {
        send(*observer);
    }
}

void TDataSet::NotifyDataSetChanged() {
    Notify(false, [](TDataSetObserver& o) { o.DataSetChanged(); });
}

void TDataSet::NotifyStateChanged() {
    Notify(true, [](TDataSetObserver& o) { o.StateChanged(); });
}

void TDataSet::NotifyScrolled(int distance) {
    Notify(false, [distance](TDataSetObserver& o) { o.DataSetScrolled(distance); });
}

void TDataSet::NotifyRecordChanged(TField* field) {
    Notify(false, [field](TDataSetObserver& o) { o.RecordChanged(field); });
}

} // namespace kurofel
