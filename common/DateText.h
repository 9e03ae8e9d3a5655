// Release dates and log dates written as text ("2003/10/15" with the weekday in brackets,
// "10/15", "2003-10", "20031015", ...) read into dates, and the parts of a date.
#pragma once

#include "common/Clock.h"
#include "common/DateTime.h"

#include <string_view>

namespace kurofel {

// The main program and the first plug-in read "2003-10" as 2003-10-01; the
// second plug-in's reader has no year-month form and gives 2003-01-01.
enum class DateDialect { Main, SecondPlugin };

// The date the text gives, or 1970-01-01 when it gives none. A month/day text
// takes the year of today from the clock.
TDateTime StrToDateEx(std::string_view text, const Clock& clock = SystemClock());
TDateTime StrToDateEx(std::string_view text, DateDialect dialect,
                      const Clock& clock = SystemClock());

// As StrToDateEx, but false (result untouched) where StrToDateEx falls back to
// 1970-01-01 because the text holds no date, so that a caller can keep the
// date it has; a text that says 1970-01-01 gives true.
bool TryStrToDateEx(std::string_view text, TDateTime& result, const Clock& clock = SystemClock());
bool TryStrToDateEx(std::string_view text, TDateTime& result, DateDialect dialect,
                    const Clock& clock = SystemClock());

int YearOfDate(TDateTime date);
int MonthOfDate(TDateTime date);
int DayOfDate(TDateTime date);
int HourOfTime(TDateTime time);
int MinuteOfTime(TDateTime time);

} // namespace kurofel
