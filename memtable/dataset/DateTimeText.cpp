/*
 * Formats TDateTime values by a picture string and parses date and time text, both driven by a
 * TFormatSettings. Formatting splits the value once into calendar parts with Split. Append then
 * walks the picture, treats each run of the same letter as one specifier, and expands the
 * settings' own formats (c, ddddd, dddddd, t, tt) by recursion. Parsing trims the text and peeks
 * at the first number to choose between a time alone and a date with an optional time. ParseDate
 * and ParseTime then consume the text through a shared position that must reach its end. The clock
 * is consulted only for the current year.
 */
#include "memtable/dataset/DateTimeText.h"

#include "common/TrimBlanks.h"
#include "memtable/dataset/NameText.h"
#include "platform/cp932.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace kurofel {
namespace {

char Upper(char c) {
    // Only ASCII letters change; every other byte passes through unchanged.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool StartsWithNoCase(std::string_view text, std::size_t pos, std::string_view word) {
    // The pos <= size test keeps substr from throwing when pos is past the end.
    return pos <= text.size() && BeginsWithName(text.substr(pos), word);
}

void AppendNumber(std::string& out, int value, int width) {
    std::string digits = std::to_string(value);
    // Pads with zeros up to width but never cuts, so (5, 2) gives "05" and (2007, 2) gives "2007".
    if (static_cast<int>(digits.size()) < width) {
        out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    }
    out += digits;
}

struct Parts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0, dayOfWeek = 0;
    bool midnight = true;
};

Parts Split(TDateTime value) {
    Parts p;
    DecodeDate(value, p.year, p.month, p.day);
    DecodeTime(value, p.hour, p.minute, p.second, p.msec);
    p.midnight = p.hour == 0 && p.minute == 0 && p.second == 0 && p.msec == 0;
    // Day 1 of the count from 0001-01-01 was a Monday; 0 is Sunday here.
    const auto dayNumber = static_cast<std::int64_t>(std::trunc(value.Value)) + 693594;
    // Example: value 0 gives day 693594, and 693594 % 7 is 6, which is Saturday. Adding 7 before
    // the second modulo keeps negative day numbers in 0..6, and trunc makes -1.25 count as day -1.
    p.dayOfWeek = static_cast<int>(((dayNumber % 7) + 7) % 7);
    return p;
}

bool HasAmPm(std::string_view format, std::size_t from) {
    // Scans the whole rest of the picture, not just the next characters.
    for (std::size_t i = from; i < format.size(); ++i) {
        if (StartsWithNoCase(format, i, "am/pm") || StartsWithNoCase(format, i, "a/p") ||
            StartsWithNoCase(format, i, "ampm")) {
            return true;
        }
    }
    return false;
}

void Append(std::string& out, std::string_view format, const Parts& p, const TFormatSettings& fs,
            int depth) {
    // The top level is depth 0, so settings formats can nest two levels deep before expansion
    // stops.
    if (depth > 2) {
        return; // a settings format that names itself
    }
    char lastSpecifier = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        // A two-byte CP932 character is copied whole so its trail byte is never read as a
        // specifier.
        if (cp932::IsLeadByte(c) && i + 1 < format.size()) {
            out.append(format.substr(i, 2));
            i += 2;
            continue;
        }
        if (c == '"' || c == '\'') {
            // Copies up to the matching quote. An unclosed quote takes the rest of the picture,
            // and i then lands past the end, which ends the loop.
            std::size_t end = i + 1;
            while (end < format.size() && format[end] != c) {
                end += cp932::IsLeadByte(format[end]) && end + 1 < format.size() ? 2 : 1;
            }
            out.append(format.substr(i + 1, std::min(end, format.size()) - i - 1));
            i = end + 1;
            continue;
        }
        const char u = Upper(c);
        std::size_t count = 1;
        // Counts the run of the same letter regardless of case, so "Dd" is one two-letter day;
        // cases that consume a fixed width reset count below.
        while (i + count < format.size() && Upper(format[i + count]) == u) {
            ++count;
        }
        switch (u) {
        case 'C':
            Append(out, fs.ShortDateFormat, p, fs, depth + 1);
            if (!p.midnight) {
                out.push_back(' ');
                Append(out, fs.LongTimeFormat, p, fs, depth + 1);
            }
            break;
        case 'D':
            // A count of 1 or 2 pads the day to that width, 3 and 4 give names indexed by
            // dayOfWeek (0 is Sunday), and 5 or more expand the short or the long date format.
            if (count <= 2) {
                AppendNumber(out, p.day, static_cast<int>(count));
            } else if (count == 3) {
                out += fs.ShortDayNames[static_cast<std::size_t>(p.dayOfWeek)];
            } else if (count == 4) {
                out += fs.LongDayNames[static_cast<std::size_t>(p.dayOfWeek)];
            } else if (count == 5) {
                Append(out, fs.ShortDateFormat, p, fs, depth + 1);
            } else {
                Append(out, fs.LongDateFormat, p, fs, depth + 1);
            }
            break;
        case 'M':
            if (count <= 2) {
                // lastSpecifier survives separators, so in "hh:mm" the mm follows H and prints
                // minutes, while in "yyyy/mm" it prints the month.
                AppendNumber(out, lastSpecifier == 'H' ? p.minute : p.month,
                             static_cast<int>(count));
            } else if (count == 3) {
                out += fs.ShortMonthNames[static_cast<std::size_t>(p.month - 1)];
            } else {
                out += fs.LongMonthNames[static_cast<std::size_t>(p.month - 1)];
            }
            break;
        case 'Y':
            if (count <= 2) {
                // "yy" prints 2007 as "07"; three or more y's pad the year to four digits.
                AppendNumber(out, p.year % 100, 2);
            } else {
                AppendNumber(out, p.year, 4);
            }
            break;
        case 'H': {
            int hour = p.hour;
            // Any marker later in the picture switches to a 12-hour clock: in "h:nn am/pm" hour 0
            // prints 12 and hour 13 prints 1.
            if (HasAmPm(format, i + count)) {
                hour = hour % 12 == 0 ? 12 : hour % 12;
            }
            AppendNumber(out, hour, count >= 2 ? 2 : 1);
            break;
        }
        case 'N':
            AppendNumber(out, p.minute, count >= 2 ? 2 : 1);
            break;
        case 'S':
            AppendNumber(out, p.second, count >= 2 ? 2 : 1);
            break;
        case 'Z':
            // One or two z's print the milliseconds unpadded; three or more pad them to three
            // digits.
            AppendNumber(out, p.msec, count >= 3 ? 3 : 1);
            break;
        case 'T':
            Append(out, count >= 2 ? fs.LongTimeFormat : fs.ShortTimeFormat, p, fs, depth + 1);
            break;
        case 'A':
            if (StartsWithNoCase(format, i, "am/pm")) {
                // Copies the picture's own two letters in the case the picture wrote them; the
                // afternoon half starts three bytes later, after "am/".
                const std::string_view mark = format.substr(p.hour < 12 ? i : i + 3, 2);
                out.append(mark);
                count = 5;
            } else if (StartsWithNoCase(format, i, "a/p")) {
                // Picks the letter at i or at i+2 the same way.
                out.push_back(format[p.hour < 12 ? i : i + 2]);
                count = 3;
            } else if (StartsWithNoCase(format, i, "ampm")) {
                // Uses the settings' strings instead of the picture's letters.
                out += p.hour < 12 ? fs.TimeAMString : fs.TimePMString;
                count = 4;
            } else {
                // A lone A that does not start a marker is literal text, and by the test below it
                // does not become lastSpecifier.
                out.push_back(c);
                count = 1;
            }
            break;
        case '/':
            out.push_back(fs.DateSeparator);
            count = 1;
            break;
        case ':':
            out.push_back(fs.TimeSeparator);
            count = 1;
            break;
        default:
            out.push_back(c);
            count = 1;
            break;
        }
        // Only letters can become lastSpecifier, so punctuation between h and m keeps the minute
        // reading.
        if (u >= 'A' && u <= 'Z' && (u != 'A' || count > 1)) {
            lastSpecifier = u;
        }
        i += count;
    }
}

// Reads a run of digits at pos; false when there is none.
bool ReadNumber(std::string_view text, std::size_t& pos, int& value, int& digits) {
    value = 0;
    digits = 0;
    // The nine-digit cap keeps value within int; a tenth digit is left at pos for the caller.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 9) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++digits;
    }
    return digits > 0;
}

void SkipBlanks(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && text[pos] == ' ') {
        ++pos;
    }
}

enum class DateOrder { YMD, MDY, DMY };

DateOrder OrderOf(std::string_view shortDateFormat) {
    // The first Y, M or D letter decides the order: "yyyy/m/d" is YMD, "mm/dd/yy" is MDY and
    // "dd.mm.yyyy" is DMY. When none of these letters appears, YMD is assumed.
    for (char c : shortDateFormat) {
        switch (Upper(c)) {
        case 'Y':
            return DateOrder::YMD;
        case 'M':
            return DateOrder::MDY;
        case 'D':
            return DateOrder::DMY;
        default:
            break;
        }
    }
    return DateOrder::YMD;
}

// Up to three numbers joined by the separator ("2007/1/15", "12:34"); how many were read, 0
// when a separator is not followed by a number.
int ReadParts(std::string_view text, std::size_t& pos, char separator, int (&numbers)[3],
              int (&digits)[3]) {
    int count = 0;
    while (count < 3) {
        // A missing number, at the start or after a separator, fails the whole group, so "2007/1/"
        // gives 0 rather than 2.
        if (!ReadNumber(text, pos, numbers[count], digits[count])) {
            return 0;
        }
        ++count;
        // Reading stops at the first byte that is not the separator, and pos is left there.
        if (pos >= text.size() || text[pos] != separator) {
            break;
        }
        ++pos;
    }
    return count;
}

bool ParseDate(std::string_view text, std::size_t& pos, const TFormatSettings& fs,
               const Clock& clock, TDateTime& date) {
    int numbers[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    const int count = ReadParts(text, pos, fs.DateSeparator, numbers, digits);
    // A single number is not a date, so "15" alone fails.
    if (count < 2) {
        return false;
    }
    int y = 0, m = 0, d = 0;
    int yearDigits = 4;
    const DateOrder order = OrderOf(fs.ShortDateFormat);
    int currentYear = 0, cm = 0, cd = 0;
    DecodeDate(clock.Now(), currentYear, cm, cd);
    // Two parts are month and day (day and month in DMY order) in the clock's current year.
    if (count == 2) {
        y = currentYear;
        if (order == DateOrder::DMY) {
            d = numbers[0], m = numbers[1];
        } else {
            m = numbers[0], d = numbers[1];
        }
    } else if (order == DateOrder::YMD) {
        y = numbers[0], m = numbers[1], d = numbers[2], yearDigits = digits[0];
    } else if (order == DateOrder::MDY) {
        m = numbers[0], d = numbers[1], y = numbers[2], yearDigits = digits[2];
    } else {
        d = numbers[0], m = numbers[1], y = numbers[2], yearDigits = digits[2];
    }
    // The window applies only to a year written with one or two digits, so "007" is year 7.
    // Example: current year 2024 and window 50 give century 1974, so "07" becomes 1907 and then
    // 2007 because it is below 1974, while "80" stays 1980. With window 0, "07" just takes the
    // current century: 2007.
    if (count == 3 && yearDigits <= 2) {
        const int window = fs.TwoDigitYearCenturyWindow;
        const int century = currentYear - window;
        y += century / 100 * 100;
        if (window > 0 && y < century) {
            y += 100;
        }
    }
    // Range checks on year, month and day are left to TryEncodeDate.
    return TryEncodeDate(y, m, d, date);
}

bool ParseTime(std::string_view text, std::size_t& pos, const TFormatSettings& fs,
               TDateTime& time) {
    int parts[3] = {0, 0, 0};
    int partDigits[3] = {0, 0, 0};
    const int count = ReadParts(text, pos, fs.TimeSeparator, parts, partDigits);
    // One part is an hour alone, and minutes and seconds then stay 0.
    if (count == 0) {
        return false;
    }
    int msec = 0;
    int digits = 0;
    // A fraction is read only after a full h:m:s, as up to three digits taken as milliseconds
    // (".250" is 250).
    if (count == 3 && pos < text.size() && text[pos] == fs.DecimalSeparator) {
        ++pos;
        if (!ReadNumber(text, pos, msec, digits) || digits > 3) {
            return false;
        }
    }
    SkipBlanks(text, pos);
    int hour = parts[0];
    // The pairs are tried in order, the settings' strings first. "AM"/"PM" come before "A"/"P" so
    // the longer mark is consumed whole, and empty settings strings are skipped.
    const std::string_view marks[][2] = {
        {fs.TimeAMString, fs.TimePMString}, {"AM", "PM"}, {"A", "P"}};
    for (const auto& pair : marks) {
        const bool am = !pair[0].empty() && StartsWithNoCase(text, pos, pair[0]);
        const bool pm = !am && !pair[1].empty() && StartsWithNoCase(text, pos, pair[1]);
        if (am || pm) {
            // With a mark the hour must be 1..12: 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes
            // 13.
            if (hour < 1 || hour > 12) {
                return false;
            }
            hour = hour % 12 + (pm ? 12 : 0);
            pos += (am ? pair[0] : pair[1]).size();
            break;
        }
    }
    // Without a mark the hour is used as written, and TryEncodeTime decides whether it is in
    // range.
    return TryEncodeTime(hour, parts[1], parts[2], msec, time);
}

} // namespace

std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& fs) {
    std::string out;
    // Split runs once, and every recursive expansion reuses the same parts.
    Append(out, format.empty() ? std::string_view("c") : format, Split(value), fs, 0);
    return out;
}

std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs) {
    return FormatDateTime("c", value, fs);
}

std::string DateToStr(TDateTime value, const TFormatSettings& fs) {
    return FormatDateTime(fs.ShortDateFormat, value, fs);
}

std::string TimeToStr(TDateTime value, const TFormatSettings& fs) {
    return FormatDateTime(fs.LongTimeFormat, value, fs);
}

bool TryStrToDateTime(std::string_view text, TDateTime& value, const TFormatSettings& fs,
                      const Clock& clock) {
    text = TrimBlanks(text);
    std::size_t pos = 0;
    int dummy = 0, digits = 0;
    std::size_t probe = 0;
    // probe reads the first number on a copy of the position, only to see what follows it; pos
    // itself stays at 0.
    if (!ReadNumber(text, probe, dummy, digits)) {
        return false;
    }
    TDateTime date, time;
    bool hasTime = false;
    // A number followed by the time separator means a time alone ("12:30"). When both separators
    // are the same character, the text is always read as a date.
    if (probe < text.size() && text[probe] == fs.TimeSeparator &&
        fs.TimeSeparator != fs.DateSeparator) {
        if (!ParseTime(text, pos, fs, time)) {
            return false;
        }
        hasTime = true;
    } else {
        if (!ParseDate(text, pos, fs, clock, date)) {
            return false;
        }
        // Blanks between date and time are optional, and anything left after them must be a time,
        // as in "2007/1/15 9:05".
        SkipBlanks(text, pos);
        if (pos < text.size()) {
            if (!ParseTime(text, pos, fs, time)) {
                return false;
            }
            hasTime = true;
        }
    }
    SkipBlanks(text, pos);
    // Any trailing text other than blanks fails the whole parse and leaves value unchanged.
    if (pos != text.size()) {
        return false;
    }
    // Before 1899-12-30 the time still counts forward from the (negative) day.
    double result = date.Value;
    if (hasTime) {
        // Example: day -1 at 06:00 gives -1.25, the same form ToTimeStamp reads back.
        result = date.Value >= 0 ? date.Value + time.Value : date.Value - time.Value;
    }
    value = TDateTime(result);
    return true;
}

} // namespace kurofel
