#include "common/Cp932Find.h"

#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

namespace kurofel {
namespace {

TEST(Cp932Find, TrailBytesNeverMatch) {
    // "ソ" is 83 5C: its trail byte is a backslash.
    EXPECT_EQ(ReplaceCp932("ソ\\1,260", "\\", ""), "ソ1,260");
    EXPECT_EQ(ReplaceCp932("（上）", "（", "　"), "　上）");
    EXPECT_EQ(FindCp932(test::Hex("83 5C 5C"), "\\"), 2u);
    EXPECT_EQ(FindCp932("年年", "年", 1), 2u);
    EXPECT_EQ(FindCp932("abc", "d"), std::string_view::npos);
}

} // namespace
} // namespace kurofel
