/*
 * Tests SystemdTaskBackend against a fake systemctl and a unit folder inside a temporary folder.
 * Save turns task settings into a .service and a .timer file, reloads the user daemon and enables
 * or disables the timer; Load reads the files back into equal settings. The static quoting helpers
 * (ExecStartLine, EnvironmentLine and their Split counterparts) are checked for round trips and
 * for what they refuse. Where systemd-analyze or systemd-escape is installed, the written units
 * and names are also checked against systemd itself; where it is not, those checks are skipped.
 */
#include "settings/SystemdTaskBackend.h"

#include "common/Exceptions.h"
#include "platform/cp932.h"
#include "settings/TaskCommand.h"
#include "settings/tests/FakeTaskTools.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/FixedClock.h"
#include "tests/support/StaleTemps.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

namespace kurofel {
namespace {

using test::At;
using test::FakeTaskTools;
using test::FixedClock;

// A non-ASCII task name in the encoding that cp932::ToUtf8 converts from, so every test also
// covers the conversion into the UTF-8 unit files.
const std::string kName = "本の発売情報の更新";

// systemd-analyze verify on unit files: its messages (empty when the units pass), or nothing
// when systemd-analyze is not installed.
std::optional<std::string> VerifyUnits(const std::vector<std::filesystem::path>& files) {
    const auto analyze = test::FindOnPath("systemd-analyze");
    if (!analyze) {
        return std::nullopt;
    }
    // The shell is used only for 2>&1, so systemd-analyze's messages on stderr reach the captured
    // output. The program and the files go in as $0 and "$@" rather than being pasted into the
    // script, so blanks, "%" and "$" in the paths need no shell quoting.
    std::vector<std::string> argv{"/bin/sh", "-c", "\"$0\" verify --man=no \"$@\" 2>&1",
                                  analyze->string()};
    for (const auto& file : files) {
        argv.push_back(file.string());
    }
    const TaskCommandResult result = RunTaskCommand(argv);
    // A failing run with no message still returns non-empty text, so a caller's
    // EXPECT_EQ(*messages, "") cannot pass on a silent failure.
    if (result.exitCode != 0 && result.output.empty()) {
        return "systemd-analyze exited with " + std::to_string(result.exitCode);
    }
    return result.output;
}

// Members are built in declaration order: temp_ first, then tools_ inside it, and backend_ last,
// so the backend is constructed once the fake tools exist.
class SystemdTaskBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test stops here unless the units go to its own temporary folder.
        ASSERT_TRUE(test::IsInside(backend_->UnitDir(), temp_.Path())) << backend_->UnitDir();
        // The backend must call the fake systemctl, whose calls the tests read back through
        // SystemctlCalls().
        ASSERT_EQ(backend_->Systemctl(), tools_.SystemctlPath().string());
    }

    std::filesystem::path ServiceFile() const {
        return tools_.UnitDir() / (SystemdTaskBackend::UnitName(kName) + ".service");
    }
    std::filesystem::path TimerFile() const {
        return tools_.UnitDir() / (SystemdTaskBackend::UnitName(kName) + ".timer");
    }

    // A program file in a folder whose name needs quoting ("%", blanks, "$", ";"), as far
    // as systemd starts programs at all: never with quotes or backslashes in their path.
    std::filesystem::path MakeProgram() const {
        // "%" must be written as "%%" in a unit file, and ":" in ExecStart leaves "$HOME" and
        // "${X}" unexpanded; a folder and a file name carrying these test both.
        const auto program = temp_.Path() / "Kuro fel 100%" / "run $HOME ${X} ;";
        test::WriteProgram(program, "#!/bin/sh\nexit 0\n");
        return program;
    }

    TaskSettings Settings(const std::filesystem::path& program, TDateTime begin) const {
        TaskSettings settings;
        settings.applicationName = program;
        settings.parameters = "/auto";
        // Appending "" gives the folder a trailing separator, which the expected WorkingDirectory
        // line keeps.
        settings.workingDirectory = program.parent_path() / "";
        settings.begin = begin;
        return settings;
    }

    test::TempProgramFolder temp_;
    FakeTaskTools tools_{temp_.Path()};
    // The fixed time is 10:00, so a begin at 16:00 on the same day is simply the next start.
    FixedClock clock_ = FixedClock::At(2026, 12, 14, 10, 0);
    std::unique_ptr<SystemdTaskBackend> backend_ = std::make_unique<SystemdTaskBackend>(clock_);
};

TEST_F(SystemdTaskBackendTest, UnitFolderDefaultsToTheConfigFolderOfTheEnvironment) {
    test::ScopedEnv noUnitDir("KUROFEL_SYSTEMD_UNIT_DIR", nullptr);
    const SystemdTaskBackend backend(clock_);
    EXPECT_EQ(backend.UnitDir(), temp_.Path() / "config/systemd/user");
    EXPECT_TRUE(test::IsInside(backend.UnitDir(), temp_.Path()));
}

TEST_F(SystemdTaskBackendTest, UnitNameIsTheNameEscapedAsSystemdEscapeDoes) {
    const auto escape = test::FindOnPath("systemd-escape");
    if (!escape) {
        GTEST_SKIP() << "systemd-escape is not installed";
    }
    // The names cover non-ASCII text, a blank, "/", "-" and ".", and "%" with a backslash.
    for (const std::string& name : {kName, std::string("a b/c-d.e"), std::string("x%y\\z")}) {
        const TaskCommandResult result = RunTaskCommand({escape->string(), cp932::ToUtf8(name)});
        ASSERT_EQ(result.exitCode, 0);
        // systemd-escape ends its output with a newline, so the backend's name must equal
        // "kurofel-" followed by the escaped name.
        EXPECT_EQ(SystemdTaskBackend::UnitName(name) + "\n", "kurofel-" + result.output)
            << cp932::ToUtf8(name);
    }
}

TEST_F(SystemdTaskBackendTest, CreatesServiceAndTimerAndArmsOnlyTheTimer) {
    const auto program = MakeProgram();
    EXPECT_FALSE(backend_->Exists(kName));

    backend_->Save(kName, Settings(program, At(2026, 12, 14, 16, 0)));

    const std::string description = "Description=" + cp932::ToUtf8(kName) + "\n";
    const std::string folder = (temp_.Path() / "Kuro fel 100%%/").string();
    // ExecStart quotes the program and each parameter and starts with ":", and every "%" in the
    // folder appears doubled.
    EXPECT_EQ(test::ReadFileBytes(ServiceFile()),
              "[Unit]\n" + description + "\n[Service]\nType=exec\nWorkingDirectory=" + folder +
                  "\nExecStart=:\"" + folder +
                  "run $HOME ${X} ;\" \"/auto\"\nRuntimeMaxSec=21600\nTimeoutStopSec=90\n");
    // The begin date survives only in X-Kurofel-Begin, since an OnCalendar of "*-*-*" keeps just
    // the time of day.
    EXPECT_EQ(test::ReadFileBytes(TimerFile()),
              "[Unit]\n" + description +
                  "\n[Timer]\nOnCalendar=*-*-* 16:00:00\nPersistent=false\n"
                  "X-Kurofel-Begin=2026-12-14 16:00\n\n[Install]\nWantedBy=timers.target\n");
    const std::string timer = SystemdTaskBackend::UnitName(kName) + ".timer";
    // Exactly two calls are made: a daemon-reload, then enable --now on the timer; the service is
    // never enabled or started itself.
    EXPECT_EQ(tools_.SystemctlCalls(),
              (std::vector<std::string>{"--user daemon-reload", "--user enable --now " + timer}));
    EXPECT_TRUE(backend_->Exists(kName));

    // systemd finds the program only when it splits the quoted path back exactly.
    const auto messages = VerifyUnits({ServiceFile(), TimerFile()});
    if (!messages) {
        GTEST_SKIP() << "systemd-analyze is not installed";
    }
    EXPECT_EQ(*messages, "");
}

TEST_F(SystemdTaskBackendTest, VerifyRejectsAServiceWhoseProgramIsMissing) {
    const auto program = MakeProgram();
    // A program path that does not exist must make verify complain, which shows that an empty
    // result elsewhere really means the units passed.
    backend_->Save(kName, Settings(program.string() + "x", At(2026, 12, 14, 16, 0)));
    const auto messages = VerifyUnits({ServiceFile(), TimerFile()});
    if (!messages) {
        GTEST_SKIP() << "systemd-analyze is not installed";
    }
    EXPECT_NE(*messages, "");
}

TEST_F(SystemdTaskBackendTest, ExecStartSplitsBackIntoTheSameArguments) {
    const std::vector<std::vector<std::string>> cases = {
        {"/opt/Kuro fel/Kurofel", "/auto"},
        {"/opt/50%/a%%b%n", "100%", "%h"},
        {"/opt/x", "$HOME", "${HOME}", "$$"},
        {"/opt/x", "a\"b", "c'd", "e\\f", "\\\\", "end\\"},
        {"/opt/x", "", ";", "tab\there", "line\x1b", "本"},
    };
    for (const auto& argv : cases) {
        const std::string line = SystemdTaskBackend::ExecStartLine(argv);
        EXPECT_EQ(SystemdTaskBackend::SplitExecStart(line), argv) << line;
    }
    // Each argument is quoted and each "%" doubled, even in the program path.
    EXPECT_EQ(SystemdTaskBackend::ExecStartLine({"/opt/Kuro fel/50%", "/auto"}),
              ":\"/opt/Kuro fel/50%%\" \"/auto\"");
    // What systemd would resolve or refuse is not taken for a program line of ours.
    EXPECT_FALSE(SystemdTaskBackend::SplitExecStart("/bin/echo %h"));
    EXPECT_FALSE(SystemdTaskBackend::SplitExecStart("\"/bin/echo"));
    EXPECT_FALSE(SystemdTaskBackend::SplitExecStart("\"/bin/echo\"x"));
    // systemd's own spellings still split: single quotes, a hex and an octal escape, \s and \t,
    // the last four run together into one word.
    EXPECT_EQ(SystemdTaskBackend::SplitExecStart("/bin/echo 'a b' \\x41\\101\\s\\t"),
              (std::vector<std::string>{"/bin/echo", "a b", "AA \t"}));
}

// The variables the run needs (the program folder, the runtime folder) survive any path:
// blanks, quotes, "%", "$" and backslashes.
TEST_F(SystemdTaskBackendTest, EnvironmentSplitsBackIntoTheSameVariables) {
    // The cases are: no variables, quotes with blanks and "%", "$" with backslashes and non-ASCII,
    // and an empty value next to one holding "=" and a blank.
    const std::vector<TaskEnvironment> cases = {
        {},
        {{"KUROFEL_HOME", "/home/a b/it's \"100%\""}, {"XDG_RUNTIME_DIR", "/run/user/1000"}},
        {{"KUROFEL_HOME", "/x/$HOME/${X}/%h/\\/本"}},
        {{"A", ""}, {"B", "=x= y"}},
    };
    for (const TaskEnvironment& environment : cases) {
        const std::string line = SystemdTaskBackend::EnvironmentLine(environment);
        EXPECT_EQ(SystemdTaskBackend::SplitEnvironment(line), environment) << line;
    }
    // Each whole NAME=value is quoted, inner double quotes get a backslash and "%" is doubled.
    EXPECT_EQ(SystemdTaskBackend::EnvironmentLine(
                  {{"KUROFEL_HOME", "/a b/\"q\" 5%"}, {"XDG_RUNTIME_DIR", "/run/user/0"}}),
              "\"KUROFEL_HOME=/a b/\\\"q\\\" 5%%\" \"XDG_RUNTIME_DIR=/run/user/0\"");
    // Refused: an empty name, an entry without "=", and an unquoted specifier.
    EXPECT_FALSE(SystemdTaskBackend::SplitEnvironment("\"=x\""));
    EXPECT_FALSE(SystemdTaskBackend::SplitEnvironment("NOVALUE"));
    EXPECT_FALSE(SystemdTaskBackend::SplitEnvironment("A=%h"));
}

TEST_F(SystemdTaskBackendTest, ServiceCarriesTheTasksVariables) {
    TaskSettings settings = Settings(MakeProgram(), At(2026, 12, 14, 16, 0));
    settings.environment = {{"KUROFEL_HOME", "/srv/Kuro fel's \"data\" 100%"},
                            {"XDG_RUNTIME_DIR", "/run/user/1000"}};
    backend_->Save(kName, settings);

    const std::string service = test::ReadFileBytes(ServiceFile());
    EXPECT_NE(service.find("\nEnvironment=\"KUROFEL_HOME=/srv/Kuro fel's \\\"data\\\" 100%%\" "
                           "\"XDG_RUNTIME_DIR=/run/user/1000\"\n"),
              std::string::npos)
        << service;
    // Load also restores the environment exactly as it was saved.
    EXPECT_EQ(backend_->Load(kName), settings);
    const auto messages = VerifyUnits({ServiceFile(), TimerFile()});
    if (!messages) {
        GTEST_SKIP() << "systemd-analyze is not installed";
    }
    EXPECT_EQ(*messages, "") << service;
}

TEST_F(SystemdTaskBackendTest, LoadGivesBackWhatWasSaved) {
    TaskSettings settings = Settings(MakeProgram(), At(2026, 12, 20, 7, 45));
    settings.parameters = "/auto \"two words\" 50%";
    backend_->Save(kName, settings);
    EXPECT_EQ(backend_->Load(kName), settings);

    // Saving a disabled task must turn the timer off, and a cleared working folder must load back
    // as cleared.
    settings.enabled = false;
    settings.workingDirectory.clear();
    backend_->Save(kName, settings);
    EXPECT_EQ(backend_->Load(kName), settings);
    const std::string timer = SystemdTaskBackend::UnitName(kName) + ".timer";
    // The disable appears fifth in the call log, after the calls made by the first save.
    EXPECT_EQ(tools_.SystemctlCalls().at(4), "--user disable --now " + timer);

    // An unknown task loads as no value rather than throwing.
    EXPECT_EQ(backend_->Load("other task"), std::nullopt);
}

// A begin date after the next start is spelled out in the calendar events, as a timer
// has no "not before"; each event set must still pass systemd's check.
TEST_F(SystemdTaskBackendTest, LaterBeginDateLimitsTheCalendarEvents) {
    struct Case {
        TDateTime begin;
        std::string events;
    };
    // A begin later than the next start becomes the rest of the begin month, then the remaining
    // months of that year, then every following year. A begin in December has no month range, and
    // the last case has no yearly event after it.
    const Case cases[] = {
        {At(2026, 12, 14, 16, 0), "OnCalendar=*-*-* 16:00:00\n"}, // the next start anyway
        {At(2020, 1, 1, 8, 0), "OnCalendar=*-*-* 08:00:00\n"},    // long past
        {At(2026, 12, 15, 16, 0),
         "OnCalendar=2026-12-15..31 16:00:00\nOnCalendar=2027/1-*-* 16:00:00\n"},
        {At(2027, 3, 31, 16, 0),
         "OnCalendar=2027-03-31..31 16:00:00\nOnCalendar=2027-04..12-* 16:00:00\n"
         "OnCalendar=2028/1-*-* 16:00:00\n"},
        {At(2027, 12, 5, 9, 30),
         "OnCalendar=2027-12-05..31 09:30:00\nOnCalendar=2028/1-*-* 09:30:00\n"},
        {At(2199, 11, 1, 0, 0),
         "OnCalendar=2199-11-01..31 00:00:00\nOnCalendar=2199-12..12-* 00:00:00\n"},
    };
    const auto program = MakeProgram();
    for (const Case& c : cases) {
        backend_->Save(kName, Settings(program, c.begin));
        const std::string timer = test::ReadFileBytes(TimerFile());
        const std::string expected = "[Timer]\n" + c.events + "Persistent=false\n";
        EXPECT_NE(timer.find(expected), std::string::npos) << timer;
        const auto messages = VerifyUnits({ServiceFile(), TimerFile()});
        // Without systemd-analyze the file contents are still checked for every case; only the
        // verify step is left out.
        if (messages) {
            EXPECT_EQ(*messages, "") << timer;
        }
    }
}

TEST_F(SystemdTaskBackendTest, RefusedSettingsAndFailingSystemctlRaise) {
    const auto program = MakeProgram();
    TaskSettings settings = Settings(program, At(2026, 12, 14, 16, 0));

    TaskSettings relative = settings;
    relative.workingDirectory = "relative/";
    // Each refusal below must come before any file is written or any systemctl call is made, as
    // the checks after the loops require.
    EXPECT_THROW(backend_->Save(kName, relative), Exception);
    TaskSettings broken = settings;
    // A newline would start a new line, and so a new setting, inside the unit file.
    broken.parameters = "/auto\n/evil";
    EXPECT_THROW(backend_->Save(kName, broken), Exception);
    EXPECT_THROW(backend_->Save("", settings), Exception);
    // Refused variables: a newline that could open a new section, bytes that are not UTF-8, a name
    // starting with a digit, a name with a blank, and an empty name.
    for (const TaskEnvironment& environment :
         std::vector<TaskEnvironment>{{{"KUROFEL_HOME", "/srv\n[Service]"}},
                                      {{"KUROFEL_HOME", "/srv/\x82\xa0"}}, // not UTF-8
                                      {{"1X", "/srv"}},
                                      {{"A B", "/srv"}},
                                      {{"", "/srv"}}}) {
        TaskSettings uncarried = settings;
        uncarried.environment = environment;
        EXPECT_THROW(backend_->Save(kName, uncarried), Exception)
            << environment.begin()->first << "=" << environment.begin()->second;
    }
    // Quotes and backslashes in a program path are refused, as systemd never starts such paths.
    for (const char* program : {"/opt/it's/Kurofel", "/opt/\"q\"/Kurofel", "/opt/a\\b"}) {
        TaskSettings unstartable = settings;
        unstartable.applicationName = program;
        EXPECT_THROW(backend_->Save(kName, unstartable), Exception) << program;
    }
    EXPECT_FALSE(backend_->Exists(kName));
    EXPECT_TRUE(tools_.SystemctlCalls().empty());

    // The failure names the step, the command and systemctl's own reason.
    for (const std::string verb : {"daemon-reload", "enable"}) {
        // The fake makes this one systemctl verb fail; the message must name the command and end
        // with the exit status and the fake's error output.
        tools_.FailSystemctl(verb);
        try {
            backend_->Save(kName, settings);
            ADD_FAILURE() << verb << " failed unnoticed";
        } catch (const EInOutError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(" --user " + verb), std::string::npos) << test::Utf8(message);
            EXPECT_TRUE(message.ends_with(
                ": 終了コード 1: Failed to connect to bus: No such file or directory)"))
                << test::Utf8(message);
        }
    }

    // The backend is constructed after the variable is set, and it then reports itself unavailable
    // and fails Save with an EInOutError.
    test::ScopedEnv missing("KUROFEL_SYSTEMCTL", (temp_.Path() / "no-systemctl").c_str());
    SystemdTaskBackend withoutSystemctl(clock_);
    EXPECT_FALSE(withoutSystemctl.Available());
    EXPECT_THROW(withoutSystemctl.Save(kName, settings), EInOutError);
}

// The unit folder is the user's, shared with every other unit they keep.
TEST_F(SystemdTaskBackendTest, TheFirstSaveClearsOnlyOurLeftoversInTheUnitFolder) {
    // Stale files are planted beside the units, some tied to our service file's name and some not;
    // after the first save only ours may be gone.
    const test::PlantedLeftovers planted =
        test::PlantLeftovers(tools_.UnitDir(), ServiceFile().filename().string());
    backend_->Save(kName, Settings(MakeProgram(), At(2026, 12, 14, 16, 0)));
    EXPECT_TRUE(planted.OnlyOursGone());
}

} // namespace
} // namespace kurofel
