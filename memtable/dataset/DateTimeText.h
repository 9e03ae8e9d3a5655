// Dates and times as text for field values: display formats such as "mm/dd" and "yyyy/m/dd",
// the default forms, and the reading of date and time texts, under explicit settings.
#pragma once

#include "common/Clock.h"
#include "common/DateTime.h"
#include "memtable/dataset/FormatSettings.h"

#include <string>
#include <string_view>

namespace kurofel {

// Formats by a picture: d dd ddd dddd ddddd dddddd, m mm mmm mmmm (minutes right after an hour),
// yy yyyy, h hh, n nn, s ss, z zzz, t tt, c, am/pm a/p ampm, "/" and ":" as the settings'
// separators, quoted texts as they stand. Letters are case-insensitive. An empty picture is "c".
std::string FormatDateTime(std::string_view format, TDateTime value,
                           const TFormatSettings& fs = DefaultFormatSettings());

// "c": the short date, then the long time unless the time is midnight.
std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs = DefaultFormatSettings());
std::string DateToStr(TDateTime value, const TFormatSettings& fs = DefaultFormatSettings());
std::string TimeToStr(TDateTime value, const TFormatSettings& fs = DefaultFormatSettings());

// A date in the order of the short date format ("2007/1/15"; two parts are month and day of the
// clock's year; a two-digit year falls in the settings' century window), optionally followed by
// a time "h:m[:s[.z]]" with an optional AM/PM mark. A text with a time alone is a time of day.
bool TryStrToDateTime(std::string_view text, TDateTime& value,
                      const TFormatSettings& fs = DefaultFormatSettings(),
                      const Clock& clock = SystemClock());

} // namespace kurofel
