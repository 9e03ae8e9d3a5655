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
        {"Text\n", "Text\nmore\n", true}, // beyond the end of the new page
        // A copy shorter than the page: cut before a text line, before a markup line,
        // within the last markup line, or left empty.
        {"Text\nmore\n", "Text\n", false},
        {"<p>\nText\n<p>\n", "<p>\nText\n", false},
        {"Text\n</HTML>\n", "Text\n</HT", false},
        {"Text\n", "", false},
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
