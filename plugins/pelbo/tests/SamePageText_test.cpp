#include "plugins/pelbo/SamePageText.h"

#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

namespace kurofel {
namespace {

TEST(SamePageTextTest, ComparesTheLinesWithoutMarkup) {
    struct Case {
        std::string_view newPage;
        std::string_view oldPage;
        bool same;
    };
    const Case cases[] = {
        {"<p a=1>\r\nText\r\n", "<p a=2>\r\nText\r\n", true},
        {"<p>\nText\n", "<p>\nOther\n", false},
        {"Text\nmore\n", "Text\n", true}, // beyond the shorter file's end
        {"Text\n", "Text\nmore\n", true},
        {"a <b> c\nText\n", "zzz\nText\n", true}, // a markup line of the new page
        {"Text\n", "<Text>\n", false},            // markup only counts in the new page
        {"Text\r\n", "Text\n", true},
    };
    test::TempProgramFolder folder;
    for (const auto& c : cases) {
        folder.WriteFile("new.html", c.newPage);
        folder.WriteFile("old.html", c.oldPage);
        EXPECT_EQ(SamePageText(folder / "new.html", folder / "old.html"), c.same) << c.newPage;
    }
}

TEST(SamePageTextTest, AMissingFileIsADifferenceWithoutWaiting) {
    test::TempProgramFolder folder;
    folder.WriteFile("new.html", "Text\n");
    int waits = 0;
    const RetryWait wait = [&] { ++waits; };
    EXPECT_FALSE(SamePageText(folder / "new.html", folder / "old.html", wait));
    EXPECT_FALSE(SamePageText(folder / "none.html", folder / "new.html", wait));
    EXPECT_EQ(waits, 0);
}

} // namespace
} // namespace kurofel
