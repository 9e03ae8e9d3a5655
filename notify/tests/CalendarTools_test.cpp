// The calendar and to-do programs of the desktop read what the writers store: khal lists every
// appointment and todoman every task, with titles that hold iCalendar's special characters.
// Both programs are installed by the test command; a missing one fails the test.
#include "notify/OutlookItems.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kurofel {
namespace {

// A home of its own for the tools, so that neither reads nor writes the user's.
class CalendarToolsTest : public ::testing::Test {
protected:
    // The two config directories are made before any test runs, because WriteConfig opens its file
    // without creating missing parent directories.
    CalendarToolsTest()
        : home(folder / "home"), calendar(folder / "calendar"), tasks(folder / "tasks") {
        std::filesystem::create_directories(home / ".config" / "khal");
        std::filesystem::create_directories(home / ".config" / "todoman");
    }

    // The host's callbacks return a fixed date of 2026-01-01, return false for any path, ignore
    // any text and return false. Its last member is a display folder inside the temporary folder,
    // so nothing is written outside it.
    CalendarItemHost Host() const {
        return {[] { return EncodeDate(2026, 1, 1); },
                [](const std::filesystem::path&) { return false; }, [](std::string_view) {},
                [] { return false; }, folder / "display"};
    }

    // Binary mode keeps the "\n" line ends exactly as written. The stream is a temporary, so the
    // file is flushed and closed before the tool is started.
    void WriteConfig(const std::filesystem::path& file, const std::string& text) const {
        std::ofstream(file, std::ios::binary) << text;
    }

    // HOME and all three XDG directories point into the test's own home. The locale and TZ are
    // pinned so the tools print dates the same way on every machine. Standard input is discarded
    // so a tool that prompts cannot hang, and output and errors are piped so failures can show
    // what the tool said.
    test::ChildResult Run(const std::vector<std::string>& argv) const {
        test::ChildOptions options;
        options.set = {"HOME=" + home.string(),
                       "XDG_CONFIG_HOME=" + (home / ".config").string(),
                       "XDG_DATA_HOME=" + (home / ".local" / "share").string(),
                       "XDG_CACHE_HOME=" + (home / ".cache").string(),
                       "LC_ALL=C.UTF-8",
                       "TZ=UTC"};
        options.input = test::ChildStream::Discard;
        options.output = test::ChildStream::Pipe;
        options.errors = test::ChildStream::Pipe;
        return test::RunChild(argv, options);
    }

    // The folder is declared before home, calendar and tasks, so it already exists when the
    // constructor's initialisers build those paths from it.
    test::TempProgramFolder folder;
    std::filesystem::path home;
    std::filesystem::path calendar;
    std::filesystem::path tasks;
};

// The second title holds a comma, a semicolon and a backslash, which an iCalendar text value must
// escape, plus double quotes and a space.
const char* const kTitles[] = {"星の本", "記号 a,b;c\\d \"引用\""};
const char* const kEditedTitle = "星の本（予約済み）";

// Gives the item of `folder` whose summary is kTitles[0] the summary kEditedTitle, as a
// calendar program does when the user changes it.
void EditFirstTitle(const std::filesystem::path& folder) {
    // Only the first exact, unfolded "SUMMARY:<title>" line in each file is replaced. Files
    // without that line are not rewritten at all.
    const std::string from = "SUMMARY:" + test::Utf8(kTitles[0]) + "\r\n";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string text = test::ReadFileBytes(entry.path());
        if (const std::size_t at = text.find(from); at != std::string::npos) {
            text.replace(at, from.size(), "SUMMARY:" + test::Utf8(kEditedTitle) + "\r\n");
            std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << text;
        }
    }
}

// Both titles double as UidKey, so each title's item is overwritten on the second round. The
// exception is the edited item, which no longer matches: the three expectations below need the
// edited one kept and a new kTitles[0] item added beside it.
TEST_F(CalendarToolsTest, KhalListsEveryAppointment) {
    TzOutlookApp app(Host());
    app.Folder = calendar;
    app.StartTime = "00:00:00";
    app.Duration = 1440;
    app.AllDayEvent = true;
    app.OverWrite = true;
    app.ReminderSet = true;
    app.ReminderBeforeStart = 5;
    // Written again after the user changed one: the changed one stays, the book gets a new one.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 2; ++i) {
            app.Subject = kTitles[i];
            app.UidKey = kTitles[i];
            app.StartDate = EncodeDate(2005, 3, 8 + i);
            app.WriteAppointment();
        }
        if (round == 0) {
            EditFirstTitle(calendar);
        }
    }
    // The calendar's local and default zone are UTC, matching TZ in Run. As a result, all-day
    // items are listed under the date they were written for, 2005-03-08 and 2005-03-09.
    WriteConfig(home / ".config" / "khal" / "config",
                "[calendars]\n[[kurofel]]\npath = " + calendar.string() +
                    "\ntype = calendar\n[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\n"
                    "longdateformat = %Y-%m-%d\ndatetimeformat = %Y-%m-%d %H:%M\n"
                    "longdatetimeformat = %Y-%m-%d %H:%M\nlocal_timezone = UTC\n"
                    "default_timezone = UTC\n");

    // The range runs 60 days from 2005-03-01, which covers both start dates.
    const test::ChildResult result =
        Run({"khal", "list", "--format", "{start-date} {title}", "2005-03-01", "60d"});
    ASSERT_EQ(result.exitCode, 0) << "khal: " << result.output;
    // Each search ends with "\n", so the title must make up the whole rest of the line. A title
    // that is still escaped or cut short would not match.
    EXPECT_NE(result.output.find("2005-03-08 " + test::Utf8(kTitles[0]) + "\n"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("2005-03-09 " + test::Utf8(kTitles[1]) + "\n"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("2005-03-08 " + test::Utf8(kEditedTitle) + "\n"),
              std::string::npos)
        << result.output;
}

TEST_F(CalendarToolsTest, TodomanListsEveryTask) {
    TzOutlookTask task(Host());
    task.Folder = tasks;
    task.OverWrite = true;
    task.Status = task::TOStatus::oTaskWaiting;
    task.Categories = "新刊";
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 2; ++i) {
            task.Subject = kTitles[i];
            task.UidKey = kTitles[i];
            task.StartDate = EncodeDate(2005, 3, 1);
            task.DueDate = EncodeDate(2005, 3, 8 + i);
            task.WriteTask();
        }
        if (round == 0) {
            EditFirstTitle(tasks);
        }
    }
    // A task without dates is listed too.
    task.Subject = "未定の本";
    task.UidKey = "未定の本";
    // Default-constructed dates are how this test writes a task with neither a start date nor a
    // due date.
    task.StartDate = TDateTime();
    task.DueDate = TDateTime();
    task.WriteTask();
    WriteConfig(home / ".config" / "todoman" / "config.py",
                "path = \"" + tasks.string() +
                    "\"\ndate_format = \"%Y-%m-%d\"\ntime_format = \"%H:%M\"\n");

    const test::ChildResult result = Run({"todoman", "--color", "never", "list"});
    ASSERT_EQ(result.exitCode, 0) << "todoman: " << result.output;
    EXPECT_NE(result.output.find("2005-03-08 " + test::Utf8(kTitles[0])), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("2005-03-09 " + test::Utf8(kTitles[1])), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find(test::Utf8("未定の本")), std::string::npos) << result.output;
    // The changed task and the book's new one.
    EXPECT_NE(result.output.find("2005-03-08 " + test::Utf8(kEditedTitle)), std::string::npos)
        << result.output;
    // The second search starts one byte past the first hit, so it succeeds only if the same text
    // occurs again later in the listing.
    const std::string first = "2005-03-08 " + test::Utf8(kTitles[0]);
    const std::size_t at = result.output.find(first);
    EXPECT_NE(at, std::string::npos) << result.output;
    EXPECT_NE(result.output.find(first, at + 1), std::string::npos) << result.output;
}

} // namespace
} // namespace kurofel
