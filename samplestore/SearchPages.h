// The search pages of the two demo stores, which the main program's shop commands open: a
// book by its ISBN, or the books whose texts hold every word of a keyword. Keywords arrive
// as CP932 bytes, the way the main program sends them.
#pragma once

#include "common/DateTime.h"
#include "samplestore/Catalogue.h"
#include "samplestore/StorePage.h"

#include <string_view>
#include <vector>

namespace kurofel::samplestore {

enum class SearchStore { Tomoriva, Pelbo };

// "/hst/MVdispatch" (isbn_cd, free) and "/cgi-bin/srch/srch_result_book.cgi" (isbn, kywd).
inline constexpr std::string_view kTomorivaSearchPath = "/hst/MVdispatch";
inline constexpr std::string_view kPelboSearchPath = "/cgi-bin/srch/srch_result_book.cgi";

// The store's books, in catalogue order: with a non-empty `isbn` (hyphens and blanks do not
// count) the book of that ISBN-10; otherwise those whose title, authors, series, imprint or
// publisher hold every word of `keywordCp932` (separated by blanks, ideographic spaces or
// "+", which a form sends for a blank). No words find nothing.
std::vector<const SampleBook*> SearchBooks(const Catalogue& catalogue, SearchStore store,
                                           std::string_view isbn, std::string_view keywordCp932);

// The result page of that search (also when nothing was found).
StorePage RenderSearchPage(const Catalogue& catalogue, SearchStore store, std::string_view isbn,
                           std::string_view keywordCp932, TDateTime today);

} // namespace kurofel::samplestore
