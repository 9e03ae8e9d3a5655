#include "database/MainData.h"

#include "database/tests/MainDataFixture.h"
#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kurofel {
namespace {

namespace fs = std::filesystem;

class MainDataLogTest : public test::MainDataTest {};

int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// A full disk (the log is /dev/full, which takes nothing) refuses every line of a run: the
// run says so once on stderr, whether the log could not even write its start or the disk
// filled later.
TEST_F(MainDataLogTest, ALogThatCannotBeWrittenIsSaidOnceOnStderr) {
    const fs::path logFile = folder / "Kurofel.log";
    for (const bool fullAtStart : {true, false}) {
        SCOPED_TRACE(fullAtStart ? "full at the start" : "full later");
        MainData run(folder.Path(), state, log, setup, window, clock);
        fs::remove(logFile);
        if (fullAtStart) {
            fs::create_symlink("/dev/full", logFile);
        }
        log.SetActive(true);
        if (!fullAtStart) {
            ASSERT_TRUE(log.Active());
            fs::remove(logFile);
            fs::create_symlink("/dev/full", logFile);
        }
        testing::internal::CaptureStderr();
        for (int i = 0; i < 5; ++i) {
            run.LogLine("一行");
            run.LogError("エラーの行");
        }
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Count(printed, "\n"), 1) << printed;
        EXPECT_EQ(printed.find(
                      test::Utf8("ログファイルに書き込めません: ログファイル " + logFile.string())),
                  0u)
            << printed;
        log.SetActive(false);
    }
}

} // namespace
} // namespace kurofel
