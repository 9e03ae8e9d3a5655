/*
 * Tests the open helpers that try a file more than once, all through a caller's fstream.
 * AppendRetry opens an existing file at its end, RewriteRetry creates or empties one, and
 * ResetRetry opens one for reading. After a failed attempt with retries left, the given wait runs,
 * so a retry count of n gives at most n + 1 attempts and n waits.
 */
#include "common/RetryOpen.h"

#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kurofel {
namespace {

namespace fs = std::filesystem;

class RetryOpen : public ::testing::Test {
protected:
    // Counts the waits instead of waiting a minute each.
    RetryWait CountingWait() {
        // Each call counts one wait, so waits_ tells how many retries happened.
        return [this] { ++waits_; };
    }

    test::TempProgramFolder folder_;
    std::fstream file_;
    int waits_ = 0;
};

TEST_F(RetryOpen, AppendAddsToTheEndOfAnExistingFile) {
    folder_.WriteFile("a.txt", "one\r\n");
    ASSERT_TRUE(AppendRetry(file_, folder_ / "a.txt", 0, CountingWait()));
    file_ << "two\r\n";
    file_.close();
    EXPECT_EQ(folder_.ReadFile("a.txt"), "one\r\ntwo\r\n");
}

TEST_F(RetryOpen, RewriteCreatesOrEmptiesAndResetReadsBackThroughTheSameStream) {
    folder_.WriteFile("b.txt", "old contents");
    ASSERT_TRUE(RewriteRetry(file_, folder_ / "b.txt", 0, CountingWait()));
    file_ << "\x83\x81\x83\x43\x83\x93\r\n"; // CP932 bytes pass unchanged
    // Opening the stream again on another file leaves b.txt complete, as the read below shows.
    ASSERT_TRUE(RewriteRetry(file_, folder_ / "new.txt", 0, CountingWait()));
    file_ << "x";

    ASSERT_TRUE(ResetRetry(file_, folder_ / "b.txt", 0, CountingWait()));
    // The read starts at the beginning of the file, so the whole text comes back.
    const std::string text(std::istreambuf_iterator<char>(file_), {});
    EXPECT_EQ(text, "\x83\x81\x83\x43\x83\x93\r\n");
    file_.close();
    EXPECT_EQ(folder_.ReadFile("new.txt"), "x");
}

TEST_F(RetryOpen, FilesThatCannotBeOpenedGiveFalseAfterOneAttemptWithoutWaiting) {
    fs::create_directory(folder_ / "folder");
    struct Case {
        const char* what;
        bool (*open)(std::fstream&, const fs::path&, int, const RetryWait&);
        const char* name;
    };
    const Case cases[] = {
        {"append to a missing file", AppendRetry, "missing.txt"},
        {"append to a folder", AppendRetry, "folder"},
        {"read a missing file", ResetRetry, "missing.txt"},
        {"read a folder", ResetRetry, "folder"},
        {"create in a missing folder", RewriteRetry, "no/such.txt"},
        {"create over a folder", RewriteRetry, "folder"},
    };
    for (const auto& c : cases) {
        // With zero retries a failure takes one attempt, returns false and leaves the stream
        // closed.
        EXPECT_FALSE(c.open(file_, folder_ / c.name, 0, CountingWait())) << c.what;
        EXPECT_FALSE(file_.is_open()) << c.what;
    }
    EXPECT_EQ(waits_, 0);
    // An append does not create a missing file.
    EXPECT_FALSE(folder_.Exists("missing.txt")) << "an append must not create the file";
}

TEST_F(RetryOpen, TwoRetriesWaitTwiceBeforeGivingUp) {
    // Two retries mean three attempts with a wait between each pair.
    EXPECT_FALSE(ResetRetry(file_, folder_ / "missing.txt", 2, CountingWait()));
    EXPECT_EQ(waits_, 2);
}

TEST_F(RetryOpen, TheAttemptAfterAWaitCanSucceed) {
    const auto appear = [this] {
        if (++waits_ == 2) {
            folder_.WriteFile("late.txt", "here");
        }
    };
    // The file appears during the second wait, so the third attempt succeeds and no more waits
    // follow, though five were allowed.
    ASSERT_TRUE(AppendRetry(file_, folder_ / "late.txt", 5, appear));
    EXPECT_EQ(waits_, 2);
}

} // namespace
} // namespace kurofel
