#include "plugins/pelbo/PelboNumRefs.h"

#include "common/TrimBlanks.h"

#include <charconv>
#include <cstdint>

namespace kurofel {
namespace {

std::string Utf8Of(std::uint32_t code) {
    std::string utf8;
    if (code < 0x80) {
        utf8.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        utf8.push_back(static_cast<char>(0xC0 | (code >> 6)));
        utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        utf8.push_back(static_cast<char>(0xE0 | (code >> 12)));
        utf8.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    return utf8;
}

} // namespace

std::string DecodeNumRef(std::string_view reference) {
    std::string_view ref = TrimBlanks(reference);
    if (!ref.empty() && ref.back() == ';') {
        ref.remove_suffix(1);
    }
    std::string_view digits;
    int base = 10;
    if (ref.starts_with("&#x") || ref.starts_with("&#X")) {
        digits = ref.substr(3);
        base = 16;
    } else if (ref.starts_with("&#")) {
        digits = ref.substr(2);
    }
    std::uint64_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        value = 0;
    }
    if (value == 0) {
        return {};
    }
    // Characters beyond the 16-bit range and lone surrogates have no CP932 form.
    if (value > 0xFFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return "?";
    }
    return Utf8Of(static_cast<std::uint32_t>(value));
}

std::string DecodeNumRefs(std::string_view text) {
    std::string result;
    std::string_view rest = text;
    while (true) {
        const auto amp = rest.find("&#");
        const auto semicolon = rest.find(';');
        // A ";" within the first three characters (or none at all) ends the decoding.
        if (amp == std::string_view::npos || rest.size() <= 3 ||
            semicolon == std::string_view::npos || semicolon < 3) {
            break;
        }
        if (amp == 0) {
            result += DecodeNumRef(rest.substr(0, semicolon + 1));
            rest.remove_prefix(semicolon + 1);
        } else {
            result.append(rest.substr(0, amp));
            rest.remove_prefix(amp);
        }
    }
    result.append(rest);
    return result;
}

} // namespace kurofel
