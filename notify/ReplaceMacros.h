// The template macros: each of the ten macros of the notification templates is replaced, at its
// first occurrence only, by the book's value, in a fixed order, each sought in the text as the
// earlier replacements left it.
#pragma once

#include "common/DateTime.h"
#include "notify/BookInfo.h"

#include <string>
#include <string_view>

namespace kurofel {

class TAWKStr;

// The expanded template. The macros are sought with `awk` as their exact characters, whatever
// its fuzzy-character switch says; the switch is as it was afterwards, the pattern is the last
// macro's.
std::string ReplaceMacros(TAWKStr& awk, std::string_view text, const BookInfo& book);

// The values of the release date and the price macros, also for a date or price not given.
std::string MacroReleaseDate(TDateTime date);
std::string MacroPrice(int price);
// The abbreviated weekday of `date` (one CP932 character from Sunday to Saturday).
const char* WeekdayName(TDateTime date);

} // namespace kurofel
