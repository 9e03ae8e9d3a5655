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

} // namespace
} // namespace kurofel
