/*
 * Tests the quoting encoder, which writes every byte, printable or not, as "=" and two upper-case
 * hex digits. EncodeBytes fills a caller's buffer and reports the length; Encode returns a string.
 */
#include "common/Quated.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kurofel {
namespace {

TEST(Quated, WritesAnEqualsSignAndTwoUpperCaseDigitsPerByte) {
    const unsigned char bytes[] = {0x41, 0x0A};
    char out[8] = "-------";
    std::size_t length = 99;
    EXPECT_TRUE(TQuated::EncodeBytes(bytes, 2, out, length));
    EXPECT_EQ(length, 6u);
    // Three characters per byte and no terminator are written, so the seventh character keeps its
    // '-'.
    EXPECT_EQ(std::string(out, 7), "=41=0A-");

    // Each byte of a double-byte character is encoded on its own, even one like 0x63 that is a
    // printable letter.
    EXPECT_EQ(TQuated::Encode("会議"), "=89=EF=8B=63");
}

TEST(Quated, NothingToEncodeWritesNothing) {
    char out[2] = "-";
    std::size_t length = 99;
    EXPECT_TRUE(TQuated::EncodeBytes("", 0, out, length));
    EXPECT_EQ(length, 0u);
    // With nothing to encode the buffer is left untouched and the call still succeeds.
    EXPECT_EQ(out[0], '-');
    EXPECT_EQ(TQuated::Encode(""), "");
}

TEST(Quated, EveryByteValueIsEncoded) {
    std::string all;
    std::string expected;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
        char digits[4];
        std::snprintf(digits, sizeof digits, "=%02X", b);
        expected += digits;
    }
    EXPECT_EQ(TQuated::Encode(all), expected);
}

} // namespace
} // namespace kurofel
