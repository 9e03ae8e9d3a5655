/*
 * Converts between TDateTime values and the three stored forms of date-time fields, and sends
 * text, float and Variant access through that conversion. A read goes through GetData, then
 * GetValue unpacks the bytes into a day-and-millisecond stamp, and FromTimeStamp rebuilds the
 * TDateTime. A write goes through ToNative, which splits the value with ToTimeStamp and packs the
 * part the field type keeps, then SetData. Every setter ends in SetAsDateTimeImpl, so the range
 * checks and the cut to the field type happen in one place.
 */
#include "memtable/dataset/DateTimeField.h"

#include "memtable/dataset/DataSetMessages.h"
#include "memtable/dataset/DateTimeText.h"

#include <cmath>
#include <cstring>

namespace kurofel {
namespace {

constexpr std::int64_t kMSecsPerDay = 86400000;
constexpr std::int64_t kDateDelta = 693594; // day number of 1899-12-30

// A split date-time made of a day number and the millisecond within that day; time is kept
// non-negative.
struct TimeStamp {
    std::int64_t date = 0; // days, 0001-01-01 being day 1
    std::int64_t time = 0; // milliseconds since midnight
};

// A negative date-time counts its time of day forward from the (negative) day.
TimeStamp ToTimeStamp(TDateTime value) {
    // Rounding to whole milliseconds comes first. Example: -1.25 gives ms -108000000, and division
    // truncates to -1 day, so date is 693593 and time is 21600000 (six hours), the 0.25 counted
    // forward from day -1.
    const double total = std::nearbyint(value.Value * kMSecsPerDay);
    const auto ms = static_cast<std::int64_t>(total);
    return {kDateDelta + ms / kMSecsPerDay, (ms < 0 ? -ms : ms) % kMSecsPerDay};
}

TDateTime FromTimeStamp(const TimeStamp& ts) {
    // This is the inverse of ToTimeStamp: day 693593 with 21600000 ms gives -1 - 0.25 = -1.25, so
    // negative days round-trip.
    const double days = static_cast<double>(ts.date - kDateDelta);
    const double time = static_cast<double>(ts.time) / kMSecsPerDay;
    return TDateTime(days < 0 ? days - time : days + time);
}

} // namespace

TDateTimeField::TDateTimeField(TFieldType type, std::string fieldName)
    : TField(type, std::move(fieldName), 0) {}

bool TDateTimeField::GetValue(TDateTime& value) const {
    unsigned char buffer[8] = {};
    // A null field returns false and leaves value untouched.
    if (!GetData(buffer)) {
        return false;
    }
    TimeStamp ts;
    if (DataType() == ftDate) {
        std::int32_t date;
        std::memcpy(&date, buffer, 4);
        ts.date = date;
    } else if (DataType() == ftTime) {
        std::int32_t time;
        std::memcpy(&time, buffer, 4);
        // A Time value sits on day offset 0, so the result is the bare fraction of a day.
        ts.date = kDateDelta;
        ts.time = time;
    } else {
        double msecs;
        std::memcpy(&msecs, buffer, 8);
        // DateTime stores total milliseconds from the start of the day count; dividing gives the
        // day number and the remainder gives the time.
        const auto total = static_cast<std::int64_t>(msecs);
        ts.date = total / kMSecsPerDay;
        ts.time = total % kMSecsPerDay;
    }
    value = FromTimeStamp(ts);
    return true;
}

bool TDateTimeField::ToNative(TFieldType type, TDateTime value, std::uint8_t* buffer) {
    // Bounds the value to about ±3,000,000 days before any integer conversion, keeping the
    // millisecond count well inside int64.
    if (!std::isfinite(value.Value) || std::fabs(value.Value) > 3.0e6) {
        return false;
    }
    const TimeStamp ts = ToTimeStamp(value);
    // Clears all 8 bytes so that a Date or Time value, which writes only 4, leaves no stale bytes.
    std::memset(buffer, 0, 8);
    if (type == ftDate || type == ftTime) {
        // Day 0 and below lie before 0001-01-01 and have no Date form; a Time field simply drops
        // the day.
        if (type == ftDate && ts.date <= 0) {
            return false;
        }
        const auto part = static_cast<std::int32_t>(type == ftDate ? ts.date : ts.time);
        std::memcpy(buffer, &part, 4);
    } else {
        // Example: 0.5 becomes 693594*86400000 + 43200000 milliseconds.
        const double msecs = static_cast<double>(ts.date * kMSecsPerDay + ts.time);
        std::memcpy(buffer, &msecs, 8);
    }
    return true;
}

void TDateTimeField::SetAsDateTimeImpl(TDateTime value) {
    std::uint8_t buffer[8];
    if (!ToNative(DataType(), value, buffer)) {
        // ConvertError throws, so a value that cannot be converted never reaches SetData.
        ConvertError(msg::SInvalidDateTimeValue, std::to_string(value.Value));
    }
    SetData(buffer);
}

TDateTime TDateTimeField::GetAsDateTime() const {
    TDateTime value;
    // The result of GetValue is ignored, so a null field yields a default-constructed TDateTime.
    GetValue(value);
    return value;
}

double TDateTimeField::GetAsFloat() const {
    return GetAsDateTime().Value;
}

void TDateTimeField::SetAsFloatImpl(double value) {
    SetAsDateTimeImpl(TDateTime(value));
}

std::string TDateTimeField::GetText(bool displayText, const TFormatSettings& fs) const {
    TDateTime value;
    if (!GetValue(value)) {
        return std::string();
    }
    // The display format applies only to display text; edit text always uses the type's default
    // form.
    if (displayText && !displayFormat_.empty()) {
        return FormatDateTime(displayFormat_, value, fs);
    }
    if (DataType() == ftDate) {
        return FormatDateTime(fs.ShortDateFormat, value, fs);
    }
    if (DataType() == ftTime) {
        return FormatDateTime(fs.LongTimeFormat, value, fs);
    }
    return FormatDateTime("c", value, fs);
}

void TDateTimeField::SetTextWith(std::string_view text, const TFormatSettings& fs) {
    if (text.empty()) {
        // Empty text makes the field null instead of failing to parse.
        Clear();
        return;
    }
    TDateTime value;
    if (!TryStrToDateTime(text, value, fs)) {
        // A parsed value still passes through SetAsDateTimeImpl, so a Time field given "2007/1/15
        // 9:05" keeps only the time of day.
        ConvertError(msg::SInvalidDateTimeValue, text);
    }
    SetAsDateTimeImpl(value);
}

std::string TDateTimeField::GetAsString() const {
    return GetText(false, DefaultFormatSettings());
}

void TDateTimeField::SetAsStringImpl(std::string_view value) {
    SetTextWith(value, DefaultFormatSettings());
}

Variant TDateTimeField::GetAsVariant() const {
    return Variant(GetAsDateTime());
}

void TDateTimeField::SetVarValue(const Variant& value) {
    SetAsDateTimeImpl(value.AsDateTime());
}

} // namespace kurofel
