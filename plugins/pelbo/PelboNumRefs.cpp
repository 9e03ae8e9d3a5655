#include "plugins/pelbo/PelboNumRefs.h"

#include "common/TrimBlanks.h"
#include "plugins/core/HtmlEntities.h"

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

// The number of a reference without its ";": "&#" and decimal digits, or "&#x" and
// hexadecimal ones. False when it has none or anything else.
bool ReferenceNumber(std::string_view ref, std::uint64_t& value) {
    std::string_view digits;
    int base = 10;
    if (ref.starts_with("&#x") || ref.starts_with("&#X")) {
        digits = ref.substr(3);
        base = 16;
    } else if (ref.starts_with("&#")) {
        digits = ref.substr(2);
    } else {
        return false;
    }
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    return !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
}

} // namespace

std::string DecodeNumRef(std::string_view reference) {
    std::string_view ref = TrimBlanks(reference);
    if (!ref.empty() && ref.back() == ';') {
        ref.remove_suffix(1);
    }
    std::uint64_t value = 0;
    if (!ReferenceNumber(ref, value) || value == 0) {
        return {};
    }
    // Characters beyond the 16-bit range and lone surrogates have no CP932 form.
    if (value > 0xFFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return "?";
    }
    return Utf8Of(static_cast<std::uint32_t>(value));
}

std::string DecodeNumRefs(std::string_view text, NumRefRange range) {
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
            const std::string_view ref = rest.substr(0, semicolon + 1);
            std::uint64_t value = 0;
            if (range == NumRefRange::AboveLatin1 &&
                ReferenceNumber(TrimBlanks(ref.substr(0, semicolon)), value) && value <= 255) {
                result.append(ref);
            } else {
                result += DecodeNumRef(ref);
            }
            rest.remove_prefix(semicolon + 1);
        } else {
            result.append(rest.substr(0, amp));
            rest.remove_prefix(amp);
        }
    }
    result.append(rest);
    return result;
}

std::string DecodeCharRefs(std::string_view text) {
    // Long enough for every named entity and for a number with a few leading zeros; a
    // longer run up to a ";" is no reference of these, and looking no further keeps a
    // text full of "&" cheap.
    constexpr std::size_t kLongestReference = 12;
    std::string result;
    result.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t amp = text.find('&', pos);
        if (amp == std::string_view::npos) {
            result.append(text.substr(pos));
            break;
        }
        result.append(text.substr(pos, amp - pos));
        const std::string_view candidate = text.substr(amp, kLongestReference);
        const std::size_t semicolon = candidate.find(';');
        int code = -1;
        if (semicolon != std::string_view::npos) {
            std::uint64_t value = 0;
            if (ReferenceNumber(candidate.substr(0, semicolon), value)) {
                code = value <= 255 ? static_cast<int>(value) : -1;
            } else {
                code = NamedEntityCode(candidate.substr(0, semicolon + 1));
            }
        }
        if (code < 0) {
            result.push_back('&');
            pos = amp + 1;
            continue;
        }
        // A control code kept as it is would be dropped by the record writer, gluing the
        // words on either side together; CP932 has no no-break space.
        if (EntityCharTable[static_cast<std::size_t>(code)] == ' ') {
            result.push_back(' ');
        } else {
            result += Utf8Of(static_cast<std::uint32_t>(code));
        }
        pos = amp + semicolon + 1;
    }
    return result;
}

} // namespace kurofel
