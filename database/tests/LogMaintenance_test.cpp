/*
 * Tests the log and settings upkeep: trimming Kurofel.log to its last 300 lines, opening the log
 * viewer when a run started after the last check wrote an error, and copying old registry settings
 * into a new Kurofel.ini. The log tests set time through the base fixture's clock and write runs
 * through the real log, so the check parses lines the program itself writes. The conversion tests
 * use their own temporary folder and registry file.
 */
#include "database/LogMaintenance.h"

#include "database/LongOperation.h"
#include "database/tests/MainDataFixture.h"
#include "settings/ProfileFile.h"
#include "settings/RegistryStore.h"
#include "tests/support/Cp932Text.h"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace kurofel::test {
namespace {

// A 2026 time from a fixed clock; for example, At(12, 14, 9) is 2026-12-14 09:00.
TDateTime At(int month, int day, int hour, int minute = 0) {
    return FixedClock::At(2026, month, day, hour, minute).Now();
}

// Lines "line from" to "line to", both included, each followed by lineEnd; from greater than to
// gives an empty string.
std::string NumberedLines(int from, int to, std::string_view lineEnd) {
    std::string text;
    for (int i = from; i <= to; ++i) {
        text += "line " + std::to_string(i);
        text += lineEnd;
    }
    return text;
}

class LogMaintenanceTest : public MainDataTest {};

TEST_F(LogMaintenanceTest, TrimKeepsTheLastThreeHundredLines) {
    struct Case {
        int lines;
        int firstKept;
    };
    for (const Case c : {Case{299, 1}, Case{300, 1}, Case{301, 2}}) {
        folder.WriteFile("Kurofel.log", NumberedLines(1, c.lines, "\r\n"));
        TrimLogFile(data);
        EXPECT_EQ(folder.ReadFile("Kurofel.log"), NumberedLines(c.firstKept, c.lines, "\r\n"))
            << c.lines << " lines";
    }
}

TEST_F(LogMaintenanceTest, TrimSplitsAtEveryLineEndAndWritesCrLf) {
    // Every CR, LF or CRLF ends a line, giving a, b, c, d, an empty line and e; the output ends
    // every line, the last one too, with CRLF.
    folder.WriteFile("Kurofel.log", "a\r\nb\nc\rd\n\ne");
    TrimLogFile(data);
    EXPECT_EQ(folder.ReadFile("Kurofel.log"), "a\r\nb\r\nc\r\nd\r\n\r\ne\r\n");

    // 302 lines once CR and LF count as line ends of their own.
    const std::string mixed = NumberedLines(1, 100, "\n") + NumberedLines(101, 200, "\r") +
                              NumberedLines(201, 302, "\r\n");
    folder.WriteFile("Kurofel.log", mixed);
    TrimLogFile(data);
    EXPECT_EQ(folder.ReadFile("Kurofel.log"), NumberedLines(3, 302, "\r\n"));
}

// The trimmed file keeps its 0640 mode, and afterwards the folder holds only Kurofel.log.
TEST_F(LogMaintenanceTest, TrimReplacesTheFileKeepingItsModeAndLeavesNoTemporaryFile) {
    folder.WriteFile("Kurofel.log", NumberedLines(1, 310, "\n"));
    std::filesystem::permissions(folder / "Kurofel.log", std::filesystem::perms(0640));
    TrimLogFile(data);

    struct stat info {};
    ASSERT_EQ(::stat((folder / "Kurofel.log").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"Kurofel.log"});
}

TEST_F(LogMaintenanceTest, TrimLeavesAMissingLogMissing) {
    TrimLogFile(data);
    EXPECT_FALSE(folder.Exists("Kurofel.log"));
}

class LogCheckTest : public LogMaintenanceTest {
protected:
    // One program run: the clock time its log lines carry and whether an error line follows its
    // message.
    struct Run {
        TDateTime start;
        bool error;
    };

    // Writes the runs through the log itself, so the check reads the lines the programs write.
    void WriteRuns(const std::vector<Run>& runs) {
        for (const Run& run : runs) {
            // The clock is set before the log is switched on, so the run's lines carry its start
            // time.
            clock.Set(run.start);
            log.SetActive(true);
            log.WriteLog("a message", false);
            if (run.error) {
                log.WriteLog("it failed", true);
            }
            log.SetActive(false);
        }
    }

    // The last check was 2026-12-14 09:00, and the check runs at 2026-12-20 12:00.
    const TDateTime lastCheck = At(12, 14, 9);
    const TDateTime now = At(12, 20, 12);
};

TEST_F(LogCheckTest, ErrorsAfterAStartLaterThanTheLastCheckOpenTheViewer) {
    struct Case {
        const char* name;
        std::vector<Run> runs;
        bool shown;
    };
    // The viewer opens only when an error line follows a start later than lastCheck. An error in
    // an earlier run stays hidden even if a later run is clean. An error in a qualifying run still
    // shows when later runs are clean.
    const std::vector<Case> cases = {
        {"later the same day", {{At(12, 14, 16), true}}, true},
        {"earlier the same day", {{At(12, 14, 8), true}}, false},
        {"the day before", {{At(12, 13, 20), true}}, false},
        {"the day after", {{At(12, 15, 7), true}}, true},
        {"error before the start", {{At(12, 13, 10), true}, {At(12, 14, 16), false}}, false},
        {"not the last run", {{At(12, 14, 16), true}, {At(12, 15, 8), false}}, true},
        {"no error", {{At(12, 15, 8), false}}, false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(folder / "Kurofel.log");
        WriteRuns(c.runs);
        clock.Set(now);
        state.ExecuteDate = lastCheck;
        window.logViews = 0;
        CheckLogError(data);
        EXPECT_EQ(window.logViews, c.shown ? 1 : 0) << c.name;
        // Every case moves ExecuteDate to now, whether or not the viewer opened.
        EXPECT_EQ(state.ExecuteDate, now) << c.name;
    }
}

// The first check shows the error and sets ExecuteDate to now; an hour later that error is older
// than the last check, so the viewer stays closed and ExecuteDate moves on by 1/24 day.
TEST_F(LogCheckTest, AnErrorOpensTheViewerAtOneCheckOnly) {
    WriteRuns({{At(12, 15, 7), true}});
    state.ExecuteDate = lastCheck;
    clock.Set(now);
    CheckLogError(data);
    clock.AdvanceSeconds(3600);
    CheckLogError(data);
    EXPECT_EQ(window.logViews, 1);
    EXPECT_EQ(state.ExecuteDate, TDateTime(now.Value + 1.0 / 24));
}

// A start line with only a date counts as midnight. 12-14 00:00 is before lastCheck at 09:00, so
// its error is ignored, while a 12-15 start comes after it.
TEST_F(LogCheckTest, AStartLineWithoutATimeCountsFromMidnight) {
    folder.WriteFile("Kurofel.log", "--- START ---\t2026-12-14\r\nKurofel.log: x (C.ERROR)\r\n"
                                    "--- START ---\t2026-12-15\r\n");
    state.ExecuteDate = lastCheck;
    CheckLogError(data);
    EXPECT_EQ(window.logViews, 0);

    folder.WriteFile("Kurofel.log", "--- START ---\t2026-12-15\r\nKurofel.log: x (C.ERROR)\r\n");
    state.ExecuteDate = lastCheck;
    CheckLogError(data);
    EXPECT_EQ(window.logViews, 1);
}

// Without a log the check leaves ExecuteDate alone; while a CommandHold disables ActionExit, it
// neither opens the viewer nor moves ExecuteDate.
TEST_F(LogCheckTest, NothingChangesWithoutALogOrWhileExitIsDisabled) {
    state.ExecuteDate = lastCheck;
    clock.Set(now);
    CheckLogError(data);
    EXPECT_EQ(state.ExecuteDate, lastCheck);

    WriteRuns({{At(12, 15, 7), true}});
    clock.Set(now);
    {
        CommandHold hold(state, HeldCommands{});
        ASSERT_FALSE(state.Enabled(Command::ActionExit));
        CheckLogError(data);
    }
    EXPECT_EQ(state.ExecuteDate, lastCheck);
    EXPECT_EQ(window.logViews, 0);
}

// Each test gets its own temporary program folder, with the registry file under config.
class ConvertRegToIniTest : public ::testing::Test {
protected:
    TempProgramFolder folder;
    RegistryStore registry{folder / "config" / "registry.ini"};
};

// Only etc, TSetup and TSetup.MailTo_Lines are copied; TForm1 and TSetupMacro are left out. In
// TSetup, NormPos and MinMaxPOS are dropped while WindowPos in etc stays. The date is written as a
// date alone, and the CRLF inside a value is removed.
TEST_F(ConvertRegToIniTest, CopiesTheSettingsSubkeysIntoKurofelIni) {
    RegistryChanges old;
    old.WriteString("TForm1", "Splitter1_Top", "300");
    old.WriteString("etc", "Sort Field", "SyoName");
    old.WriteInteger("etc", "Sort Marker", 2);
    old.WriteString("etc", "WindowPos", "kept in etc");
    old.WriteDateTime("etc", "Execute Date", FixedClock::At(2004, 11, 5, 10, 30).Now());
    old.WriteString("TSetup", "SmtpServer_Text", "smtp.example.jp");
    old.WriteInteger("TSetup", "Color0_ColorValue", 8388608);
    old.WriteString("TSetup", "NormPos", "1,2,3,4");
    old.WriteString("TSetup", "MinMaxPOS", "0,0,0,0");
    // "パ" ends in the byte of "p": no "pos" on a character boundary.
    old.WriteString("TSetup", "パos_Text", "ぱ");
    old.WriteString("TSetup", "TaskCategories_Text", "二行\r\nの分類");
    old.WriteString("TSetup.MailTo_Lines", "Count", "1");
    old.WriteString("TSetup.MailTo_Lines", "Item0", "reader@example.jp");
    old.WriteString("TSetupMacro", "MacroTaskSubject_Text", "not migrated");
    registry.Apply(old);

    ConvertRegToIni(folder.Path(), registry);

    EXPECT_EQ(folder.ReadFile("Kurofel.ini"),
              "[etc]\r\nSort Field=SyoName\r\nSort Marker=2\r\nWindowPos=kept in etc\r\n"
              "Execute Date=2004/11/05\r\n"
              "[TSetup]\r\nSmtpServer_Text=smtp.example.jp\r\nColor0_ColorValue=8388608\r\n"
              "パos_Text=ぱ\r\nTaskCategories_Text=二行の分類\r\n"
              "[TSetup.MailTo_Lines]\r\nCount=1\r\nItem0=reader@example.jp\r\n");
    struct stat info {};
    ASSERT_EQ(::stat((folder / "Kurofel.ini").c_str(), &info), 0);
    // The new ini file is created with mode 0600.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // The registry keeps its values.
    EXPECT_EQ(registry.ReadString("TSetup", "NormPos"), "1,2,3,4");
}

// Binary data, a NaN date, a date of 1e12 and a value in an unknown stored form are skipped; the
// remaining values keep their order.
TEST_F(ConvertRegToIniTest, SkipsValuesThatAreNoTextIntegerOrDate) {
    RegistryChanges old;
    old.WriteString("TSetup", "First_Text", "a");
    old.WriteBinaryData("TSetup", "Short", "\x01\x02\x03");
    old.WriteDateTime("TSetup", "NotADate", TDateTime(std::numeric_limits<double>::quiet_NaN()));
    old.WriteDateTime("TSetup", "FarFuture", TDateTime(1e12));
    old.WriteString("TSetup", "Last_Text", "z");
    registry.Apply(old);
    // A stored form the store does not know, as a hand edit would leave it.
    ProfileFile raw(registry.FileName());
    raw.WriteString("TSetup", "Strange", "qword:5");
    raw.UpdateFile();

    ConvertRegToIni(folder.Path(), registry);

    EXPECT_EQ(folder.ReadFile("Kurofel.ini"), "[TSetup]\r\nFirst_Text=a\r\nLast_Text=z\r\n");
}

// A registry with only TForm1 gives no file, and an existing Kurofel.ini stays byte for byte even
// when settings exist.
TEST_F(ConvertRegToIniTest, DoesNothingWhenKurofelIniExistsOrTheRegistryHasNoSettings) {
    registry.WriteString("TForm1", "Splitter1_Top", "300");
    ConvertRegToIni(folder.Path(), registry);
    EXPECT_FALSE(folder.Exists("Kurofel.ini"));

    registry.WriteString("TSetup", "SmtpServer_Text", "smtp.example.jp");
    folder.WriteFile("Kurofel.ini", "[PlugIn]\r\ncount=0\r\n");
    ConvertRegToIni(folder.Path(), registry);
    EXPECT_EQ(folder.ReadFile("Kurofel.ini"), "[PlugIn]\r\ncount=0\r\n");
}

// Without a registry file nothing is written.
TEST_F(ConvertRegToIniTest, MissingRegistryMakesNoFile) {
    ConvertRegToIni(folder.Path(), registry);
    EXPECT_FALSE(folder.Exists("Kurofel.ini"));
}

} // namespace
} // namespace kurofel::test
