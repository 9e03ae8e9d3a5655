#include "settings/CrontabTaskBackend.h"

#include "common/Exceptions.h"
#include "platform/cp932.h"
#include "settings/TaskCommand.h"
#include "settings/tests/FakeTaskTools.h"
#include "tests/support/FixedClock.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

namespace kurofel {
namespace {

using test::At;
using test::FakeTaskTools;
using test::FixedClock;

const std::string kName = "本の発売情報の更新";

// What cron hands to /bin/sh for the command field of a crontab line (crontab(5), as the
// Vixie-derived crons do it): a backslash pairs with the next character, "\%" becomes "%",
// and a bare "%" ends the command.
std::string CronCommand(const std::string& field) {
    std::string command;
    bool escaped = false;
    for (char c : field) {
        if (escaped) {
            if (c == '%') {
                command.back() = '%';
            } else {
                command += c;
            }
            escaped = false;
            continue;
        }
        if (c == '%') {
            break;
        }
        command += c;
        escaped = c == '\\';
    }
    return command;
}

// The command field of the schedule line in a crontab: the text after five time fields.
std::string CommandField(const std::string& line) {
    std::size_t at = 0;
    for (int field = 0; field < 5; ++field) {
        at = line.find(' ', at) + 1;
    }
    return line.substr(at);
}

class CrontabTaskBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test stops here unless the crontab in use is the fake in its own folder.
        ASSERT_EQ(backend_.CrontabProgram(), tools_.CrontabPath().string());
        ASSERT_TRUE(test::IsInside(backend_.CrontabProgram(), temp_.Path()));
    }

    static TaskSettings Settings(TDateTime begin) {
        TaskSettings settings;
        settings.applicationName = "/opt/Kuro fel/Kurofel";
        settings.parameters = "/auto";
        settings.workingDirectory = "/opt/Kuro fel/";
        settings.begin = begin;
        return settings;
    }

    static std::string Block(const std::string& begin, const std::string& schedule) {
        const std::string name = cp932::ToUtf8(kName);
        return "# BEGIN Kurofel task: " + name +
               "\n# Program=/opt/Kuro fel/Kurofel\n# Parameters=/auto\n"
               "# WorkingDirectory=/opt/Kuro fel/\n# Begin=" +
               begin + "\n# Enabled=yes\n" + schedule + "\n# END Kurofel task: " + name + "\n";
    }

    // What cron hands to /bin/sh for the crontab's schedule line (its one line that is not a
    // comment).
    std::string ScheduleCommand() const {
        std::string schedule;
        for (const std::string& line : test::FileLines(temp_.Path() / "crontab")) {
            if (!line.empty() && line[0] != '#') {
                schedule = line;
            }
        }
        return CronCommand(CommandField(schedule));
    }

    test::TempProgramFolder temp_;
    FakeTaskTools tools_{temp_.Path()};
    FixedClock clock_ = FixedClock::At(2026, 12, 14, 10, 0);
    CrontabTaskBackend backend_{clock_};
};

TEST_F(CrontabTaskBackendTest, NewBlockGoesAfterTheUsersLines) {
    const std::string expected =
        Block("2026-12-14 16:00", "0 16 * * * cd '/opt/Kuro fel/' && timeout -k 90 21600 "
                                  "'/opt/Kuro fel/Kurofel' '/auto'");
    struct Case {
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"", expected}, // no crontab yet
        {"MAILTO=me\n", "MAILTO=me\n" + expected},
        {"@reboot true", "@reboot true\n" + expected}, // no line break at the end
    };
    for (const Case& c : cases) {
        if (c.before.empty()) {
            std::filesystem::remove(temp_.Path() / "crontab");
        } else {
            tools_.SetCrontab(c.before);
        }
        EXPECT_FALSE(backend_.Exists(kName));
        backend_.Save(kName, Settings(At(2026, 12, 14, 16, 0)));
        EXPECT_EQ(tools_.Crontab(), c.after);
        EXPECT_TRUE(backend_.Exists(kName));
    }
    EXPECT_EQ(tools_.CrontabCalls().at(0), "-l");
    EXPECT_EQ(tools_.CrontabCalls().at(2), "-");
}

TEST_F(CrontabTaskBackendTest, OnlyTheTasksOwnBlockIsReplaced) {
    const std::string before = "# m h dom mon dow command\r\n30 2 * * 1  backup --full \t\n";
    const std::string otherTask =
        "# BEGIN Kurofel task: other\n# Program=/x\n0 1 * * * '/x'\n# END Kurofel task: other\n";
    const std::string after = otherTask + "\n*/5 * * * * poll %stdin text";
    const std::string old = Block("2020-01-01 08:00", "0 8 * * * '/old/Kurofel' '/auto'");
    tools_.SetCrontab(before + old + after);

    backend_.Save(kName, Settings(At(2026, 12, 14, 16, 0)));

    EXPECT_EQ(tools_.Crontab(),
              before +
                  Block("2026-12-14 16:00", "0 16 * * * cd '/opt/Kuro fel/' && timeout -k 90 "
                                            "21600 '/opt/Kuro fel/Kurofel' '/auto'") +
                  after);
}

TEST_F(CrontabTaskBackendTest, LoadGivesBackWhatWasSavedAndDisabledTasksStayCommentedOut) {
    TaskSettings settings = Settings(At(2026, 12, 20, 7, 5));
    settings.parameters = "/auto \"two words\" 本";
    backend_.Save(kName, settings);
    EXPECT_EQ(backend_.Load(kName), settings);

    settings.environment = {{"KUROFEL_HOME", "/srv/a=b 'c' 5%"}, {"XDG_RUNTIME_DIR", "/run/u"}};
    backend_.Save(kName, settings);
    EXPECT_EQ(backend_.Load(kName), settings);

    settings.enabled = false;
    backend_.Save(kName, settings);
    EXPECT_EQ(backend_.Load(kName), settings);
    EXPECT_NE(tools_.Crontab().find("\n# 5 7 * * * [ "), std::string::npos) << tools_.Crontab();
    EXPECT_EQ(backend_.Load("other"), std::nullopt);
}

TEST_F(CrontabTaskBackendTest, DamagedBlockOrUnreadableCrontabIsLeftAlone) {
    const std::string damaged = "# BEGIN Kurofel task: " + cp932::ToUtf8(kName) + "\nfoo\n";
    tools_.SetCrontab(damaged);
    EXPECT_FALSE(backend_.Exists(kName));
    EXPECT_THROW(backend_.Save(kName, Settings(At(2026, 12, 14, 16, 0))), EInOutError);
    EXPECT_EQ(tools_.Crontab(), damaged);
    EXPECT_EQ(tools_.CrontabCalls(), (std::vector<std::string>{"-l", "-l"}));

    tools_.SetCrontab("MAILTO=me\n");
    tools_.FailCrontabInstall();
    EXPECT_THROW(backend_.Save(kName, Settings(At(2026, 12, 14, 16, 0))), EInOutError);
    EXPECT_EQ(tools_.Crontab(), "MAILTO=me\n");

    test::ScopedEnv missing("KUROFEL_CRONTAB", (temp_.Path() / "no-crontab").c_str());
    CrontabTaskBackend withoutCrontab(clock_);
    EXPECT_FALSE(withoutCrontab.Exists(kName));
    EXPECT_THROW(withoutCrontab.Save(kName, Settings(At(2026, 12, 14, 16, 0))), EInOutError);

    TaskSettings broken = Settings(At(2026, 12, 14, 16, 0));
    broken.workingDirectory = "/opt\n* * * * * evil";
    EXPECT_THROW(backend_.Save(kName, broken), Exception);
}

// A line break would end the line and start a line of its own; a name that is not a plain
// variable name would be run as a command.
TEST_F(CrontabTaskBackendTest, VariablesTheLineCannotCarryAreRefused) {
    for (const auto& [name, value] :
         std::vector<std::pair<std::string, std::string>>{{"KUROFEL_HOME", "/srv\n* * * * * evil"},
                                                          {"KUROFEL_HOME", "/srv\revil"},
                                                          {"X;evil", "/srv"},
                                                          {"9X", "/srv"},
                                                          {"", "/srv"}}) {
        TaskSettings uncarried = Settings(At(2026, 12, 14, 16, 0));
        uncarried.environment = {{name, value}};
        EXPECT_THROW(backend_.Save(kName, uncarried), Exception) << name << "=" << value;
    }
    EXPECT_TRUE(tools_.CrontabCalls().empty()) << "refused before the crontab is touched";
}

// The schedule line run the way cron runs it: through cron's "%" rule and /bin/sh, with a
// program whose path, arguments and variables hold blanks, quotes, "%" and shell characters.
TEST_F(CrontabTaskBackendTest, ScheduleLineRunsTheProgramWithItsExactArguments) {
    const auto folder = temp_.Path() / "Kuro fel 50%";
    const auto program = folder / "it's \\% $HOME `x`";
    const auto record = temp_.Path() / "record";
    test::WriteProgram(program, "#!/bin/sh\npwd > '" + record.string() +
                                    "'\nfor a in \"$KUROFEL_HOME\" \"$XDG_RUNTIME_DIR\" \"$@\"; do "
                                    "printf '%s\\n' \"$a\"; done >> '" +
                                    record.string() + "'\n");
    // Whatever the environment cron gives, the line sets both variables itself.
    test::ScopedEnv noHome("KUROFEL_HOME", nullptr);
    test::ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
    const std::string home = (temp_.Path() / "it's a \"home\" 100% $PATH \\%d `x`").string();
    struct Case {
        TDateTime begin;
        bool runs;
    };
    // A begin date after the next start adds a date check, run here against today's date.
    const Case cases[] = {{At(2026, 12, 14, 16, 0), true}, {At(2199, 1, 1, 16, 0), false}};
    for (const Case& c : cases) {
        std::filesystem::remove(record);
        TaskSettings settings;
        settings.applicationName = program;
        settings.parameters = "/auto \"x  y\" 100% \\%d $PATH 'q' ;";
        settings.workingDirectory = folder / "";
        settings.environment = {{"KUROFEL_HOME", home}, {"XDG_RUNTIME_DIR", "/run/user/1000"}};
        settings.begin = c.begin;
        backend_.Save(kName, settings);

        const std::string command = ScheduleCommand();
        const TaskCommandResult result = RunTaskCommand({"/bin/sh", "-c", command});
        ASSERT_TRUE(result.started);
        if (!c.runs) {
            EXPECT_FALSE(std::filesystem::exists(record)) << command;
            continue;
        }
        EXPECT_EQ(result.exitCode, 0) << command;
        EXPECT_EQ(test::FileLines(record),
                  (std::vector<std::string>{folder.string(), home, "/run/user/1000", "/auto",
                                            "x  y", "100%", "\\%d", "$PATH", "'q'", ";"}))
            << command;
    }
}

// A run that hangs is ended at its limit, so that the next day's start finds no run of the
// day before. The line run here has its limit cut to a second; the program would otherwise
// give up by itself after half a minute or more, with status 0.
TEST_F(CrontabTaskBackendTest, ScheduleLineEndsARunThatOutlastsItsLimit) {
    TaskSettings settings = Settings(At(2026, 12, 14, 16, 0));
    settings.applicationName = temp_.Path() / "hung";
    settings.workingDirectory = temp_.Path();
    test::WriteProgram(settings.applicationName,
                       "#!/bin/sh\ni=0\nwhile [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done\n");
    backend_.Save(kName, settings);

    std::string command = ScheduleCommand();
    const std::string limit = "timeout -k 90 " + std::to_string(kTaskRunLimitSeconds) + " '";
    const std::size_t at = command.find(limit);
    ASSERT_NE(at, std::string::npos) << command;
    command.replace(at, limit.size(), "timeout -k 90 1 '");
    const TaskCommandResult result = RunTaskCommand({"/bin/sh", "-c", command});
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 124) << "timeout's status for a command it ended: " << command;
}

} // namespace
} // namespace kurofel
