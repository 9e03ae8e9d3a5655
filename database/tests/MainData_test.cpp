#include "database/MainData.h"

#include "database/tests/MainDataFixture.h"
#include "platform/tests/FailingFileOps.h"
#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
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
        EXPECT_EQ(printed.find(test::Utf8("ログファイル " + logFile.string() +
                                          "に書き込めません: " + std::strerror(ENOSPC))),
                  0u)
            << printed;
        log.SetActive(false);
    }
}

// A table save that a full disk refuses, reported by the closer too, retried by the next close
// and once more as the table goes: one error line, naming the file and the system's reason.
TEST_F(MainDataLogTest, AFailedTableSaveIsOneLineWithItsReason) {
    test::FailingFileOps full(ReplaceStep::Write, ENOSPC);
    const std::string books = (folder / "KurofelMas.dat").string();
    {
        MainData run(folder.Path(), state, log, setup, window, clock);
        log.SetActive(true);
        run.tables.TableMas.Open();
        run.tables.TableMas.SetFileOps(&full);
        for (int close = 0; close < 2; ++close) {
            try {
                run.tables.TableMas.Close();
                ADD_FAILURE() << "a full disk was taken for a save";
            } catch (const std::exception& error) {
                run.LogError(error.what());
            }
        }
    }
    log.SetActive(false);
    const std::string text = folder.ReadFile("Kurofel.log");
    EXPECT_EQ(Count(text, std::string(kLogErrorMark)), 1) << test::Utf8(text);
    EXPECT_NE(text.find(books + ": ストリームへの書き込みエラー: " + std::strerror(ENOSPC) +
                        std::string(kLogErrorMark)),
              std::string::npos)
        << test::Utf8(text);
}

} // namespace
} // namespace kurofel
