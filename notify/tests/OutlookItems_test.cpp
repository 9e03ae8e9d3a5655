/*
 * Tests for TzOutlookApp and TzOutlookTask, which write appointments and tasks as iCalendar files
 * into a folder store, and for MakeFilter, CalendarUid, UidHexPart and ClearDisplayFolder. The
 * fixture sets up an all-day appointment and a task for one book in a temporary folder, with a
 * RecordingHost in place of the clock, opener, log and automatic flag. Golden texts pin the exact
 * item text for a given UID and stamp, and case tables map each property to its line. The rest
 * check how items are found again by subject and date, that other programs' files, user-edited
 * items and links are left alone, and how shown items reach a private display folder.
 */
#include "notify/OutlookItems.h"

#include "notify/ICalText.h"
#include "platform/CalendarStore.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace kurofel {
namespace {

using test::FolderEntries;
using test::ReadFileBytes;
using test::Utf8;

// The writers' surroundings, recorded: a fixed time, an opener that answers `opens`.
struct RecordingHost {
    // The folder where shown items are copied before they are opened.
    explicit RecordingHost(std::filesystem::path display) : displayFolder(std::move(display)) {}

    std::vector<std::filesystem::path> opened;
    std::vector<std::string> logLines;
    // What the opener reports. False makes the writer store and log the item instead, as the
    // display test checks.
    bool opens = true;
    // Answered by the automatic-run callback. True means nobody can be shown the item.
    bool automatic = false;
    std::filesystem::path displayFolder;

    // The lambdas capture this, so the recorder must stay at its address while app and task hold
    // the host.
    CalendarItemHost Host() {
        return {[] { return EncodeDate(2026, 1, 1); },
                [this](const std::filesystem::path& file) {
                    opened.push_back(file);
                    return opens;
                },
                [this](std::string_view line) { logLines.emplace_back(line); },
                [this] { return automatic; }, displayFolder};
    }
};

class OutlookItemsTest : public ::testing::Test {
protected:
    OutlookItemsTest() {
        // A duration of 1440 minutes on an all-day item spans one day. UidKey feeds CalendarUid,
        // which names a new item's file.
        app.Folder = folder / "calendar";
        app.Subject = "星の本";
        app.StartDate = EncodeDate(2005, 3, 8);
        app.StartTime = "00:00:00";
        app.Duration = 1440;
        app.AllDayEvent = true;
        app.OverWrite = true;
        app.UidKey = "4-06-123456-7";
        task.Folder = folder / "tasks";
        task.Subject = "星の本";
        task.DueDate = EncodeDate(2005, 3, 8);
        task.OverWrite = true;
        task.UidKey = "4-06-123456-7";
    }

    // Lists the items CalendarStore reads from the folder.
    std::vector<CalendarStoreItem> Items(const std::filesystem::path& store) const {
        return CalendarStore(store).Items();
    }

    // Declaration order matters: folder is built before recorder, which uses its path, and
    // recorder before app and task, which take its host.
    test::TempProgramFolder folder;
    RecordingHost recorder{folder / "cache" / "display"};
    TzOutlookApp app{recorder.Host()};
    TzOutlookTask task{recorder.Host()};
};

TEST(MakeFilter, SubjectAndStartsAsTheRestrictionText) {
    struct Case {
        const char* subject;
        TDateTime start;
        TDateTime end;
        const char* expected;
    };
    // A date's value plus a time's value gives one point in time, here 2005-03-08 09:05.
    const TDateTime morning(EncodeDate(2005, 3, 8).Value + EncodeTime(9, 5, 0, 0).Value);
    const TDateTime afternoon(EncodeDate(2005, 3, 9).Value + EncodeTime(13, 30, 0, 0).Value);
    // Start is written as yy/mm/dd hh:mm with AM or PM, so midnight gives 12:00 AM and 13:30 gives
    // 01:30 PM. A start alone matches exactly, while with an end it becomes a >= and <= range. The
    // time part precedes the subject part, joined by "and".
    const Case cases[] = {
        {"", TDateTime(), TDateTime(), ""},
        {"本", TDateTime(), TDateTime(), "[Subject]=\"本\""},
        {"", EncodeDate(2005, 3, 8), TDateTime(), "[Start] = \"05/03/08 12:00 AM\""},
        {"本", morning, TDateTime(), "[Start] = \"05/03/08 09:05 AM\" and [Subject]=\"本\""},
        {"", morning, afternoon,
         "[Start] >= \"05/03/08 09:05 AM\" and [Start] <= \"05/03/09 01:30 PM\""},
        // An end without a start restricts nothing by time.
        {"本", TDateTime(), afternoon, "[Subject]=\"本\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeFilter(c.subject, c.start, c.end), c.expected) << c.subject;
    }
}

TEST_F(OutlookItemsTest, AppointmentGolden) {
    // The comma, semicolon and backslash each get a backslash before them, in SUMMARY and in the
    // alarm's DESCRIPTION alike.
    app.Subject = "星の本 a,b;c\\d";
    // Body lines are joined by an escaped \n into one DESCRIPTION line.
    app.MessageBody = {"一行目", "二行目"};
    app.Sensitivity = appointment::TOSensitivity::oPrivate;
    app.BusyStatus = appointment::TOBusyStatus::oBusy;
    app.Importance = appointment::TOImportance::oImportanceNormal;
    app.ReminderSet = true;
    // Five minutes before start gives TRIGGER:-PT5M. The one-day all-day duration gives DTEND on
    // the next day, 20050309.
    app.ReminderBeforeStart = 5;
    const std::string expected = Utf8("BEGIN:VCALENDAR\r\n"
                                      "VERSION:2.0\r\n"
                                      "PRODID:-//Kurofel//Kurofel//JA\r\n"
                                      "BEGIN:VEVENT\r\n"
                                      "UID:0a1b@kurofel\r\n"
                                      "DTSTAMP:20260101T000000Z\r\n"
                                      "DTSTART;VALUE=DATE:20050308\r\n"
                                      "DTEND;VALUE=DATE:20050309\r\n"
                                      "SUMMARY:星の本 a\\,b\\;c\\\\d\r\n"
                                      "DESCRIPTION:一行目\\n二行目\r\n"
                                      "CLASS:PRIVATE\r\n"
                                      "TRANSP:OPAQUE\r\n"
                                      "PRIORITY:5\r\n"
                                      "BEGIN:VALARM\r\n"
                                      "ACTION:DISPLAY\r\n"
                                      "TRIGGER:-PT5M\r\n"
                                      "DESCRIPTION:星の本 a\\,b\\;c\\\\d\r\n"
                                      "END:VALARM\r\n"
                                      "END:VEVENT\r\n"
                                      "END:VCALENDAR\r\n");
    // The UID and stamp are passed in, so the whole text is fixed.
    EXPECT_EQ(app.ItemText("0a1b@kurofel", "20260101T000000Z"), expected);
}

TEST_F(OutlookItemsTest, TaskGolden) {
    task.StartDate = EncodeDate(2005, 3, 1);
    task.Categories = "新刊";
    task.TaskMessage = {"買う"};
    task.Sensitivity = task::TOSensitivity::oPrivate;
    // A waiting task is written as STATUS:NEEDS-ACTION. A task gets no TRANSP line, and its
    // DTSTART comes before DUE.
    task.Status = task::TOStatus::oTaskWaiting;
    task.Importance = task::TOImportance::oImportanceNormal;
    const std::string expected = Utf8("BEGIN:VCALENDAR\r\n"
                                      "VERSION:2.0\r\n"
                                      "PRODID:-//Kurofel//Kurofel//JA\r\n"
                                      "BEGIN:VTODO\r\n"
                                      "UID:0a1b@kurofel\r\n"
                                      "DTSTAMP:20260101T000000Z\r\n"
                                      "DTSTART;VALUE=DATE:20050301\r\n"
                                      "DUE;VALUE=DATE:20050308\r\n"
                                      "SUMMARY:星の本\r\n"
                                      "DESCRIPTION:買う\r\n"
                                      "CLASS:PRIVATE\r\n"
                                      "PRIORITY:5\r\n"
                                      "STATUS:NEEDS-ACTION\r\n"
                                      "CATEGORIES:新刊\r\n"
                                      "END:VTODO\r\n"
                                      "END:VCALENDAR\r\n");
    EXPECT_EQ(task.ItemText("0a1b@kurofel", "20260101T000000Z"), expected);
}

TEST_F(OutlookItemsTest, PropertiesMapToTheirICalendarLines) {
    struct Case {
        const char* what;
        std::function<void()> set;
        const char* line;
    };
    // Setters are not undone between cases, so changes pile up. Each line is checked right after
    // its own setter runs, before a later case can change it.
    const Case appointmentCases[] = {
        {"normal", [&] { app.Sensitivity = appointment::TOSensitivity::oNormal; }, "CLASS:PUBLIC"},
        {"confidential", [&] { app.Sensitivity = appointment::TOSensitivity::oConfidential; },
         "CLASS:CONFIDENTIAL"},
        {"personal", [&] { app.Sensitivity = appointment::TOSensitivity::oPersonal; },
         "CLASS:PRIVATE"},
        {"free", [&] { app.BusyStatus = appointment::TOBusyStatus::oFree; }, "TRANSP:TRANSPARENT"},
        {"tentative", [&] { app.BusyStatus = appointment::TOBusyStatus::oTentative; },
         "TRANSP:OPAQUE"},
        {"high", [&] { app.Importance = appointment::TOImportance::oImportanceHigh; },
         "PRIORITY:1"},
        {"low", [&] { app.Importance = appointment::TOImportance::oImportanceLow; }, "PRIORITY:9"},
        {"two days", [&] { app.Duration = 2880; }, "DTEND;VALUE=DATE:20050310"},
    };
    for (const Case& c : appointmentCases) {
        c.set();
        // Lines are matched whole, between CRLFs.
        EXPECT_NE(app.ItemText("u@kurofel", "s").find(std::string("\r\n") + c.line + "\r\n"),
                  std::string::npos)
            << c.what;
    }
    // Deferred also maps to NEEDS-ACTION, and TaskCompleted gives COMPLETED even for a waiting
    // status. In categories only the semicolon is escaped, while the comma stays a separator. A
    // task's reminder counts from its due date, marked with RELATED=END.
    const Case taskCases[] = {
        {"not started", [&] { task.Status = task::TOStatus::oTaskNotStarted; },
         "STATUS:NEEDS-ACTION"},
        {"deferred", [&] { task.Status = task::TOStatus::oTaskDeferred; }, "STATUS:NEEDS-ACTION"},
        {"in progress", [&] { task.Status = task::TOStatus::oTaskInProgress; },
         "STATUS:IN-PROCESS"},
        {"complete", [&] { task.Status = task::TOStatus::oTaskComplete; }, "STATUS:COMPLETED"},
        {"completed flag",
         [&] {
             task.Status = task::TOStatus::oTaskWaiting;
             task.TaskCompleted = true;
         },
         "STATUS:COMPLETED"},
        {"high", [&] { task.Importance = task::TOImportance::oImportanceHigh; }, "PRIORITY:1"},
        {"two categories", [&] { task.Categories = "a;b,c"; }, "CATEGORIES:a\\;b,c"},
        {"reminder before due",
         [&] {
             task.ReminderSet = true;
             task.ReminderBeforeStart = 30;
         },
         "TRIGGER;RELATED=END:-PT30M"},
    };
    for (const Case& c : taskCases) {
        c.set();
        EXPECT_NE(task.ItemText("u@kurofel", "s").find(std::string("\r\n") + c.line + "\r\n"),
                  std::string::npos)
            << c.what;
    }
}

TEST_F(OutlookItemsTest, WritingAgainRewritesTheItemAndKeepsItsUid) {
    app.MessageBody = {"first"};
    app.WriteAppointment();
    const std::vector<CalendarStoreItem> first = Items(app.Folder);
    ASSERT_EQ(first.size(), 1u);
    // A stored item's file name is the hex part of its UID plus .ics.
    EXPECT_EQ(first[0].file.filename().string(), std::string(UidHexPart(first[0].uid)) + ".ics");

    // Another key would give another UID: the kept one shows that the item was found again.
    app.UidKey = "another";
    app.MessageBody = {"second"};
    app.WriteAppointment();
    const std::vector<CalendarStoreItem> second = Items(app.Folder);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].uid, first[0].uid);
    EXPECT_NE(ReadFileBytes(second[0].file).find("DESCRIPTION:second"), std::string::npos);
    // CountItems matches subject and start date together, so another day or another subject counts
    // none.
    EXPECT_EQ(app.CountItems(app.Subject, app.StartDate), 1);
    EXPECT_EQ(app.CountItems(app.Subject, EncodeDate(2005, 3, 9)), 0);
    EXPECT_EQ(app.CountItems("別の本", app.StartDate), 0);
}

TEST_F(OutlookItemsTest, ItemsOfOtherProgramsAreNeverCountedNorOverwritten) {
    std::filesystem::create_directories(app.Folder);
    // A UID of another program, with the book's summary and date. It is still neither counted nor
    // rewritten.
    const std::string foreign = Utf8("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:x1@example.org\r\n"
                                     "DTSTART;VALUE=DATE:20050308\r\nSUMMARY:星の本\r\n"
                                     "END:VEVENT\r\nEND:VCALENDAR\r\n");
    const std::filesystem::path foreignFile = app.Folder / "x1.ics";
    { std::ofstream(foreignFile, std::ios::binary) << foreign; }
    EXPECT_EQ(app.CountItems(app.Subject, app.StartDate), 0);
    app.WriteAppointment();
    // Our item is added beside the foreign file.
    EXPECT_EQ(Items(app.Folder).size(), 2u);
    EXPECT_EQ(ReadFileBytes(foreignFile), foreign);
    EXPECT_EQ(app.CountItems(app.Subject, app.StartDate), 1);
}

// Only our item of the book is ever rewritten. Whatever else holds the file name the book's
// item would get (our item after the user changed its summary in a calendar program, another
// program's item, a link) stays as it was when the same books are written again, as after a
// failed run or a reset of the data: the book gets an item of its own beside it, with another
// UID, and that item is the one found again from then on.
TEST_F(OutlookItemsTest, WhatHoldsTheNameOfANewItemIsNeverOverwritten) {
    namespace fs = std::filesystem;
    // The file names the book's new items would get, derived from kind, key and date through
    // CalendarUid.
    const std::string appointmentName =
        std::string(
            UidHexPart(CalendarUid(CalendarItemKind::Appointment, app.UidKey, app.StartDate))) +
        ".ics";
    const std::string taskName =
        std::string(UidHexPart(CalendarUid(CalendarItemKind::Task, task.UidKey, task.DueDate))) +
        ".ics";
    // Acts as the user editing our item in a calendar program: a suffix is added to the summary
    // and a DESCRIPTION line follows it.
    const auto edit = [](const fs::path& file) {
        std::string text = ReadFileBytes(file);
        const std::string summary = "SUMMARY:" + Utf8("星の本");
        text.replace(text.find(summary), summary.size(),
                     summary + Utf8("（予約済み）\r\nDESCRIPTION:店に取り置き"));
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    };
    const auto foreign = [](const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary)
            << "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:x1@example.org\r\n"
               "DTSTART;VALUE=DATE:20050401\r\nSUMMARY:other\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    };
    // Makes the name a symbolic link to mine.ics in the program folder, whose content must stay
    // untouched.
    const auto link = [this](const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(folder / "mine.ics", std::ios::binary) << "mine";
        fs::create_symlink(folder / "mine.ics", file);
    };
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> taken;
        bool writtenFirst; // the book's item was written before, and then taken
    };
    const Case cases[] = {
        {"edited by the user", edit, true},
        {"another program's item", foreign, false},
        {"a link", link, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case runs against the appointment store and then the task store, each with its own
        // writer.
        for (const auto& [store, name, write] :
             {std::tuple{app.Folder, appointmentName,
                         std::function<void()>([&] { app.WriteAppointment(); })},
              std::tuple{task.Folder, taskName,
                         std::function<void()>([&] { task.WriteTask(); })}}) {
            SCOPED_TRACE(name);
            // The store and any link target from the last round are removed, so each round starts
            // empty.
            fs::remove_all(store);
            fs::remove(folder / "mine.ics");
            if (c.writtenFirst) {
                write();
            }
            // The name is taken after any first write, so in the edited case it is our own item
            // that no longer matches the book.
            c.taken(store / name);
            // For the link, this reads through to mine.ics.
            const std::string before = ReadFileBytes(store / name);

            // Writing twice checks that the first write adds a new item and that the second finds
            // it again instead of adding a third.
            write();
            write();

            EXPECT_EQ(ReadFileBytes(store / name), before);
            EXPECT_EQ(fs::is_symlink(store / name), c.what == std::string("a link"));
            const std::vector<std::string> files = FolderEntries(store);
            ASSERT_EQ(files.size(), 2u);
            // The added entry is whichever of the two is not the taken name.
            const std::string added = files[0] == name ? files[1] : files[0];
            const std::optional<CalendarStoreItem> item =
                ParseCalendarStoreItem(store / added, ReadFileBytes(store / added));
            ASSERT_TRUE(item);
            EXPECT_EQ(item->summary, Utf8("星の本"));
            EXPECT_TRUE(IsKurofelUid(item->uid)) << item->uid;
            EXPECT_EQ(added, std::string(UidHexPart(item->uid)) + ".ics");
            // The taken file does not hold the new item's UID.
            EXPECT_EQ(ReadFileBytes(store / name).find(item->uid), std::string::npos);
        }
    }
    // mine.ics remains from the last round, the link case in the task store. Its content shows
    // that nothing was written through the link.
    EXPECT_EQ(ReadFileBytes(folder / "mine.ics"), "mine");
}

// The program an item is shown in keeps it by its UID: a shown new item does not carry the UID
// of the stored one whose name it would have had.
TEST_F(OutlookItemsTest, AShownNewItemTakesNoUidTheStoreHolds) {
    app.WriteAppointment();
    const std::vector<CalendarStoreItem> stored = Items(app.Folder);
    ASSERT_EQ(stored.size(), 1u);
    // The changed subject keeps the stored item from being found, so a new item is shown. Its key
    // and start date are the same, and would give the stored item's UID and file name.
    app.Subject = "星の本 上";
    app.Display = true;
    app.WriteAppointment();
    ASSERT_EQ(recorder.opened.size(), 1u);
    const std::vector<CalendarStoreItem> shown = Items(recorder.displayFolder);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].uid, stored[0].uid);
    EXPECT_NE(shown[0].file.filename(), stored[0].file.filename());
    // The store still holds only the earlier item.
    EXPECT_EQ(Items(app.Folder).size(), 1u);
}

TEST_F(OutlookItemsTest, TasksAreFoundBySubjectAndDueDate) {
    // Found by subject and due date. The fixture leaves the start date unset.
    task.WriteTask();
    EXPECT_TRUE(task.TaskExists(task.Subject, task.DueDate));
    EXPECT_FALSE(task.TaskExists(task.Subject, EncodeDate(2005, 3, 9)));
    EXPECT_FALSE(task.TaskExists("別の本", task.DueDate));

    task.DueDate = EncodeDate(2005, 4, 1);
    // Another due date makes another task, and the repeated write adds none, so two items result.
    task.WriteTask();
    task.WriteTask();
    EXPECT_EQ(Items(task.Folder).size(), 2u);

    // Without dates the task has neither a start nor a due date, and is found as such.
    task.Subject = "未定の本";
    task.StartDate = TDateTime();
    task.DueDate = TDateTime();
    task.WriteTask();
    EXPECT_TRUE(task.TaskExists("未定の本", TDateTime()));
    // The undated task's file is named from CalendarUid with an empty date.
    const std::string text = ReadFileBytes(
        task.Folder /
        (std::string(UidHexPart(CalendarUid(CalendarItemKind::Task, task.UidKey, TDateTime()))) +
         ".ics"));
    EXPECT_EQ(text.find("DTSTART"), std::string::npos);
    EXPECT_EQ(text.find("DUE"), std::string::npos);
}

TEST_F(OutlookItemsTest, ATaskDueBeforeItStartsIsDueOnItsStartAndFoundThere) {
    // The start, 2005-03-10, is after the due date, 2005-03-08, so the task is due on its start
    // and is found by that date. The second write finds it instead of adding one.
    task.StartDate = EncodeDate(2005, 3, 10);
    task.WriteTask();
    task.WriteTask();
    const std::vector<CalendarStoreItem> items = Items(task.Folder);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_NE(ReadFileBytes(items[0].file)
                  .find("\r\nDTSTART;VALUE=DATE:20050310\r\nDUE;VALUE=DATE:20050310\r\n"),
              std::string::npos)
        << ReadFileBytes(items[0].file);
    EXPECT_TRUE(task.TaskExists(task.Subject, task.StartDate));
}

// The task starts on the release date, as one of a book already out does: its start is the
// appointment's, and still neither is taken for the other.
TEST_F(OutlookItemsTest, AnAppointmentAndATaskOfOneBookInOneFolderAreTwoItems) {
    // Same folder, same UidKey and same date, yet the two writers still give two files.
    task.Folder = app.Folder;
    task.StartDate = app.StartDate;
    app.WriteAppointment();
    task.WriteTask();
    app.WriteAppointment();
    task.WriteTask();
    EXPECT_EQ(FolderEntries(app.Folder).size(), 2u);
    // CountItems counts only the appointment, not the task that starts the same day.
    EXPECT_EQ(app.CountItems(app.Subject, app.StartDate), 1);
    EXPECT_TRUE(task.TaskExists(task.Subject, task.DueDate));
}

TEST_F(OutlookItemsTest, DisplayOpensAPrivateCopyUnlessNobodyCanSeeIt) {
    struct Case {
        const char* what;
        bool automatic;
        bool opens;
        bool shown;
    };
    // Shown: opened from the display folder, neither stored nor logged. Automatic run: never
    // opened, stored, with one log line. Opener failed: tried once, then stored with one log line.
    const Case cases[] = {
        {"shown", false, true, true},
        {"automatic run", true, true, false},
        {"opener failed", false, false, false},
    };
    app.Display = true;
    for (const Case& c : cases) {
        std::filesystem::remove_all(app.Folder);
        std::filesystem::remove_all(recorder.displayFolder);
        // Each case starts from empty folders and empty records.
        recorder.opened.clear();
        recorder.logLines.clear();
        recorder.automatic = c.automatic;
        recorder.opens = c.opens;
        app.WriteAppointment();
        EXPECT_EQ(Items(app.Folder).size(), c.shown ? 0u : 1u) << c.what;
        EXPECT_EQ(recorder.logLines.size(), c.shown ? 0u : 1u) << c.what;
        EXPECT_EQ(recorder.opened.size(), c.automatic ? 0u : 1u) << c.what;
        if (c.shown) {
            ASSERT_EQ(recorder.opened.size(), 1u);
            EXPECT_EQ(recorder.opened[0].parent_path(), recorder.displayFolder);
            EXPECT_EQ(Items(recorder.displayFolder).size(), 1u);
            struct stat info {};
            ASSERT_EQ(::stat(recorder.displayFolder.c_str(), &info), 0);
            // The display folder is readable only by its owner, with mode 0700.
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        }
    }
    // ClearDisplayFolder removes the shown copies.
    ClearDisplayFolder(recorder.displayFolder);
    EXPECT_TRUE(FolderEntries(recorder.displayFolder).empty());
}

TEST_F(OutlookItemsTest, AFolderThatCannotBeWrittenRaisesAndAnInvalidTimeWritesNothing) {
    { std::ofstream(app.Folder, std::ios::binary) << "a file, not a folder"; }
    EXPECT_THROW(app.WriteAppointment(), ECalendarItemError);

    app.Folder = folder / "calendar2";
    // Hour 25 raises nothing but writes nothing, and the folder is not even created.
    app.StartTime = "25:00";
    app.WriteAppointment();
    EXPECT_FALSE(std::filesystem::exists(app.Folder));
}

} // namespace
} // namespace kurofel
