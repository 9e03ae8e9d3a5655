/*
 * Tests the iCalendar channel and the lower-level append functions in the fixture's temporary
 * program folder, with its pinned clock and time zone. Whole channel writes are compared byte for
 * byte with golden files. AppendICalendarEvent and AppendICalendarEvents are checked for reopening
 * an existing calendar, replacing events with the same UID, and leaving foreign or unwritable
 * files unchanged. FakeDialog answers the file question with a set choice and records where it was
 * asked. NotifyBook only collects events; they reach the file when the run is committed.
 */
#include "notify/ICalendarWriter.h"

#include "notify/CalendarFiles.h"
#include "notify/tests/CalendarFileTest.h"
#include "platform/cp932.h"
#include "platform/tests/FailingFileOps.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/StaleTemps.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace kurofel::test {
namespace {

namespace fs = std::filesystem;

// Answers a fixed choice and records where it was opened.
class FakeDialog : public ICalendarFileDialog {
public:
    // The recorded path is startFolder joined with the suggested file name. Until a test sets
    // chosen, the answer is empty, which the channel treats as a cancelled dialog.
    std::optional<fs::path> AskICalendarFile(const fs::path& startFolder,
                                             std::string_view fileName) override {
        asked.push_back(startFolder / fileName);
        return chosen;
    }
    std::optional<fs::path> chosen;
    std::vector<fs::path> asked;
};

class ICalendarWriterTest : public CalendarFileTest {
protected:
    // SystemFileOps is the default. Tests pass a FailingFileOps to make one step of the file
    // replacement fail.
    ICalendarChannel Channel(FileOps& ops = SystemFileOps()) {
        return ICalendarChannel(data, awk, templates, dialog, ops);
    }

    FakeDialog dialog;
};

constexpr const char* kEvent = "BEGIN:VEVENT\r\nEND:VEVENT\r\n";

// The second book has no ISBN, another title and another date, so it gets a UID of its own. The
// private flag is cleared and the clock moved 60 seconds before the second write, and the golden
// file captures both changes. Since a file was given, the dialog is never asked.
TEST_F(ICalendarWriterTest, ANewFileThenASecondBookMatchTheGoldenCalendar) {
    fs::path file = folder / "cal.ics";
    ICalendarChannel channel = Channel();
    channel.WriteICalendar(CalendarBook(), file);
    EXPECT_EQ(folder.ReadFile("cal.ics"), GoldenFile("one-book.ics"));

    BookInfo second = CalendarBook();
    second.ISBN.clear();
    second.Syoname = "本B";
    second.ReleaseDate = EncodeDate(2005, 12, 31);
    setup.SetChecked("isPrivateVCal_Checked", false);
    clock.AdvanceSeconds(60);
    channel.WriteICalendar(second, file);
    EXPECT_EQ(folder.ReadFile("cal.ics"), GoldenFile("two-books.ics"));
    EXPECT_TRUE(dialog.asked.empty());
}

// A last line that is exactly END:VCALENDAR, ending in CRLF, LF or nothing, is removed. The event
// and a new CRLF closing line then take its place, while earlier LF line ends stay as they were. A
// different last line, such as text after END, a trailing space or a blank line, is kept, with the
// event and a closing line added after it. An empty file gets the full header.
TEST_F(ICalendarWriterTest, AnExistingCalendarLosesOnlyAClosingLastLine) {
    const struct {
        const char* before;
        std::string after;
    } cases[] = {
        {"BEGIN:VCALENDAR\r\nX-A:1\r\nEND:VCALENDAR\r\n",
         std::string("BEGIN:VCALENDAR\r\nX-A:1\r\n") + kEvent + "END:VCALENDAR\r\n"},
        {"BEGIN:VCALENDAR\nX-A:1\nEND:VCALENDAR",
         std::string("BEGIN:VCALENDAR\nX-A:1\n") + kEvent + "END:VCALENDAR\r\n"},
        {"BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\nX-AFTER:1",
         std::string("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\nX-AFTER:1\r\n") + kEvent +
             "END:VCALENDAR\r\n"},
        {"BEGIN:VCALENDAR\r\nEND:VCALENDAR \r\n",
         std::string("BEGIN:VCALENDAR\r\nEND:VCALENDAR \r\n") + kEvent + "END:VCALENDAR\r\n"},
        {"BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n\r\n",
         std::string("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n\r\n") + kEvent + "END:VCALENDAR\r\n"},
        {"", ICalendarHeader() + kEvent + "END:VCALENDAR\r\n"},
    };
    for (const auto& c : cases) {
        folder.WriteFile("cal.ics", c.before);
        AppendICalendarEvent(folder / "cal.ics", kEvent);
        EXPECT_EQ(folder.ReadFile("cal.ics"), c.after) << c.before;
    }
}

// UIDs are compared after unfolding, with either a space or a tab starting the continuation, and
// the property name's case is ignored. Both events whose UID is aaaaaaaabbbb go: the first one's
// place is taken by the new event, and "aaaaaaaa" stays as a different UID.
TEST_F(ICalendarWriterTest, AnEventTakesThePlaceOfEveryEventOfItsUidAndOfNoOther) {
    // Folded and in lower case, it is still the UID aaaaaaaabbbb.
    const std::string first =
        "BEGIN:VEVENT\r\nUID:aaaaaaaa\r\n bbbb\r\nSUMMARY:1\r\nEND:VEVENT\r\n";
    const std::string other = "BEGIN:VEVENT\r\nUID:aaaaaaaa\r\nSUMMARY:x\r\nEND:VEVENT\r\n";
    const std::string copy = "BEGIN:VEVENT\r\nuid:aaaaaaaabbbb\r\nSUMMARY:2\r\nEND:VEVENT\r\n";
    folder.WriteFile("cal.ics", "BEGIN:VCALENDAR\r\n" + first + other + copy + "END:VCALENDAR\r\n");
    const std::string again =
        "BEGIN:VEVENT\r\nUID:aaaaaaaabb\r\n\tbb\r\nSUMMARY:3\r\nEND:VEVENT\r\n";
    AppendICalendarEvent(folder / "cal.ics", again);
    EXPECT_EQ(folder.ReadFile("cal.ics"),
              "BEGIN:VCALENDAR\r\n" + again + other + "END:VCALENDAR\r\n");
}

// Another program's event whose alarm carries our UID is not ours; an event whose own UID
// stands after its alarm is.
TEST_F(ICalendarWriterTest, OnlyTheUidOfTheEventItselfCountsNotOneOfItsAlarm) {
    const std::string foreign = "BEGIN:VEVENT\r\nUID:theirs\r\nBEGIN:VALARM\r\nUID:ours\r\n"
                                "ACTION:DISPLAY\r\nEND:VALARM\r\nSUMMARY:x\r\nEND:VEVENT\r\n";
    const std::string own = "BEGIN:VEVENT\r\nBEGIN:VALARM\r\nUID:theirs\r\nEND:VALARM\r\n"
                            "UID:ours\r\nSUMMARY:1\r\nEND:VEVENT\r\n";
    folder.WriteFile("cal.ics", "BEGIN:VCALENDAR\r\n" + foreign + own + "END:VCALENDAR\r\n");
    const std::string again = "BEGIN:VEVENT\r\nUID:ours\r\nSUMMARY:2\r\nEND:VEVENT\r\n";
    AppendICalendarEvent(folder / "cal.ics", again);
    EXPECT_EQ(folder.ReadFile("cal.ics"),
              "BEGIN:VCALENDAR\r\n" + foreign + again + "END:VCALENDAR\r\n");
}

// A commit's events in one replacement: each as if appended alone, in their order.
TEST_F(ICalendarWriterTest, ManyEventsAtOnceAreAddedAsOneByOne) {
    // Traced one by one, the sequence goes like this. c1 is appended; a2 replaces the first "a" in
    // place and drops the copy; c2 replaces c1; d1 is appended. That gives a2 b1 c2 d1. In a new
    // file the same sequence leaves c2 a2 d1, because c2 takes c1's first position.
    const auto event = [](const std::string& uid, const std::string& summary) {
        return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + summary + "\r\nEND:VEVENT\r\n";
    };
    const std::string before = "BEGIN:VCALENDAR\r\n" + event("a", "1") + event("b", "1") +
                               event("a", "copy") + "END:VCALENDAR\r\n";
    const std::vector<std::string> events = {event("c", "1"), event("a", "2"), event("c", "2"),
                                             event("d", "1")};
    folder.WriteFile("one.ics", before);
    for (const std::string& text : events) {
        AppendICalendarEvent(folder / "one.ics", text);
    }
    folder.WriteFile("all.ics", before);
    AppendICalendarEvents(folder / "all.ics", events);
    EXPECT_EQ(folder.ReadFile("all.ics"), folder.ReadFile("one.ics"));
    EXPECT_EQ(folder.ReadFile("all.ics"), "BEGIN:VCALENDAR\r\n" + event("a", "2") +
                                              event("b", "1") + event("c", "2") + event("d", "1") +
                                              "END:VCALENDAR\r\n");

    AppendICalendarEvents(folder / "new.ics", events);
    EXPECT_EQ(folder.ReadFile("new.ics"), ICalendarHeader() + event("c", "2") + event("a", "2") +
                                              event("d", "1") + "END:VCALENDAR\r\n");
}

// Book B has no ISBN, so its UID differs from A's. A's second write uses a changed subject
// template and replaces A's event in place, so A's summary still comes first. The summaries are
// converted with cp932::FromUtf8 before being compared with the source's literals.
TEST_F(ICalendarWriterTest, ABookWrittenAgainReplacesItsOwnEvent) {
    fs::path file = folder / "cal.ics";
    ICalendarChannel channel = Channel();
    BookInfo other = CalendarBook();
    other.ISBN.clear();
    other.Syoname = "本B";
    channel.WriteICalendar(CalendarBook(), file);
    channel.WriteICalendar(other, file);
    templates.SetText("MacroAppointmentSubject_Text", "%タイトル 再");
    channel.WriteICalendar(CalendarBook(), file);

    const std::string text = folder.ReadFile("cal.ics");
    std::vector<std::string> summaries;
    for (std::size_t at = text.find("\r\nSUMMARY"); at != std::string::npos;
         at = text.find("\r\nSUMMARY", at + 1)) {
        const std::size_t start = text.find(':', at) + 1;
        summaries.push_back(cp932::FromUtf8(text.substr(start, text.find('\r', start) - start)));
    }
    EXPECT_EQ(summaries, (std::vector<std::string>{"本A 再", "本B 発売"}));
    EXPECT_TRUE(text.ends_with("END:VEVENT\r\nEND:VCALENDAR\r\n"));
}

// The three cases are a file that does not start as a calendar, a disk-full error at the
// replacement's write step, and a missing parent folder. Each throws ENotifyError whose text is
// the path, converted to cp932, followed directly by the append or create error word. Afterwards
// both files are unchanged, and the folder holds no leftover temporary file.
TEST_F(ICalendarWriterTest, AForeignOrUnwritableFileIsLeftAsItWasWithTheErrorText) {
    const std::string foreign = "<html>\r\nEND:VCALENDAR\r\n";
    folder.WriteFile("page.ics", foreign);
    const std::string calendar = "BEGIN:VCALENDAR\r\nX-A:1\r\nEND:VCALENDAR\r\n";
    folder.WriteFile("cal.ics", calendar);
    FailingFileOps full(ReplaceStep::Write, ENOSPC);

    const std::string root = cp932::FromUtf8(folder.Path().string());
    const struct {
        fs::path file;
        FileOps& ops;
        std::string error;
    } cases[] = {
        {folder / "page.ics", SystemFileOps(), root + "/page.icsiCalendar追加エラー"},
        {folder / "cal.ics", full, root + "/cal.icsiCalendar追加エラー"},
        {folder / "none" / "new.ics", SystemFileOps(), root + "/none/new.icsiCalendar作成エラー"},
    };
    for (const auto& c : cases) {
        try {
            AppendICalendarEvent(c.file, kEvent, c.ops);
            ADD_FAILURE() << c.file;
        } catch (const ENotifyError& error) {
            EXPECT_EQ(error.what(), c.error);
        }
    }
    EXPECT_EQ(folder.ReadFile("page.ics"), foreign);
    EXPECT_EQ(folder.ReadFile("cal.ics"), calendar);
    EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::string>{"cal.ics", "page.ics"}));
}

// The title carries a CR LF, path-like characters and the three escaped characters. In both
// SUMMARY and DESCRIPTION the line break becomes a literal "\n", and the body's two lines are also
// joined by "\n". No physical line may start with X-INJECT.
TEST_F(ICalendarWriterTest, ATitleCannotStartALineOfItsOwn) {
    BookInfo book = CalendarBook();
    book.Syoname = "a/b..c\r\nX-INJECT:1,;\\";
    templates.SetText("MacroAppointmentSubject_Text", "%タイトル");
    templates.SetLines("MacroAppointmentBody_Lines", {"%タイトル", "2"});
    fs::path file = folder / "cal.ics";
    Channel().WriteICalendar(book, file);

    const std::string text = folder.ReadFile("cal.ics");
    EXPECT_NE(text.find("\r\nSUMMARY;LANGUAGE=ja:a/b..c\\nX-INJECT:1\\,\\;\\\\\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\nDESCRIPTION;LANGUAGE=ja:a/b..c\\nX-INJECT:1\\,\\;\\\\\\n2\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("\r\nX-INJECT"), std::string::npos);
}

// With vCalSaveTo_Text set to "cal", the dialog opens in that folder and suggests kurofel.ics. The
// first question is answered as cancelled, so nothing is recorded and nothing is written.
TEST_F(ICalendarWriterTest, WithoutAFileTheDialogAsksOnceInTheCalendarFolder) {
    setup.SetText("vCalSaveTo_Text", "cal");
    fs::create_directory(folder / "cal");
    ICalendarChannel channel = Channel();
    NotifyRun run{state.MailBody, {}};

    channel.NotifyBook(CalendarBook(), run);
    EXPECT_TRUE(run.iCalFile.empty()) << "a cancelled dialog writes nothing";
    EXPECT_EQ(FolderEntries(folder / "cal"), std::vector<std::string>{});

    dialog.chosen = folder / "cal" / "mine.ics";
    channel.NotifyBook(CalendarBook(), run);
    BookInfo second = CalendarBook();
    second.ISBN.clear();
    channel.NotifyBook(second, run);
    EXPECT_EQ(FolderEntries(folder / "cal"), std::vector<std::string>{})
        << "the events wait for the run's commit";
    channel.Commit(run);
    EXPECT_EQ(run.iCalFile, folder / "cal" / "mine.ics");
    // There are exactly two questions, the cancelled one and the first one answered. The third
    // book reuses the file chosen for the run instead of asking again.
    EXPECT_EQ(dialog.asked, (std::vector<fs::path>(2, folder / "cal" / "kurofel.ics")));
    const std::string text = folder.ReadFile("cal/mine.ics");
    // The first and last BEGIN:VEVENT positions differ only if both books' events were written.
    EXPECT_NE(text.find("BEGIN:VEVENT"), text.rfind("BEGIN:VEVENT"));

    BookInfo undated = CalendarBook();
    undated.ReleaseDate = TDateTime(0);
    fs::path none;
    // A book without a release date writes nothing and does not ask, even though no file is given.
    channel.WriteICalendar(undated, none);
    EXPECT_EQ(dialog.asked.size(), 2u);
    EXPECT_EQ(folder.ReadFile("cal/mine.ics"), text);
}

// Berlin is one hour ahead of UTC in January, so the clock's local 12:00 gives a DTSTAMP of
// 11:00Z. The all-day release date is written as local dates, with DTEND on the following day.
TEST_F(ICalendarWriterTest, TheStampIsUtcAtItsOwnInstant) {
    UseTimeZone("Europe/Berlin");
    clock.Set(TDateTime(EncodeDate(2026, 1, 15).Value + EncodeTime(12, 0, 0, 0).Value));
    fs::path file = folder / "cal.ics";
    BookInfo book = CalendarBook();
    book.ReleaseDate = EncodeDate(2026, 7, 10);
    Channel().WriteICalendar(book, file);
    const std::string text = folder.ReadFile("cal.ics");
    EXPECT_NE(text.find("\r\nDTSTAMP:20260115T110000Z\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nDTSTART;VALUE=DATE:20260710\r\nDTEND;VALUE=DATE:20260711\r\n"),
              std::string::npos);
}

// An empty setting means the program folder itself, and a relative one is joined under it. An
// absolute path, including one with non-ASCII characters, is used as it stands.
TEST(CalendarFileFolder, EmptyMeansTheProgramFolderAndRelativeIsInsideIt) {
    TempProgramFolder folder;
    SetupConfig setup(folder.Path());
    const struct {
        const char* setting;
        fs::path expected;
    } cases[] = {
        {"", folder.Path()},
        {"cal", folder / "cal"},
        {"/srv/カレンダー", fs::path(u8"/srv/カレンダー")},
    };
    for (const auto& c : cases) {
        setup.SetText("vCalSaveTo_Text", c.setting);
        EXPECT_EQ(CalendarFileFolder(setup, folder.Path()), c.expected) << c.setting;
    }
}

// PlantLeftovers fills the folder with leftover files named after kurofel.ics. A single channel
// write there must leave OnlyOursGone true.
TEST_F(ICalendarWriterTest, TheFirstWriteInAFolderClearsOnlyOurLeftoversThere) {
    const PlantedLeftovers planted = PlantLeftovers(folder / "cal", "kurofel.ics");
    fs::path file = folder / "cal" / "kurofel.ics";
    Channel().WriteICalendar(CalendarBook(), file);
    EXPECT_TRUE(planted.OnlyOursGone());
}

} // namespace
} // namespace kurofel::test
