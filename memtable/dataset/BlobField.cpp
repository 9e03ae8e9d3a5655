/*
 * Blob values pass whole through the owning dataset's blob accessors. Reading gives the bytes as a
 * string, or an empty string when the field has no dataset; writing without a dataset raises the
 * closed-dataset error. The text, edit text and variant forms all use this same string path and
 * ignore the format settings.
 */
#include "memtable/dataset/BlobField.h"

#include "memtable/dataset/DataSet.h"
#include "memtable/dataset/DataSetMessages.h"
#include "memtable/dataset/DatabaseError.h"

namespace kurofel {

TBlobField::TBlobField(std::string fieldName, int size, TFieldType type)
    : TField(type, std::move(fieldName), size) {}

std::string TBlobField::GetAsString() const {
    std::string bytes;
    if (DataSet() != nullptr) {
        DataSet()->GetBlobValue(*this, bytes);
    }
    return bytes;
}

void TBlobField::SetAsStringImpl(std::string_view value) {
    if (DataSet() == nullptr) {
        DatabaseError(msg::SDataSetClosed);
    }
    DataSet()->SetBlobValue(*this, value);
}

std::string TBlobField::GetText(bool, const TFormatSettings&) const {
    return GetAsString();
}

void TBlobField::SetTextWith(std::string_view text, const TFormatSettings&) {
    SetAsStringImpl(text);
}

Variant TBlobField::GetAsVariant() const {
    return Variant(GetAsString());
}

void TBlobField::SetVarValue(const Variant& value) {
    SetAsStringImpl(value.AsString());
}

} // namespace kurofel
