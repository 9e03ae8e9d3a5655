// Character codes of the regular-expression engine: a Shift-JIS character is one 16-bit
// code (lead byte x 256 + trail byte), every other byte its own code; a few codes that no
// text can produce are reserved for the automaton's anchors and empty moves.
#pragma once

#include <cstdint>

namespace kurofel {

using TRECode = std::uint16_t;

inline constexpr TRECode kEndOfTextCode = 0;
inline constexpr TRECode kLineHeadCode = 0xFFFD;
inline constexpr TRECode kLineTailCode = 0xFFFE;
inline constexpr TRECode kEmptyMoveCode = 0xFFFF;

// The codes a searched text can hold (1 .. last double-byte code); leaf ranges are
// clamped to them so that an escaped 0 or reserved code never acts as an anchor.
inline constexpr TRECode kFirstTextCode = 0x0001;
inline constexpr TRECode kLastTextCode = 0xFCFF;

// The codes of "." : everything up to 0xFCFC except LF and CR.
inline constexpr TRECode kLineFeed = 10;
inline constexpr TRECode kCarriageReturn = 13;
inline constexpr TRECode kLastAnyCharCode = 0xFCFC;

} // namespace kurofel
