// Character references of the second store's item documents, resolved on the document's
// UTF-8 text before it is converted to CP932, so that every reference stands for a
// Unicode character whatever its value.
#pragma once

#include <string>
#include <string_view>

namespace kurofel {

// Which numeric references DecodeNumRefs resolves.
enum class NumRefRange {
    All,
    // Only those whose number is above 255; the others stay as written for
    // DecodeCharRefs.
    AboveLatin1,
};

// The UTF-8 text with every numeric reference ("&#12354;", "&#x3042;") of the range decoded.
// The scan stops decoding where the rest of the text has a ";" among its first three
// characters.
std::string DecodeNumRefs(std::string_view text, NumRefRange range = NumRefRange::All);

// The UTF-8 character of one reference (trimmed, its final ";" optional): empty for 0 or
// an unreadable number, "?" for a value above 0xFFFF or a surrogate.
std::string DecodeNumRef(std::string_view reference);

// The UTF-8 text with its named references ("&amp;", "&nbsp;") and its numeric references
// up to 255 ("&#38;", "&#xA0;") decoded all through the text, each ended by its ";".
// The control codes 0-31 and the no-break space give a blank, as in the page tokenizer;
// the other codes give their Unicode character. Anything else stays as written.
std::string DecodeCharRefs(std::string_view text);

} // namespace kurofel
