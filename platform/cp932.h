// The one converter between CP932 (the system's text model) and UTF-8 (Qt,
// paths, XML, iCalendar, terminals), plus the byte-level helpers every cut and
// lead-byte test goes through.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kurofel::cp932 {

// Lead bytes of a double-byte character, fixed for CP932 (never the locale).
constexpr bool IsLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
constexpr bool IsLeadByte(char c) {
    return IsLeadByte(static_cast<unsigned char>(c));
}

// What replaces a character that CP932 cannot hold.
enum class Unmappable {
    Question, // "?" - files and protocols
    Geta,     // the geta mark (81 AC) - text typed into the GUI, where "?" is a pattern character
};

// CP932 -> UTF-8. Never fails: 0x80, 0xA0 and 0xFD-0xFF decode as U+0080 and
// U+F8F0-U+F8F3; any other byte that is not part of a valid character decodes
// to U+F700 + byte, which FromUtf8 turns back into the same byte.
std::string ToUtf8(std::string_view text);
// The same, appended to out.
void AppendToUtf8(std::string& out, std::string_view text);

// UTF-8 -> CP932. Invalid UTF-8 and characters CP932 lacks become the
// replacement chosen by `mode`.
std::string FromUtf8(std::string_view utf8, Unmappable mode = Unmappable::Question);
// The same, appended to out (whose memory a caller converting many texts keeps).
void AppendFromUtf8(std::string& out, std::string_view utf8,
                    Unmappable mode = Unmappable::Question);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t codePoint);

// The length of the character that begins at text[at]: 1 or 2, or 0 when the byte there
// begins none that CP932 holds (a stray byte, a lead byte without a trail byte that fits it).
std::size_t CharLengthAt(std::string_view text, std::size_t at);

// Largest length <= n at which `text` can be cut without splitting a
// double-byte character (characters are counted from the start).
std::size_t CharBoundary(std::string_view text, std::size_t n);

// The first n bytes of text, stepped back to a whole character.
std::string CutBytes(std::string_view text, std::size_t n);

} // namespace kurofel::cp932
