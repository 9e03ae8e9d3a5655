#include "plugins/core/HTMLPars.h"
#include "plugins/core/HtmlEntities.h"

#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kurofel {
namespace {

using test::Hex;
using test::ShowBytes;

// Items as "<raw>" for tags and "[text]" for texts, so whole runs compare at once.
std::vector<std::string> Describe(const std::vector<THTMLItem>& items) {
    std::vector<std::string> out;
    for (const THTMLItem& item : items) {
        if (const auto* tag = std::get_if<THTMLTag>(&item)) {
            out.push_back("<" + tag->Raw + ">");
        } else {
            out.push_back("[" + std::get<THTMLText>(item).Text + "]");
        }
    }
    return out;
}

std::vector<std::string> Tokenize(std::vector<std::string> lines) {
    THTMLParser parser;
    parser.Lines = std::move(lines);
    parser.Execute();
    return Describe(parser.Items);
}

struct TokenizeCase {
    std::vector<std::string> lines;
    std::vector<std::string> items;
};

TEST(HTMLParser, SplitsLinesIntoTagsAndTexts) {
    const std::vector<TokenizeCase> cases = {
        {{"<B>abc</B>"}, {"<B>", "[abc]", "</B>"}},
        // ">" makes a tag even with nothing open; the text is cut only at "<".
        {{"a>b"}, {"<>", "[ab ]"}},
        {{"<>x"}, {"<>", "[x ]"}},
        // Line feeds become blanks, double blanks are shortened, nothing is trimmed.
        {{"A  B", "C"}, {"[A B C ]"}},
        {{"<td>", "  foo", "</td>"}, {"<td>", "[ foo ]", "</td>"}},
        // A tag over two lines is joined without a separator; a "<" inside it is dropped.
        {{"x<a", "href=y>z"}, {"[x]", "<ahref=y>", "[z ]"}},
        {{"<a <b>c"}, {"<a b>", "[c ]"}},
        // Left open at the end: the tag buffer and the text buffer still become items.
        {{"abc<td class=x"}, {"[abc]", "<td class=x>"}},
        {{"<!-- a > b -->"}, {"<!-- a >", "<>", "[ b -- ]"}},
        {{"出版<格>漢字"}, {"[出版]", "<格>", "[漢字 ]"}},
        {{}, {}},
        {{"", ""}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Tokenize(c.lines), c.items) << ::testing::PrintToString(c.lines);
    }
}

TEST(HTMLParser, ExecuteKeepsEarlierItemsAndStartsWithEmptyBuffers) {
    THTMLParser parser;
    parser.Lines = {"<p>open"};
    parser.Execute();
    parser.Lines = {"more</p>"};
    parser.Execute();
    EXPECT_EQ(Describe(parser.Items),
              (std::vector<std::string>{"<p>", "[open ]", "[more]", "</p>"}));
    const auto& text = std::get<THTMLText>(parser.Items[1]);
    EXPECT_EQ(text.Raw, "open\n");
}

struct ParamExpect {
    std::string raw;
    std::string key;
    std::string value;
};

struct TagCase {
    std::string raw;
    std::string name;
    std::vector<ParamExpect> params;
};

TEST(HTMLTag, NameAndParameters) {
    const std::vector<TagCase> cases = {
        {"A HREF=\"x y\" TARGET=_top",
         "A",
         {{"HREF=\"x y\"", "HREF", "x y"}, {"TARGET=_top", "TARGET", "_top"}}},
        // Several blanks give empty words, which are dropped; single quotes stay.
        {"img  src='a.gif'  alt=\"\"",
         "IMG",
         {{"src='a.gif'", "SRC", "'a.gif'"}, {"alt=\"\"", "ALT", ""}}},
        {"a href=Index.asp b=c=d",
         "A",
         {{"href=Index.asp", "HREF", "Index.asp"}, {"b=c=d", "B", "c=d"}}},
        // One quote alone, or one that is not closed, is part of the value.
        {"p v=\" w=\"x", "P", {{"v=\" w=\"x", "V", "\" w=\"x"}}},
        {"p v=\"", "P", {{"v=\"", "V", "\""}}},
        {"p v=\"x", "P", {{"v=\"x", "V", "\"x"}}},
        // Only the blank separates.
        {"td\talign=left", "TD\tALIGN=LEFT", {}},
        {" x=1", "", {{"x=1", "X", "1"}}},
        {"/tr", "/TR", {}},
        {"!-- ここからLOOP処理 --",
         "!--",
         {{"ここからLOOP処理", "ここからLOOP処理", ""}, {"--", "--", ""}}},
        {"?xml version=\"1.0\"", "?XML", {{"version=\"1.0\"", "VERSION", "1.0"}}},
        {"", "", {}},
    };
    for (const auto& c : cases) {
        THTMLTag tag;
        tag.SetTag("stale words here");
        tag.SetTag(c.raw);
        EXPECT_EQ(tag.Raw, c.raw);
        EXPECT_EQ(tag.Name, c.name) << c.raw;
        ASSERT_EQ(tag.Params.size(), c.params.size()) << c.raw;
        for (std::size_t i = 0; i < c.params.size(); ++i) {
            EXPECT_EQ(tag.Params[i].Raw, c.params[i].raw) << c.raw;
            EXPECT_EQ(tag.Params[i].Key, c.params[i].key) << c.raw;
            EXPECT_EQ(tag.Params[i].Value, c.params[i].value) << c.raw;
        }
    }
}

// 出 is 8F 6F and 格 is 8A 69: their trail bytes are "o" and "i", which a byte-wise
// upper-casing would turn into other characters.
TEST(HTMLTag, UpperCasingLeavesDoubleByteCharactersAlone) {
    const struct {
        std::string raw;
        std::string name;
        std::string key;
    } cases[] = {
        {"出o 格i=出", "出O", "格I"},
        {"b出 価格=x", "B出", "価格"},
        {Hex("B1 61") + " " + Hex("DF 62"), Hex("B1 41"), Hex("DF 42")}, // half-width kana
        {Hex("61 8F") + " " + Hex("8A"), Hex("41 8F"), Hex("8A")},       // a lead byte cut off
    };
    for (const auto& c : cases) {
        THTMLTag tag;
        tag.SetTag(c.raw);
        EXPECT_EQ(tag.Name, c.name) << ShowBytes(tag.Name);
        ASSERT_EQ(tag.Params.size(), 1u);
        EXPECT_EQ(tag.Params[0].Key, c.key) << ShowBytes(tag.Params[0].Key);
    }
    THTMLParam param;
    param.Parse("出=格");
    EXPECT_EQ(param.Value, "格");
}

TEST(HTMLParam, WithoutEqualsTheWholeTextIsTheKey) {
    THTMLParam param;
    param.Parse("a=1");
    param.Parse("checked");
    EXPECT_EQ(param.Raw, "checked");
    EXPECT_EQ(param.Key, "CHECKED");
    EXPECT_EQ(param.Value, "");
}

TEST(HTMLText, FlattensBlanksAndDecodesEntities) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"&lt;tag&gt;", "<tag>"},
        {"&#12354;", "&#12354;"},
        {"&#xA0;|&nbsp;|&#160;", " | | "},
        {"&foo;", "&foo;"},
        {"&quot;&amp;&#65;&#x41;&#X42;&#+67;", "\"&AABC"},
        // The terminator is matched too: a blank ends the candidate and is consumed.
        {"&amp x", "&amp x"},
        {"&#65 x", "Ax"},
        {"&AMP;", "&AMP;"},
        // Decoded once: the "&" an entity yields does not start another one.
        {"&amp;lt;", "&lt;"},
        {"&&lt;", "&<"},
        {"a&b&gt;", "a&b>"},
        {"&#0;&#9;&#31;&#32;&#127;", "    \x7F"},
        {"&#169;&copy;&yuml;&AElig;", Hex("A9 A9 FF C6")},
        // No byte for these: left as written.
        {"&#256;&#999;&#-1;&#;&#x;&#0x4;&#1a;&#xG;", "&#256;&#999;&#-1;&#;&#x;&#0x4;&#1a;&#xG;"},
        {"&#", "&#"},
        {"&", "&"},
        // A text ending inside a reference keeps all its digits.
        {"&#65", "A"},
        {"&lt", "&lt"},
        {"出&amp;格", "出&格"},
        {"A  B\nC\n", "A B C "},
        {"a \n\n b", "a b"},
        {"&nbsp; &nbsp;", "   "},
        {"\t\tx", "\t\tx"},
    };
    for (const auto& [raw, text] : cases) {
        THTMLText item;
        item.SetText(raw);
        EXPECT_EQ(item.Raw, raw);
        EXPECT_EQ(item.Text, text) << raw << " -> " << ShowBytes(item.Text);
    }
}

TEST(HtmlEntities, EveryNamedEntityDecodesToTheByteOfItsCode) {
    ASSERT_EQ(EntityTable.size(), 100u);
    const std::vector<int> leading = {34, 38, 60, 62};
    for (std::size_t i = 0; i < EntityTable.size(); ++i) {
        const int code = i < 4 ? leading[i] : static_cast<int>(156 + i);
        const TEntityPair& pair = EntityTable[i];
        EXPECT_EQ(pair.Reference, "&#" + std::to_string(code) + ";");
        EXPECT_EQ(DecodeEntities(pair.Entity), std::string(1, EntityCharTable[code]))
            << pair.Entity;
    }
    EXPECT_EQ(EntityTable[4].Entity, "&nbsp;");
    EXPECT_EQ(EntityTable[59].Entity, "&times;");
    EXPECT_EQ(EntityTable[99].Entity, "&yuml;");
}

TEST(HtmlEntities, NumericReferencesGiveTheByteOrABlank) {
    for (int code = 0; code < 256; ++code) {
        const char expected = code < 32 || code == 160 ? ' ' : static_cast<char>(code);
        EXPECT_EQ(DecodeEntities("&#" + std::to_string(code) + ";"), std::string(1, expected))
            << code;
    }
}

std::size_t DecodeSteps(const std::string& text) {
    std::size_t steps = 0;
    const std::string decoded = DecodeEntities(text, steps);
    EXPECT_EQ(decoded.size(), text.size());
    return steps;
}

std::string Repeat(const std::string& unit, std::size_t bytes) {
    std::string s;
    s.reserve(bytes + unit.size());
    while (s.size() < bytes) {
        s += unit;
    }
    return s;
}

// Candidates that never end (no ";") must not each be followed to the end of the text.
TEST(HtmlEntities, WorkGrowsLinearlyWithUnterminatedCandidates) {
    constexpr std::size_t kMegabyte = 1024 * 1024;
    for (const std::string unit : {"&", "&#1&", "&lt"}) {
        const std::size_t small = DecodeSteps(Repeat(unit, kMegabyte / 4));
        const std::size_t large = DecodeSteps(Repeat(unit, kMegabyte));
        EXPECT_GE(large, kMegabyte) << unit;
        // Four times the text: about four times the work (a quadratic scan gives 16).
        EXPECT_LE(large * 10, small * 41) << unit;
    }
}

TEST(HTMLParser, MegabyteOfAmpersandsAndBlanksStaysAsWritten) {
    const std::string ampersands(1024 * 1024, '&');
    THTMLParser parser;
    parser.Lines = {ampersands, std::string(1024 * 1024, ' ')};
    parser.Execute();
    ASSERT_EQ(parser.Items.size(), 1u);
    EXPECT_EQ(std::get<THTMLText>(parser.Items[0]).Text, ampersands + " ");
}

} // namespace
} // namespace kurofel
