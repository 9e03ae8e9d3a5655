// Japanese text conversions every text of the system passes through: JIS X 0208
// and Shift-JIS codes, ISO-2022-JP for mail, half-width and full-width forms,
// and trimming of half-width and full-width blanks. Texts are CP932 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kurofel {

// The half-width symbols and their full-width partners, paired by position
// (39 one-byte and 39 two-byte characters).
extern const std::string_view HalfSymbols;
extern const std::string_view FullSymbols;

// Row/cell JIS X 0208 code <-> Shift-JIS code by the encoding's arithmetic;
// codes outside rows and cells 0x21-0x7E go through the same arithmetic.
std::uint16_t JisToSjis(std::uint16_t jis);
// Codes that 7-bit JIS cannot carry (IBM extensions, user-defined and the rest
// of F0-FC) are first replaced by their carriable equivalents or the geta mark.
std::uint16_t SjisToJis(std::uint16_t sjis);

// Two bytes, high byte first.
std::string WordToStr2(std::uint16_t code);
// The first two bytes as a code, first byte high; a missing byte counts as 0.
std::uint16_t Str2ToWord(std::string_view text);

// ISO-2022-JP form: double-byte runs between ESC $ B and ESC ( B. Single bytes,
// half-width katakana included, pass through unchanged, so the result may hold
// 8-bit bytes; mail bodies go through TWtConv::JisEncode, which leaves none.
std::string SjisToJisText(std::string_view text);

// Blanks, ASCII punctuation, letters, digits and half-width katakana made
// full-width; a voiced mark joins a kana that takes one.
std::string HanToZen(std::string_view text);
// Only single-byte characters remain: kana become half-width katakana, full-width
// symbols, letters and digits become ASCII, every other double-byte character
// (kanji above all) is dropped.
std::string ZenToHan(std::string_view text);
// The full-width partner of a half-width symbol, or the byte itself.
std::uint16_t HanSymbolToZen(char c);

// Whether the byte at the 1-based index is the second byte of a double-byte
// character. Raises Exception("Illegal Index") outside 1..length.
bool IsTrailByteAt(std::string_view text, std::ptrdiff_t index);

// Remove leading / trailing blanks and full-width blanks in place.
void TrimLeftZen(std::string& text);
void TrimRightZen(std::string& text);
// Trimmed of control characters and both kinds of blank at both ends.
std::string TrimZen(std::string_view text);
// Every full-width blank and every blank removed.
std::string DeleteSpaces(std::string_view text);

// Full-width ASCII look-alikes become ASCII and half-width katakana become
// full-width (a following voiced or semi-voiced mark is merged or dropped).
std::string NormalizeWidth(std::string_view text);

} // namespace kurofel
