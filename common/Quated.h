// Writes bytes as quoted-printable text (an "=" and two hexadecimal digits per byte), as
// the vCalendar writer needs for its non-ASCII values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kurofel {

class TQuated {
public:
    // Writes "=XY" (upper-case digits) for each of the `count` bytes at `source` into
    // `output`, which must hold 3 * count characters; every byte is encoded, with no line
    // breaks. `outLength` receives 3 * count. Always true.
    static bool EncodeBytes(const void* source, std::size_t count, char* output,
                            std::size_t& outLength);
    // Writes the 3 characters of one byte at `output`.
    static void EncodeByte(unsigned char byte, char* output);
    // The digit "0"-"9" or "A"-"F" of the low four bits of `value`.
    static char HexDigit(unsigned value);

    static std::string Encode(std::string_view bytes);
};

} // namespace kurofel
