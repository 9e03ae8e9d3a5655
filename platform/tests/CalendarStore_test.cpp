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
    write("a.ics",
          "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:1@x\r\nSUMMARY;LANGUAGE=\"ja:jp\":a\\,b\r\n"
          " \\;c\\\\d\r\nDUE;VALUE=DATE:20050308\r\nBEGIN:VALARM\r\nSUMMARY:alarm\r\n"
          "END:VALARM\r\nEND:VTODO\r\nBEGIN:VTODO\r\nUID:2@x\r\nEND:VTODO\r\n"
          "END:VCALENDAR\r\n");
    write("b.ics",
          "BEGIN:VCALENDAR\nBEGIN:VEVENT\nuid:3@x\nDTSTART:20050308T150000Z\nEND:VEVENT\n");
    write("c.ics", "BEGIN:VCALENDAR\r\nBEGIN:VJOURNAL\r\nUID:4@x\r\nEND:VJOURNAL\r\n");
    write("d.txt", "BEGIN:VEVENT\r\nUID:5@x\r\nEND:VEVENT\r\n");

    std::vector<CalendarStoreItem> items = CalendarStore(folder.Path()).Items();
    std::sort(items.begin(), items.end(),
              [](const auto& x, const auto& y) { return x.uid < y.uid; });
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].uid, "1@x");
    EXPECT_EQ(items[0].summary, "a,b;c\\d");
    EXPECT_EQ(items[0].due, "20050308");
    EXPECT_EQ(items[0].file, folder / "a.ics");
    EXPECT_EQ(items[1].uid, "3@x");
    EXPECT_EQ(items[1].start, "20050308T150000Z");

    EXPECT_TRUE(CalendarStore(folder / "missing").Items().empty());
}

TEST(CalendarStore, WriteMakesTheFolderAndReplacesTheFile) {
    test::TempProgramFolder folder;
    const CalendarStore store(folder / "deep" / "calendar");
    ASSERT_TRUE(store.Write("x.ics", "one").Ok());
    ASSERT_TRUE(store.Write("x.ics", "two").Ok());
    EXPECT_EQ(test::ReadFileBytes(folder / "deep" / "calendar" / "x.ics"), "two");
    EXPECT_EQ(test::FolderEntries(folder / "deep" / "calendar").size(), 1u);
}

// A run reads each folder once and then sees what it wrote there itself, however often it
// looks; another program's new file waits for the next run.
TEST(CalendarStore, AnIndexReadsItsFolderOnceAndKeepsWhatWasWrittenThrough) {
    test::TempProgramFolder folder;
    const CalendarStore store(folder / "cal");
    const auto item = [](const std::string& uid, const std::string& summary) {
        return "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + summary +
               "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    };
    ASSERT_TRUE(store.Write("a.ics", item("a", "1")).Ok());
    CalendarStoreIndex index;
    ASSERT_EQ(index.Items(store).size(), 1u);

    ASSERT_TRUE(store.Write("other.ics", item("x", "1")).Ok());
    EXPECT_EQ(index.Items(store).size(), 1u);
    ASSERT_TRUE(store.Write("b.ics", item("b", "1")).Ok());
    index.Written(folder / "cal" / "b.ics", item("b", "1"));
    ASSERT_TRUE(store.Write("a.ics", item("a", "2")).Ok());
    index.Written(folder / "cal" / "a.ics", item("a", "2"));
    std::vector<std::string> seen;
    for (const CalendarStoreItem& found : index.Items(store)) {
        seen.push_back(found.uid + "=" + found.summary);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"a=2", "b=1"}));
    EXPECT_EQ(CalendarStoreIndex().Items(store).size(), 3u) << "a new run reads the folder";
}

} // namespace
} // namespace kurofel
