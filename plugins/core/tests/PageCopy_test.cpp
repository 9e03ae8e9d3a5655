#include "plugins/core/PageCopy.h"

#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace kurofel {
namespace {

namespace fs = std::filesystem;

enum class Step { Write, Sync, Close, Rename };

// The system's file operations, except that one step fails; a failing write first writes
// half its bytes, as a disk that fills up does.
class FailingFileOps : public FileOps {
public:
    explicit FailingFileOps(Step step) : step_(step) {}

    int Write(int fd, std::string_view bytes) override {
        if (step_ == Step::Write) {
            FileOps::Write(fd, bytes.substr(0, bytes.size() / 2));
            return ENOSPC;
        }
        return FileOps::Write(fd, bytes);
    }
    int Sync(int fd) override { return step_ == Step::Sync ? EIO : FileOps::Sync(fd); }
    int Close(int fd) override {
        const int closed = FileOps::Close(fd);
        return step_ == Step::Close ? EIO : closed;
    }
    int Rename(const std::string& from, const std::string& to) override {
        return step_ == Step::Rename ? ENOSPC : FileOps::Rename(from, to);
    }

private:
    Step step_;
};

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
        Step step;
        int error;
    };
    for (const Case c : {Case{Step::Write, ENOSPC}, Case{Step::Sync, EIO}, Case{Step::Close, EIO},
                         Case{Step::Rename, ENOSPC}}) {
        folder.WriteFile("old/list.html", "<html>last run's page</html>\n");
        FailingFileOps ops(c.step);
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
