/*
 * Checks the iCalendar text helpers one at a time. They cover escaping of text values, folding of
 * long content lines on UTF-8 character boundaries, UTC and date formatting in the process time
 * zone, and the UIDs given to calendar items together with how they are recognised.
 */
#include "notify/ICalText.h"

#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <ctime>
#include <set>

namespace kurofel {
namespace {

TEST(ICalText, EscapesWhatWouldStartAPropertyOrAValue) {
    // A comma, semicolon or backslash each gets a backslash. Any line break, whether CRLF, a lone
    // CR or a lone LF, becomes one literal "\n", so "DTSTART:1" stays inside the value.
    EXPECT_EQ(ICalEscapeText("a,b;c\\d"), "a\\,b\\;c\\\\d");
    EXPECT_EQ(ICalEscapeText("one\r\nDTSTART:1\rtwo\nthree"), "one\\nDTSTART:1\\ntwo\\nthree");
    EXPECT_EQ(ICalEscapeText("漫画: 1巻"), "漫画: 1巻");
    // Other control characters have no place in a text value; a tab has.
    EXPECT_EQ(ICalEscapeText(std::string("a\0b\x01"
                                         "c\x1B[0m\td\x7F\r\ne",
                                         15)),
              "abc[0m\td\\ne");
}

TEST(ICalText, FoldsAfter75OctetsOnCharacterBoundaries) {
    EXPECT_EQ(ICalFoldLine("SUMMARY:short"), "SUMMARY:short\r\n");

    // "SUMMARY:" then three-octet characters (U+672C in UTF-8): no line may end inside one.
    std::string line = "SUMMARY:";
    for (int i = 0; i < 40; ++i) {
        line += "\xE6\x9C\xAC";
    }
    const std::string folded = ICalFoldLine(line);
    std::string unfolded;
    std::size_t start = 0;
    while (start < folded.size()) {
        const std::size_t end = folded.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        std::string_view physical(folded.data() + start, end - start);
        EXPECT_LE(physical.size(), 75u);
        // A continuation line starts with one space, which counts toward the 75 octets and is
        // removed before joining. The mask test fails if a line begins with a UTF-8 continuation
        // byte.
        if (start > 0) {
            ASSERT_EQ(physical.front(), ' ');
            physical.remove_prefix(1);
        }
        ASSERT_FALSE(physical.empty());
        EXPECT_NE(static_cast<unsigned char>(physical.front()) & 0xC0, 0x80);
        unfolded.append(physical);
        start = end + 2;
    }
    EXPECT_EQ(unfolded, line);
    // 8 + 3*22 = 74 octets fit on the first line, the 23rd character would not.
    EXPECT_EQ(folded.find("\r\n"), 74u);
}

TEST(ICalText, UtcTimesUseTheOffsetOfTheirOwnInstant) {
    test::ScopedEnv tz("TZ", "Europe/Berlin");
    tzset();
    // Berlin is two hours ahead of UTC in July and one hour ahead in January. Local midnight on
    // the 10th is therefore 22:00 or 23:00 UTC on the 9th, while ICalDate keeps the local date.
    EXPECT_EQ(ICalUtcDateTime(EncodeDate(2026, 7, 10)), "20260709T220000Z");
    EXPECT_EQ(ICalUtcDateTime(EncodeDate(2026, 1, 10)), "20260109T230000Z");
    EXPECT_EQ(ICalDate(EncodeDate(2026, 7, 10)), "20260710");
}

TEST(ICalText, UidsDifferByKindBookAndDateAndAreRecognised) {
    const TDateTime date = EncodeDate(2026, 7, 10);
    std::set<std::string> uids = {
        CalendarUid(CalendarItemKind::Event, "4-00-000000-0", date),
        CalendarUid(CalendarItemKind::Appointment, "4-00-000000-0", date),
        CalendarUid(CalendarItemKind::Task, "4-00-000000-0", date),
        CalendarUid(CalendarItemKind::Task, "4-00-000000-1", date),
        CalendarUid(CalendarItemKind::Task, "4-00-000000-0", EncodeDate(2026, 7, 11))};
    // Five distinct results show that changing any one of kind, key or date changes the UID. The
    // same inputs always give the same UID, whose hex part is 64 characters. None of the rejected
    // samples carries 64 hex digits before the suffix.
    EXPECT_EQ(uids.size(), 5u);
    const std::string uid = CalendarUid(CalendarItemKind::Event, "題名", date);
    EXPECT_EQ(uid, CalendarUid(CalendarItemKind::Event, "題名", date));
    EXPECT_TRUE(IsKurofelUid(uid));
    EXPECT_EQ(UidHexPart(uid).size(), 64u);
    for (const char* other : {"", "@kurofel", "abc@example.org", "ABC@kurofel", "x1@kurofel"}) {
        EXPECT_FALSE(IsKurofelUid(other)) << other;
    }
}

} // namespace
} // namespace kurofel
