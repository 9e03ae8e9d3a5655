/*
 * Checks TREPreProcessor and the FuzzyCharDic dictionary: the size of each group and the bytes of
 * chosen words, and how fuzzy expansion replaces each matched character or word with an
 * alternation of its group. It also covers escaped characters and classes passing through, trail
 * bytes that resemble metacharacters, the on and off switches, and the synonym pass whose output
 * the fuzzy pass then reads. Last come the length limits, which raise ERegExpParser.
 */
#include "regexp/REPreProcessor.h"

#include "regexp/ERegExpParser.h"
#include "regexp/FuzzyCharDic.h"
#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

#include <string>

namespace kurofel {
namespace {

using test::Hex;
using test::ShowBytes;

// Builds a new preprocessor for each call with only the fuzzy dictionary switched on.
std::string Fuzzy(std::string_view pattern) {
    TREPreProcessor preprocessor;
    preprocessor.AddFuzzyCharDic(FuzzyCharDic());
    preprocessor.SetUseFuzzyCharDic(true);
    return preprocessor.Expand(pattern);
}

// The expected sizes are appended in group order, so index g lines up with group g; the second
// size assertion checks that this table itself has 145 entries.
TEST(FuzzyCharDic, GroupsAndWords) {
    const TREDictionary& dictionary = FuzzyCharDic();
    // Word counts of the 145 groups, in order.
    std::vector<std::size_t> expected(26, 4);
    for (std::size_t n : {3, 6, 6, 6, 5, 6, 5, 5, 5, 5}) {
        expected.push_back(n); // 26-35: digits
    }
    for (int g = 36; g <= 47; ++g) {
        expected.push_back(2);
    }
    expected.insert(expected.end(), {4, 5, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 2,
                                     3, 2, 2, 2, 2, 2, 2, 4, 4, 3, 3, 3}); // 48-72
    expected.insert(expected.end(), {5, 5, 5, 5, 5, 5, 10, 10, 5, 5, 5, 5,
                                     5, 9, 9, 9, 9, 9, 5,  5,  5, 5, 5}); // 73-95
    expected.insert(expected.end(), {6, 6, 6, 6, 6});                     // 96-100
    for (int g = 101; g <= 112; ++g) {
        expected.push_back(3);
    }
    expected.push_back(6); // 113
    for (int g = 114; g <= 130; ++g) {
        expected.push_back(3);
    }
    expected.insert(expected.end(), {6, 6, 6, 3, 3, 3, 3, 3, 6, 5, 5, 6, 2, 2}); // 131-144
    ASSERT_EQ(dictionary.GroupCount(), 145u);
    ASSERT_EQ(expected.size(), 145u);
    for (std::size_t g = 0; g < 145; ++g) {
        EXPECT_EQ(dictionary.Group(g).size(), expected[g]) << "group " << g;
    }
    // Characters that other codecs map elsewhere, byte for byte.
    EXPECT_EQ(ShowBytes(dictionary.Group(48)[1]), "81 60"); // wave dash
    // This empty word is why "ー" expands with an empty last alternative, "(ー|…|ｰ|)".
    EXPECT_EQ(dictionary.Group(48)[3], "");
    EXPECT_EQ(ShowBytes(dictionary.Group(49)[2]), "81 7C");       // full-width minus
    EXPECT_EQ(ShowBytes(dictionary.Group(60)[1]), "81 8F");       // yen sign
    EXPECT_EQ(ShowBytes(dictionary.Group(67)[1]), "81 50");       // overline
    EXPECT_EQ(ShowBytes(dictionary.Group(27)[3]), "87 40");       // circled one
    EXPECT_EQ(ShowBytes(dictionary.Group(27)[4]), "87 54");       // Roman numeral one
    EXPECT_EQ(ShowBytes(dictionary.Group(35)[4]), "87 5C");       // Roman numeral nine
    EXPECT_EQ(ShowBytes(dictionary.Group(36)[0]), "81 40");       // ideographic space
    EXPECT_EQ(ShowBytes(dictionary.Group(73)[3]), "82 A9 81 4A"); // ka + voiced mark
    EXPECT_EQ(ShowBytes(dictionary.Group(73)[2]), "B6 DE");
    EXPECT_EQ(ShowBytes(dictionary.Group(95)[3]), "82 D9 81 4B"); // ho + semi-voiced mark
}

// Characters in no group (本), classes and "." are copied unchanged. Escaped characters, hex
// escapes included, expand as their character, and metacharacter words such as "\(" stay escaped
// inside the group. "ヴァ" is one word of a group and expands as a unit, while "ヴェ" expands as two
// groups.
TEST(TREPreProcessor, FuzzyExpansions) {
    const std::string wave = Hex("81 60");
    struct Case {
        std::string pattern;
        std::string expanded;
    };
    const Case cases[] = {
        {"が1", "(が|ガ|ｶﾞ|か゛|カ゛)(1|１|一|" + Hex("87 40") + "|" + Hex("87 54") + "|壱)"},
        {"a.b", "(Ａ|ａ|A|a).(Ｂ|ｂ|B|b)"},
        {"ｶﾞ", "(が|ガ|ｶﾞ|か゛|カ゛)"},
        {"ｶ", "(か|カ|ｶ)"},
        {"ﾞ", "(ﾞ|゛)"},
        {"ヴァ", "(ば|バ|ﾊﾞ|は゛|ハ゛|ヴァ|う゛ぁ|ウ゛ァ|ｳﾞｧ)"},
        {"ヴィ", "(び|ビ|ﾋﾞ|ひ゛|ヒ゛|ヴィ|う゛ぃ|ウ゛ィ|ｳﾞｨ)"},
        {"ヴェ", "(ぶ|ブ|ﾌﾞ|ふ゛|フ゛|ヴ|ウ゛|う゛|ｳﾞ)(え|エ|ｴ|ぇ|ェ|ｪ)"},
        {"うぁ", "(う|ウ|ｳ|ぅ|ゥ|ｩ)(あ|ア|ｱ|ぁ|ァ|ｧ)"},
        {"わ", "(わ|ワ|ﾜ|うぁ|ウァ|ｳｧ)"},
        {"ー", "(ー|" + wave + "|ｰ|)"},
        {"-", "(-|ー|" + Hex("81 7C") + "|" + wave + "|ｰ)"},
        {"\\(", "(\\(|（)"},
        {"\\.", "(｡|\\.|。|．)"},
        {"\\x41", "(Ａ|ａ|A|a)"},
        {"本", "本"},
        {"[ab]", "[ab]"},
        {"[^ab]x", "[^ab](Ｘ|ｘ|X|x)"},
        {"^(ab|\\$)*$", "^((Ａ|ａ|A|a)(Ｂ|ｂ|B|b)|(\\$|＄))*$"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShowBytes(Fuzzy(c.pattern)), ShowBytes(c.expanded)) << ShowBytes(c.pattern);
    }
}

TEST(TREPreProcessor, TrailBytesThatLookLikeMetacharactersStayUnescaped) {
    // ソ = 83 5C (backslash), ポ = 83 7C (bar), ー = 81 5B (bracket).
    EXPECT_EQ(ShowBytes(Fuzzy(Hex("83 5C"))), "28 82 BB 7C 83 5C 7C BF 29");
    EXPECT_EQ(ShowBytes(Fuzzy(Hex("83 7C"))),
              ShowBytes("(" + Hex("82 DB") + "|" + Hex("83 7C") + "|" + Hex("CE DF") + "|" +
                        Hex("82 D9 81 4B") + "|" + Hex("83 7A 81 4B") + ")"));
    // EscapeMeta puts a backslash only before single-byte metacharacters: 5C, 7C and 5B gain one
    // each, while the same bytes used as trail bytes of 83 5C, 83 7C and 81 5B are left alone.
    EXPECT_EQ(EscapeMeta(Hex("83 5C 5C 83 7C 7C 81 5B 5B")),
              Hex("83 5C 5C 5C 83 7C 5C 7C 81 5B 5C 5B"));
}

// With fuzzy expansion off, Expand returns the pattern without reading it, so even "[abc" passes.
// Once it is on, the pattern is scanned, and "x[abc" fails with kRightBracketNeeded at position 6.
TEST(TREPreProcessor, SwitchesOffLeaveThePatternUnread) {
    TREPreProcessor preprocessor;
    preprocessor.AddFuzzyCharDic(FuzzyCharDic());
    EXPECT_EQ(preprocessor.Expand("[abc"), "[abc");
    EXPECT_EQ(preprocessor.Expand("が"), "が");
    preprocessor.SetUseFuzzyCharDic(true);
    EXPECT_EQ(preprocessor.Expand("が"), "(が|ガ|ｶﾞ|か゛|カ゛)");
    try {
        preprocessor.Expand("x[abc");
        ADD_FAILURE() << "no error";
    } catch (const ERegExpParser& e) {
        EXPECT_EQ(e.what(), RegExpText::kRightBracketNeeded);
        EXPECT_EQ(e.ErrorPos, 6);
    }
    preprocessor.SetUseFuzzyCharDic(false);
    EXPECT_EQ(preprocessor.Expand("が"), "が");
}

// Synonym groups replace any member word with the whole group's alternation, e.g. 書籍 gives
// (本|書籍|ブック). 漫画 is a word but 画 alone is not, so 画 stays as it is.
TEST(TREPreProcessor, SynonymsComeFirstAndTheFuzzyPassReadsTheirOutput) {
    const TREDictionary synonyms({{"本", "書籍", "ブック"}, {"漫画", "コミック"}, {"a+", "b"}});
    TREPreProcessor preprocessor;
    preprocessor.AddFuzzyCharDic(FuzzyCharDic());
    preprocessor.SetUseSynonymDic(true);
    // No synonym dictionary yet: unchanged, but read.
    EXPECT_EQ(preprocessor.Expand("漫画本"), "漫画本");
    // The pattern is still read even with no synonym dictionary, so an unclosed class throws.
    EXPECT_THROW(preprocessor.Expand("[ab"), ERegExpParser);

    preprocessor.AddSynonymDic(synonyms);
    EXPECT_EQ(preprocessor.Expand("漫画本"), "(漫画|コミック)(本|書籍|ブック)");
    EXPECT_EQ(preprocessor.Expand("書籍."), "(本|書籍|ブック).");
    // Words with metacharacters are escaped; "a" alone is no word of the dictionary.
    EXPECT_EQ(preprocessor.Expand("b"), "(a\\+|b)");

    preprocessor.SetUseFuzzyCharDic(true);
    // With both passes on, the synonym output is expanded character by character, so ブック turns
    // into three fuzzy groups while the kanji stay as they are.
    EXPECT_EQ(preprocessor.Expand("画本"),
              "画(本|書籍|(ぶ|ブ|ﾌﾞ|ふ゛|フ゛|ヴ|ウ゛|う゛|ｳﾞ)(つ|ツ|ﾂ|っ|ッ|ｯ)(く|ク|ｸ))");
    EXPECT_EQ(preprocessor.Expand("b"), "((Ａ|ａ|A|a)(\\+|＋)|(Ｂ|ｂ|B|b))");
}

// 2000 が pass unchanged with fuzzy off. With it on, each becomes a five-word group, and the
// expansion is refused with kPatternTooLong. Even with fuzzy off, 40000 plain characters still
// throw.
TEST(TREPreProcessor, ExpansionLongerThanTheLimitIsRejected) {
    std::string pattern;
    for (int i = 0; i < 2000; ++i) {
        pattern += "が";
    }
    TREPreProcessor preprocessor;
    preprocessor.AddFuzzyCharDic(FuzzyCharDic());
    EXPECT_EQ(preprocessor.Expand(pattern), pattern);
    preprocessor.SetUseFuzzyCharDic(true);
    try {
        preprocessor.Expand(pattern);
        ADD_FAILURE() << "no error";
    } catch (const ERegExpParser& e) {
        EXPECT_EQ(e.what(), RegExpText::kPatternTooLong);
    }
    preprocessor.SetUseFuzzyCharDic(false);
    EXPECT_THROW(preprocessor.Expand(std::string(40000, 'a')), ERegExpParser);
}

} // namespace
} // namespace kurofel
