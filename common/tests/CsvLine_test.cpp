#include "common/CsvLine.h"

#include "tests/support/Cp932Text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kurofel {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::vector<std::string> Split(std::string_view line) {
    std::vector<std::string> fields;
    SplitCSVLine(line, fields);
    return fields;
}

TEST(CsvLine, QuoteRules) {
    struct Case {
        const char* line;
        std::vector<std::string> fields;
    } cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"", {""}},
        {"a,b,", {"a", "b", ""}},
        {",", {"", ""}},
        {" a ,\t\"b\"\t, c ", {"a", "\"b\"", "c"}}, // a blank before the quote makes it text
        {"\"  a  \",b", {"a", "b"}},
        // Doubled quotes in a quoted field stand for one quote.
        {R"("a""b",x)", {"a\"b", "x"}},
        {R"("say ""hi""",x)", {"say \"hi\"", "x"}},
        // A quote that is not followed by a comma stays a quote.
        {R"("say "hi" now",x)", {"say \"hi\" now", "x"}},
        {R"("""",x)", {"\"", "x"}},
        // A doubled quote before a comma keeps the comma in the field ...
        {R"("a"",b",c)", {"a\",b", "c"}},
        // ... unless three quotes and a comma come later on, which end the field there.
        {R"("a"",b""",c)", {"a\",b\"", "c"}},
        // The last field loses one leading and one trailing quote; doubled quotes stay.
        {R"(x,"abc")", {"x", "abc"}},
        {R"(x,"a""b")", {"x", "a\"\"b"}},
        {R"(x,"abc)", {"x", "abc"}},
        {R"(x,abc")", {"x", "abc"}},
        {R"(x,")", {"x", ""}},
        {R"(x,"abc" )", {"x", "abc\""}},
        // A quoted field that never closes takes the rest of the line and is the
        // last field; so is a quoted last field with a comma in it, whose closing
        // quote goes (it used to stay, with an empty field behind it, which made
        // a 16-field line with a comma in its URL 17 fields long).
        {R"("ab,c)", {"ab,c"}},
        {R"(x,"ab,c,d)", {"x", "ab,c,d"}},
        {R"(x,"a,b")", {"x", "a,b"}},
        {R"(x,"a"",b")", {"x", "a\",b"}},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(Split(c.line), ElementsAreArray(c.fields)) << c.line;
    }
}

TEST(CsvLine, ReadsANewReleaseLineAsThePluginsWriteIt) {
    // Text fields in quotes as they are (a quote inside the title not doubled),
    // numbers bare, CP932 text with 0x5C trail bytes.
    const std::string line =
        "\"4101092052\",\"ある\"題名\"の本　ソ表\",\"\",\"著者　名\",\"\",\"シリーズ\","
        "\"出版社\",600,01979,\"コミック\",\"913\",20261015,0,0,\" メモ \","
        "\"http://bookdata.example/item/4101092052?a=1\"";
    EXPECT_THAT(Split(line),
                ElementsAre("4101092052", "ある\"題名\"の本　ソ表", "", "著者　名", "", "シリーズ",
                            "出版社", "600", "01979", "コミック", "913", "20261015", "0", "0",
                            "メモ", "http://bookdata.example/item/4101092052?a=1"));
}

TEST(CsvLine, ReplacesWhatTheListHeld) {
    std::vector<std::string> fields(20, std::string(40, 'z'));
    SplitCSVLine("\"a\",b", fields);
    EXPECT_THAT(fields, ElementsAre("a", "b"));
    SplitCSVLine(test::Hex("83 5C 2C 83 7C"), fields);
    EXPECT_THAT(fields, ElementsAre(test::Hex("83 5C"), test::Hex("83 7C")));
}

} // namespace
} // namespace kurofel
