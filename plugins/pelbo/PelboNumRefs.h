// Numeric character references of the second store's item documents, resolved on the
// document's UTF-8 text before it is converted to CP932, so that every reference stands
// for a Unicode character whatever its value.
#pragma once

#include <string>
#include <string_view>

namespace kurofel {

// The UTF-8 text with every numeric reference ("&#12354;", "&#x3042;") decoded. The scan
// stops decoding where the rest of the text has a ";" among its first three characters.
std::string DecodeNumRefs(std::string_view text);

// The UTF-8 character of one reference (trimmed, its final ";" optional): empty for 0 or
// an unreadable number, "?" for a value above 0xFFFF or a surrogate.
std::string DecodeNumRef(std::string_view reference);

} // namespace kurofel
