/*
 * Drops or escapes control bytes. FilterControlBytes works byte by byte, and ShownCp932Line works
 * character by character with AppendHexEscape for the bytes it will not show.
 */
#include "common/ControlBytes.h"

#include "platform/cp932.h"

namespace kurofel {

std::string FilterControlBytes(std::string_view text, std::string_view keep,
                               ControlStandIn standIn) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (!IsControlByte(c) || keep.find(c) != std::string_view::npos) {
            out += c;
        } else if (standIn != nullptr) {
            standIn(out, static_cast<unsigned char>(c));
        }
    }
    return out;
}

void AppendHexEscape(std::string& out, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += "\\x";
    // The high nibble comes first, so byte 0x1B appends \x1B.
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
}

std::string ShownCp932Line(std::string_view text, std::size_t maxBytes) {
    std::string shown;
    std::string piece;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = cp932::CharLengthAt(text, at);
        piece.clear();
        // A zero length is taken as a byte that starts no character. It is escaped alone, and the
        // scan goes on at the next byte.
        if (length == 0 || IsControlByte(text[at])) {
            AppendHexEscape(piece, static_cast<unsigned char>(text[at]));
            length = 1;
        } else {
            piece.assign(text.substr(at, length));
        }
        // The check comes before appending, so a two-byte character or a four-byte escape is never
        // cut. The line stops there even when later, shorter pieces would fit.
        if (shown.size() + piece.size() > maxBytes) {
            break;
        }
        shown += piece;
        at += length;
    }
    return shown;
}

} // namespace kurofel
