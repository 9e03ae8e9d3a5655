// Blob fields (Blob, Memo, Graphic, FmtMemo, ParadoxOle, DBaseOle, TypedBinary): a value of any
// number of bytes, kept outside the record and read and written whole through the dataset's
// blob stream. Memo fields hold text, the others raw bytes.
#pragma once

#include "memtable/dataset/Field.h"

namespace kurofel {

class TBlobField : public TField {
public:
    explicit TBlobField(std::string fieldName, int size = 0, TFieldType type = ftBlob);

    // Nothing of the value lives in the record's fixed part.
    int DataSize() const override { return 0; }
    // The bytes as they are, both as edit and as display text.
    std::string GetText(bool displayText, const TFormatSettings& fs) const override;
    void SetTextWith(std::string_view text, const TFormatSettings& fs) override;

protected:
    std::string GetAsString() const override;
    // No bytes make the field null.
    void SetAsStringImpl(std::string_view value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
};

class TMemoField : public TBlobField {
public:
    explicit TMemoField(std::string fieldName, int size = 0, TFieldType type = ftMemo)
        : TBlobField(std::move(fieldName), size, type) {}
};

} // namespace kurofel
