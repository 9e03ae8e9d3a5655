// Writing CP932 test strings readably.
//
// Test sources are core sources: they are compiled with -fexec-charset=CP932,
// so a literal such as Japanese kana in a test already holds the CP932 bytes
// 83 4B 83 4D 83 70 83 94. Use Hex() for bytes a literal cannot spell (stray
// lead bytes, half characters) and ShowBytes() in failure messages.
#pragma once

#include <string>
#include <string_view>

namespace kurofel::test {

// "83 81 40" -> the three bytes 0x83 0x81 0x40 (blanks between bytes optional).
std::string Hex(std::string_view hexBytes);

// The bytes of `text` as "83 81 40", for messages.
std::string ShowBytes(std::string_view text);

// CP932 -> UTF-8 for printing.
std::string Utf8(std::string_view cp932);

} // namespace kurofel::test
