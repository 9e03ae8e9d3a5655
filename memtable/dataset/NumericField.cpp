/*
 * Implements the integer, large-integer and floating fields on TNumericField. Each keeps its value
 * as raw bytes moved through GetData and SetData with memcpy. Every setter funnels into one writer
 * per class: SetAsLargeIntImpl for the integer kinds, SetAsFloatImpl for floats. Getters read the
 * raw value and convert it, reporting values that do not fit through AccessError. Blank text
 * clears the field, text that will not parse goes to ConvertError, and a field whose GetData
 * reports no value reads as 0 or as empty text.
 */
#include "memtable/dataset/NumericField.h"

#include "memtable/dataset/DataSetMessages.h"
#include "memtable/dataset/DatabaseError.h"
#include "memtable/dataset/FloatText.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace kurofel {
namespace {

// Empty text is blank, and so is text made only of bytes at or below space, which includes control
// characters.
bool Blank(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) > ' ') {
            return false;
        }
    }
    return true;
}

// Whole numbers from floating values round half to even, as the conversions of the data layer do.
bool RoundToInt64(double value, std::int64_t& result) {
    const double r = std::nearbyint(value);
    // 9.2e18 lies just inside the int64 range, so the cast is defined. NaN fails the comparison
    // and is rejected too.
    if (!(r >= -9.2e18 && r <= 9.2e18)) {
        return false;
    }
    result = static_cast<std::int64_t>(r);
    return true;
}

} // namespace

// ---- TNumericField ----

std::string TNumericField::WholeText(std::int64_t value, bool displayText,
                                     const TFormatSettings& fs) const {
    // With no format, the text is plain decimal digits with no thousands separators.
    const std::string& format = FormatFor(displayText);
    return format.empty() ? std::to_string(value)
                          : FormatFloat(format, static_cast<double>(value), fs);
}

bool TNumericField::ReadWhole(std::string_view text, std::int64_t& value) const {
    // A false result tells the string setters to clear the field.
    if (Blank(text)) {
        return false;
    }
    if (!TryStrToInt64(text, value)) {
        ConvertError(msg::SInvalidIntegerValue, text);
    }
    return true;
}

std::int64_t TNumericField::RoundWhole(double value) const {
    std::int64_t whole = 0;
    if (!RoundToInt64(value, whole)) {
        ConvertError(msg::SInvalidIntegerValue, FloatToStr(value));
    }
    return whole;
}

// ---- TIntegerField ----

TIntegerField::TIntegerField(TFieldType type, std::string fieldName)
    : TNumericField(type, std::move(fieldName), 0) {}

int TIntegerField::DataSize() const {
    // Smallint and Word take 2 bytes. Every other type handled here takes 4.
    return DataType() == ftSmallint || DataType() == ftWord ? 2 : 4;
}

void TIntegerField::Range(std::int64_t& low, std::int64_t& high) const {
    // Custom bounds apply only if either one is nonzero, so 0 to 0 means the type's own range.
    if (minValue_ != 0 || maxValue_ != 0) {
        low = minValue_;
        high = maxValue_;
    } else if (DataType() == ftSmallint) {
        low = -32768, high = 32767;
    } else if (DataType() == ftWord) {
        low = 0, high = 65535;
    } else {
        low = INT_MIN, high = INT_MAX;
    }
}

bool TIntegerField::GetValue(int& value) const {
    // The buffer is zeroed at 4 bytes, and the 2-byte types read only its first two.
    unsigned char buffer[4] = {};
    if (!GetData(buffer)) {
        return false;
    }
    if (DataType() == ftSmallint) {
        std::int16_t v;
        std::memcpy(&v, buffer, 2);
        value = v;
    } else if (DataType() == ftWord) {
        std::uint16_t v;
        std::memcpy(&v, buffer, 2);
        value = v;
    } else {
        std::int32_t v;
        std::memcpy(&v, buffer, 4);
        value = v;
    }
    return true;
}

void TIntegerField::SetAsLargeIntImpl(std::int64_t value) {
    std::int64_t low = 0, high = 0;
    Range(low, high);
    // The range check comes before any write, so a rejected value leaves the stored one as it was.
    if (value < low || value > high) {
        throw EDatabaseError(FormatMessage(msg::SFieldRangeError, std::to_string(value).c_str(),
                                           DisplayName().c_str(), std::to_string(low).c_str(),
                                           std::to_string(high).c_str()));
    }
    unsigned char buffer[4] = {};
    if (DataSize() == 2) {
        // Within the type's range this cast keeps the bit pattern. Smallint -1 is stored as 0xFFFF
        // and reads back as -1 through int16_t.
        const auto v = static_cast<std::uint16_t>(value);
        std::memcpy(buffer, &v, 2);
    } else {
        const auto v = static_cast<std::int32_t>(value);
        std::memcpy(buffer, &v, 4);
    }
    SetData(buffer);
}

int TIntegerField::GetAsInteger() const {
    int value = 0;
    // The result of GetValue is ignored, so an empty field reads as 0.
    GetValue(value);
    return value;
}

void TIntegerField::SetAsIntegerImpl(int value) {
    SetAsLargeIntImpl(value);
}

std::int64_t TIntegerField::GetAsLargeInt() const {
    return GetAsInteger();
}

double TIntegerField::GetAsFloat() const {
    return GetAsInteger();
}

void TIntegerField::SetAsFloatImpl(double value) {
    // Rounding happens before the range check, so 2.5 is stored as 2, and 40000.4 in a Smallint
    // fails the range check.
    SetAsLargeIntImpl(RoundWhole(value));
}

std::string TIntegerField::GetAsString() const {
    int value = 0;
    return GetValue(value) ? std::to_string(value) : std::string();
}

void TIntegerField::SetAsStringImpl(std::string_view value) {
    std::int64_t whole = 0;
    if (ReadWhole(value, whole)) {
        SetAsLargeIntImpl(whole);
    } else {
        Clear();
    }
}

std::string TIntegerField::GetText(bool displayText, const TFormatSettings& fs) const {
    int value = 0;
    return GetValue(value) ? WholeText(value, displayText, fs) : std::string();
}

void TIntegerField::SetTextWith(std::string_view text, const TFormatSettings&) {
    // The settings are not used; integer text is read only as TryStrToInt64 reads it.
    SetAsStringImpl(text);
}

Variant TIntegerField::GetAsVariant() const {
    return Variant(GetAsInteger());
}

void TIntegerField::SetVarValue(const Variant& value) {
    // The Variant is converted to int64 first, then goes through the same range check as other
    // setters.
    SetAsLargeIntImpl(value.AsInt64());
}

// ---- TLargeintField ----

TLargeintField::TLargeintField(std::string fieldName)
    : TNumericField(ftLargeint, std::move(fieldName), 0) {}

bool TLargeintField::GetValue(std::int64_t& value) const {
    unsigned char buffer[8] = {};
    if (!GetData(buffer)) {
        return false;
    }
    // The 8 raw bytes are the int64 in the machine's byte order, with no range to check.
    std::memcpy(&value, buffer, 8);
    return true;
}

std::int64_t TLargeintField::GetAsLargeInt() const {
    std::int64_t value = 0;
    GetValue(value);
    return value;
}

void TLargeintField::SetAsLargeIntImpl(std::int64_t value) {
    SetData(&value);
}

int TLargeintField::GetAsInteger() const {
    const std::int64_t value = GetAsLargeInt();
    // Values that do not fit an int are reported, not truncated.
    if (value < INT_MIN || value > INT_MAX) {
        AccessError("Integer");
    }
    return static_cast<int>(value);
}

void TLargeintField::SetAsIntegerImpl(int value) {
    SetAsLargeIntImpl(value);
}

double TLargeintField::GetAsFloat() const {
    return static_cast<double>(GetAsLargeInt());
}

void TLargeintField::SetAsFloatImpl(double value) {
    SetAsLargeIntImpl(RoundWhole(value));
}

std::string TLargeintField::GetAsString() const {
    std::int64_t value = 0;
    return GetValue(value) ? std::to_string(value) : std::string();
}

void TLargeintField::SetAsStringImpl(std::string_view value) {
    std::int64_t whole = 0;
    if (ReadWhole(value, whole)) {
        SetAsLargeIntImpl(whole);
    } else {
        Clear();
    }
}

std::string TLargeintField::GetText(bool displayText, const TFormatSettings& fs) const {
    std::int64_t value = 0;
    return GetValue(value) ? WholeText(value, displayText, fs) : std::string();
}

void TLargeintField::SetTextWith(std::string_view text, const TFormatSettings&) {
    SetAsStringImpl(text);
}

Variant TLargeintField::GetAsVariant() const {
    return Variant(GetAsLargeInt());
}

void TLargeintField::SetVarValue(const Variant& value) {
    SetAsLargeIntImpl(value.AsInt64());
}

// ---- TFloatField ----

TFloatField::TFloatField(TFieldType type, std::string fieldName)
    : TNumericField(type, std::move(fieldName), 0) {}

TCurrencyField::TCurrencyField(std::string fieldName)
    : TFloatField(ftCurrency, std::move(fieldName)) {
    // The currency flag makes GetText use the currency forms and GetAsVariant return a Currency
    // variant.
    SetCurrency(true);
}

bool TFloatField::GetValue(double& value) const {
    unsigned char buffer[8] = {};
    if (!GetData(buffer)) {
        return false;
    }
    std::memcpy(&value, buffer, 8);
    return true;
}

double TFloatField::GetAsFloat() const {
    double value = 0;
    GetValue(value);
    return value;
}

void TFloatField::SetAsFloatImpl(double value) {
    SetData(&value);
}

int TFloatField::GetAsInteger() const {
    std::int64_t whole = 0;
    const double value = GetAsFloat();
    // The value is rounded half to even before the int range test. So 2.5 reads as 2, and NaN or
    // 3e9 is reported.
    if (!RoundToInt64(value, whole) || whole < INT_MIN || whole > INT_MAX) {
        AccessError("Integer");
    }
    return static_cast<int>(whole);
}

void TFloatField::SetAsIntegerImpl(int value) {
    SetAsFloatImpl(value);
}

std::int64_t TFloatField::GetAsLargeInt() const {
    std::int64_t whole = 0;
    if (!RoundToInt64(GetAsFloat(), whole)) {
        AccessError("LargeInt");
    }
    return whole;
}

void TFloatField::SetAsLargeIntImpl(std::int64_t value) {
    SetAsFloatImpl(static_cast<double>(value));
}

std::string TFloatField::GetAsString() const {
    double value = 0;
    return GetValue(value) ? FloatToStr(value) : std::string();
}

void TFloatField::SetAsStringImpl(std::string_view value) {
    // The default settings are used, so '.' is the decimal separator here whatever other settings
    // say.
    SetTextWith(value, DefaultFormatSettings());
}

std::string TFloatField::GetText(bool displayText, const TFormatSettings& fs) const {
    double value = 0;
    if (!GetValue(value)) {
        return std::string();
    }
    // The order is: an explicit format first, then the currency display, then the currency edit
    // form, then the general form.
    const std::string& format = FormatFor(displayText);
    if (!format.empty()) {
        return FormatFloat(format, value, fs);
    }
    if (currency_ && displayText) {
        return CurrToStr(value, fs);
    }
    if (currency_) {
        // The edit form of a currency has fixed decimals with no symbol or grouping. With 2
        // decimals, 1234.5 gives "1234.50".
        const std::string fixed =
            fs.CurrencyDecimals > 0
                ? "0." + std::string(static_cast<std::size_t>(fs.CurrencyDecimals), '0')
                : std::string("0");
        return FormatFloat(fixed, value, fs);
    }
    return FloatToStr(value, fs);
}

void TFloatField::SetTextWith(std::string_view text, const TFormatSettings& fs) {
    // Blank text clears the field rather than storing 0.
    if (Blank(text)) {
        Clear();
        return;
    }
    double value = 0;
    if (!TryStrToFloat(text, value, fs)) {
        ConvertError(msg::SInvalidFloatValue, text);
    }
    SetAsFloatImpl(value);
}

Variant TFloatField::GetAsVariant() const {
    // A Currency variant needs both the flag and the ftCurrency type; otherwise the value is a
    // plain double.
    return currency_ && DataType() == ftCurrency ? Variant::Currency(GetAsFloat())
                                                 : Variant(GetAsFloat());
}

void TFloatField::SetVarValue(const Variant& value) {
    SetAsFloatImpl(value.AsFloat());
}

} // namespace kurofel
