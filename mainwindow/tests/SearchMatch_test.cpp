/*
 * Checks search helpers that work on CP932 bytes but must respect character boundaries.
 * HasRegexChars flags an ASCII special only when it stands as a whole character.
 * SpecialCharsToAscii turns full-width specials back into ASCII without matching bytes that span
 * two characters. CategoryMatches tests a five-digit item code against each category item.
 */
#include "mainwindow/SearchMatch.h"

#include "common/zNString.h"
#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kurofel {
namespace {

using test::Hex;
using test::ShowBytes;

TEST(SearchMatchTest, SpecialCharactersAreFoundOnlyAsWholeCharacters) {
    struct Case {
        std::string text;
        bool special;
    };
    // Each case pairs a text with whether it holds a regex special. The full-width dot and the
    // kana whose trail bytes equal ASCII specials must all come out false.
    const Case cases[] = {
        {"", false},
        {"ふつうの本", false},
        // Their trail bytes are "\" and "\" too.
        {"ソフト", false},
        {"表紙", false},
        {Hex("83 5B"), false}, // a kana with "[" as its trail byte
        {"ａ．ｂ", false},
        {"a.b", true},
        {"ソ\\", true},
        {"^山田", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasRegexChars(c.text), c.special) << ShowBytes(c.text);
    }
    // Every ASCII special is still found right after a two-byte character, where its byte cannot
    // be a trail byte.
    for (const char special : std::string("[]{}()^$*.-|?+/\\")) {
        EXPECT_TRUE(HasRegexChars(std::string("本") + special)) << special;
    }
}

TEST(SearchMatchTest, FullWidthSpecialsTurnBackIntoAsciiCharacterByCharacter) {
    for (const char special : std::string("[]{}()^$*.-|?+/\\")) {
        const std::string full = HanToZen(std::string(1, special));
        EXPECT_EQ(SpecialCharsToAscii("ａ" + full + "ｂ"), "ａ" + std::string(1, special) + "ｂ")
            << special << " " << ShowBytes(full);
    }
    // "メ新" holds the bytes of the full-width dollar across its two characters.
    for (const std::string text : {"アニメ新作", "ソ表", "ＡＢＣ"}) {
        // These texts hold no full-width special as a whole character, so they must come back byte
        // for byte unchanged.
        EXPECT_EQ(SpecialCharsToAscii(text), text) << ShowBytes(text);
    }
}

TEST(SearchMatchTest, CategoryItemsTestTheFiveDigitCode) {
    // Codes: plain book, paperback, comic, paperback comic, CD, DVD, game, other.
    const std::vector<int> codes = {0, 100, 79, 179, 10000, 20000, 40000, 30000};
    // There is one row per category item and one column per code above. Row 0 takes all eight
    // codes, and row 4 takes the four book codes but none of the media codes.
    const std::vector<std::vector<bool>> expected = {
        {true, true, true, true, true, true, true, true},        // 全部
        {true, false, false, false, false, false, false, false}, // 書籍
        {false, true, false, true, false, false, false, false},  // 文庫
        {false, false, true, true, false, false, false, false},  // コミック
        {true, true, true, true, false, false, false, false},    // 書籍のみ
        {false, false, false, false, true, false, false, false}, // CD
        {false, false, false, false, false, true, false, false}, // DVD
        {false, false, false, false, false, false, true, false}, // ゲーム
    };
    for (int item = 0; item < kCategoryItemCount; ++item) {
        for (std::size_t i = 0; i < codes.size(); ++i) {
            EXPECT_EQ(CategoryMatches(item, codes[i]), expected[static_cast<std::size_t>(item)][i])
                << "item " << item << " code " << codes[i];
        }
    }
    // An index of -1 matches any code, including one that no row above covers.
    EXPECT_TRUE(CategoryMatches(-1, 40000)) << "no item chosen";
}

} // namespace
} // namespace kurofel
