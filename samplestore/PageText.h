// Small pieces of page text both stores write: escaped markup, prices and the
// release-day wordings (all UTF-8).
#pragma once

#include "common/DateTime.h"
#include "samplestore/Catalogue.h"

#include <string>
#include <string_view>

namespace kurofel::samplestore {

// & < > " written as entities, for element text and attribute values alike.
std::string EscapeMarkup(std::string_view text);

// <A HREF="href">html</A>; the href is escaped, the html not.
std::string Link(std::string_view href, std::string_view html);

// From <HTML> to </HEAD> of a Shift_JIS page with that (unescaped) title.
std::string HtmlHead(std::string_view title);
// </BODY> and </HTML>.
std::string HtmlEnd();

// 1260 -> "1,260".
std::string GroupedNumber(unsigned value);

// 12 -> "１２".
std::string FullWidthNumber(unsigned value);

// The day of a list row: "15", or "上旬", "中旬", "下旬", "未定" when the day is
// not announced.
std::string ReleaseDayText(const SampleBook& book, TDateTime releaseDate);

// "12月15日", "12月上旬" (and so on), or "未定".
std::string ReleaseMonthDayText(const SampleBook& book, TDateTime releaseDate);

// The edition line of a list page, a text on a line of its own: another
// generation changes the page for both stores' unchanged-page tests.
std::string EditionText(int generation);

// The authors joined by "／".
std::string AuthorsText(const SampleBook& book);

} // namespace kurofel::samplestore
