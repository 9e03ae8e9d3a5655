// Dates and times as the data files and the rest of the system count them:
// days since 1899-12-30 as a double, the time of day in the fraction.
#pragma once

namespace kurofel {

struct TDateTime {
    double Value = 0.0;

    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double v) : Value(v) {}
    // Spelled out rather than defaulted with <=>: Qt's moc cannot read <compare>.
    friend constexpr bool operator==(TDateTime a, TDateTime b) { return a.Value == b.Value; }
    friend constexpr bool operator!=(TDateTime a, TDateTime b) { return a.Value != b.Value; }
    friend constexpr bool operator<(TDateTime a, TDateTime b) { return a.Value < b.Value; }
    friend constexpr bool operator<=(TDateTime a, TDateTime b) { return a.Value <= b.Value; }
    friend constexpr bool operator>(TDateTime a, TDateTime b) { return a.Value > b.Value; }
    friend constexpr bool operator>=(TDateTime a, TDateTime b) { return a.Value >= b.Value; }
};

// False when the parts are out of range (year 1-9999, month 1-12, a real day).
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
// Raises EConvertError on parts out of range.
TDateTime EncodeDate(int year, int month, int day);
void DecodeDate(TDateTime date, int& year, int& month, int& day);

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
void DecodeTime(TDateTime time, int& hour, int& minute, int& second, int& msec);

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// The date part (whole days) of a date-time.
TDateTime DateOf(TDateTime dt);

} // namespace kurofel
