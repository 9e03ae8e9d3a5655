#include "common/DateText.h"

#include "common/NumberText.h"
#include "common/TrimBlanks.h"

namespace kurofel {
namespace {

constexpr auto npos = std::string_view::npos;

// The number before the first sep (0 when sep is absent or the piece is no
// number); the text then loses everything through that sep.
int TakeNumberBefore(std::string_view& s, char sep) {
    const auto p = s.find(sep);
    if (p == npos) {
        return 0;
    }
    const int value = StrToIntDef(s.substr(0, p), 0);
    s.remove_prefix(p + 1);
    return value;
}

// The day piece: up to a parenthesised weekday, or the whole rest.
int DayNumber(std::string_view s) {
    const auto p = s.find('(');
    return StrToIntDef(p == npos ? s : s.substr(0, p), 0);
}

// Y, M and D as the text spells them; false when the text has none of the
// date forms, or is a run of 6 or 8 characters of which no piece is a number.
bool ReadDateParts(std::string_view s, DateDialect dialect, const Clock& clock, int& y, int& m,
                   int& d) {
    bool threeNumbers = false;
    if (s.find('/') != npos) {
        const int first = TakeNumberBefore(s, '/');
        if (s.find('/') != npos) {
            y = first;
            m = TakeNumberBefore(s, '/');
            d = DayNumber(s);
            threeNumbers = true;
        } else {
            m = first;
            y = YearOfDate(clock.Now());
            d = DayNumber(s);
        }
    } else if (s.find('-') != npos) {
        y = TakeNumberBefore(s, '-');
        if (dialect == DateDialect::SecondPlugin || s.find('-') != npos) {
            m = TakeNumberBefore(s, '-');
            d = DayNumber(s);
            threeNumbers = true;
        } else {
            m = StrToIntDef(s, 0);
            d = 1;
        }
    } else if (s.find(':') != npos) {
        y = TakeNumberBefore(s, ':');
        m = TakeNumberBefore(s, ':');
        d = DayNumber(s);
        threeNumbers = true;
    } else {
        const std::string_view t = TrimBlanks(s);
        constexpr int kNone = -1000000; // below any two- or four-digit piece
        int yy = kNone;
        int mm = kNone;
        int dd = kNone;
        if (t.size() == 6) {
            yy = StrToIntDef(t.substr(0, 2), kNone);
            mm = StrToIntDef(t.substr(2, 2), kNone);
            dd = StrToIntDef(t.substr(4, 2), kNone);
            y = (yy == kNone ? 70 : yy) + 1900;
            if (y < 1920) {
                y += 100;
            }
        } else if (t.size() == 8) {
            yy = StrToIntDef(t.substr(0, 4), kNone);
            mm = StrToIntDef(t.substr(4, 2), kNone);
            dd = StrToIntDef(t.substr(6, 2), kNone);
            y = yy == kNone ? 1970 : yy;
        } else {
            return false;
        }
        // Nothing of the text was read: the 1970-01-01 the defaults make is the
        // fallback, not a date the text gives.
        if (yy == kNone && mm == kNone && dd == kNone) {
            return false;
        }
        m = mm == kNone ? 1 : mm;
        d = dd == kNone ? 1 : dd;
    }
    // A day above 31 means the text was month/day/year.
    if (threeNumbers && d > 31) {
        const int year = d;
        d = m;
        m = y;
        y = year;
    }
    if (m == 0 || d == 0) {
        m = 1;
        d = 1;
    }
    return true;
}

} // namespace

bool TryStrToDateEx(std::string_view text, TDateTime& result, DateDialect dialect,
                    const Clock& clock) {
    int y = 0;
    int m = 0;
    int d = 0;
    if (!ReadDateParts(text, dialect, clock, y, m, d)) {
        return false;
    }
    TDateTime date;
    const bool ok = d > 31 && y < 13 ? TryEncodeDate(d, y, m, date) : TryEncodeDate(y, m, d, date);
    if (ok) {
        result = date;
    }
    return ok;
}

bool TryStrToDateEx(std::string_view text, TDateTime& result, const Clock& clock) {
    return TryStrToDateEx(text, result, DateDialect::Main, clock);
}

TDateTime StrToDateEx(std::string_view text, DateDialect dialect, const Clock& clock) {
    TDateTime result;
    if (!TryStrToDateEx(text, result, dialect, clock)) {
        result = EncodeDate(1970, 1, 1);
    }
    return result;
}

TDateTime StrToDateEx(std::string_view text, const Clock& clock) {
    return StrToDateEx(text, DateDialect::Main, clock);
}

int YearOfDate(TDateTime date) {
    int y, m, d;
    DecodeDate(date, y, m, d);
    return y;
}

int MonthOfDate(TDateTime date) {
    int y, m, d;
    DecodeDate(date, y, m, d);
    return m;
}

int DayOfDate(TDateTime date) {
    int y, m, d;
    DecodeDate(date, y, m, d);
    return d;
}

int HourOfTime(TDateTime time) {
    int h, n, s, ms;
    DecodeTime(time, h, n, s, ms);
    return h;
}

int MinuteOfTime(TDateTime time) {
    int h, n, s, ms;
    DecodeTime(time, h, n, s, ms);
    return n;
}

} // namespace kurofel
