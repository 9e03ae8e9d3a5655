/*
 * Tests the text-to-number helpers and the count formatter. StrToIntDef accepts only a signed
 * decimal that fits an int, and the NoComma variants first drop every comma. The float reader also
 * trims blanks and ignores the locale. FormatCountN groups thousands and pads on the left, and
 * every rejection returns the caller's default.
 */
#include "common/NumberText.h"

#include <gtest/gtest.h>

#include <climits>

namespace kurofel {
namespace {

TEST(NumberText, WholeNumbersAreSignedDecimalsAndNothingElse) {
    const struct {
        const char* text;
        int value;
    } numbers[] = {
        {"0", 0},
        {"123", 123},
        {"-45", -45},
        {"+7", 7},
        {"007", 7},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
    };
    for (const auto& c : numbers) {
        EXPECT_EQ(StrToIntDef(c.text, -99), c.value) << c.text;
    }
    // Blanks on either side, hex prefixes, a lone sign, decimal points and values one past either
    // int limit all give the default.
    const char* others[] = {
        "",  " 1",  "1 ",  "12abc", "$1F",        "0x1F",        "+",
        "-", "+-1", "1.0", "1,0",   "2147483648", "-2147483649", "99999999999999999999999999"};
    for (const char* text : others) {
        EXPECT_EQ(StrToIntDef(text, -99), -99) << text;
    }
}

TEST(NumberText, IntNoCommaDropsThousandsSeparatorsButNotBlanks) {
    EXPECT_EQ(StrToIntNoComma("1,200", 0), 1200);
    EXPECT_EQ(StrToIntNoComma("-1,000,000", 0), -1000000);
    // Commas are removed wherever they stand, so ",,5," reads as 5; with nothing left, as for ",",
    // the default comes back.
    EXPECT_EQ(StrToIntNoComma(",,5,", 0), 5);
    // Unlike the float reader, surrounding blanks are not trimmed here.
    EXPECT_EQ(StrToIntNoComma(" 1,200", -1), -1);
    EXPECT_EQ(StrToIntNoComma(",", -1), -1);
    EXPECT_EQ(StrToIntNoComma("1,200円", -1), -1);
}

TEST(NumberText, FloatNoCommaIsTrimmedAndLocaleFree) {
    const struct {
        const char* text;
        double value;
    } numbers[] = {
        {" 1,234.5 ", 1234.5}, {"\t12\r\n", 12}, {"1e3", 1000}, {"-.5", -0.5}, {"5.", 5},
        {"+2.5E-1", 0.25},     {"1,2,3", 123},   {"-0", 0},
    };
    for (const auto& c : numbers) {
        EXPECT_EQ(StrToFloatNoComma(c.text, -99), c.value) << c.text;
    }
    // Words such as inf and nan, hex, an incomplete exponent, overflow to infinity and full-width
    // digits give the default.
    const char* others[] = {"",   " ",   "abc", "1.2.3", "1 000", "inf",   "nan", "0x10",
                            "1e", "1e+", ".",   "-",     "1.5円", "1e999", "１２"};
    for (const char* text : others) {
        EXPECT_EQ(StrToFloatNoComma(text, -99), -99) << text;
    }
}

// Width is a minimum: 12345 needs six characters and is not cut to five, and width 0 means no
// padding.
TEST(NumberText, CountsAreGroupedAndRightAligned) {
    const struct {
        long long value;
        int width;
        const char* text;
    } cases[] = {
        {0, 5, "    0"},
        {999, 5, "  999"},
        {1000, 5, "1,000"},
        {12345, 5, "12,345"},
        {-1234, 9, "   -1,234"},
        {1234567, 9, "1,234,567"},
        {-2147483648LL, 0, "-2,147,483,648"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatCountN(c.value, c.width), c.text) << c.value;
    }
}

} // namespace
} // namespace kurofel
