// The syntax error of the regular-expression engine and the texts it carries (CP932).
#pragma once

#include "common/Exceptions.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kurofel {

class ERegExpParser : public Exception {
public:
    ERegExpParser(std::string_view message, std::int32_t position)
        : Exception(std::string(message)), ErrorPos(position) {}

    // 1-based index of the next pattern byte the scanner would read when the error was
    // found (for a broken double-byte character, the index of its lead byte).
    std::int32_t ErrorPos;
};

// Texts of the engine, each defined once.
namespace RegExpText {
extern const std::string_view kBadDoubleByteCode;
extern const std::string_view kRightBracketNeeded;
extern const std::string_view kCharacterAfterBackslashNeeded;
extern const std::string_view kBadHexCode;
extern const std::string_view kBadOctalCode;
extern const std::string_view kBadCharacterRange;
extern const std::string_view kRightParenthesisNeeded;
extern const std::string_view kCharacterOrLeftParenthesisNeeded;
extern const std::string_view kExtraCharacters;
extern const std::string_view kBadCharacterClass;
// Internal faults (plain Exception).
extern const std::string_view kParseTreeFault;
extern const std::string_view kNfaFault;
// Patterns beyond the engine's bounds (see RegExpLimits.h).
extern const std::string_view kPatternTooLong;
extern const std::string_view kNestingTooDeep;
extern const std::string_view kNfaTooLarge;
} // namespace RegExpText

} // namespace kurofel
