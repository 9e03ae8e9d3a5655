/*
 * Tests CalendarStore reading and writing and CalendarStoreIndex lookups against a temporary
 * folder. Items turns each calendar file in the folder into at most one item, and Write creates
 * the folder and replaces a file whole. The index reads a folder on its first Find and afterwards
 * learns of changes only through Written. CalendarFolderKey gives differently spelled paths of one
 * folder the same key, so they share one index entry.
 */
#include "platform/CalendarStore.h"

#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace kurofel {
namespace {

TEST(CalendarStore, ReadsTheFirstItemOfEachFileUnfoldedAndUnescaped) {
    test::TempProgramFolder folder;
    const auto write = [&](const char* name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
    };
    // The summary's parameter holds a quoted colon, so the value starts only after the unquoted
    // colon. The next line opens with a space and so continues it, and unescaping "a\,b" with "
    // \;c\\d" gives "a,b;c\d". Neither the alarm's SUMMARY nor the second to-do (UID 2@x) may
    // replace the first to-do's fields.
    write("a.ics",
          "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:1@x\r\nSUMMARY;LANGUAGE=\"ja:jp\":a\\,b\r\n"
          " \\;c\\\\d\r\nDUE;VALUE=DATE:20050308\r\nBEGIN:VALARM\r\nSUMMARY:alarm\r\n"
          "END:VALARM\r\nEND:VTODO\r\nBEGIN:VTODO\r\nUID:2@x\r\nEND:VTODO\r\n"
          "END:VCALENDAR\r\n");
    // Bare LF line ends, a lower-case property name and no END:VCALENDAR still give an item.
    write("b.ics",
          "BEGIN:VCALENDAR\nBEGIN:VEVENT\nuid:3@x\nDTSTART:20050308T150000Z\nEND:VEVENT\n");
    // Neither this journal nor d.txt yields an item, hence the count of 2 below.
    write("c.ics", "BEGIN:VCALENDAR\r\nBEGIN:VJOURNAL\r\nUID:4@x\r\nEND:VJOURNAL\r\n");
    write("d.txt", "BEGIN:VEVENT\r\nUID:5@x\r\nEND:VEVENT\r\n");

    std::vector<CalendarStoreItem> items = CalendarStore(folder.Path()).Items();
    // Items promises no order, so the items are sorted by UID before checking.
    std::sort(items.begin(), items.end(),
              [](const auto& x, const auto& y) { return x.uid < y.uid; });
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].uid, "1@x");
    EXPECT_EQ(items[0].summary, "a,b;c\\d");
    EXPECT_EQ(items[0].due, "20050308");
    EXPECT_EQ(items[0].file, folder / "a.ics");
    EXPECT_EQ(items[0].component, CalendarComponent::Todo);
    EXPECT_EQ(items[1].uid, "3@x");
    EXPECT_EQ(items[1].start, "20050308T150000Z");
    EXPECT_EQ(items[1].component, CalendarComponent::Event);

    // A folder that does not exist reads as no items, not as a failure.
    EXPECT_TRUE(CalendarStore(folder / "missing").Items().empty());
}

TEST(CalendarStore, WriteMakesTheFolderAndReplacesTheFile) {
    test::TempProgramFolder folder;
    const CalendarStore store(folder / "deep" / "calendar");
    ASSERT_TRUE(store.Write("x.ics", "one").Ok());
    ASSERT_TRUE(store.Write("x.ics", "two").Ok());
    EXPECT_EQ(test::ReadFileBytes(folder / "deep" / "calendar" / "x.ics"), "two");
    // A single entry after two writes means no temporary file of the replacement was left behind.
    EXPECT_EQ(test::FolderEntries(folder / "deep" / "calendar").size(), 1u);
}

// DTSTART defaults to the day FoundUids asks for, so every event matches by date and only its
// summary decides whether it is found.
std::string EventText(const std::string& uid, const std::string& summary,
                      const std::string& start = "20050308") {
    return "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + summary +
           "\r\nDTSTART;VALUE=DATE:" + start + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// The UIDs of the events of `store` the index finds with this summary on 2005-03-08.
std::vector<std::string> FoundUids(CalendarStoreIndex& index, const CalendarStore& store,
                                   const std::string& summary) {
    std::vector<std::string> uids;
    for (const CalendarStoreItem& item :
         index.Find(store, CalendarComponent::Event, summary, "20050308")) {
        uids.push_back(item.uid);
    }
    return uids;
}

// A run reads each folder once and then sees what it wrote there itself, however often it
// looks; another program's new file waits for the next run.
TEST(CalendarStore, AnIndexReadsItsFolderOnceAndKeepsWhatWasWrittenThrough) {
    test::TempProgramFolder folder;
    const CalendarStore store(folder / "cal");
    ASSERT_TRUE(store.Write("a.ics", EventText("a", "1")).Ok());
    CalendarStoreIndex index;
    EXPECT_EQ(FoundUids(index, store, "1"), std::vector<std::string>{"a"});

    // Written straight to disk without telling the index, so the index keeps its first reading and
    // x stays unseen.
    ASSERT_TRUE(store.Write("other.ics", EventText("x", "1")).Ok());
    EXPECT_EQ(FoundUids(index, store, "1"), std::vector<std::string>{"a"});
    ASSERT_TRUE(store.Write("b.ics", EventText("b", "1")).Ok());
    index.Written(store, "b.ics", EventText("b", "1"));
    // Rewriting a with summary "2" and reporting it replaces a's entry in the index, so "1" now
    // finds only b.
    ASSERT_TRUE(store.Write("a.ics", EventText("a", "2")).Ok());
    index.Written(store, "a.ics", EventText("a", "2"));
    EXPECT_EQ(FoundUids(index, store, "1"), std::vector<std::string>{"b"});
    EXPECT_EQ(FoundUids(index, store, "2"), std::vector<std::string>{"a"});
    EXPECT_TRUE(index.Find(store, CalendarComponent::Todo, "2", "20050308").empty())
        << "an event is no to-do";
    CalendarStoreIndex next;
    // A fresh index reads the disk: b and x carry summary "1" while a now carries "2", giving 2.
    EXPECT_EQ(FoundUids(next, store, "1").size(), 2u) << "a new run reads the folder";
}

// However the folder is typed, the index takes it for the one folder it is: what was written
// through one form is found through every other.
TEST(CalendarStore, AnIndexKnowsAFolderByOneNameHoweverItIsTyped) {
    test::TempProgramFolder folder;
    const std::string base = (folder / "cal").string();
    std::filesystem::create_directories(folder / "real");
    std::filesystem::create_symlink(folder / "real", folder / "link");
    struct Case {
        std::string written;
        std::string found;
    };
    // Each case writes through one spelling and searches through another: trailing slashes,
    // doubled slashes, "." and ".." parts, and a symlink against its target.
    const Case cases[] = {
        {base, base + "/"},
        {base + "/", base},
        {base + "//", base + "/."},
        {folder.Path().string() + "/./cal/./", folder.Path().string() + "//cal"},
        {folder.Path().string() + "/x/../cal", base},
        {(folder / "link").string() + "/", (folder / "real").string()},
    };
    for (const Case& c : cases) {
        CalendarStoreIndex index;
        const CalendarStore written(c.written);
        const CalendarStore found(c.found);
        // Each case starts with its own index and an empty folder; the removal at the end of the
        // loop keeps this true, since every case but the last names the same cal folder.
        EXPECT_TRUE(FoundUids(index, written, "s").empty()) << c.written;
        ASSERT_TRUE(written.Write("n.ics", EventText("n", "s")).Ok()) << c.written;
        index.Written(written, "n.ics", EventText("n", "s"));
        EXPECT_EQ(FoundUids(index, found, "s"), std::vector<std::string>{"n"})
            << c.written << " then " << c.found;
        std::filesystem::remove(written.Folder() / "n.ics");
    }
    EXPECT_EQ(CalendarFolderKey(base + "/"), CalendarFolderKey(base));
    // A folder that does not exist still gets a key, with the trailing empty part dropped.
    EXPECT_EQ(CalendarFolderKey(folder / "missing" / ""), folder.Path() / "missing");
}

} // namespace
} // namespace kurofel
