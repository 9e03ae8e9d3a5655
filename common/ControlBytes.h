// The control characters of text from outside (store pages, titles, the command line): the C0
// codes and DEL. In CP932 and in UTF-8 such a byte is never part of a longer character, so text
// of either is filtered byte by byte. Each use decides which of them it keeps and what the
// others become: a mail keeps its line ends, a file name shows them, a terminal sees them escaped,
// and so does the log, together with what makes no CP932 character, in another program's line.
#pragma once

#include <string>
#include <string_view>

namespace kurofel {

constexpr bool IsControlByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// Appends what a control byte stands as.
using ControlStandIn = void (*)(std::string& out, unsigned char byte);

// `text` with each control byte that `keep` does not hold dropped, or, with a stand-in,
// replaced by what it appends; every other byte as it is.
std::string FilterControlBytes(std::string_view text, std::string_view keep = {},
                               ControlStandIn standIn = nullptr);

// The stand-in for text a terminal or a reader is to see rather than obey: the byte as \xHH.
void AppendHexEscape(std::string& out, unsigned char byte);

// A line of CP932 text that another program wrote (a plug-in's reason), as the log and the
// terminal may take it: each control byte, and each byte that begins no CP932 character, as
// \xHH; at most `maxBytes` bytes, ended before the character or escape that would not fit.
std::string ShownCp932Line(std::string_view text, std::size_t maxBytes);

} // namespace kurofel
