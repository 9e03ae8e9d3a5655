/*
 * Checks the date arithmetic the stored data depends on: a date is a count of days from
 * 1899-12-30, the time of day is its fraction, and parts outside the calendar are refused.
 */
#include "common/DateTime.h"
#include "common/Exceptions.h"

#include <gtest/gtest.h>

namespace kurofel {
namespace {

TEST(DateTime, DayNumbersMatchTheDataFiles) {
    struct Case {
        int y, m, d;
        double days;
    } cases[] = {
        {1899, 12, 30, 0},     {1899, 12, 31, 1},   {1900, 1, 1, 2},
        {1899, 12, 29, -1},    {1970, 1, 1, 25569}, {2000, 2, 29, 36585},
        {2003, 10, 15, 37909}, {1, 1, 1, -693593},  {9999, 12, 31, 2958465},
    };
    for (const auto& c : cases) {
        // Each case is checked both ways; for example, 1970-01-01 is 25569 days after 1899-12-30,
        // and 25569 must decode back to it.
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d).Value, c.days) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d;
        DecodeDate(TDateTime(c.days), y, m, d);
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << c.days;
    }
}

TEST(DateTime, OutOfRangePartsAreRejected) {
    TDateTime dt;
    for (auto [y, m, d] : {std::tuple{2003, 2, 29},
                           {2003, 13, 1},
                           {2003, 0, 1},
                           {2003, 1, 0},
                           {0, 1, 1},
                           {10000, 1, 1},
                           {1900, 2, 29}}) {
        // 1900 divides by 100 but not by 400, so it has no February 29, while 2000 does; years
        // outside 1 to 9999 fail.
        EXPECT_FALSE(TryEncodeDate(y, m, d, dt)) << y << "-" << m << "-" << d;
    }
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, dt));
    EXPECT_THROW(EncodeDate(2003, 2, 30), EConvertError);
}

TEST(DateTime, TimeOfDayRoundTripsAndNegativeDatesKeepTheirDay) {
    const TDateTime t = EncodeTime(12, 34, 56, 789);
    int h, n, s, ms;
    DecodeTime(t, h, n, s, ms);
    EXPECT_EQ(std::tuple(h, n, s, ms), std::tuple(12, 34, 56, 789));
    // -1.25 is 1899-12-29 06:00: the fraction counts forward from the day.
    DecodeTime(TDateTime(-1.25), h, n, s, ms);
    EXPECT_EQ(h, 6);
    int y, m, d;
    DecodeDate(TDateTime(-1.25), y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
    // DateOf keeps only the day, so 37909.75 (2003-10-15 18:00) becomes 37909.
    EXPECT_EQ(DateOf(TDateTime(37909.75)).Value, 37909);
}

} // namespace
} // namespace kurofel
