// The character references that page texts decode: the named entities known to the
// tokenizer and the byte each numeric reference from 0 to 255 stands for. Bytes 128-255
// stay as they are, so they are CP932 bytes, not Latin-1 characters.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kurofel {

struct TEntityPair {
    std::string_view Entity;    // "&amp;": with its "&" and ";"
    std::string_view Reference; // "&#38;": the numeric reference that replaces it
};

// quot, amp, lt, gt, then the Latin-1 names of the codes 160 to 255 in code order.
extern const std::array<TEntityPair, 100> EntityTable;

// The byte a numeric reference gives: the code itself, except a blank for the control
// codes 0-31 and for 160 (no-break space).
extern const std::array<char, 256> EntityCharTable;

// The code an EntityTable entity stands for ("&amp;" -> 38), matched exactly with its "&"
// and ";"; -1 for any other text.
int NamedEntityCode(std::string_view entity);

// The text with its references decoded in one left-to-right scan. A reference runs from
// "&" up to and including the first ";" or blank. A numeric one ("&#65;", "&#xA0;")
// whose number has at most three characters and lies in 0-255 gives its EntityCharTable
// byte; a named one must match an EntityTable entry exactly, terminator included.
// Anything else stays as written.
std::string DecodeEntities(std::string_view text);

// The same, adding to `steps` one for every byte the scan looks at (the work done).
std::string DecodeEntities(std::string_view text, std::size_t& steps);

} // namespace kurofel
