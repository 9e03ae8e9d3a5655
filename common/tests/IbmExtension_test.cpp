/*
 * Checks ToJisCarriableSjis over the IBM extension rows FA to FC. Each code the CP932 decoder
 * assigns must become a code whose lead byte has a 7-bit JIS form and which decodes to the same
 * character. Unassigned codes become 81AC.
 */
#include "common/IbmExtension.h"
#include "platform/cp932.h"
#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

namespace kurofel {
namespace {

std::string Code(std::uint16_t c) {
    // The lead byte comes first, then the trail byte.
    return {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
}

bool Has7BitJisForm(std::uint16_t sjis) {
    const unsigned lead = sjis >> 8;
    // Only leads 81-9F and E0-EF have a 7-bit JIS form; leads F0-FC have none.
    return (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF);
}

TEST(IbmExtension, EveryIbmCodeMapsToTheSameCharacterIn7BitRange) {
    int mapped = 0;
    for (unsigned lead = 0xFA; lead <= 0xFC; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            // 0x7F is never a trail byte.
            if (trail == 0x7F) {
                continue;
            }
            const auto code = static_cast<std::uint16_t>(lead << 8 | trail);
            const std::string unicode = cp932::ToUtf8(Code(code));
            // Unassigned codes decode to two stray-byte stand-ins (U+F7xx).
            const bool assigned = unicode.size() == 3 && unicode.compare(0, 2, "\xEF\x9E") != 0 &&
                                  unicode.compare(0, 2, "\xEF\x9F") != 0;
            const std::uint16_t to = ToJisCarriableSjis(code);
            if (!assigned) {
                EXPECT_EQ(to, 0x81AC) << test::ShowBytes(Code(code));
                continue;
            }
            ++mapped;
            EXPECT_TRUE(Has7BitJisForm(to)) << test::ShowBytes(Code(code));
            EXPECT_EQ(cp932::ToUtf8(Code(to)), unicode) << test::ShowBytes(Code(code));
        }
    }
    // The count of assigned codes is fixed, so the loop cannot pass by finding none.
    EXPECT_EQ(mapped, 388);
}

TEST(IbmExtension, SpotChecksAndPassThrough) {
    struct Case {
        std::uint16_t from, to;
    } cases[] = {
        {0xFA40, 0xEEEF},                   // ⅰ -> NEC-selected
        {0xFA4A, 0x8754},                   // Ⅰ -> NEC row 13
        {0xFA54, 0x81CA},                   // ¬ -> JIS X 0208
        {0xFA5B, 0x81E6},                   // ∵ -> JIS X 0208
        {0xFC4B, 0xEEEC},                   // last IBM kanji
        {0xF040, 0x81AC},                   // user-defined -> 〓
        {0xF9FC, 0x81AC}, {0x889F, 0x889F}, // 亜 unchanged
        {0xED40, 0xED40},                   // NEC-selected stays
        {0x8140, 0x8140},
    };
    for (const auto& c : cases) {
        // User-defined codes F040 to F9FC become 81AC, and codes outside the IBM rows come back
        // unchanged.
        EXPECT_EQ(ToJisCarriableSjis(c.from), c.to) << std::hex << c.from;
    }
}

} // namespace
} // namespace kurofel
