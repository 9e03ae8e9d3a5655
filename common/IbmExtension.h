// CP932 codes that 7-bit JIS (ISO-2022-JP) cannot carry, mapped to ones it can.
#pragma once

#include <cstdint>

namespace kurofel {

// IBM extension codes (FA40-FC4B) become their NEC-selected IBM extension, NEC
// row 13 or JIS X 0208 equivalent (the same character); user-defined codes
// (F040-F9FC) and anything else led by F0-FC become the geta mark (81AC). Every other
// code is returned unchanged.
std::uint16_t ToJisCarriableSjis(std::uint16_t sjis);

} // namespace kurofel
