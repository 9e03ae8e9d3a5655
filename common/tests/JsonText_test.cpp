/*
 * Tests a reader that accepts only a single JSON object whose members are all strings. It returns
 * them as a name-to-value map with escapes decoded to UTF-8, and gives no value at all for
 * anything else. Raw bytes inside strings must already be valid UTF-8, so CP932 text, overlong
 * forms, encoded surrogates and cut characters are refused.
 */
#include "common/JsonText.h"

#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

namespace kurofel {
namespace {

using Members = std::map<std::string, std::string>;

TEST(JsonText, ReadsAFlatObjectOfStrings) {
    const struct {
        std::string json;
        Members members;
    } cases[] = {
        {"{}", {}},
        {" \t\r\n{ \"a\" : \"b\" ,\n\"c\":\"\" } \n", {{"a", "b"}, {"c", ""}}},
        {R"({"e":"\"\\\/\b\f\n\r\t"})", {{"e", "\"\\/\b\f\n\r\t"}}},
        {R"({"u":"\u0041\u00e9\u3042\uFF21"})", {{"u", "A\xC3\xA9\xE3\x81\x82\xEF\xBC\xA1"}}},
        {R"({"pair":"\ud83d\ude00"})", {{"pair", "\xF0\x9F\x98\x80"}}},
        {R"({"nul":"a\u0000b"})", {{"nul", std::string("a\0b", 3)}}},
        {"{\"raw\":\"\xE3\x82\xAF\xC3\xA9\xF0\x9F\x98\x80\x7F\"}",
         {{"raw", "\xE3\x82\xAF\xC3\xA9\xF0\x9F\x98\x80\x7F"}}},
    };
    for (const auto& c : cases) {
        const auto members = ParseJsonStringObject(c.json);
        ASSERT_TRUE(members.has_value()) << test::ShowBytes(c.json);
        EXPECT_EQ(*members, c.members) << test::ShowBytes(c.json);
    }
}

// A duplicated name, a lone or reversed surrogate, a raw control character such as a tab, or
// anything after the closing brace, even one NUL byte, refuses the whole text rather than part of
// it.
TEST(JsonText, RefusesEverythingElseAsAWhole) {
    const std::string cases[] = {
        "",
        "[]",
        "\"a\"",
        R"({"a":1})",
        R"({"a":null})",
        R"({"a":{"b":"c"}})",
        R"({"a":"b",})",
        R"({,})",
        R"({"a" "b"})",
        R"({"a":"b")",
        R"({"a":"b"} x)",
        R"({"a":"b"}{})",
        R"({a:"b"})",
        R"({"a":"b","a":"c"})",
        R"({"a":"\q"})",
        R"({"a":"\u12"})",
        R"({"a":"\u12g4"})",
        R"({"a":"\ud800"})",
        R"({"a":"\ud800\u0041"})",
        R"({"a":"\udc00\ud800"})",
        R"({"a":"b\)",
        "{\"a\":\"tab\there\"}",
        "{\"a\":\"\x01\"}",
        "{\"a\":\"\xC0\xAF\"}",         // overlong "/"
        "{\"a\":\"\xED\xA0\x80\"}",     // surrogate in UTF-8
        "{\"a\":\"\xF4\x90\x80\x80\"}", // above U+10FFFF
        "{\"a\":\"\xE3\x81\"}",         // cut character
        "{\"a\":\"\x82\xA0\"}",         // CP932, not UTF-8
        std::string("{\"a\":\"b\"}\0", 10),
    };
    for (const auto& json : cases) {
        EXPECT_FALSE(ParseJsonStringObject(json).has_value()) << test::ShowBytes(json);
    }
}

} // namespace
} // namespace kurofel
