#include "platform/cp932.h"
#include "tests/support/Cat.h"
#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kurofel::cp932 {
namespace {

using test::Hex;
using test::ShowBytes;

bool IsTrail(unsigned t) {
    return (t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC);
}

// Every double-byte code whose decoding is a real character (not one of the
// stand-ins for stray bytes).
std::vector<std::string> AssignedDoubleByteCodes() {
    std::vector<std::string> codes;
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsLeadByte(static_cast<unsigned char>(lead))) {
            continue;
        }
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            if (!IsTrail(trail)) {
                continue;
            }
            std::string code{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string u = ToUtf8(code);
            // A stray lead byte decodes to U+F7xx (EF 9E xx / EF 9F xx).
            if (u.size() >= 3 && static_cast<unsigned char>(u[0]) == 0xEF &&
                (static_cast<unsigned char>(u[1]) == 0x9E ||
                 static_cast<unsigned char>(u[1]) == 0x9F)) {
                continue;
            }
            codes.push_back(code);
        }
    }
    return codes;
}

TEST(Cp932, LeadByteRanges) {
    for (int b = 0; b < 256; ++b) {
        const bool expected = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        EXPECT_EQ(IsLeadByte(static_cast<unsigned char>(b)), expected) << b;
    }
}

TEST(Cp932, KnownCharactersDecode) {
    struct Case {
        std::string cp932;
        std::string utf8;
    } cases[] = {
        {"abc", "abc"},
        {Hex("5C 7E"), "\\~"},
        {"ガギ", "\xE3\x82\xAC\xE3\x82\xAE"}, // literal is already CP932
        {Hex("81 60"), "\xEF\xBD\x9E"},       // ～ FULLWIDTH TILDE, as Windows
        {Hex("81 7C"), "\xEF\xBC\x8D"},       // － FULLWIDTH HYPHEN-MINUS
        {Hex("87 40"), "\xE2\x91\xA0"},       // ① NEC row 13
        {Hex("FA 40"), "\xE2\x85\xB0"},       // ⅰ IBM extension
        {Hex("F0 40"), "\xEE\x80\x80"},       // user-defined -> U+E000
        {Hex("B1"), "\xEF\xBD\xB1"},          // ｱ
        {Hex("80"), "\xC2\x80"},
        {Hex("A0"), "\xEF\xA3\xB0"}, // U+F8F0
        {Hex("FD FE FF"), "\xEF\xA3\xB1\xEF\xA3\xB2\xEF\xA3\xB3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShowBytes(ToUtf8(c.cp932)), ShowBytes(c.utf8)) << ShowBytes(c.cp932);
    }
}

TEST(Cp932, EveryAssignedCodeRoundTrips) {
    const auto codes = AssignedDoubleByteCodes();
    // JIS X 0208, NEC row 13, both IBM extension sets and the user-defined area.
    EXPECT_GT(codes.size(), 7000u + 1880u);
    std::size_t identical = 0;
    for (const auto& code : codes) {
        const std::string u = ToUtf8(code);
        const std::string back = FromUtf8(u);
        ASSERT_EQ(back.size(), 2u) << ShowBytes(code);
        // Characters with two codes (NEC-selected vs IBM extension, for
        // instance) come back as the preferred code, which decodes the same.
        EXPECT_EQ(ToUtf8(back), u) << ShowBytes(code);
        identical += back == code;
    }
    // Only the 398 duplicated codes may differ.
    EXPECT_GE(identical, codes.size() - 400);
    for (unsigned b = 0x20; b <= 0xDF; ++b) {
        if (b == 0x7F || b == 0x80 || b == 0xA0) {
            continue;
        }
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(FromUtf8(ToUtf8(one)), one) << b;
    }
}

TEST(Cp932, StrayBytesSurviveARoundTrip) {
    for (const auto& bytes : {Hex("80"), Hex("A0"), Hex("FD FE FF"), Hex("41 81"), Hex("81 20 41"),
                              Hex("85 40"), Hex("EF 40 FC")}) {
        EXPECT_EQ(ShowBytes(FromUtf8(ToUtf8(bytes))), ShowBytes(bytes));
    }
}

TEST(Cp932, UnmappableUnicodeBecomesReplacement) {
    const std::string text = "a\xF0\x9F\x98\x80"
                             "b\xC3\xA9"; // a😀bé
    EXPECT_EQ(FromUtf8(text), "a?b?");
    EXPECT_EQ(ShowBytes(FromUtf8(text, Unmappable::Geta)),
              ShowBytes(test::Cat("a", Hex("81 AC"), "b", Hex("81 AC"))));
    // Invalid UTF-8 is replaced byte by byte, never copied through.
    EXPECT_EQ(FromUtf8("x\xC3(y"), "x?(y");
    EXPECT_EQ(FromUtf8("\xE3\x81"), "??");
}

TEST(Cp932, CutBytesNeverSplitsACharacter) {
    const std::string text = test::Cat("A", Hex("83 4B 83 4D"), "B"); // Aガギ B
    struct Case {
        std::size_t n;
        std::string expected;
    } cases[] = {
        {0, ""},
        {1, "A"},
        {2, "A"},
        {3, test::Cat("A", Hex("83 4B"))},
        {4, test::Cat("A", Hex("83 4B"))},
        {5, test::Cat("A", Hex("83 4B 83 4D"))},
        {6, text},
        {99, text},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShowBytes(CutBytes(text, c.n)), ShowBytes(c.expected)) << c.n;
    }
    // A trail byte that looks like a lead byte does not confuse the count.
    const std::string tricky = Hex("83 81 83 81"); // "メメ": trail 0x81 is a lead value
    EXPECT_EQ(CutBytes(tricky, 3), Hex("83 81"));
    // A lone lead byte at the end counts as one character.
    EXPECT_EQ(CutBytes(Hex("41 83"), 2), Hex("41 83"));
}

} // namespace
} // namespace kurofel::cp932
