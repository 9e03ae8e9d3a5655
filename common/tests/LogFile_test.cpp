/*
 * Tests the run log. While active, a TLogFile appends CRLF lines to its file: a start line stamped
 * by the injected clock, a version line, each message, and an end line when it is switched off or
 * destroyed. Error messages get the file name in front and " (C.ERROR)" behind. The tests also fix
 * where a relative name lands, how deep a missing folder is created, how write failures surface,
 * and that whole lines from separate processes never mix.
 */
#include "common/LogFile.h"

#include "common/Exceptions.h"
#include "tests/support/FixedClock.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kurofel {
namespace {

namespace fs = std::filesystem;

// Splits at each CRLF, dropping the terminators; text after the last CRLF is not returned but
// fails the test, so every log line must end in CRLF.
std::vector<std::string> SplitCrlfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2) {
        lines.push_back(text.substr(from, end - from));
    }
    EXPECT_EQ(from, text.size()) << "text after the last CRLF";
    return lines;
}

class LogFile : public ::testing::Test {
protected:
    std::string LogText() const { return home_.ReadFile("Kurofel.log"); }

    test::TempProgramFolder home_;
    // All stamps come from this clock, so expected lines are exact; tests move it with Set.
    test::FixedClock clock_ = test::FixedClock::At(2003, 10, 5, 7, 8, 9);
};

TEST_F(LogFile, ARunWritesStartVersionLinesAndEndInTheLogFormat) {
    // Earlier content stays first: switching on appends rather than truncating.
    home_.WriteFile("Kurofel.log", "earlier run\r\n");
    TLogFile log(clock_);
    log.SetLogFileName((home_ / "Kurofel.log").string());
    log.SetActive(true);
    EXPECT_TRUE(log.WriteLog("取込 120件", false));
    EXPECT_TRUE(log.WriteLog("接続できません", true));
    // Moved forward so the end stamp differs from the start stamp; the end line writes date and
    // time as tab-separated fields.
    clock_.Set(TDateTime(EncodeDate(2003, 10, 5).Value + EncodeTime(23, 59, 58, 0).Value));
    log.SetActive(false);
    EXPECT_FALSE(log.Active());

    // common/VersionInfo.cmake gives this test program its version note.
    const std::string version = "Version 3.2.1\r\n";
    // The version line follows the start line directly, and only the error message gets the
    // file-name prefix and the C.ERROR suffix.
    EXPECT_EQ(LogText(), "earlier run\r\n"
                         "--- START ---\t2003-10-05 07:08:09\r\n" +
                             version +
                             "取込 120件\r\n"
                             "Kurofel.log: 接続できません (C.ERROR)\r\n"
                             "--- END ---\t2003-10-05\t23:59:58\r\n");
}

TEST_F(LogFile, OnAndOffGiveExactlyThreeLines) {
    {
        TLogFile log(clock_);
        log.SetLogFileName((home_ / "Kurofel.log").string());
        log.SetActive(true);
        log.SetActive(false);
        // A second switch-off writes nothing more.
        log.SetActive(false);
    }
    // The end line's hour is not zero-padded ("7:08:09"), while the start line's is.
    EXPECT_EQ(SplitCrlfLines(LogText()),
              (std::vector<std::string>{"--- START ---\t2003-10-05 07:08:09", "Version 3.2.1",
                                        "--- END ---\t2003-10-05\t7:08:09"}));
}

TEST_F(LogFile, DestroyingAnActiveLogWritesTheEndLine) {
    {
        TLogFile log(clock_);
        log.SetLogFileName((home_ / "Kurofel.log").string());
        log.SetActive(true);
    }
    // Leaving the scope while still active writes the end line from the destructor.
    const auto lines = SplitCrlfLines(LogText());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "--- END ---\t2003-10-05\t7:08:09");
}

TEST_F(LogFile, NothingIsWrittenWhileOffOrWithoutAName) {
    home_.WriteFile("Kurofel.log", "untouched\r\n");
    TLogFile off(clock_);
    off.SetLogFileName((home_ / "Kurofel.log").string());
    EXPECT_FALSE(off.WriteLog("x", false));
    EXPECT_FALSE(off.WriteLog("x", true));

    TLogFile unnamed(clock_);
    // A name of only blanks counts as no name: the log can be switched on, but WriteLog returns
    // false and writes nothing.
    unnamed.SetLogFileName(" \t ");
    unnamed.SetActive(true);
    EXPECT_FALSE(unnamed.WriteLog("x", false));

    EXPECT_EQ(LogText(), "untouched\r\n");
}

TEST_F(LogFile, ARelativeNameLandsInTheProgramFolderWhateverTheCurrentFolder) {
    const test::TempProgramFolder elsewhere; // also a folder, but not the program's
    const fs::path previous = fs::current_path();
    fs::current_path(elsewhere.Path());
    {
        test::TempProgramFolder home;
        TLogFile log(clock_);
        log.SetLogFileName("Kurofel.log");
        log.SetActive(true);
        // The expected name shows a relative name is joined to home, not to the current folder
        // just switched to elsewhere.
        EXPECT_EQ(log.LogFileName(), (home / "Kurofel.log").string());
        EXPECT_TRUE(log.WriteLog("x", true));
        log.SetActive(false);
        // Start, version, the error line and end.
        EXPECT_EQ(SplitCrlfLines(home.ReadFile("Kurofel.log")).size(), 4u);
    }
    // The current folder is put back so later tests run where they started.
    fs::current_path(previous);
    EXPECT_FALSE(elsewhere.Exists("Kurofel.log"));
}

TEST_F(LogFile, TheLogFolderIsCreatedOneLevelDeepAndAnUnwritableStartTurnsTheLogOff) {
    TLogFile log(clock_);
    log.SetLogFileName((home_ / "logs" / "Kurofel.log").string());
    // The missing logs folder is created, since its parent exists.
    log.SetActive(true);
    EXPECT_TRUE(log.Active());
    EXPECT_EQ(SplitCrlfLines(home_.ReadFile("logs/Kurofel.log")).size(), 2u);

    TLogFile deep(clock_);
    deep.SetLogFileName((home_ / "a" / "b" / "Kurofel.log").string());
    EXPECT_NO_THROW(deep.SetActive(true));
    // Two missing levels are not created; switching on then fails without throwing and leaves the
    // log off.
    EXPECT_FALSE(deep.Active());
    EXPECT_FALSE(deep.WriteLog("x", false));
    EXPECT_FALSE(home_.Exists("a/b/Kurofel.log"));
}

TEST_F(LogFile, ALineThatCannotBeWrittenRaisesAndTheEndIsSkippedQuietly) {
    TLogFile log(clock_);
    log.SetLogFileName((home_ / "Kurofel.log").string());
    log.SetActive(true);
    // A folder in place of the file cannot be opened for writing, even by root.
    fs::remove(home_ / "Kurofel.log");
    fs::create_directory(home_ / "Kurofel.log");
    try {
        log.WriteLog("x", false);
        ADD_FAILURE() << "no EInOutError";
    } catch (const EInOutError& e) {
        // The message carries the file name and the system's reason text.
        EXPECT_NE(std::string(e.what()).find("Kurofel.logを開けません: Is a directory"),
                  std::string::npos)
            << e.what();
    }
    // Switching off after the failure skips the end line instead of raising again.
    EXPECT_NO_THROW(log.SetActive(false));
    EXPECT_FALSE(log.Active());
}

// Four processes each write 200 lines of 3000 or more bytes, odd-numbered ones as errors. The
// parent then checks that every line is whole and each writer's lines appear in order.
TEST_F(LogFile, LinesOfConcurrentProgramsNeverInterleave) {
    constexpr int kWriters = 4;
    constexpr int kLines = 200;
    const std::string name = (home_ / "Kurofel.log").string();
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int status = 0;
            try {
                // The default clock is enough since stamps are not checked; any exception becomes
                // exit status 1.
                TLogFile log;
                log.SetLogFileName(name);
                log.SetActive(true);
                for (int i = 0; i < kLines; ++i) {
                    log.WriteLog(std::to_string(w) + " " +
                                     std::string(3000 + i, static_cast<char>('a' + w)),
                                 i % 2 == 1);
                }
            } catch (...) {
                status = 1;
            }
            // _exit ends the child without running exit handlers or flushing stdio buffers copied
            // from the parent.
            _exit(status);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::vector<int> nextLine(kWriters, 0);
    int starts = 0, versions = 0, ends = 0;
    for (std::string line : SplitCrlfLines(LogText())) {
        if (line.starts_with("--- START ---\t")) {
            ++starts;
            continue;
        }
        if (line.starts_with("Version ")) {
            ++versions;
            continue;
        }
        if (line.starts_with("--- END ---\t")) {
            ++ends;
            continue;
        }
        const bool isError = line.starts_with("Kurofel.log: ") && line.ends_with(" (C.ERROR)");
        if (isError) {
            // Strips the 13-character "Kurofel.log: " prefix and the 10-character " (C.ERROR)"
            // suffix, leaving the writer digit, a blank and the letters.
            line = line.substr(13, line.size() - 13 - 10);
        }
        ASSERT_GE(line.size(), 2u) << line.substr(0, 40);
        const int w = line[0] - '0';
        ASSERT_TRUE(w >= 0 && w < kWriters && line[1] == ' ') << line.substr(0, 40);
        // nextLine holds each writer's next expected index, so a lost or reordered line shows as a
        // length or error-flag mismatch.
        const int i = nextLine[w]++;
        EXPECT_EQ(isError, i % 2 == 1);
        EXPECT_EQ(line.substr(2), std::string(3000 + i, static_cast<char>('a' + w)))
            << "writer " << w << " line " << i;
    }
    EXPECT_EQ(nextLine, std::vector<int>(kWriters, kLines));
    EXPECT_EQ(starts, kWriters);
    EXPECT_EQ(versions, kWriters);
    EXPECT_EQ(ends, kWriters);
}

} // namespace
} // namespace kurofel
