#include "notify/MailSplit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kurofel {
namespace {

using Lines = std::vector<std::string>;

std::vector<int> Numbers(const std::vector<MailPart>& parts) {
    std::vector<int> numbers;
    for (const MailPart& part : parts) {
        numbers.push_back(part.number);
    }
    return numbers;
}

TEST(MailSplitTest, NoLimitSendsOneMailWithTheMarkers) {
    const Lines body = {"a", "end>", "b", "end>"};
    for (const int size : {0, -5}) {
        const std::vector<MailPart> parts = SplitMailBody(body, size);
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(parts[0].number, 0);
        EXPECT_EQ(parts[0].lines, body);
    }
}

TEST(MailSplitTest, ALargeLimitSendsOnePartNumberedOneWithoutMarkers) {
    const std::vector<MailPart> parts = SplitMailBody({"a", "end>", "b", "end>"}, 100000);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].number, 1);
    EXPECT_EQ(parts[0].lines, (Lines{"a", "b"}));
}

// Six books A to F of two lines, 120 bytes with their line ends.
Lines SixBooks() {
    Lines body;
    for (char c = 'A'; c <= 'F'; ++c) {
        body.push_back(std::string(60, c));
        body.push_back(std::string(56, c));
        body.emplace_back("end>");
    }
    return body;
}

TEST(MailSplitTest, BooksOfAbout120BytesGoTwoToAMailOf300) {
    const std::vector<MailPart> parts = SplitMailBody(SixBooks(), 300);
    EXPECT_EQ(Numbers(parts), (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].lines.size(), 4u);
    EXPECT_EQ(parts[1].lines.size(), 4u);
    // The last book joins the last mail, even past the limit.
    EXPECT_EQ(parts[2].lines, (Lines{std::string(60, 'E'), std::string(56, 'E'),
                                     std::string(60, 'F'), std::string(56, 'F')}));
}

TEST(MailSplitTest, ABookLongerThanTheLimitIsCutBetweenLines) {
    const Lines body = {
        std::string(8, 'a'), std::string(8, 'b'), std::string(8, 'c'), "end>", "d", "end>"};
    const std::vector<MailPart> parts = SplitMailBody(body, 25);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].lines, (Lines{std::string(8, 'a'), std::string(8, 'b')}));
    EXPECT_EQ(parts[1].lines, (Lines{std::string(8, 'c'), "d"}));
}

// Limit 20: a line fits into a block while its length + 2 stays below 20.
TEST(MailSplitTest, LinesNearTheLimitEndTheSplitWithEveryLineSent) {
    struct Case {
        std::size_t length;
        std::vector<Lines> parts;
    };
    // 17 fits a block; the block that reaches the limit starts the next mail, which the last
    // block joins.
    const std::vector<Case> cases = {
        {17, {{"x"}, {std::string(17, 'L'), "y"}}},
        {18, {{"x"}, {std::string(18, 'L')}, {"y"}}},
        {19, {{"x"}, {std::string(19, 'L')}, {"y"}}},
        {20, {{"x"}, {std::string(20, 'L')}, {"y"}}},
    };
    for (const Case& c : cases) {
        const Lines body = {"x", "end>", std::string(c.length, 'L'), "end>", "y", "end>"};
        const std::vector<MailPart> parts = SplitMailBody(body, 20);
        std::vector<Lines> got;
        for (const MailPart& part : parts) {
            got.push_back(part.lines);
        }
        EXPECT_EQ(got, c.parts) << c.length;
        EXPECT_EQ(parts.back().number, static_cast<int>(c.parts.size())) << c.length;
    }
}

TEST(MailSplitTest, AnOversizedLastLineStillFormsAPartOfItsOwn) {
    const std::vector<MailPart> parts = SplitMailBody({"x", std::string(30, 'L')}, 20);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].lines, (Lines{"x"}));
    EXPECT_EQ(parts[1].lines, (Lines{std::string(30, 'L')}));
}

TEST(MailSplitTest, EachPartSaysHowMuchOfTheMailTextItAndTheOnesBeforeItTake) {
    const struct {
        Lines body;
        int size;
        std::vector<std::size_t> ends;
    } cases[] = {
        {{"a", "end>", "b", "end>"}, 0, {4}},
        {SixBooks(), 300, {6, 12, 18}},
        // A book cut between lines ends where its last line went.
        {{std::string(8, 'a'), std::string(8, 'b'), std::string(8, 'c'), "end>", "d", "end>"},
         25,
         {2, 6}},
        // A line alone in its part: its end marker goes with the next part.
        {{"x", "end>", std::string(20, 'L'), "end>", "y", "end>"}, 20, {2, 3, 6}},
    };
    for (const auto& c : cases) {
        std::vector<std::size_t> ends;
        for (const MailPart& part : SplitMailBody(c.body, c.size)) {
            ends.push_back(part.sourceEnd);
        }
        EXPECT_EQ(ends, c.ends) << c.size;
    }
}

} // namespace
} // namespace kurofel
