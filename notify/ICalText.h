// The pieces of iCalendar text that the calendar file, the calendar store and the task store
// share: escaped values, folded lines, UTC times and the items' stable identifiers.
#pragma once

#include "common/DateTime.h"

#include <string>
#include <string_view>

namespace kurofel {

// A TEXT value with backslash, semicolon, comma and line ends escaped, so that a title cannot
// start a property of its own, and without the other control characters but the tab, which a
// text value may not hold. UTF-8 in, UTF-8 out.
std::string ICalEscapeText(std::string_view utf8);

// One content line folded after at most 75 octets, never inside a UTF-8 sequence; every
// physical line ends in CRLF and each continuation starts with a blank.
std::string ICalFoldLine(std::string_view utf8Line);

// A local date and time as UTC in the form yyyymmddThhmmssZ, converted with the offset that
// holds at that instant (summer time included).
std::string ICalUtcDateTime(TDateTime local);
// A date value: yyyymmdd.
std::string ICalDate(TDateTime date);

enum class CalendarItemKind { Event, Appointment, Task };

// The SHA-256 hex digest of `kindName`, the book's key (the ISBN, or the title when it has none;
// CP932 bytes) and its release date: what tells one book's item of a kind from every other.
std::string BookDigest(std::string_view kindName, std::string_view bookKey, TDateTime releaseDate);

// The item's UID: the BookDigest of its kind, followed by kKurofelUidSuffix.
// One book gives one event, one appointment and one task, each with its own UID.
std::string CalendarUid(CalendarItemKind kind, std::string_view bookKey, TDateTime releaseDate);
inline constexpr std::string_view kKurofelUidSuffix = "@kurofel";
// The UID that a new item of ours takes in place of `uid` when the store holds something else
// under `uid`'s name (an item the user changed, another program's): another one of ours for
// each attempt from 1, the same in every run.
std::string OtherCalendarUid(std::string_view uid, int attempt);
// Whether `uid` is one of ours; items of other programs are never touched.
bool IsKurofelUid(std::string_view uid);
// The hex part of one of our UIDs, which names the item's file in the store.
std::string_view UidHexPart(std::string_view uid);

} // namespace kurofel
