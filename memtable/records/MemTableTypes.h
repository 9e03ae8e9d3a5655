// The option sets and enumerations of the memory table engine: compare options of key fields,
// index options, performance setting, versioning mode and progress codes.
#pragma once

#include <cstdint>

namespace kurofel {

// Compare options of one key field (bits).
using TVaskCompareOptions = std::uint8_t;
inline constexpr TVaskCompareOptions mtcoDescending = 1;
inline constexpr TVaskCompareOptions mtcoCaseInsensitive = 2;
inline constexpr TVaskCompareOptions mtcoPartialKey = 4;
inline constexpr TVaskCompareOptions mtcoIgnoreNullKey = 8;
inline constexpr TVaskCompareOptions mtcoIgnoreLocale = 16;

// Index options (bits), as index definitions carry them.
using TIndexOptions = std::uint8_t;
inline constexpr TIndexOptions ixPrimary = 1;
inline constexpr TIndexOptions ixUnique = 2;
inline constexpr TIndexOptions ixDescending = 4;
inline constexpr TIndexOptions ixCaseInsensitive = 8;
inline constexpr TIndexOptions ixExpression = 16;
inline constexpr TIndexOptions ixNonMaintained = 32;

// Where values live: all inside the record (fast), long texts in blocks of their own
// (balanced), and those blocks compressed (small).
enum class TVaskPerformance { mtpfFast, mtpfBalanced, mtpfSmall };

// The flags byte OnSetupField may change: the field's value is kept out of line, and compressed.
inline constexpr std::uint8_t kVaskFieldOutOfLine = 1;
inline constexpr std::uint8_t kVaskFieldCompressed = 2;

enum class TVaskVersioningMode { mtvm1SinceCheckPoint, mtvmAllSinceCheckPoint };

enum TVaskProgressCode : int {
    mtpcLoad,
    mtpcSave,
    mtpcEmpty,
    mtpcPack,
    mtpcCheckPoint,
    mtpcSearch,
    mtpcCopy,
    mtpcUpdate,
    mtpcSort,
};
using TVaskProgressCodes = std::uint16_t;
constexpr TVaskProgressCodes ProgressBit(TVaskProgressCode code) {
    return static_cast<TVaskProgressCodes>(1u << code);
}

// A change carried into the indexes.
enum class TVaskChangeKind { Insert = 0, Edit = 1, Delete = 2 };

} // namespace kurofel
