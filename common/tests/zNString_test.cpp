/*
 * Checks the zNString routines on CP932 text: JIS and Shift_JIS code conversion, escaping text
 * into JIS, half-width and full-width conversion in both directions, width normalisation, blank
 * trimming and the trail-byte test. Most cases go through ExpectEach, which prints bytes on a
 * mismatch. Loops over every lead and trail byte, and a random comparison with TrimRightOneByOne,
 * check properties beyond the fixed cases.
 */
#include "common/zNString.h"

#include "common/Exceptions.h"
#include "platform/cp932.h"
#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace kurofel {
namespace {

using test::Hex;
using test::ShowBytes;

struct TextCase {
    std::string in;
    std::string out;
};

// Runs fn on each input and compares the bytes; a failure names the input.
void ExpectEach(const std::function<std::string(std::string_view)>& fn,
                std::initializer_list<TextCase> cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(ShowBytes(fn(c.in)), ShowBytes(c.out)) << "input " << ShowBytes(c.in);
    }
}

// Used to show that ZenToHan leaves no double-byte character behind.
bool HasLeadByte(std::string_view s) {
    for (char c : s) {
        if (cp932::IsLeadByte(c)) {
            return true;
        }
    }
    return false;
}

// Covers all 94×94 = 8836 JIS codes: each maps to a valid lead byte and a valid trail byte, and
// converts back unchanged.
TEST(zNString, JisAndSjisAreInverseOverTheWholeTable) {
    for (unsigned row = 0x21; row <= 0x7E; ++row) {
        for (unsigned cell = 0x21; cell <= 0x7E; ++cell) {
            // The row goes in the high byte: row 0x30, cell 0x21 gives 0x3021.
            const auto jis = static_cast<std::uint16_t>(row << 8 | cell);
            const std::uint16_t sjis = JisToSjis(jis);
            const unsigned lead = sjis >> 8;
            const unsigned trail = sjis & 0xFF;
            ASSERT_TRUE(cp932::IsLeadByte(static_cast<unsigned char>(lead))) << std::hex << jis;
            ASSERT_TRUE(trail >= 0x40 && trail <= 0xFC && trail != 0x7F) << std::hex << jis;
            ASSERT_EQ(SjisToJis(sjis), jis) << std::hex << jis;
        }
    }
}

TEST(zNString, KnownCodes) {
    struct Case {
        std::uint16_t jis, sjis;
    } cases[] = {
        {0x2121, 0x8140}, // full-width blank
        {0x2330, 0x824F}, // ０
        {0x2422, 0x82A0}, // あ
        {0x2574, 0x8394}, // ヴ
        {0x3021, 0x889F}, // 亜
        {0x3441, 0x8ABF}, // 漢
        {0x7E7E, 0xEFFC},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JisToSjis(c.jis), c.sjis) << std::hex << c.jis;
        EXPECT_EQ(SjisToJis(c.sjis), c.jis) << std::hex << c.sjis;
    }
}

// Codes with no JIS X 0208 form are still mapped: FA40 goes to the same code as EEEF, and
// user-defined codes go to 0x222E.
TEST(zNString, SjisToJisMapsCodesJisCannotCarry) {
    EXPECT_EQ(SjisToJis(0xFA40), SjisToJis(0xEEEF)); // IBM ⅰ as its NEC-selected twin
    EXPECT_EQ(SjisToJis(0xFA5B), 0x2268);            // IBM ∵ as the JIS X 0208 one
    EXPECT_EQ(SjisToJis(0xF040), 0x222E);            // user-defined -> 〓
    EXPECT_EQ(SjisToJis(0xFCFC), 0x222E);
}

// The high byte is written first. Str2ToWord reads only the first two bytes: one byte gives
// byte<<8, and an empty string gives 0.
TEST(zNString, WordAndTwoByteText) {
    EXPECT_EQ(WordToStr2(0x889F), "亜");
    EXPECT_EQ(WordToStr2(0x0041), Hex("00 41"));
    EXPECT_EQ(Str2ToWord("亜"), 0x889F);
    EXPECT_EQ(Str2ToWord("漢字"), 0x8ABF);
    EXPECT_EQ(Str2ToWord(Hex("FF 01")), 0xFF01);
    EXPECT_EQ(Str2ToWord("A"), 0x4100);
    EXPECT_EQ(Str2ToWord(""), 0);
}

// Each run of double-byte characters is wrapped in one escape pair, and ASCII stays as it is.
TEST(zNString, SjisToJisTextEscapes) {
    ExpectEach(SjisToJisText, {
                                  {"", ""},
                                  {"plain ascii", "plain ascii"},
                                  {"漢字", "\x1B$B4A;z\x1B(B"},
                                  {"a漢字b", "a\x1B$B4A;z\x1B(Bb"},
                                  {"漢a字", "\x1B$B4A\x1B(Ba\x1B$B;z\x1B(B"},
                                  {"end>", "end>"},
                                  // Half-width katakana are passed through.
                                  {"ｱ漢", "\xB1\x1B$B4A\x1B(B"},
                                  // A lead byte at the very end is paired with "@".
                                  {"a" + Hex("88"), "a\x1B$B/!\x1B(B"},
                              });
}

TEST(zNString, SjisToJisTextNeverWrites8BitBytesForDoubleByteCodes) {
    ExpectEach(SjisToJisText, {
                                  // IBM ⅰ, user-defined, IBM last kanji
                                  {Hex("FA 40 F0 40 FC 4B"), "\x1B$B|q\".|n\x1B(B"},
                                  // A stray lead byte becomes 〓; what follows stays.
                                  {Hex("88 0A") + "b", "\x1B$B\".\x1B(B\nb"},
                                  {Hex("81 1B 81"), "\x1B$B\".\x1B(B\x1B\x1B$B!!\x1B(B"},
                              });
    // Any lead byte with any second byte: the only byte that may stay outside
    // 7-bit printable JIS is that second byte passed through on its own.
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!cp932::IsLeadByte(static_cast<unsigned char>(lead))) {
            continue;
        }
        for (unsigned trail = 0; trail <= 0xFF; ++trail) {
            const std::string text{'A', static_cast<char>(lead), static_cast<char>(trail)};
            // Only a pairable trail is absorbed into the JIS code; any other trail is copied
            // through on its own, so that byte is the one exception allowed below.
            const bool pairs = trail >= 0x40 && trail <= 0xFC && trail != 0x7F;
            const std::string jis = SjisToJisText(text);
            for (char b : jis) {
                const auto u = static_cast<unsigned char>(b);
                if (!pairs && u == trail) {
                    continue;
                }
                // Every other byte is 7-bit and either printable or ESC.
                ASSERT_TRUE(u < 0x80 && (u >= 0x20 || u == 0x1B))
                    << ShowBytes(text) << " -> " << ShowBytes(jis);
            }
        }
    }
}

// Widens ASCII and kana and merges a mark that follows a kana. A mark with nothing before it stays
// half-width. 8-bit bytes that are not kana, and a lone lead byte, are left as they are.
TEST(zNString, HanToZen) {
    ExpectEach(HanToZen, {
                             {"", ""},
                             {"ﾊﾟｿｺﾝ", "パソコン"},
                             {"ｳﾞ", "ウ゛"},
                             {"abc 123", "ａｂｃ　１２３"},
                             {"ｶﾞｷﾞﾎﾟﾂﾞ", "ガギポヅ"},
                             {"ｶﾟ", "キ"}, // the cell arithmetic also applies to ﾟ
                             {"ｱﾟｦﾞ", "ア゜ヲ゛"},
                             {"ﾞﾟaﾞ", "ﾞﾟａﾞ"}, // marks standing alone stay
                             {"ｰﾞ", "ーﾞ"},
                             {"ｧｯｬ｡｢｣､･", "ァッャ。「」、・"},
                             {"漢字ｶﾅ", "漢字カナ"},
                             {"\t\x7F\n", "\t\x7F\n"},
                             {Hex("80 A0 FD FF"), Hex("80 A0 FD FF")},
                             {"x" + Hex("88"), "ｘ" + Hex("88")},
                             {"!\"#$%&'()=`|-^\\~{@[+*};:]<>?_,./",
                              "！”＃＄％＆’（）＝‘｜－＾￥～｛＠［＋＊｝；：］＜＞？＿，．／"},
                         });
}

// HalfSymbols and FullSymbols run in parallel: entry i of the first pairs with the two bytes at 2i
// of the second, 39 and 78 bytes. HanSymbolToZen and ZenToHan must agree with both tables.
TEST(zNString, SymbolTablesPairBySpecifiedCodes) {
    struct Case {
        char half;
        std::uint16_t full;
    } cases[] = {
        {'!', 0x8149},    {'"', 0x8168},    {'#', 0x8194},    {'$', 0x8190},    {'%', 0x8193},
        {'&', 0x8195},    {'\'', 0x8166},   {'(', 0x8169},    {')', 0x816A},    {'=', 0x8181},
        {'`', 0x8165},    {'|', 0x8162},    {'-', 0x817C},    {'^', 0x814F},    {'\\', 0x818F},
        {'~', 0x8160},    {'{', 0x816F},    {'@', 0x8197},    {'[', 0x816D},    {'+', 0x817B},
        {'*', 0x8196},    {'}', 0x8170},    {';', 0x8147},    {':', 0x8146},    {']', 0x816E},
        {'<', 0x8183},    {'>', 0x8184},    {'?', 0x8148},    {'_', 0x8151},    {'\xA4', 0x8141},
        {'\xA1', 0x8142}, {'\xB0', 0x815B}, {'\xA5', 0x8145}, {',', 0x8143},    {'.', 0x8144},
        {'/', 0x815E},    {' ', 0x8140},    {'\xA2', 0x8175}, {'\xA3', 0x8176},
    };
    ASSERT_EQ(HalfSymbols.size(), std::size(cases));
    ASSERT_EQ(FullSymbols.size(), 2 * std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(HalfSymbols[i], cases[i].half) << i;
        EXPECT_EQ(Str2ToWord(FullSymbols.substr(2 * i, 2)), cases[i].full) << i;
        EXPECT_EQ(HanSymbolToZen(cases[i].half), cases[i].full) << i;
        EXPECT_EQ(ZenToHan(WordToStr2(cases[i].full)), std::string(1, cases[i].half)) << i;
    }
    // A character outside the table comes back as its own byte value, read as unsigned.
    for (char c : {'A', 'z', '0', '\xB1', '\xDE', '\x81', '\0'}) {
        EXPECT_EQ(HanSymbolToZen(c), static_cast<unsigned char>(c)) << int(c);
    }
}

// Characters with no half-width form, such as kanji, the marks and Greek, are dropped. Hiragana
// come out as half-width katakana.
TEST(zNString, ZenToHan) {
    ExpectEach(ZenToHan, {
                             {"", ""},
                             {"価格１，２００円", "1,200"},
                             {"がっこう", "ｶﾞｯｺｳ"},
                             {"パピプペポ", "ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ"},
                             {"ヴヮヰヱヵヶヲン", "ｳﾞﾜｲｴｶｹｦﾝ"},
                             {"ぁゎゐゑをん", "ｧﾜｲｴｦﾝ"},
                             {"ＡＢｚ９　ー「」", "ABz9 ｰ｢｣"},
                             {"゛゜漢α", ""},
                             {"abc ｱｲ\t", "abc ｱｲ\t"},
                             {"1" + Hex("81"), "1 "}, // lead byte at the end pairs with "@"
                         });
}

// Any lead byte with any trail byte gives at most two bytes and never a lead byte.
TEST(zNString, ZenToHanDropsKanaCellsPastTheLastKana) {
    ExpectEach(ZenToHan, {
                             {Hex("83 97") + "1", "1"},
                             {"a" + Hex("83 9E 82 F5") + "b", "ab"},
                         });
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!cp932::IsLeadByte(static_cast<unsigned char>(lead))) {
            continue;
        }
        for (unsigned trail = 0; trail <= 0xFF; ++trail) {
            const std::string text{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string half = ZenToHan(text);
            ASSERT_FALSE(HasLeadByte(half)) << ShowBytes(text) << " -> " << ShowBytes(half);
            ASSERT_LE(half.size(), 2u) << ShowBytes(text);
        }
    }
}

// The index is 1-based. "メ@" shows that the byte after a multi-byte character's trail is read as a
// new character.
TEST(zNString, IsTrailByteAt) {
    struct Case {
        std::string text;
        std::ptrdiff_t index;
        bool trail;
    } cases[] = {
        {"a亜", 1, false},
        {"a亜", 2, false},
        {"a亜", 3, true},
        {"メ@", 2, true},
        {"メ@", 3, false},
        {Hex("81 81 81"), 3, false},
        {Hex("81 81 81 81"), 4, true},
        {Hex("81"), 1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsTrailByteAt(c.text, c.index), c.trail) << ShowBytes(c.text) << " @" << c.index;
    }
    // 0, -1 and one past the length all throw with the message "Illegal Index"; an empty string
    // has no valid index.
    for (std::ptrdiff_t bad : {std::ptrdiff_t{0}, std::ptrdiff_t{-1}, std::ptrdiff_t{4}}) {
        try {
            IsTrailByteAt("a亜", bad);
            ADD_FAILURE() << "no exception for index " << bad;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Illegal Index");
        }
    }
    EXPECT_THROW(IsTrailByteAt("", 1), Exception);
}

// Both functions change their argument in place. Only ' ' and the full-width blank count, and tab
// does not. An 81 40 made from a trail byte and '@' is not a blank.
TEST(zNString, TrimLeftAndRightZenChangeTheirArgument) {
    struct Case {
        std::string in, left, right;
    } cases[] = {
        {"", "", ""},
        {" 　 a b　 ", "a b　 ", " 　 a b"},
        {"　　", "", ""},
        {"\t a \t", "\t a \t", "\t a \t"},
        {"メ@", "メ@", "メ@"}, // 81 40 inside メ@ is no blank
        {"メ@ 　", "メ@ 　", "メ@"},
        {Hex("81 81 40"), Hex("81 81 40"), Hex("81 81 40")},
        {Hex("41 81 40 81"), Hex("41 81 40 81"), Hex("41 81 40 81")},
    };
    for (const auto& c : cases) {
        std::string left = c.in;
        TrimLeftZen(left);
        EXPECT_EQ(ShowBytes(left), ShowBytes(c.left)) << ShowBytes(c.in);
        std::string right = c.in;
        TrimRightZen(right);
        EXPECT_EQ(ShowBytes(right), ShowBytes(c.right)) << ShowBytes(c.in);
    }
}

// Trailing blanks removed one at a time, each full-width one recognised by
// its last byte being a trail byte.
std::string TrimRightOneByOne(std::string s) {
    for (;;) {
        const auto n = static_cast<std::ptrdiff_t>(s.size());
        // With the 1-based index n, IsTrailByteAt looks at the last byte.
        if (n >= 2 && IsTrailByteAt(s, n) && s.compare(s.size() - 2, 2, "\x81\x40") == 0) {
            s.resize(s.size() - 2);
        } else if (n >= 1 && s.back() == ' ') {
            s.pop_back();
        } else {
            return s;
        }
    }
}

TEST(zNString, TrimRightZenMatchesOneByOneRemovalOnWellFormedText) {
    // Characters chosen so that lead bytes run on and 81 40 turns up inside them.
    const std::string pieces[] = {" ",          "　",         "メ",         "@",  "a",
                                  Hex("81 81"), Hex("9F 9F"), Hex("E0 81"), "亜", Hex("81 40")};
    std::mt19937 rng(1101);
    for (int round = 0; round < 20000; ++round) {
        std::string s;
        // Each string has 0 to 8 pieces.
        const int count = static_cast<int>(rng() % 9);
        for (int k = 0; k < count; ++k) {
            s += pieces[rng() % std::size(pieces)];
        }
        std::string trimmed = s;
        TrimRightZen(trimmed);
        ASSERT_EQ(ShowBytes(trimmed), ShowBytes(TrimRightOneByOne(s))) << ShowBytes(s);
    }
}

// Unlike TrimLeftZen and TrimRightZen, this also removes tabs and CR LF at both ends, while the
// full-width blank between the words stays.
TEST(zNString, TrimZen) {
    ExpectEach(TrimZen, {
                            {"", ""},
                            {"　　　", ""},
                            {" \t　", ""},
                            {"\t 　新刊　案内 　\r\n", "新刊　案内"},
                            {"　\tabc\t　", "abc"},
                            {"メ@", "メ@"},
                        });
}

// Removes half-width and full-width blanks anywhere in the text, but leaves tabs and an 81 40 that
// spans two characters.
TEST(zNString, DeleteSpaces) {
    ExpectEach(DeleteSpaces, {
                                 {"", ""},
                                 {" a b　c　 ", "abc"},
                                 {"　　", ""},
                                 {"メ@", "メ@"},
                                 {"メ@ メ@", "メ@メ@"},
                                 {"\tx", "\tx"},
                             });
}

// Narrows full-width ASCII and widens half-width kana, merging marks where a kana takes them. Some
// full-width punctuation, such as 、 and ＿, is kept. Quotes map to ASCII, and 〓 maps to '='.
TEST(zNString, NormalizeWidth) {
    ExpectEach(NormalizeWidth, {
                                   {"", ""},
                                   {"＜＞", "<>"},
                                   {"、＿", "、＿"},
                                   {"ｱﾞ", "ア"},
                                   {"ｶﾞﾎﾟｳﾞｶﾟﾝﾟ", "ガポヴカン"},
                                   {"ﾞaﾟ", "ﾞaﾟ"},
                                   {"｡｢｣､･ｰｦｧ", "。「」、・ーヲァ"},
                                   {"ＡｂＺ０９　，．：；？！", "AbZ09 ,.:;?!"},
                                   {"‘’′“”″", "'''\"\"\""},
                                   {"（）［］｛｝＋－＝〓＾／｜", "()[]{}+-==^/|"},
                                   {"￥＄％＃＆＊＠", "\\$%#&*@"},
                                   {"。・ー～＼「」漢字", "。・ー～＼「」漢字"},
                                   {"x" + Hex("82"), "x" + Hex("82")},
                                   {Hex("80 A0 DE DF FD"), Hex("80 A0 DE DF FD")},
                               });
}

} // namespace
} // namespace kurofel
