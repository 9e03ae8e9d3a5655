// Small pieces of page text both stores write: escaped markup, prices and the
// release-day wordings (all UTF-8).
#pragma once

#include "common/DateTime.h"
#include "common/MarkupText.h"
#include "samplestore/Catalogue.h"

#include <string>
#include <string_view>

namespace kurofel::samplestore {

// <A HREF="href">html</A>; the href is escaped, the html not.
std::string Link(std::string_view href, std::string_view html);

// From <HTML> to </HEAD> of a Shift_JIS page with that (unescaped) title.
std::string HtmlHead(std::string_view title);
// </BODY> and </HTML>.
std::string HtmlEnd();

// 1260 -> "1,260".
std::string GroupedNumber(unsigned value);

// 12 -> "12" in full-width digits.
std::string FullWidthNumber(unsigned value);

// The day of a list row: "15", or the words for early, middle, late month or
// undecided when the day is not announced.
std::string ReleaseDayText(const SampleBook& book, TDateTime releaseDate);

// Month and day with their Japanese marks ("12" month "15" day, "12" month early, and so
// on), or the word for undecided.
std::string ReleaseMonthDayText(const SampleBook& book, TDateTime releaseDate);

// The edition line of a list page, a text on a line of its own: another
// generation changes the page for both stores' unchanged-page tests.
std::string EditionText(int generation);

// The authors joined by a full-width slash.
std::string AuthorsText(const SampleBook& book);

} // namespace kurofel::samplestore
