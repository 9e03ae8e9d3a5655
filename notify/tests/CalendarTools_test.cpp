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
    CalendarToolsTest()
        : home(folder / "home"), calendar(folder / "calendar"), tasks(folder / "tasks") {
        std::filesystem::create_directories(home / ".config" / "khal");
        std::filesystem::create_directories(home / ".config" / "todoman");
    }

    CalendarItemHost Host() const {
        return {[] { return EncodeDate(2026, 1, 1); },
                [](const std::filesystem::path&) { return false; }, [](std::string_view) {},
                [] { return false; }, folder / "display"};
    }

    void WriteConfig(const std::filesystem::path& file, const std::string& text) const {
        std::ofstream(file, std::ios::binary) << text;
    }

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

    test::TempProgramFolder folder;
    std::filesystem::path home;
    std::filesystem::path calendar;
    std::filesystem::path tasks;
};

const char* const kTitles[] = {"星の本", "記号 a,b;c\\d \"引用\""};

TEST_F(CalendarToolsTest, KhalListsEveryAppointment) {
    TzOutlookApp app(Host());
    app.Folder = calendar;
    app.StartTime = "00:00:00";
    app.Duration = 1440;
    app.AllDayEvent = true;
    app.OverWrite = true;
    app.ReminderSet = true;
    app.ReminderBeforeStart = 5;
    for (int i = 0; i < 2; ++i) {
        app.Subject = kTitles[i];
        app.UidKey = kTitles[i];
        app.StartDate = EncodeDate(2005, 3, 8 + i);
        app.WriteAppointment();
    }
    WriteConfig(home / ".config" / "khal" / "config",
                "[calendars]\n[[kurofel]]\npath = " + calendar.string() +
                    "\ntype = calendar\n[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\n"
                    "longdateformat = %Y-%m-%d\ndatetimeformat = %Y-%m-%d %H:%M\n"
                    "longdatetimeformat = %Y-%m-%d %H:%M\nlocal_timezone = UTC\n"
                    "default_timezone = UTC\n");

    const test::ChildResult result =
        Run({"khal", "list", "--format", "{start-date} {title}", "2005-03-01", "60d"});
    ASSERT_EQ(result.exitCode, 0) << "khal: " << result.output;
    EXPECT_NE(result.output.find("2005-03-08 " + test::Utf8(kTitles[0]) + "\n"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("2005-03-09 " + test::Utf8(kTitles[1]) + "\n"), std::string::npos)
        << result.output;
}

TEST_F(CalendarToolsTest, TodomanListsEveryTask) {
    TzOutlookTask task(Host());
    task.Folder = tasks;
    task.OverWrite = true;
    task.Status = task::TOStatus::oTaskWaiting;
    task.Categories = "新刊";
    for (int i = 0; i < 2; ++i) {
        task.Subject = kTitles[i];
        task.UidKey = kTitles[i];
        task.StartDate = EncodeDate(2005, 3, 1);
        task.DueDate = EncodeDate(2005, 3, 8 + i);
        task.WriteTask();
    }
    // A task without dates is listed too.
    task.Subject = "未定の本";
    task.UidKey = "未定の本";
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
}

} // namespace
} // namespace kurofel
