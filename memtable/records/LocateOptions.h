// The options of a key search (Locate, LocateRecordPosition): bit 0 compares texts without
// regard to case, bit 1 lets the key match the beginning of a value.
#pragma once

#include <cstdint>

namespace kurofel {

using TLocateOptions = std::uint8_t;
inline constexpr TLocateOptions loCaseInsensitive = 1;
inline constexpr TLocateOptions loPartialKey = 2;

} // namespace kurofel
