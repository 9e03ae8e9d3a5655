// Small number readings shared by the settings stores.
#pragma once

#include "common/AsciiCase.h"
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

// The number of a key named `prefix` (in any case, as the settings file finds keys) and a
// decimal of up to nine digits without leading zeros ("Item12"); nothing for any other key.
inline std::optional<int> KeyIndex(std::string_view key, std::string_view prefix) {
    if (!StartsWithNoCase(key, prefix)) {
        return std::nullopt;
    }
    const std::string_view digits = key.substr(prefix.size());
    if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits.front() == '0')) {
        return std::nullopt;
    }
    int index = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        index = index * 10 + (c - '0');
    }
    return index;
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
