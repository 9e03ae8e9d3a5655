/*
 * Boolean values are read and written as a 16-bit number through the field's data access, and null
 * is kept apart. For a null field GetValue returns false, GetAsBoolean gives false and GetAsString
 * gives an empty text. Text input is matched against the false text before the true text, so the
 * false text wins when both could match.
 */
#include "memtable/dataset/BooleanField.h"

#include "memtable/dataset/DataSetMessages.h"
#include "memtable/dataset/NameText.h"

#include <cstring>

namespace kurofel {
TBooleanField::TBooleanField(std::string fieldName) : TField(ftBoolean, std::move(fieldName), 0) {}

// Splits at the first ';'. "Yes;No" gives "Yes" and "No", "Yes" alone gives "Yes" and an empty
// false text, and an empty value restores "True" and "False".
void TBooleanField::SetDisplayValues(std::string values) {
    displayValues_ = std::move(values);
    const auto semicolon = displayValues_.find(';');
    if (displayValues_.empty()) {
        trueText_ = "True";
        falseText_ = "False";
    } else if (semicolon == std::string::npos) {
        trueText_ = displayValues_;
        falseText_.clear();
    } else {
        trueText_ = displayValues_.substr(0, semicolon);
        falseText_ = displayValues_.substr(semicolon + 1);
    }
}

bool TBooleanField::GetValue(bool& value) const {
    std::uint16_t raw = 0;
    if (!GetData(&raw)) {
        return false;
    }
    value = raw != 0;
    return true;
}

bool TBooleanField::GetAsBoolean() const {
    bool value = false;
    GetValue(value);
    return value;
}

void TBooleanField::SetAsBooleanImpl(bool value) {
    const std::uint16_t raw = value ? 1 : 0;
    SetData(&raw);
}

std::string TBooleanField::GetAsString() const {
    bool value = false;
    if (!GetValue(value)) {
        return std::string();
    }
    return value ? trueText_ : falseText_;
}

std::string TBooleanField::GetText(bool, const TFormatSettings&) const {
    return GetAsString();
}

void TBooleanField::SetAsStringImpl(std::string_view value) {
    if (value.empty()) {
        // An empty text makes the field null rather than False.
        Clear();
    } else if (BeginsWithName(falseText_, value)) {
        SetAsBooleanImpl(false);
    } else if (BeginsWithName(trueText_, value)) {
        SetAsBooleanImpl(true);
    } else {
        ConvertError(msg::SInvalidBoolValue, value);
    }
}

void TBooleanField::SetTextWith(std::string_view text, const TFormatSettings&) {
    SetAsStringImpl(text);
}

Variant TBooleanField::GetAsVariant() const {
    return Variant(GetAsBoolean());
}

void TBooleanField::SetVarValue(const Variant& value) {
    SetAsBooleanImpl(value.AsBoolean());
}

} // namespace kurofel
