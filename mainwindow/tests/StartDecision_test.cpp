/*
 * Checks DecideStart, which turns the facts known at start-up into the status, message, question,
 * update choice and first list, and DateCaption, which writes a date with its Japanese weekday.
 * The update rule compares whole days since the last update with the DownLordDays text. That text
 * is read as a number with blanks allowed, counts as 10 when empty or not a number, and turns
 * checking off at zero or below. A missing book file or no previous date asks for a first update,
 * and automatic mode updates without showing anything.
 */
#include "mainwindow/StartDecision.h"

#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

#include <string>

namespace kurofel {
namespace {

using test::Utf8;

const TDateTime kToday = EncodeDate(2024, 3, 18);

struct UpdateCase {
    const char* name;
    bool bookFileExists;
    int daysSinceUpdate; // negative: never updated
    const char* downLordDays;
    std::string status;
    std::string message;
    std::string question;
    bool update;
};

class StartUpdateRule : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(StartUpdateRule, TellsAsksAndUpdates) {
    const UpdateCase& c = GetParam();
    StartFacts facts;
    facts.bookFileExists = c.bookFileExists;
    // A date of zero stands for never updated. Otherwise the last update lies the given number of
    // whole days before today.
    facts.DownLordDate =
        c.daysSinceUpdate < 0 ? TDateTime(0) : TDateTime(kToday.Value - c.daysSinceUpdate);
    facts.DownLordDaysText = c.downLordDays;
    // The time of day must not count: the rule compares days.
    facts.today = TDateTime(kToday.Value + 0.75);

    const StartDecision d = DecideStart(facts);
    EXPECT_EQ(Utf8(d.statusText), Utf8(c.status));
    EXPECT_EQ(Utf8(d.message), Utf8(c.message));
    EXPECT_EQ(Utf8(d.question), Utf8(c.question));
    EXPECT_EQ(d.update, c.update);
    EXPECT_TRUE(d.checkLogError);
}

const std::string kFirst = "最初にインターネットから本の発売情報を更新します.";
const std::string kAsk = "定期的に本の発売情報をネットから更新しますか.";
// kToday - 10 and kToday - 9.
const std::string kTenDaysAgo = "前回の本の発売情報の記録は、2024年3月8日(金)です. ";
const std::string kNineDaysAgo = "前回の本の発売情報の記録は、2024年3月9日(土)です. ";

// Ten days against a setting of 10 asks and nine does not, so an update comes once the days reach
// the setting. With checking switched off the status still shows the date. Without a book file the
// status leaves the date out, even when one is set.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpdateRule,
    ::testing::Values(
        UpdateCase{"NoBookFile", false, -1, "10", "本の発売情報をがありません. ", kFirst, "", true},
        UpdateCase{"NoBookFileButADate", false, 3, "10", "本の発売情報をがありません. ", kFirst, "",
                   true},
        UpdateCase{"NeverUpdated", true, -1, "10", "前回の本の発売情報の記録がありません. ", kFirst,
                   "", true},
        UpdateCase{"TenDaysOfTen", true, 10, "10", kTenDaysAgo, "", kAsk, true},
        UpdateCase{"NineDaysOfTen", true, 9, "10", kNineDaysAgo, "", "", false},
        UpdateCase{"ZeroSwitchesItOff", true, 10, "0", kTenDaysAgo, "", "", false},
        UpdateCase{"NegativeSwitchesItOff", true, 10, "-1", kTenDaysAgo, "", "", false},
        UpdateCase{"NoNumberCountsAsTenAt10", true, 10, "abc", kTenDaysAgo, "", kAsk, true},
        UpdateCase{"NoNumberCountsAsTenAt9", true, 9, "abc", kNineDaysAgo, "", "", false},
        UpdateCase{"EmptyCountsAsTen", true, 9, "", kNineDaysAgo, "", "", false},
        UpdateCase{"BlanksAroundTheNumber", true, 9, " 9 ", kNineDaysAgo, "", kAsk, true},
        UpdateCase{"OneDay", true, 1, "1", "前回の本の発売情報の記録は、2024年3月17日(日)です. ",
                   "", kAsk, true},
        UpdateCase{"UpdatedToday", true, 0, "1",
                   "前回の本の発売情報の記録は、2024年3月18日(月)です. ", "", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A last date five days ahead gives a negative day count, which does not reach the setting of 1.
TEST(StartDecision, DateInTheFutureNeitherAsksNorUpdates) {
    StartFacts facts;
    facts.bookFileExists = true;
    facts.DownLordDate = TDateTime(kToday.Value + 5);
    facts.DownLordDaysText = "1";
    facts.today = kToday;
    const StartDecision d = DecideStart(facts);
    EXPECT_EQ(Utf8(d.statusText), Utf8("前回の本の発売情報の記録は、2024年3月23日(土)です. "));
    EXPECT_FALSE(d.update);
    EXPECT_TRUE(d.question.empty());
}

TEST(StartDecision, ReadOnStartChoosesTheFirstList) {
    // ReadOnStart 1 and 2 pick a list, and any other value, negative or too large, shows none.
    const std::pair<int, FirstView> cases[] = {{0, FirstView::None},
                                               {1, FirstView::PurchaseList},
                                               {2, FirstView::AllBooks},
                                               {-1, FirstView::None},
                                               {3, FirstView::None}};
    for (const auto& [readOnStart, view] : cases) {
        StartFacts facts;
        facts.bookFileExists = true;
        facts.DownLordDate = kToday;
        facts.DownLordDaysText = "10";
        facts.today = kToday;
        facts.ReadOnStart = readOnStart;
        EXPECT_EQ(DecideStart(facts).firstView, view) << "ReadOnStart " << readOnStart;
        // The list comes after a first update as well.
        facts.bookFileExists = false;
        EXPECT_EQ(DecideStart(facts).firstView, view) << "ReadOnStart " << readOnStart;
    }
}

// In automatic mode the update runs whether or not the book file exists. Nothing is shown, asked,
// checked in the log or listed, even with ReadOnStart set to 2.
TEST(StartDecision, AutomaticRunUpdatesWithoutTextsQuestionsOrList) {
    for (const bool bookFileExists : {false, true}) {
        StartFacts facts;
        facts.autoMode = true;
        facts.bookFileExists = bookFileExists;
        facts.DownLordDate = kToday;
        facts.DownLordDaysText = "10";
        facts.today = kToday;
        facts.ReadOnStart = 2;
        const StartDecision d = DecideStart(facts);
        EXPECT_TRUE(d.update);
        EXPECT_TRUE(d.statusText.empty());
        EXPECT_TRUE(d.message.empty());
        EXPECT_TRUE(d.question.empty());
        EXPECT_FALSE(d.checkLogError);
        EXPECT_EQ(d.firstView, FirstView::None);
    }
}

TEST(DateCaption, JapaneseWeekdayOfEachDay) {
    // Covers a week of consecutive days for each weekday name, plus day zero of TDateTime.
    const std::pair<TDateTime, std::string> cases[] = {
        {EncodeDate(2003, 10, 5), "2003年10月5日(日)"},
        {EncodeDate(2003, 10, 6), "2003年10月6日(月)"},
        {EncodeDate(2003, 10, 7), "2003年10月7日(火)"},
        {EncodeDate(2003, 10, 8), "2003年10月8日(水)"},
        {EncodeDate(2003, 10, 9), "2003年10月9日(木)"},
        {EncodeDate(2003, 10, 10), "2003年10月10日(金)"},
        {EncodeDate(2000, 1, 1), "2000年1月1日(土)"},
        {TDateTime(0), "1899年12月30日(土)"}};
    for (const auto& [date, text] : cases) {
        EXPECT_EQ(Utf8(DateCaption(date)), Utf8(text));
    }
}

} // namespace
} // namespace kurofel
