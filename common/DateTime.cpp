/*
 * Converts between calendar parts and TDateTime day counts. Dates pass through DaysFromCivil and
 * CivilFromDays, which count days from 1970-01-01, and kEpochOffset shifts that count to the
 * TDateTime origin. Times are the fraction of a day, counted in milliseconds. The Try functions
 * check the parts and return false on a bad value, while the plain ones raise EConvertError on the
 * same checks.
 */
#include "common/DateTime.h"

#include "common/Exceptions.h"

#include <cmath>
#include <cstdint>

namespace kurofel {
namespace {

// Days from 1970-01-01 for a proleptic Gregorian date (Howard Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as the last months of the previous year, so a leap day falls at
    // the end of a year. The days then split into 400-year eras of 146097 days, each with a year
    // of era and a day of year that starts in March. For 1970-01-01: y is 1969, era 4, yoe 369,
    // doy 306 and doe 135080, so 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    // This is the inverse. Adding 719468 moves the origin to 0000-03-01, and mp counts months from
    // March, so mp 10 and 11 are January and February of the next year.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

constexpr std::int64_t kEpochOffset = 25569; // 1970-01-01 counted from 1899-12-30

} // namespace

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month)) {
        return false;
    }
    result = TDateTime(static_cast<double>(DaysFromCivil(year, month, day) + kEpochOffset));
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime result;
    if (!TryEncodeDate(year, month, day, result)) {
        throw EConvertError("Invalid argument to date encode");
    }
    return result;
}

void DecodeDate(TDateTime date, int& year, int& month, int& day) {
    // Negative values count back from 1899-12-30 with a positive time fraction,
    // so the day is the integer part, not the floor.
    const auto days = static_cast<std::int64_t>(std::trunc(date.Value));
    CivilFromDays(days - kEpochOffset, year, month, day);
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        msec < 0 || msec > 999) {
        return false;
    }
    const double ms = ((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec;
    // The milliseconds of the day are divided by 86400000, so 12:00:00.000 gives 0.5.
    result = TDateTime(ms / 86400000.0);
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    TDateTime result;
    if (!TryEncodeTime(hour, minute, second, msec, result)) {
        throw EConvertError("Invalid argument to time encode");
    }
    return result;
}

void DecodeTime(TDateTime time, int& hour, int& minute, int& second, int& msec) {
    // fabs keeps the fraction positive for days before the origin: -1.25 gives 0.25, which is
    // 06:00. Rounding can reach a whole day, so that value is held at 23:59:59.999 and the hour
    // never reaches 24.
    double frac = std::fabs(time.Value - std::trunc(time.Value));
    auto ms = static_cast<std::int64_t>(std::llround(frac * 86400000.0));
    if (ms >= 86400000) {
        ms = 86399999;
    }
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

TDateTime DateOf(TDateTime dt) {
    return TDateTime(std::trunc(dt.Value));
}

} // namespace kurofel
