/*
 * Implements the behaviour shared by every field: identity changes guarded by the dataset's state,
 * value access through the owning dataset, and default typed accessors. GetData and SetData are
 * the only paths to the stored bytes. IsNull, Clear and the Variant accessors build on them, while
 * subclasses convert between their own value form and those bytes. While validating_ is set,
 * GetData reads validatingValue_ instead of the dataset. Each typed getter or setter a subclass
 * does not override throws SFieldAccessError naming the field and the requested type.
 */
#include "memtable/dataset/Field.h"

#include "memtable/dataset/DataSet.h"
#include "memtable/dataset/DataSetMessages.h"
#include "memtable/dataset/DatabaseError.h"

#include <cstring>

namespace kurofel {

TField::TField(TFieldType type, std::string fieldName, int size)
    : fieldName_(std::move(fieldName)), dataType_(type), size_(size) {}

void TField::CheckInactive() const {
    // An unattached field, or one on a closed dataset, may change freely; a field on an open
    // dataset throws.
    if (dataSet_ != nullptr && dataSet_->Active()) {
        DatabaseError(msg::SDataSetOpen);
    }
}

void TField::SetFieldName(std::string name) {
    CheckInactive();
    fieldName_ = std::move(name);
}

void TField::SetSize(int size) {
    CheckInactive();
    size_ = size;
}

void TField::SetFieldKind(TFieldKind kind) {
    CheckInactive();
    fieldKind_ = kind;
}

int TField::Index() const {
    // A field with no dataset returns -1.
    return dataSet_ != nullptr ? dataSet_->IndexOfField(*this) : -1;
}

bool TField::GetData(void* buffer) const {
    // The dataset is bypassed here: a null pending value reads as null, and otherwise DataSize
    // bytes are copied from it.
    if (validating_) {
        if (validatingValue_ == nullptr) {
            return false;
        }
        // A null buffer only asks whether a value exists, which is how IsNull uses it.
        if (buffer != nullptr) {
            std::memcpy(buffer, validatingValue_, static_cast<std::size_t>(DataSize()));
        }
        return true;
    }
    // A field with no dataset always reads as null.
    return dataSet_ != nullptr && dataSet_->GetFieldData(*this, buffer);
}

void TField::SetData(const void* buffer) {
    // Writing, unlike reading, needs a dataset; DatabaseError does not return.
    if (dataSet_ == nullptr) {
        DatabaseError(msg::SDataSetClosed);
    }
    dataSet_->SetFieldData(*this, buffer);
}

bool TField::IsNull() const {
    return !GetData(nullptr);
}

void TField::Clear() {
    SetData(nullptr);
}

Variant TField::AsVariant() const {
    // Null is checked first, so GetAsVariant in a subclass only ever sees a present value.
    return IsNull() ? Variant::Null() : GetAsVariant();
}

void TField::SetAsVariant(const Variant& value) {
    if (value.IsNull() || value.IsEmpty()) {
        Clear();
    } else {
        SetVarValue(value);
    }
}

bool TField::CanModify() const {
    // fieldNo_ is 0 unless the field has a definition number, and such a field is never modifiable
    // here; the dataset's own CanModify has the final say.
    return !readOnly_ && fieldNo_ > 0 && dataSet_ != nullptr && dataSet_->CanModify();
}

bool TField::IsIndexField() const {
    return dataSet_ != nullptr && dataSet_->GetIsIndexField(*this);
}

void TField::AccessError(const char* typeName) const {
    throw EDatabaseError(FormatMessage(msg::SFieldAccessError, DisplayName().c_str(), typeName));
}

void TField::ConvertError(const char* message, std::string_view text) const {
    // The message is formatted with the offending text first and the display name second, so its
    // format must take them in that order.
    throw EConvertError(FormatMessage(message, std::string(text).c_str(), DisplayName().c_str()));
}

// Each default accessor throws through AccessError, which does not return, so no return statement
// is needed; subclasses override the pairs their type supports.
std::string TField::GetAsString() const {
    AccessError("String");
}
void TField::SetAsStringImpl(std::string_view) {
    AccessError("String");
}
int TField::GetAsInteger() const {
    AccessError("Integer");
}
void TField::SetAsIntegerImpl(int) {
    AccessError("Integer");
}
std::int64_t TField::GetAsLargeInt() const {
    AccessError("LargeInt");
}
void TField::SetAsLargeIntImpl(std::int64_t) {
    AccessError("LargeInt");
}
double TField::GetAsFloat() const {
    AccessError("Float");
}
void TField::SetAsFloatImpl(double) {
    AccessError("Float");
}
TDateTime TField::GetAsDateTime() const {
    AccessError("DateTime");
}
void TField::SetAsDateTimeImpl(TDateTime) {
    AccessError("DateTime");
}
bool TField::GetAsBoolean() const {
    AccessError("Boolean");
}
void TField::SetAsBooleanImpl(bool) {
    AccessError("Boolean");
}

} // namespace kurofel
