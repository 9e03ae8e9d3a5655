/*
 * Checks the routines that turn numbers into text and text into numbers against tables of expected
 * strings. It covers picture formats of up to three sections, the general form used when the
 * picture is empty, and currency text under the default settings and under custom settings. It
 * also covers strict parsing of floats and 64-bit integers, including a settings-chosen decimal
 * separator.
 */
#include "memtable/dataset/FloatText.h"

#include <gtest/gtest.h>

namespace kurofel {
namespace {

// Each row pairs a picture and a value with the exact text expected. The row for 1.005 expects
// 1.01 even though the stored double lies just below 1.005, so rounding the raw binary value
// half-up would fail it.
TEST(FloatText, FormatsByPictureSections) {
    const struct {
        const char* format;
        double value;
        const char* text;
    } cases[] = {
        {"#,##0;-#,##0;未定", 1234, "1,234"},
        {"#,##0;-#,##0;未定", 1234567, "1,234,567"},
        {"#,##0;-#,##0;未定", -1234, "-1,234"},
        {"#,##0;-#,##0;未定", 0, "未定"},
        {"#,##0;-#,##0;未定", 0.4, "未定"}, // rounds to zero
        {"#,##0", 999, "999"},
        {"#,##0", -1000, "-1,000"},
        {"0", 2.5, "3"}, // half away from zero
        {"0", -2.5, "-3"},
        {"000", 7, "007"},
        {"0.00", 1.5, "1.50"},
        {"0.00", 1.005, "1.01"},
        {"0.0#", 1.256, "1.26"},
        {"0.0#", 1.2, "1.2"},
        {"#.##", 0.5, ".5"},
        {"#", 0, ""},
        {"'No. '0", 12, "No. 12"},
        {"\"¥\"#,##0", 1000, "¥1,000"},
        {"0.0;(0.0)", -1.25, "(1.3)"},
        {"0;;zero", -3, "-3"}, // an empty negative section uses the first with a minus
        {"#,##0円", 1500, "1,500円"},
        {"0", 12345678901234.0, "12345678901234"},
    };
    // Every row runs inside one test, so the streamed picture and value name the row that failed.
    for (const auto& c : cases) {
        EXPECT_EQ(FormatFloat(c.format, c.value), c.text) << c.format << " " << c.value;
    }
}

// FloatToStr and an empty picture must give the same text. The 0.1 + 0.2 row shows that cutting to
// fifteen digits hides the binary error, which needs seventeen digits to show. Exponents are
// written with a capital E and with no plus sign or padding.
TEST(FloatText, GeneralFormHasFifteenSignificantDigits) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {1.5, "1.5"},
        {-2, "-2"},
        {0.1 + 0.2, "0.3"},
        {1e20, "1E20"},
        {1.5e-7, "1.5E-7"},
        {123456789012345.0, "123456789012345"},
        {0.0001, "0.0001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FloatToStr(c.value), c.text) << c.value;
        EXPECT_EQ(FormatFloat("", c.value), c.text) << c.value;
    }
}

TEST(FloatText, CurrencyFollowsTheSettings) {
    // With the default settings the symbol is a backslash, no decimals are shown and the minus
    // comes first.
    EXPECT_EQ(CurrToStr(1234), "\\1,234");
    EXPECT_EQ(CurrToStr(-1234), "-\\1,234");
    TFormatSettings fs;
    // Assigned as a string: GCC 12's optimiser reports an overlap that cannot happen in the
    // assignment of the literal (-Wrestrict).
    fs.CurrencyString = std::string("$");
    fs.CurrencyDecimals = 2;
    fs.CurrencyFormat = 3;
    fs.NegCurrFormat = 0;
    // CurrencyFormat 3 puts the amount, a space, then the symbol; NegCurrFormat 0 wraps the symbol
    // and the amount in parentheses.
    EXPECT_EQ(CurrToStr(5.5, fs), "5.50 $");
    EXPECT_EQ(CurrToStr(-5.5, fs), "($5.50)");
}

TEST(FloatText, ReadsNumbersStrictly) {
    double d = 0;
    EXPECT_TRUE(TryStrToFloat(" 1.5 ", d));
    EXPECT_EQ(d, 1.5);
    EXPECT_TRUE(TryStrToFloat("-2e3", d));
    EXPECT_EQ(d, -2000);
    // The parser accepts surrounding spaces and an exponent. It refuses thousands separators, a
    // second point, an exponent with no digits, infinity words and full-width digits.
    for (const char* bad : {"", "1,000", "1.2.3", "abc", "1e", "inf", "１"}) {
        EXPECT_FALSE(TryStrToFloat(bad, d)) << bad;
    }
    TFormatSettings comma;
    comma.DecimalSeparator = ',';
    EXPECT_TRUE(TryStrToFloat("2,5", d, comma));
    EXPECT_EQ(d, 2.5);

    std::int64_t n = 0;
    EXPECT_TRUE(TryStrToInt64(" -42 ", n));
    EXPECT_EQ(n, -42);
    EXPECT_TRUE(TryStrToInt64("+7", n));
    EXPECT_EQ(n, 7);
    // Integers take a sign and spaces but no fraction, no trailing text, no doubled sign, and no
    // value beyond the 64-bit range.
    for (const char* bad : {"", "1.0", "12abc", "+-1", "99999999999999999999"}) {
        EXPECT_FALSE(TryStrToInt64(bad, n)) << bad;
    }
}

} // namespace
} // namespace kurofel
