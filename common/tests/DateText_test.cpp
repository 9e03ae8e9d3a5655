#include "common/DateText.h"

#include "tests/support/FixedClock.h"

#include <gtest/gtest.h>

#include <string>

namespace kurofel {
namespace {

struct DateCase {
    const char* text;
    int y, m, d;
};

std::string Show(TDateTime date) {
    int y, m, d;
    DecodeDate(date, y, m, d);
    return std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d);
}

std::string Show(int y, int m, int d) {
    return std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d);
}

const test::FixedClock kToday = test::FixedClock::At(2026, 12, 14, 9, 30);

TEST(DateText, ReadsEveryDateForm) {
    const DateCase cases[] = {
        {"2003/10/15(水)", 2003, 10, 15},
        {"2003/10/15", 2003, 10, 15},
        {"10/15", 2026, 10, 15}, // month/day in the year of today
        {"10/15(水)", 2026, 10, 15},
        {"12/25/2003", 2003, 12, 25}, // a day above 31 means month/day/year
        {"2003-10", 2003, 10, 1},
        {"2003-10-15", 2003, 10, 15},
        {"2003-10-15(水)", 2003, 10, 15},
        {"12-25-2003", 2003, 12, 25},
        {"2003:10:15", 2003, 10, 15},
        {"12:25:2003", 2003, 12, 25},
        {"20031015", 2003, 10, 15},
        {" 20031015\r\n", 2003, 10, 15},
        {"031015", 2003, 10, 15},
        {"191231", 2019, 12, 31}, // 00-19 are 2000-2019
        {"200101", 1920, 1, 1},   // 20-99 are 1920-1999
        {"991231", 1999, 12, 31},
        {"000229", 2000, 2, 29},
        {"1970/1/1", 1970, 1, 1},
        {"700101", 1970, 1, 1},
        {"+2003/+10/+15", 2003, 10, 15},
        // Pieces that are no number read as 0, and a zero month or day resets both.
        {"2003/10/0", 2003, 1, 1},
        {"2003/0/15", 2003, 1, 1},
        {"2003/10/15 12:34:56", 2003, 1, 1},
        {"2003/10/15 (水)", 2003, 1, 1},
        {"2003:10", 2003, 1, 1},   // no second ":" leaves the month empty
        {"2003ab15", 2003, 1, 15}, // 8 characters: a piece that is no number is 1
        // Two numbers with a "day" above 31 and a "year" below 13: year, month, day
        // come from the day, the year and the month.
        {"00051240", 40, 5, 12},
    };
    for (const auto& c : cases) {
        TDateTime date;
        EXPECT_TRUE(TryStrToDateEx(c.text, date, kToday)) << c.text;
        EXPECT_EQ(Show(date), Show(c.y, c.m, c.d)) << c.text;
        EXPECT_EQ(StrToDateEx(c.text, kToday), EncodeDate(c.y, c.m, c.d)) << c.text;
    }
}

TEST(DateText, TheNotAnnouncedDateReadsAsDayZero) {
    EXPECT_EQ(StrToDateEx("18991230", kToday).Value, 0.0);
}

TEST(DateText, TextWithoutAValidDateFallsBackTo1970) {
    const char* texts[] = {
        "",
        "2003/2/30",
        "2003/13/1",
        "2003.10.15",
        "abc",
        "abcdef", // six characters, none of them a number
        "10/40",  // month/day whose day is no day
        "0/0/0",  // year 0
        "x-y",
        "99999999999/10/15", // a year too long for a number reads as 0
        "2003-13",
    };
    const TDateTime previous = EncodeDate(2001, 2, 3);
    for (const char* text : texts) {
        EXPECT_EQ(StrToDateEx(text, kToday), EncodeDate(1970, 1, 1)) << text;
        TDateTime date = previous;
        EXPECT_FALSE(TryStrToDateEx(text, date, kToday)) << text;
        EXPECT_EQ(date, previous) << text;
    }
}

TEST(DateText, SecondPluginReadsYearMonthAsJanuaryFirst) {
    const DateCase cases[] = {
        {"2003-10", 2003, 1, 1},          {"2003-10-15", 2003, 10, 15},
        {"2003-10-15(水)", 2003, 10, 15}, {"12-25-2003", 2003, 12, 25},
        {"2003/10/15", 2003, 10, 15},     {"10/15", 2026, 10, 15},
        {"20031015", 2003, 10, 15},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Show(StrToDateEx(c.text, DateDialect::SecondPlugin, kToday)), Show(c.y, c.m, c.d))
            << c.text;
    }
    TDateTime date;
    EXPECT_FALSE(TryStrToDateEx("2003.10", date, DateDialect::SecondPlugin, kToday));
    EXPECT_EQ(StrToDateEx("2003-10", DateDialect::Main, kToday), EncodeDate(2003, 10, 1));
}

TEST(DateText, DatePartsOfADateTime) {
    const TDateTime dt(EncodeDate(2003, 10, 15).Value + EncodeTime(12, 34, 56, 0).Value);
    EXPECT_EQ(YearOfDate(dt), 2003);
    EXPECT_EQ(MonthOfDate(dt), 10);
    EXPECT_EQ(DayOfDate(dt), 15);
    EXPECT_EQ(HourOfTime(dt), 12);
    EXPECT_EQ(MinuteOfTime(dt), 34);
    EXPECT_EQ(YearOfDate(TDateTime(0)) * 10000 + MonthOfDate(TDateTime(0)) * 100 +
                  DayOfDate(TDateTime(0)),
              18991230);
}

} // namespace
} // namespace kurofel
