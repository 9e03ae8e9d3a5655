/*
 * Tests the settings report and its number checks. CheckSettingNumber parses a stored text against
 * a NumberRule and returns the value to use, along with a warning when the text is present but not
 * usable. SettingsReport queues warning and error lines until its writer accepts them, writes each
 * distinct line once, and drops empty ones. ReportedNumber applies the same check and sends any
 * warning to an optional report.
 */
#include "settings/SettingsReport.h"

#include "tests/support/Cp932Text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kurofel {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// NumberRule{100, 0} gives a default of 100 with 0 as the smallest allowed value; the cases show
// that anything that is not a plain whole number fitting an int, such as a decimal point, grouping
// comma, trailing text, empty text or overflow, falls back to the default with a warning.
TEST(SettingsReportTest, ANumberOutsideItsUseGivesTheDefaultAndAWarning) {
    struct Case {
        std::optional<std::string_view> text;
        int expected;
        bool warns;
    };
    const NumberRule days{100, 0};
    for (const Case& c : {
             // An absent value is not a fault: it takes the default and produces no warning,
             // unlike the empty string case.
             Case{std::nullopt, 100, false}, // missing: the default, silently
             Case{"30", 30, false},
             Case{" 7 ", 7, false},
             Case{"0", 0, false},
             Case{"2147483647", 2147483647, false},
             Case{"-1000", 100, true},
             Case{"-1", 100, true},
             Case{"abc", 100, true},
             Case{"", 100, true},
             Case{"1.5", 100, true},
             Case{"1,000", 100, true},
             Case{"12abc", 100, true},
             Case{"2147483648", 100, true},
             Case{"99999999999999999999", 100, true},
         }) {
        // Printed with each failure so the failing case can be told apart; "<missing>" stands for
        // the nullopt case.
        const std::string shown(c.text.value_or("<missing>"));
        const CheckedNumber checked =
            CheckSettingNumber("TSetup", "DataDeleteDays_Text", c.text, days);
        EXPECT_EQ(checked.value, c.expected) << shown;
        EXPECT_EQ(!checked.warning.empty(), c.warns) << shown;
    }
}

// The warning shows the value trimmed, so " 0 " appears as "0", followed by the default in
// parentheses; kTimeOutSecondsRule rejects 0 and uses 60.
TEST(SettingsReportTest, TheWarningNamesSectionKeyValueAndWhatIsUsed) {
    EXPECT_EQ(test::Utf8(
                  CheckSettingNumber("TSetup", "TimeOut_Text", " 0 ", kTimeOutSecondsRule).warning),
              test::Utf8("設定の値が正しくないので既定値を使います: [TSetup] TimeOut_Text=0 "
                         "(既定値 60)"));
    // A value a page long is cut at 64 bytes, stepped back to a whole double-byte character.
    const std::string longValue = "x" + std::string(100, '\x82');
    const std::string warning =
        CheckSettingNumber("s", "k", std::string_view(longValue), NumberRule{1}).warning;
    // "x" plus 63 bytes fills the 64-byte cut, but those 63 bytes are 31 whole pairs plus a lone
    // lead byte, so that byte is dropped and 62 remain before the "...".
    EXPECT_NE(warning.find("=x" + std::string(62, '\x82') + "... ("), std::string::npos)
        << test::ShowBytes(warning);
}

// Lines reported before a writer is set, or while the writer returns false, stay queued and are
// tried again on the next Flush.
TEST(SettingsReportTest, EachLineIsWrittenOnceAndWaitsWhileTheLogIsOff) {
    SettingsReport report;
    report.Warning("early");
    bool logOn = false;
    std::vector<std::pair<std::string, bool>> written;
    report.SetWriter([&](std::string_view line, bool isError) {
        if (!logOn) {
            return false;
        }
        written.emplace_back(line, isError);
        return true;
    });
    report.Error("broken file");
    report.Flush();
    // The writer refused both lines, so nothing counts as written yet and both are kept.
    EXPECT_TRUE(written.empty());

    logOn = true;
    // The queued lines go out in their reporting order: the early warning first, then the error.
    report.Flush();
    // Once the writer accepts, new lines go out without a Flush; repeats of "broken file" and "bad
    // value" are each written once in all, and the empty warning never is.
    for (int i = 0; i < 3; ++i) {
        report.Warning("bad value");
        report.Error("broken file");
        report.Warning("");
    }
    EXPECT_THAT(written, ElementsAre(Pair("early", false), Pair("broken file", true),
                                     Pair("bad value", false)));
}

TEST(SettingsReportTest, ReportedNumberGoesToTheReportWhenThereIsOne) {
    // With no report the checked number is still returned; the out-of-range "3" under
    // NumberRule{1, 1, 2} (default 1, range 1 to 2) gives 1.
    EXPECT_EQ(ReportedNumber(nullptr, "etc", "Sort Marker", "3", NumberRule{1, 1, 2}), 1);
    SettingsReport report;
    std::vector<std::string> lines;
    report.SetWriter([&](std::string_view line, bool) {
        lines.emplace_back(line);
        return true;
    });
    EXPECT_EQ(ReportedNumber(&report, "etc", "Sort Marker", "3", NumberRule{1, 1, 2}), 1);
    EXPECT_EQ(ReportedNumber(&report, "etc", "Sort Marker", "2", NumberRule{1, 1, 2}), 2);
    // Only the rejected "3" produced a line; the accepted "2" reported nothing.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[etc] Sort Marker=3"), std::string::npos);
}

} // namespace
} // namespace kurofel
