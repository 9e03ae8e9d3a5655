/*
 * Tests the date-time text routines: FormatDateTime with picture strings and format settings, the
 * DateTimeToStr and TimeToStr shorthands, and TryStrToDateTime reading text in the short date
 * order. The At helper adds the day fraction from EncodeTime to the day number from EncodeDate, so
 * one double holds both date and time.
 */
#include "memtable/dataset/DateTimeText.h"

#include "tests/support/FixedClock.h"

#include <gtest/gtest.h>

namespace kurofel {
namespace {

TDateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
    return TDateTime(EncodeDate(y, m, d).Value + EncodeTime(h, n, s, ms).Value);
}

TEST(DateTimeText, FormatsByPicture) {
    // In the cases below, "m" right after an hour reads as minutes, and am/pm pictures switch to a
    // 12-hour clock, so 14 shows as 02 or 2. Quoted text is copied literally, and an empty picture
    // gives the same text as "c".
    const TDateTime t = At(2003, 10, 5, 14, 7, 9, 45);
    const struct {
        const char* format;
        const char* text;
    } cases[] = {
        {"mm/dd", "10/05"},
        {"yyyy/m/dd", "2003/10/05"},
        {"yyyy/m/d", "2003/10/5"},
        {"yy-mm-dd", "03-10-05"},
        {"hh:nn:ss", "14:07:09"},
        {"h:mm", "14:07"}, // minutes right after an hour
        {"yyyy/mm h時mm分", "2003/10 14時07分"},
        {"hh:nn am/pm", "02:07 pm"},
        {"h:nn a/p", "2:07 p"},
        {"h:nn ampm", "2:07 午後"},
        {"ddd dddd", "日 日曜日"},
        {"zzz", "045"},
        {"c", "2003/10/05 14:07:09"},
        {"", "2003/10/05 14:07:09"},
        {"ddddd", "2003/10/05"},
        {"dddddd", "2003年10月5日"},
        {"'yyyy' yyyy", "yyyy 2003"},
        {"mmm", "10月"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDateTime(c.format, t), c.text) << c.format;
    }
    // At midnight DateTimeToStr leaves out the time part.
    EXPECT_EQ(DateTimeToStr(At(2003, 10, 5)), "2003/10/05"); // no time at midnight
    EXPECT_EQ(TimeToStr(At(2003, 10, 5, 9, 5, 3)), "9:05:03");
}

TEST(DateTimeText, SeparatorsComeFromTheSettings) {
    TFormatSettings fs;
    fs.DateSeparator = '-';
    fs.ShortDateFormat = "dd/mm/yyyy";
    // "c" takes its date from ShortDateFormat and its separator from DateSeparator.
    EXPECT_EQ(FormatDateTime("c", At(2007, 1, 15), fs), "15-01-2007");
}

TEST(DateTimeText, ReadsDatesInTheShortDateOrder) {
    // The fixed clock supplies the year for "1/15", giving 2024. Two-digit years read 07 as 2007
    // and 80 as 1980. A time alone falls on 1899-12-30, the day numbered zero. Per the case data,
    // ".5" seconds reads as 5 milliseconds.
    const test::FixedClock clock = test::FixedClock::At(2024, 6, 1, 0, 0, 0);
    const TFormatSettings ymd;
    TFormatSettings dmy;
    dmy.ShortDateFormat = "dd/mm/yyyy";
    const struct {
        const char* text;
        const TFormatSettings* fs;
        TDateTime value;
    } cases[] = {
        {"2007/1/15", &ymd, At(2007, 1, 15)},
        {" 2007/01/15 12:34:56 ", &ymd, At(2007, 1, 15, 12, 34, 56)},
        {"2007/1/15 1:02 PM", &ymd, At(2007, 1, 15, 13, 2)},
        {"2007/1/15 12:00 午前", &ymd, At(2007, 1, 15, 0, 0)},
        {"1/15", &ymd, At(2024, 1, 15)},
        {"07/1/15", &ymd, At(2007, 1, 15)},
        {"80/1/15", &ymd, At(1980, 1, 15)},
        {"15/01/2007", &dmy, At(2007, 1, 15)},
        {"12:34", &ymd, At(1899, 12, 30, 12, 34)},
        {"12:34:56.5", &ymd, At(1899, 12, 30, 12, 34, 56, 5)},
    };
    for (const auto& c : cases) {
        TDateTime value;
        ASSERT_TRUE(TryStrToDateTime(c.text, value, *c.fs, clock)) << c.text;
        EXPECT_DOUBLE_EQ(value.Value, c.value.Value) << c.text;
    }
    // Each of these is refused: empty text, a year alone, month 13, February 30, hour 25, trailing
    // characters after a date, and an hour of 13 with PM.
    for (const char* bad : {"", "2007", "2007/13/1", "2007/2/30", "2007/1/15 25:00", "abc",
                            "2007/1/15x", "13:00 PM"}) {
        TDateTime value;
        EXPECT_FALSE(TryStrToDateTime(bad, value, ymd, clock)) << bad;
    }
}

} // namespace
} // namespace kurofel
