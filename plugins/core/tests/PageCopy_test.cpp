#include "plugins/core/PageCopy.h"

#include "platform/tests/FailingFileOps.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace kurofel {
namespace {

namespace fs = std::filesystem;

class PageCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder / "old");
        folder.WriteFile("page.html", kPage);
        folder.WriteFile("old/list.html", "<html>last run's page</html>\n");
    }

    static constexpr std::string_view kPage = "<html>\n<body>今月の本</body>\n</html>\n";
    test::TempProgramFolder folder;
};

TEST_F(PageCopyTest, AWrittenCopyReplacesTheOldOneWhole) {
    EXPECT_EQ(ReplacePageCopy(folder / "page.html", folder / "old/list.html"), 0);
    EXPECT_EQ(folder.ReadFile("old/list.html"), kPage);
    EXPECT_EQ(test::FolderEntries(folder / "old"), std::vector<std::string>{"list.html"});
}

TEST_F(PageCopyTest, ACopyThatFailsLeavesNoCopyAtAll) {
    struct Case {
        ReplaceStep step;
        int error;
    };
    for (const Case c : {Case{ReplaceStep::Write, ENOSPC}, Case{ReplaceStep::Sync, EIO},
                         Case{ReplaceStep::Close, EIO}, Case{ReplaceStep::Rename, ENOSPC}}) {
        folder.WriteFile("old/list.html", "<html>last run's page</html>\n");
        test::FailingFileOps ops(c.step, c.error);
        EXPECT_EQ(ReplacePageCopy(folder / "page.html", folder / "old/list.html", ops), c.error)
            << static_cast<int>(c.step);
        // Neither a cut copy nor the older one: the next run reads the list again.
        EXPECT_TRUE(test::FolderEntries(folder / "old").empty()) << static_cast<int>(c.step);
    }
}

TEST(PageEndTest, APageEndsWithItsClosingHtmlTag) {
    struct Case {
        std::string_view text;
        bool whole;
    };
    const Case cases[] = {
        {"<html><body>x</body></html>", true},
        {"<HTML>\r\n</BODY>\r\n</Html>\r\n\r\n \t", true},
        {"<html></html >\n", true},
        {"<html><body>x</body></ht", false},
        {"<html><body>x</body></html", false},
        {"<html><body>x</body>", false},
        {"<html><body>x</body></xhtml>", false},
        {"</html><p>after the end", false},
        {"", false},
    };
    test::TempProgramFolder folder;
    for (const auto& c : cases) {
        folder.WriteFile("page.html", c.text);
        EXPECT_EQ(PageEndsWithHtmlClose(folder / "page.html"), c.whole) << c.text;
    }
    EXPECT_FALSE(PageEndsWithHtmlClose(folder / "missing.html"));
}

} // namespace
} // namespace kurofel
