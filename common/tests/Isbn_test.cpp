/*
 * Checks the book-code helpers against worked examples. They cover the EAN-13 check digit of a JAN
 * held as an integer, the ISBN-10 check character of text, and trimming and unhyphenating. They
 * also cover turning a 978 ISBN-13 or zero-padded code into an ISBN-10, and reading the publisher
 * code and hyphen places of a group-4 ISBN-10. The publisher test relies on the conversion, since
 * a 13-digit 978 code is first reduced to its ISBN-10.
 */
#include "common/Isbn.h"

#include <gtest/gtest.h>

namespace kurofel {
namespace {

TEST(Isbn, JanCheckDigitIsTheEan13Rule) {
    // Only the first twelve of the thirteen digits enter the sum, so a valid number's own last
    // digit comes back.
    EXPECT_EQ(JanCheckDigit(4901234567894), 4);
    EXPECT_EQ(JanCheckDigit(9784101092058), 8);
    // Weights alternate 1 and 3 from the left, so the lone 1 in the twelfth place weighs 3 and the
    // check is (10 - 3) % 10 = 7.
    EXPECT_EQ(JanCheckDigit(10), 7); // printed 0000000000010: digits 0...01 and check 7
    EXPECT_EQ(JanCheckDigit(0), 0);

    EXPECT_TRUE(IsValidJan(0));
    EXPECT_TRUE(IsValidJan(4901234567894));
    EXPECT_TRUE(IsValidJan(9784101092058));
    EXPECT_TRUE(IsValidJan(17));
    EXPECT_FALSE(IsValidJan(9784101092059));
    // 10 ends in 0 but its check is 7, whereas 17 ends in its own check.
    EXPECT_FALSE(IsValidJan(10));
    // 14 digits whose 13th digit happens to be the check digit of the first 12.
    EXPECT_FALSE(IsValidJan(49012345678940));
    EXPECT_FALSE(IsValidJan(-4901234567894));
}

TEST(Isbn, CheckCharacterIsTheIsbn10Rule) {
    // Weights 10 down to 2 give 40+9+0+7+0+45+8+0+10 = 119; 119 mod 11 is 9, and 11 - 9 = 2. A
    // tenth character, as in the next line, is ignored.
    EXPECT_EQ(IsbnCheckDigit("410109205"), "2");
    EXPECT_EQ(IsbnCheckDigit("4101092052"), "2");
    // 40 + 9 + 40 = 89, 89 mod 11 is 1, and 11 - 1 = 10 is written X.
    EXPECT_EQ(IsbnCheckDigit("415000000"), "X");
    EXPECT_EQ(IsbnCheckDigit("4"), IsbnCheckDigit("400000000"));         // padded with "0"
    EXPECT_EQ(IsbnCheckDigit("4-0000000"), IsbnCheckDigit("400000000")); // "-" counts 0

    EXPECT_TRUE(IsValidIsbn("4101092052"));
    EXPECT_TRUE(IsValidIsbn("415000000X"));
    // Only an upper-case X counts as the check value ten.
    EXPECT_FALSE(IsValidIsbn("415000000x"));
    EXPECT_FALSE(IsValidIsbn("4101092053"));
    EXPECT_FALSE(IsValidIsbn("410109205"));
    EXPECT_FALSE(IsValidIsbn(""));
}

TEST(Isbn, HyphensOfAnIsbn10AreRemoved) {
    EXPECT_EQ(RemoveIsbnHyphens("4-10-109205-2"), "4101092052");
    EXPECT_EQ(RemoveIsbnHyphens(" 4-10-109205-2\t"), "4101092052");
    // With one hyphen missing the text only loses its blanks, and an ISBN-13 keeps its hyphens.
    EXPECT_EQ(RemoveIsbnHyphens("4-10-1092052"), "4-10-1092052");
    EXPECT_EQ(RemoveIsbnHyphens("978-4-10-109205-8"), "978-4-10-109205-8");
    EXPECT_EQ(RemoveIsbnHyphens(" 9784101092058"), "9784101092058");
}

TEST(Isbn, Isbn13ToIsbn10) {
    const struct {
        const char* text;
        const char* isbn10;
    } cases[] = {
        {"9784101092058", "4101092052"},
        {"9784150000009", "415000000X"}, // the check character is computed anew
        {"0004101092052", "4101092052"}, // zero-padded ISBN-10: kept as it stands
        {"000415000000x", "415000000x"},
        {"0000410109205", "4101092052"}, // "00004" and 8 digits: check added
        {" 4101092052 ", "4101092052"},
        {" 9784101092058", "9784101092058"}, // 14 characters: only trimmed
        {"4901234567894", "4901234567894"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Isbn13ToIsbn10(c.text), c.isbn10) << c.text;
    }
}

TEST(Isbn, PublisherCodeLengthFollowsTheLeadingDigits) {
    const struct {
        const char* text;
        int code;
    } cases[] = {
        {"4001234567", 0},
        {"4061234567", 6},
        {"4191234567", 19},
        {"4201234567", 201},
        {"4691234567", 691},
        {"4701234567", 7012},
        {"4791234567", 7912},
        {"4841234567", 8412},
        {"4851234567", 85123},
        {"4891234567", 89123},
        {"4901234567", 901234},
        {"4941234567", 941234},
        {"4951234567", 9512345},
        {"4991234567", 9912345},
        {" 4061234567\t", 6},
        {"9784061234567", 6}, // converted to its ISBN-10 first
        {"3061234567", -1},
        {"406123456", -1},
        {"40612345678", -1},
        {"9783061234567", -1},
        {"", -1},
        // Publisher digits that are not digits.
        {"4-06123456", -1},
        {"4+51234567", -1},
        {"40-1234567", -1},
        {"47A1234567", -1},
        {"43-1234567", -1},
        {"498 123456", -1},
    };
    // The code is an int, so leading zeros vanish: "00" gives 0. Its length follows the digits
    // after 4: 00-19 two, 200-699 three, 7000-8499 four, 85000-89999 five, 900000-949999 six,
    // 9500000-9999999 seven.
    for (const auto& c : cases) {
        EXPECT_EQ(IsbnPublisherCode(c.text), c.code) << c.text;
    }
}

// The result is 4, the publisher code, the title digits that fill up to nine, then the check
// character, so "4251234567" splits as 4-251-23456-7.
TEST(Isbn, HyphenateIsbn) {
    const struct {
        const char* text;
        const char* hyphenated;
    } cases[] = {
        {"4061234567", "4-06-123456-7"},
        {"4001234567", "4-00-123456-7"},
        {"4101092052", "4-10-109205-2"},
        {"4251234567", "4-251-23456-7"},
        {"4701234567", "4-7012-3456-7"},
        {"4851234567", "4-85123-456-7"},
        {"4901234567", "4-901234-56-7"},
        {"4951234567", "4-9512345-6-7"},
        // Without a publisher code, or not ten characters: unchanged.
        {"4-0612345X", "4-0612345X"},
        {"40A1234567", "40A1234567"},
        {"3061234567", "3061234567"},
        {"406123456", "406123456"},
        {"9784061234567", "9784061234567"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HyphenateIsbn(c.text), c.hyphenated) << c.text;
    }
}

} // namespace
} // namespace kurofel
