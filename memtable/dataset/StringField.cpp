/*
 * Stores a text field's value as a fixed-width CP932 byte buffer ending in a zero byte, and
 * converts other types to and from that text. Every typed setter formats its value as text and
 * passes it to SetAsStringImpl. Every typed getter reads the text through GetAsString and parses
 * it. A text that does not parse raises EConvertError with the text in the message.
 */
#include "memtable/dataset/StringField.h"

#include "memtable/dataset/DataSetMessages.h"
#include "memtable/dataset/DatabaseError.h"
#include "memtable/dataset/DateTimeText.h"
#include "memtable/dataset/FloatText.h"
#include "platform/cp932.h"

#include <cstring>
#include <vector>

namespace kurofel {

TStringField::TStringField(std::string fieldName, int size, TFieldType type)
    : TField(type, std::move(fieldName), size) {}

bool TStringField::GetValue(std::string& value) const {
    // The buffer is DataSize bytes and starts zero-filled, so a zero byte can always be found
    // within it.
    std::string buffer(static_cast<std::size_t>(DataSize()), '\0');
    if (!GetData(buffer.data())) {
        return false;
    }
    // Cuts the zero padding off the stored form. With Size 20 holding "abc", the 21-byte buffer
    // becomes 3 bytes.
    buffer.resize(std::strlen(buffer.c_str()));
    value = std::move(buffer);
    return true;
}

std::string TStringField::GetAsString() const {
    std::string value;
    GetValue(value);
    return value;
}

void TStringField::SetAsStringImpl(std::string_view value) {
    const std::size_t size = static_cast<std::size_t>(Size());
    // length never exceeds size, so the copy below always leaves room for at least one zero byte.
    const std::size_t length = cp932::CharBoundary(value, size);
    // The value form: the text and a zero byte, padded with zero bytes to the field's width.
    char small[512];
    std::vector<char> large;
    char* buffer = small;
    // Fields of up to 511 bytes use the stack buffer. Wider fields allocate a vector of size+1
    // bytes.
    if (size + 1 > sizeof small) {
        large.resize(size + 1);
        buffer = large.data();
    }
    std::memcpy(buffer, value.data(), length);
    // With size 20 and length 3, this copies 3 bytes and zeroes the remaining 18.
    std::memset(buffer + length, 0, size + 1 - length);
    SetData(buffer);
}

std::string TStringField::GetText(bool, const TFormatSettings&) const {
    return GetAsString();
}

void TStringField::SetTextWith(std::string_view text, const TFormatSettings&) {
    SetAsStringImpl(text);
}

int TStringField::GetAsInteger() const {
    const std::int64_t value = GetAsLargeInt();
    // The range check comes after the 64-bit parse, so a text such as "3000000000" raises the
    // invalid-integer error instead of wrapping.
    if (value < INT32_MIN || value > INT32_MAX) {
        throw EConvertError(FormatMessage(msg::SInvalidInteger, GetAsString().c_str()));
    }
    return static_cast<int>(value);
}

std::int64_t TStringField::GetAsLargeInt() const {
    const std::string text = GetAsString();
    std::int64_t value = 0;
    if (!TryStrToInt64(text, value)) {
        throw EConvertError(FormatMessage(msg::SInvalidInteger, text.c_str()));
    }
    return value;
}

void TStringField::SetAsIntegerImpl(int value) {
    SetAsStringImpl(std::to_string(value));
}

void TStringField::SetAsLargeIntImpl(std::int64_t value) {
    SetAsStringImpl(std::to_string(value));
}

double TStringField::GetAsFloat() const {
    const std::string text = GetAsString();
    double value = 0;
    if (!TryStrToFloat(text, value)) {
        throw EConvertError(FormatMessage(msg::SInvalidFloat, text.c_str()));
    }
    return value;
}

void TStringField::SetAsFloatImpl(double value) {
    SetAsStringImpl(FloatToStr(value));
}

TDateTime TStringField::GetAsDateTime() const {
    const std::string text = GetAsString();
    TDateTime value;
    if (!TryStrToDateTime(text, value)) {
        throw EConvertError(FormatMessage(msg::SInvalidDateTime, text.c_str()));
    }
    return value;
}

void TStringField::SetAsDateTimeImpl(TDateTime value) {
    SetAsStringImpl(DateTimeToStr(value));
}

bool TStringField::GetAsBoolean() const {
    const std::string text = GetAsString();
    // An empty text reads as false. "yes" and "True" read as true, but "1" reads as false.
    return !text.empty() && (text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y');
}

void TStringField::SetAsBooleanImpl(bool value) {
    // The words written here read back as the same value through GetAsBoolean's first-letter test.
    SetAsStringImpl(value ? "True" : "False");
}

Variant TStringField::GetAsVariant() const {
    return Variant(GetAsString());
}

void TStringField::SetVarValue(const Variant& value) {
    SetAsStringImpl(value.AsString());
}

} // namespace kurofel
