/*
 * Tests how the daily update task is set up. FirstStart picks the next 16:00, and
 * UpdateTaskEnvironment chooses which variables the task carries. EditOrCreateUpdateTask is run
 * against an in-memory backend and a dialog that records its calls, and MakeTaskBackend picks
 * between systemd and crontab using the fake tools. MemoryBackend counts saves so a test can tell
 * whether the flow stored anything. RecordingEditor keeps every dialog call and returns a preset
 * answer, where no answer means the dialog was cancelled. The last test runs the whole flow on
 * SystemdTaskBackend and reads back the timer file in the fake unit folder.
 */
#include "settings/DailyTask.h"

#include "common/Exceptions.h"
#include "settings/CrontabTaskBackend.h"
#include "settings/SystemdTaskBackend.h"
#include "settings/tests/FakeTaskTools.h"
#include "tests/support/FixedClock.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <map>

namespace kurofel {
namespace {

using test::At;
using test::FixedClock;

const std::string kName = "本の発売情報の更新";

// Tasks in memory; a task can be made unreadable and saving can be made to fail.
class MemoryBackend final : public TaskBackend {
public:
    // An unreadable backend says the task exists although Load gives nothing, so a task can be
    // present yet unreadable.
    bool Exists(const std::string& name) override { return tasks.count(name) > 0 || unreadable; }
    std::optional<TaskSettings> Load(const std::string& name) override {
        const auto found = tasks.find(name);
        if (unreadable || found == tasks.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    void Save(const std::string& name, const TaskSettings& settings) override {
        // Counted before the failure check, so a save that throws still counts as one.
        ++saves;
        if (failSave) {
            throw EInOutError("cannot store the task");
        }
        tasks[name] = settings;
    }

    std::map<std::string, TaskSettings> tasks;
    int saves = 0;
    bool unreadable = false;
    bool failSave = false;
};

// The property dialog: records what it was shown and answers as told.
struct RecordingEditor {
    TaskEditor Editor() {
        // The lambda captures this, so the RecordingEditor must outlive the TaskEditor it returns.
        return [this](const std::string& name, const TaskSettings& settings) {
            shown.emplace_back(name, settings);
            return answer;
        };
    }
    std::vector<std::pair<std::string, TaskSettings>> shown;
    // Empty by default, which the tests treat as Cancel in the dialog.
    std::optional<TaskSettings> answer;
};

TEST(DailyTaskTest, FirstStartIsTheNextTimeOfDayNotYetPast) {
    const TDateTime sixteen = EncodeTime(16, 0, 0, 0);
    struct Case {
        TDateTime now;
        TDateTime expected;
    };
    // 10:00 gives 16:00 the same day and 17:30 gives 16:00 the next day. Exactly 16:00 is not yet
    // past, so it stays today. 23:59 on 31 December rolls over into 1 January of the next year.
    const Case cases[] = {
        {At(2026, 12, 14, 10, 0), At(2026, 12, 14, 16, 0)},
        {At(2026, 12, 14, 17, 30), At(2026, 12, 15, 16, 0)},
        {At(2026, 12, 14, 16, 0), At(2026, 12, 14, 16, 0)}, // not later: still today
        {At(2026, 12, 31, 23, 59), At(2027, 1, 1, 16, 0)},
    };
    for (const Case& c : cases) {
        const TDateTime first = FirstStart(sixteen, c.now);
        // Both the raw value and the minute text are compared, so a rounding slip that changes the
        // shown minute also fails.
        EXPECT_NEAR(first.Value, c.expected.Value, 1e-9) << BeginText(c.now);
        EXPECT_EQ(BeginText(first), BeginText(c.expected));
    }
    // A time of day of zero or below comes back unchanged rather than as a date.
    EXPECT_EQ(FirstStart(TDateTime(0), At(2026, 12, 14, 10, 0)).Value, 0);
    EXPECT_EQ(FirstStart(TDateTime(-1), At(2026, 12, 14, 10, 0)).Value, -1);
}

TEST(DailyTaskTest, MissingTaskIsCreatedAndThenShownForReview) {
    test::ScopedEnv home("KUROFEL_HOME", "/srv/kuro fel's 100%");
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
    // Each tuple holds the clock's hour and minute and the December day the first start falls on:
    // 10:00 begins on the 14th and 17:30 on the 15th.
    for (const auto& [hour, minute, beginDay] : {std::tuple{10, 0, 14}, std::tuple{17, 30, 15}}) {
        MemoryBackend backend;
        RecordingEditor editor;
        const FixedClock clock = FixedClock::At(2026, 12, 14, hour, minute);

        EditOrCreateUpdateTask(backend, editor.Editor(), "/opt/Kuro fel/Kurofel", clock);

        TaskSettings expected;
        expected.applicationName = "/opt/Kuro fel/Kurofel";
        expected.parameters = "/auto";
        expected.workingDirectory = "/opt/Kuro fel/";
        // XDG_RUNTIME_DIR is set as well, but only KUROFEL_HOME is expected in the task.
        expected.environment = {{"KUROFEL_HOME", "/srv/kuro fel's 100%"}};
        expected.begin = FirstStart(EncodeTime(16, 0, 0, 0), clock.Now());
        expected.enabled = true;
        EXPECT_EQ(BeginText(expected.begin), BeginText(At(2026, 12, beginDay, 16, 0)));
        ASSERT_EQ(backend.tasks.count(kName), 1u);
        EXPECT_EQ(backend.tasks[kName], expected);
        ASSERT_EQ(editor.shown.size(), 1u);
        EXPECT_EQ(editor.shown[0].first, kName);
        EXPECT_EQ(editor.shown[0].second, expected);
        // The one save comes from creating the task; the empty answer stores nothing more.
        EXPECT_EQ(backend.saves, 1); // cancelled: nothing stored again
    }
}

// The scheduled run must name the same program folder as the program that sets it up,
// whatever folder the scheduler starts it in. The desktop's runtime folder is not carried: it
// is gone once the user logs out.
TEST(DailyTaskTest, TheTaskCarriesTheProgramFolderButNotTheDesktopsRuntimeFolder) {
    const std::string current = std::filesystem::current_path().string();
    struct Case {
        const char* home;
        const char* runtime;
        TaskEnvironment expected;
    };
    // An unset or empty home carries nothing, an absolute home is kept, and a relative one is made
    // absolute against the current folder. The runtime folder is never carried, whatever its
    // value.
    const Case cases[] = {
        {nullptr, nullptr, {}},
        {"", "", {}},
        {"/srv/books", "/run/user/1000", {{"KUROFEL_HOME", "/srv/books"}}},
        {"books", "run/relative", {{"KUROFEL_HOME", current + "/books"}}},
        {nullptr, "/run/user/0", {}},
    };
    for (const Case& c : cases) {
        test::ScopedEnv home("KUROFEL_HOME", c.home);
        test::ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(UpdateTaskEnvironment(), c.expected)
            << (c.home ? c.home : "unset") << " / " << (c.runtime ? c.runtime : "unset");
    }
}

TEST(DailyTaskTest, ExistingTaskIsOnlyShownAndKeepsItsSettings) {
    MemoryBackend backend;
    TaskSettings mine;
    mine.applicationName = "/usr/local/bin/Kurofel";
    mine.parameters = "/auto /quiet";
    mine.workingDirectory = "/srv/books/";
    mine.begin = At(2025, 1, 2, 6, 15);
    mine.enabled = false;
    backend.tasks[kName] = mine;
    RecordingEditor editor;
    const FixedClock clock = FixedClock::At(2026, 12, 14, 17, 30);

    EditOrCreateUpdateTask(backend, editor.Editor(), "/opt/Kurofel/Kurofel", clock);
    ASSERT_EQ(editor.shown.size(), 1u);
    EXPECT_EQ(editor.shown[0].second, mine);
    // With the dialog cancelled, an existing task is shown but never saved.
    EXPECT_EQ(backend.saves, 0);
    EXPECT_EQ(backend.tasks[kName], mine);

    // OK in the dialog stores what the user changed there.
    TaskSettings changed = mine;
    changed.enabled = true;
    editor.answer = changed;
    EditOrCreateUpdateTask(backend, editor.Editor(), "/opt/Kurofel/Kurofel", clock);
    EXPECT_EQ(backend.saves, 1);
    EXPECT_EQ(backend.tasks[kName], changed);
}

TEST(DailyTaskTest, FailuresEndTheOperationWithoutTheDialog) {
    RecordingEditor editor;
    const FixedClock clock = FixedClock::At(2026, 12, 14, 10, 0);

    MemoryBackend failing;
    failing.failSave = true;
    // The editor is shared by both cases, so the shown.empty() check below covers this failing
    // save as well.
    EXPECT_THROW(EditOrCreateUpdateTask(failing, editor.Editor(), "/opt/Kurofel/Kurofel", clock),
                 EInOutError);

    MemoryBackend unreadable;
    unreadable.unreadable = true;
    // No throw is expected here: the flow returns quietly, without saving and without showing the
    // dialog.
    EditOrCreateUpdateTask(unreadable, editor.Editor(), "/opt/Kurofel/Kurofel", clock);
    EXPECT_EQ(unreadable.saves, 0);
    EXPECT_TRUE(editor.shown.empty());
}

class DailyTaskToolsTest : public ::testing::Test {
protected:
    test::TempProgramFolder temp_;
    test::FakeTaskTools tools_{temp_.Path()};
};

TEST_F(DailyTaskToolsTest, SystemdIsUsedWhenTheUserManagerAnswers) {
    const FixedClock clock = FixedClock::At(2026, 12, 14, 10, 0);
    const auto systemd = MakeTaskBackend(clock);
    EXPECT_NE(dynamic_cast<SystemdTaskBackend*>(systemd.get()), nullptr);
    // The probe is one `systemctl --user show-environment` call; the fake logs its arguments
    // joined by blanks.
    EXPECT_EQ(tools_.SystemctlCalls(), std::vector<std::string>{"--user show-environment"});

    // With that verb failing, the fake exits with 1 and the factory falls back to crontab.
    tools_.FailSystemctl("show-environment");
    const auto crontab = MakeTaskBackend(clock);
    EXPECT_NE(dynamic_cast<CrontabTaskBackend*>(crontab.get()), nullptr);
}

// The whole operation on the systemd units: created at 17:30, the dialog shows the task as
// read back from the units, beginning tomorrow.
TEST_F(DailyTaskToolsTest, CreatedUnitsAreWhatTheDialogShows) {
    const FixedClock clock = FixedClock::At(2026, 12, 14, 17, 30);
    SystemdTaskBackend backend(clock);
    // The unit folder must lie inside the test's temporary folder, so writing units touches no
    // real user units.
    ASSERT_TRUE(test::IsInside(backend.UnitDir(), temp_.Path()));
    RecordingEditor editor;
    test::ScopedEnv home("KUROFEL_HOME", "/srv/it's \"my\" 100% books");
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);

    EditOrCreateUpdateTask(backend, editor.Editor(), "/opt/Kuro fel/Kurofel", clock);

    ASSERT_EQ(editor.shown.size(), 1u);
    const TaskSettings& shown = editor.shown[0].second;
    EXPECT_EQ(shown.applicationName, "/opt/Kuro fel/Kurofel");
    EXPECT_EQ(shown.parameters, "/auto");
    EXPECT_EQ(shown.workingDirectory, "/opt/Kuro fel/");
    EXPECT_EQ(shown.environment,
              (TaskEnvironment{{"KUROFEL_HOME", "/srv/it's \"my\" 100% books"}}));
    // Created at 17:30, past that day's 16:00, so the task begins on the next day.
    EXPECT_EQ(BeginText(shown.begin), "2026-12-15 16:00");
    EXPECT_TRUE(shown.enabled);
    // Tomorrow's 16:00 is the timer's next start anyway: the plain daily event does.
    const std::string timer =
        test::ReadFileBytes(backend.UnitDir() / (SystemdTaskBackend::UnitName(kName) + ".timer"));
    // The timer's daily 16:00 event and Persistent=false must appear as whole lines next to each
    // other.
    EXPECT_NE(timer.find("\nOnCalendar=*-*-* 16:00:00\nPersistent=false\n"), std::string::npos)
        << timer;
}

} // namespace
} // namespace kurofel
