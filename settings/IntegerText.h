// Small number readings shared by the settings stores.
#pragma once

#include "common/NumberText.h"

#include <optional>
#include <string_view>

namespace kurofel {

// The whole decimal number the text holds (as StrToIntDef reads it), if it holds one.
inline std::optional<int> TryStrToInt(std::string_view text) {
    const int number = StrToIntDef(text, 0);
    if (number == 0 && StrToIntDef(text, 1) != 0) {
        return std::nullopt;
    }
    return number;
}

// 0 to 15 for a hexadecimal digit of either case, -1 for any other character.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace kurofel
