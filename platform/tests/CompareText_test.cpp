/*
 * Tests the locale text comparison functions on CP932 byte strings. It covers LocaleCompare's
 * ordering, LocaleEqual's yes-or-no answer, LocaleEqualityKey, LocaleEqualityHash and
 * LocaleSortKey, whose byte order must match the comparison. The random test checks the other
 * functions against LocaleCompare as the reference. The last test runs comparisons on two threads
 * at once.
 */
#include "platform/CompareText.h"

#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace kurofel {
namespace {

using test::Hex;

// Starts at 99 so that a call which fails without setting the result also shows up as a wrong
// order, besides the failed expectation.
int Order(std::string_view a, std::string_view b, bool ignoreCase = false) {
    int order = 99;
    EXPECT_TRUE(LocaleCompare(a, b, ignoreCase, order));
    return order;
}

// Each pair differs in one way only. Ignoring case must join only letters that differ by case,
// full-width, Greek and Cyrillic ones included.
TEST(CompareText, CaseWidthAndKanaTypeAreDistinguished) {
    const struct {
        std::string a, b;
        bool equalIgnoringCase;
    } pairs[] = {
        {"ABC", "abc", true}, {"Ａ", "ａ", true}, // full-width letters fold too
        {"ΑΒΓ", "αβγ", true},                     // Greek
        {"ДЖ", "дж", true},                       // Cyrillic
        {"A", "Ａ", false},                       // width
        {"ｱ", "ア", false},                       // half- and full-width katakana
        {"あ", "ア", false},                      // hiragana and katakana
        {"が", "か", false},                      // voiced mark
        {"1", "１", false},   {"abc", "abd", false},
    };
    for (const auto& p : pairs) {
        const std::string shown = test::Utf8(p.a) + " / " + test::Utf8(p.b);
        const int order = Order(p.a, p.b);
        EXPECT_NE(order, 0) << shown;
        // Swapping the texts must negate the result, so an order of 1 must come back as -1.
        EXPECT_EQ(Order(p.b, p.a), -order) << shown;
        EXPECT_EQ(Order(p.a, p.b, true) == 0, p.equalIgnoringCase) << shown;
        // Without ignoring case no pair is equal, matching the nonzero order checked above.
        EXPECT_FALSE(LocaleEqual(p.a, p.b, false)) << shown;
        EXPECT_EQ(LocaleEqual(p.a, p.b, true), p.equalIgnoringCase) << shown;
    }
}

TEST(CompareText, OrdersByTheJapaneseCollation) {
    // Each text orders before the next one.
    const std::vector<std::string> ascending = {"",   "a",  "ab", "b",  "B",  "あ",
                                                "ア", "い", "か", "が", "亜", "一"};
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        EXPECT_LT(Order(ascending[i], ascending[i + 1]), 0)
            << test::Utf8(ascending[i]) << " < " << test::Utf8(ascending[i + 1]);
    }
}

TEST(CompareText, DuplicateCodesDecodeToTheSameTextAndAreEqual) {
    const struct {
        const char* a;
        const char* b;
    } duplicates[] = {
        {"87 54", "FA 4A"}, // Roman numeral one: NEC row 13 and IBM extension
        {"81 CA", "FA 54"}, // not sign
        {"81 E6", "87 9A"}, // because
        {"ED 40", "FA 5C"}, // NEC-selected IBM extension and IBM extension
        {"41 87 54 42", "41 FA 4A 42"},
    };
    for (const auto& d : duplicates) {
        const std::string a = Hex(d.a);
        const std::string b = Hex(d.b);
        EXPECT_EQ(Order(a, b), 0) << d.a << " / " << d.b;
        EXPECT_TRUE(LocaleEqual(a, b, false)) << d.a << " / " << d.b;
        EXPECT_TRUE(LocaleEqual(a, b, true)) << d.a << " / " << d.b;
    }
}

TEST(CompareText, StrayBytesAreCharactersOfTheirOwn) {
    // A lead byte without a valid trail byte neither joins the next byte nor equals anything else.
    EXPECT_NE(Order(Hex("82"), ""), 0);
    // The lead byte 0x82 does not swallow the following space, so the two bytes never equal a lone
    // space.
    EXPECT_NE(Order(Hex("82 20"), " "), 0);
    EXPECT_NE(Order(Hex("82 20"), Hex("83 20")), 0);
    EXPECT_EQ(Order(Hex("82 20"), Hex("82 20")), 0);
    EXPECT_FALSE(LocaleEqual(Hex("82 20"), Hex("83 20"), true));
}

// The equality fast path must answer exactly as the collating comparison does.
TEST(CompareText, EqualityAndKeysAgreeWithTheComparisonOnRandomTexts) {
    const std::vector<std::string> pieces = {
        "a",          "A",          "ａ",         "Ａ",         "ｱ",          "ア",
        "あ",         "α",          "Α",          Hex("87 54"), Hex("FA 4A"), Hex("ED 40"),
        Hex("FA 5C"), Hex("81 CA"), Hex("FA 54"), Hex("EE F9"), "ﾞ",          "゛",
        " ",          "　",         Hex("82"),    "ー",         "ヵ",         "か",
        "b",          "1",          "１"};
    // A fixed seed makes every run test the same 3000 pairs.
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    // Lengths of 0 to 3 pieces give empty texts and short texts, where equal pairs turn up often
    // enough to test.
    std::uniform_int_distribution<int> length(0, 3);
    for (int n = 0; n < 3000; ++n) {
        std::string a, b;
        for (int k = length(rng); k > 0; --k) {
            a += pieces[pick(rng)];
        }
        for (int k = length(rng); k > 0; --k) {
            b += pieces[pick(rng)];
        }
        for (bool ignoreCase : {false, true}) {
            const bool equal = Order(a, b, ignoreCase) == 0;
            EXPECT_EQ(LocaleEqual(a, b, ignoreCase), equal)
                << test::ShowBytes(a) << " / " << test::ShowBytes(b) << " " << ignoreCase;
            EXPECT_EQ(LocaleEqualityKey(a, ignoreCase) == LocaleEqualityKey(b, ignoreCase), equal)
                << test::ShowBytes(a) << " / " << test::ShowBytes(b) << " " << ignoreCase;
            // Equal texts must hash the same; unequal texts may collide, so only this direction is
            // checked.
            if (equal) {
                EXPECT_EQ(LocaleEqualityHash(a, ignoreCase), LocaleEqualityHash(b, ignoreCase))
                    << test::ShowBytes(a) << " / " << test::ShowBytes(b) << " " << ignoreCase;
            }
            std::string keyA, keyB;
            ASSERT_TRUE(LocaleSortKey(a, ignoreCase, keyA));
            ASSERT_TRUE(LocaleSortKey(b, ignoreCase, keyB));
            const int byKeys = keyA.compare(keyB);
            // Reduces the byte comparison to its sign, so 5 becomes 1 and -3 becomes -1, to match
            // the comparison's -1, 0 or 1.
            EXPECT_EQ((byKeys > 0) - (byKeys < 0), Order(a, b, ignoreCase))
                << test::ShowBytes(a) << " / " << test::ShowBytes(b) << " " << ignoreCase;
        }
    }
}

// Two threads compare 2000 times each, both at once; the wrong count includes failed calls as well
// as hiragana found equal to katakana.
TEST(CompareText, EachThreadComparesWithItsOwnCollator) {
    auto work = [] {
        int wrong = 0;
        for (int i = 0; i < 2000; ++i) {
            int order = 0;
            if (!LocaleCompare("あいう", "アイウ", false, order) || order == 0) {
                ++wrong;
            }
        }
        return wrong;
    };
    int wrong1 = -1, wrong2 = -1;
    std::thread t1([&] { wrong1 = work(); });
    std::thread t2([&] { wrong2 = work(); });
    t1.join();
    t2.join();
    EXPECT_EQ(wrong1, 0);
    EXPECT_EQ(wrong2, 0);
}

} // namespace
} // namespace kurofel
