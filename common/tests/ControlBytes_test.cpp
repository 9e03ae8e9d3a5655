#include "common/ControlBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kurofel {
namespace {

void AppendCaret(std::string& out, unsigned char byte) {
    out += '^';
    out += static_cast<char>(byte == 0x7F ? '?' : byte + 0x40);
}

TEST(ControlBytes, DropsOrStandsInForEveryControlByteButTheKeptOnes) {
    using namespace std::string_view_literals;
    // Every C0 code, a blank, DEL, and a CP932 character whose second byte is 0x5C.
    const std::string_view text = "\x00\x01\t\n\r\x1b\x1f x\x7f\x95\x5c~"sv;
    struct Case {
        std::string_view keep;
        ControlStandIn standIn;
        std::string_view expected;
    };
    const Case cases[] = {
        {{}, nullptr, " x\x95\x5c~"},
        {"\t\r\n", nullptr, "\t\n\r x\x95\x5c~"},
        {"\t", AppendCaret, "^@^A\t^J^M^[^_ x^?\x95\x5c~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FilterControlBytes(text, c.keep, c.standIn), c.expected);
    }
}

// Another program's line reaches the log and the terminal as CP932 text that neither takes
// for a command: what is no character, or a control character, is shown as \xHH, and the cut
// keeps whole characters and escapes.
TEST(ControlBytes, AnotherProgramsLineIsShownAsCp932Text) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view text;
        std::size_t maxBytes;
        std::string_view expected;
    };
    const Case cases[] = {
        // A colour and a window title for the terminal; a character whose second byte is 0x5C.
        {"\x1b[31m\x95\x5c\x1b]0;t\x07"sv, 300, "\\x1B[31m\x95\x5c\\x1B]0;t\\x07"},
        // Half-width kana are characters; 0x80, 0xA0 and 0xFD to 0xFF are none; a lead byte
        // needs a trail byte that fits it, and a NUL is no end.
        {"\xb1\x80\xa0\xfd\xff"sv, 300, "\xb1\\x80\\xA0\\xFD\\xFF"},
        {"\x82\x00x\x82\xa0\x82"sv, 300, "\\x82\\x00x\x82\xa0\\x82"},
        {"ab\x1b"sv, 6, "ab\\x1B"},
        {"ab\x1b"sv, 5, "ab"},
        {"a\x82\xa0"sv, 2, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(ShownCp932Line(c.text, c.maxBytes), c.expected);
    }
}

} // namespace
} // namespace kurofel
