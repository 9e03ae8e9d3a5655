/*
 * Tests for AppointmentChannel and TaskChannel, which turn a book into a calendar appointment or
 * task. The item is stored in a folder named by the settings or, when the matching checkbox is
 * ticked, copied into a display folder and handed to an opener. The fixture builds on
 * MainDataTest's settings and state, points both store folders into its temporary folder, and
 * gives a host whose opener only records paths. The tests read items back through CalendarStore
 * and check whole iCalendar lines, retry prompts on failure, one item per subject and date, and
 * how folder settings resolve to paths.
 */
#include "notify/OutlookChannels.h"

#include "database/tests/MainDataFixture.h"
#include "platform/CalendarStore.h"
#include "platform/cp932.h"
#include "regexp/AWKStr.h"
#include "settings/MacroConfig.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace kurofel {
namespace {

using test::ReadFileBytes;

class OutlookChannelsTest : public test::MainDataTest {
protected:
    OutlookChannelsTest() : templates(folder.Path()) {
        // Folder settings hold CP932 text, so the UTF-8 path is converted before it is stored.
        setup.SetText("CalendarDir_Text", cp932::FromUtf8((folder / "calendar").string()));
        setup.SetText("TaskDir_Text", cp932::FromUtf8((folder / "tasks").string()));
        // Items are saved, not shown, unless a test says otherwise.
        setup.SetChecked("CheckAppoint_Checked", false);
        setup.SetChecked("CheckTask_Checked", false);
        book.ISBN = "4-06-123456-7";
        book.Syoname = "星の本";
        book.ReleaseDate = EncodeDate(2027, 1, 20);
    }

    // Host for the channels: a fixed clock at 2026-01-01, an opener that records the file and
    // reports success, a log that discards its lines, the automatic flag read from state.autoMode
    // each time it is asked, and the display folder.
    CalendarItemHost Host() {
        return {[] { return EncodeDate(2026, 1, 1); },
                [this](const std::filesystem::path& file) {
                    opened.push_back(file);
                    return true;
                },
                [](std::string_view) {}, [this] { return state.autoMode; }, folder / "display"};
    }

    // The text of the one item in `store`.
    std::string OnlyItem(const std::string& store) {
        const std::vector<CalendarStoreItem> items = CalendarStore(folder / store).Items();
        EXPECT_EQ(items.size(), 1u);
        // On no item, an empty string is returned, so the line checks fail after the count message
        // instead of indexing an empty vector.
        return items.empty() ? std::string() : ReadFileBytes(items[0].file);
    }

    bool Has(const std::string& text, const std::string& line) {
        // The CRLF on both sides matches only a whole line, so "CLASS:PRIVATE" is not found inside
        // a longer line. The first line of the text can never match, which is why only lines after
        // BEGIN:VCALENDAR are looked for.
        return text.find("\r\n" + line + "\r\n") != std::string::npos;
    }

    // Built from the base's temporary folder, which already exists because base members are
    // constructed first.
    MacroConfig templates;
    TAWKStr awk;
    BookInfo book;
    NotifyRun run{state.MailBody, {}};
    std::vector<std::filesystem::path> opened;
};

TEST_F(OutlookChannelsTest, AppointmentIsAnAllDayItemOnTheReleaseDate) {
    AppointmentChannel channel(data, awk, templates, Host());
    setup.SetChecked("isPrivate_Checked", false);
    channel.NotifyBook(book, run);
    std::string text = OnlyItem("calendar");
    // An all-day item ends the next day: a release of 2027-01-20 gives DTEND 20270121. The
    // five-minute alarm comes from the fixture's default settings.
    EXPECT_TRUE(Has(text, "DTSTART;VALUE=DATE:20270120")) << text;
    EXPECT_TRUE(Has(text, "DTEND;VALUE=DATE:20270121")) << text;
    EXPECT_TRUE(Has(text, "CLASS:PUBLIC")) << text;
    EXPECT_TRUE(Has(text, "TRANSP:OPAQUE")) << text;
    EXPECT_TRUE(Has(text, "TRIGGER:-PT5M")) << text;

    // Unticking the alarm in the same run takes the reminder away; notifying again keeps one
    // item.
    setup.SetChecked("SetAlarm_Checked", false);
    setup.SetChecked("isPrivate_Checked", true);
    // The same book notified again rewrites its item, as the single item read below shows.
    channel.NotifyBook(book, run);
    text = OnlyItem("calendar");
    EXPECT_EQ(text.find("VALARM"), std::string::npos) << text;
    EXPECT_TRUE(Has(text, "CLASS:PRIVATE")) << text;

    // A book without release date gives no appointment.
    BookInfo undated = book;
    undated.ISBN = "4-00-000000-0";
    undated.ReleaseDate = TDateTime();
    // The count stays at one, so nothing was written for the undated book.
    channel.NotifyBook(undated, run);
    EXPECT_EQ(CalendarStore(folder / "calendar").Items().size(), 1u);
}

TEST_F(OutlookChannelsTest, TaskStartsTodayOrOnTheReleaseDateAndIsDueOnIt) {
    struct Case {
        const char* what;
        TDateTime release;
        const char* start;
        const char* due;
    };
    // The fixture's today is 2026-12-14.
    const Case cases[] = {
        {"future", EncodeDate(2027, 1, 20), "DTSTART;VALUE=DATE:20261214",
         "DUE;VALUE=DATE:20270120"},
        {"past", EncodeDate(2026, 3, 1), "DTSTART;VALUE=DATE:20260301", "DUE;VALUE=DATE:20260301"},
    };
    TaskChannel channel(data, awk, templates, Host());
    // Spaces and the tab around the categories are trimmed, giving CATEGORIES:新刊.
    setup.SetText("TaskCategories_Text", "  新刊 \t");
    // Each case clears the task folder first, so OnlyItem sees only that case's task.
    for (const Case& c : cases) {
        std::filesystem::remove_all(folder / "tasks");
        book.ReleaseDate = c.release;
        channel.NotifyBook(book, run);
        const std::string text = OnlyItem("tasks");
        // A future release starts the task today and is due on the release date. A past release
        // gives the release date for both the start and the due date.
        EXPECT_TRUE(Has(text, c.start)) << c.what << text;
        EXPECT_TRUE(Has(text, c.due)) << c.what << text;
        EXPECT_TRUE(Has(text, "CLASS:PRIVATE")) << text;
        EXPECT_TRUE(Has(text, "STATUS:NEEDS-ACTION")) << text;
        EXPECT_TRUE(Has(text, test::Utf8("CATEGORIES:新刊"))) << text;
    }

    std::filesystem::remove_all(folder / "tasks");
    // With no release date and no categories, the task has no DTSTART, DUE or CATEGORIES line.
    setup.SetText("TaskCategories_Text", "");
    book.ReleaseDate = TDateTime();
    channel.NotifyBook(book, run);
    const std::string text = OnlyItem("tasks");
    EXPECT_EQ(text.find("DTSTART"), std::string::npos) << text;
    EXPECT_EQ(text.find("DUE"), std::string::npos) << text;
    EXPECT_EQ(text.find("CATEGORIES"), std::string::npos) << text;
}

TEST_F(OutlookChannelsTest, AFailureIsOfferedForRetryOnlyWhenTheItemIsShown) {
    // The store folder is a file, so every write fails.
    std::ofstream(folder / "calendar", std::ios::binary) << "x";
    AppointmentChannel channel(data, awk, templates, Host());

    // The item is only stored, not shown, so the failure is raised at once without asking to
    // retry.
    EXPECT_THROW(channel.NotifyBook(book, run), ENotifyError);
    EXPECT_TRUE(window.retryWarnings.empty());

    // Shown items fail at the private display folder, here also a file.
    std::ofstream(folder / "display", std::ios::binary) << "x";
    setup.SetChecked("CheckAppoint_Checked", true);
    // Two yes answers retry and the no ends it, so three prompts are made. The opener is never
    // reached because the display copy never gets written.
    window.retryAnswers = {true, true, false};
    EXPECT_THROW(channel.NotifyBook(book, run), ENotifyError);
    EXPECT_EQ(window.retryWarnings.size(), 3u);
    EXPECT_TRUE(opened.empty());

    // An automatic run has nobody to ask: the item it would have shown fails at once, the
    // appointment as the task.
    state.autoMode = true;
    // autoMode is read by Host's lambda when called, so setting it here changes the channel built
    // earlier too.
    window.retryWarnings.clear();
    setup.SetChecked("CheckTask_Checked", true);
    std::ofstream(folder / "tasks", std::ios::binary) << "x";
    TaskChannel task(data, awk, templates, Host());
    EXPECT_THROW(channel.NotifyBook(book, run), ENotifyError);
    EXPECT_THROW(task.NotifyBook(book, run), ENotifyError);
    EXPECT_TRUE(window.retryWarnings.empty());
    EXPECT_TRUE(opened.empty());
}

TEST_F(OutlookChannelsTest, AShownItemIsOpenedAndNotStored) {
    setup.SetChecked("CheckTask_Checked", true);
    TaskChannel channel(data, awk, templates, Host());
    channel.NotifyBook(book, run);
    ASSERT_EQ(opened.size(), 1u);
    // The display copy is what gets opened, and the tasks folder is not even created.
    EXPECT_EQ(CalendarStore(folder / "display").Items().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder / "tasks"));
}

// Two books of one title and release date make one appointment and one task (the second
// overwrites the first's), however the store folders are typed.
TEST_F(OutlookChannelsTest, OneSubjectAndStartIsOneItemWhateverFormTheFolderIsTypedIn) {
    // Around each folder's name.
    const std::pair<const char*, const char*> forms[] = {{"/", "/"}, {"/./", "/./"}, {"//", "//"}};
    // Each form starts from empty stores and a fresh run, and counts are read through the plain
    // paths. So every typed form of one folder must land in the same store.
    for (const auto& [before, after] : forms) {
        const auto typed = [&](const char* name) {
            return cp932::FromUtf8(folder.Path().string() + before + name + after);
        };
        std::filesystem::remove_all(folder / "calendar");
        std::filesystem::remove_all(folder / "tasks");
        setup.SetText("CalendarDir_Text", typed("calendar"));
        setup.SetText("TaskDir_Text", typed("tasks"));
        NotifyRun formRun{state.MailBody, {}};
        AppointmentChannel appointment(data, awk, templates, Host());
        TaskChannel task(data, awk, templates, Host());
        BookInfo second = book;
        // Only the ISBN differs; the title and release date stay the same.
        second.ISBN = "4-06-765432-1";
        for (const BookInfo& each : {book, second}) {
            appointment.NotifyBook(each, formRun);
            task.NotifyBook(each, formRun);
        }
        EXPECT_EQ(CalendarStore(folder / "calendar").Items().size(), 1u) << before << after;
        EXPECT_EQ(CalendarStore(folder / "tasks").Items().size(), 1u) << before << after;
    }
}

// A relative folder lies in the program folder, whatever folder the program was started in.
TEST_F(OutlookChannelsTest, EmptyFolderSettingsMeanTheUsersDataFolderAndRelativeOnesAreInside) {
    // Points the user's data folder under the temporary folder, so empty settings resolve there.
    const test::ScopedEnv dataHome("XDG_DATA_HOME", (folder / "share").c_str());
    const struct {
        const char* key;
        const char* setting;
        std::filesystem::path expected;
    } cases[] = {
        {kCalendarDirKey, "", folder / "share" / "kurofel" / "calendar"},
        {kTaskDirKey, " ", folder / "share" / "kurofel" / "tasks"},
        {kCalendarDirKey, "予定", folder.Path() / std::filesystem::path(u8"予定")},
        {kTaskDirKey, "sub/tasks", folder / "sub" / "tasks"},
        {kCalendarDirKey, "/srv/予定", std::filesystem::path(u8"/srv/予定")},
    };
    // An empty or blank setting gives share/kurofel plus the default name chosen from the key. A
    // relative setting is joined to the program folder, and an absolute one is kept as given.
    for (const auto& c : cases) {
        setup.SetText(c.key, c.setting);
        EXPECT_EQ(CalendarStoreFolder(setup, folder.Path(), c.key,
                                      c.key == kTaskDirKey ? "tasks" : "calendar"),
                  c.expected)
            << c.setting;
    }
}

} // namespace
} // namespace kurofel
