// The notification mail's text: one entry per book, the lines of its expanded mail template
// followed by a marker line that the senders take as the boundary between books.
#pragma once

#include "notify/BookInfo.h"

#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

class TAWKStr;

// The line that ends each book's entry.
extern const char* const kMailEntryEnd;

// The lines of `text` as a string list takes a text: a line ends at CR LF, a lone CR or a lone
// LF, and a final line end adds no empty line.
std::vector<std::string> SplitTextLines(std::string_view text);

// Appends the book's entry to `mailBody`: the template's lines joined by CR LF, expanded with
// the book's values less their control characters (all but TAB, CR and LF), split again, then
// kMailEntryEnd. An expansion without lines appends nothing, not even the marker.
void AddMailEntry(std::vector<std::string>& mailBody, TAWKStr& awk,
                  const std::vector<std::string>& mailTemplate, const BookInfo& book);

} // namespace kurofel
