// libFuzzer target: a pattern is set on a TAWKStr (with the switches and line separator the
// input picks) and matched against a text. Besides the sanitizers it checks that a match
// lies inside the text on character boundaries, and that a held compiled pattern agrees with
// the component.
#include "regexp/AWKStr.h"
#include "regexp/ERegExpParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool IsLead(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Offsets at which characters of the text (up to its first zero byte) start, and its end.
bool IsCharacterStart(std::string_view text, std::size_t offset) {
    std::size_t i = 0;
    while (i < offset && i < text.size() && text[i] != '\0') {
        i += IsLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() &&
                     text[i + 1] != '\0'
                 ? 2
                 : 1;
    }
    return i == offset;
}

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const unsigned flags = data[0];
    const std::size_t patternLength = data[1] | (static_cast<std::size_t>(data[2] & 0x0F) << 8);
    const std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
    const std::string_view pattern = rest.substr(0, std::min(patternLength, rest.size()));
    const std::string_view text = rest.substr(pattern.size());

    // A fresh component per input, so that leak detection sees only what one run keeps.
    kurofel::TAWKStr awk;
    awk.SetLineSeparator((flags & 1) ? kurofel::mcls_LF : kurofel::mcls_CRLF);
    try {
        awk.SetUseFuzzyCharDic((flags & 2) != 0);
    } catch (const kurofel::ERegExpParser&) {
    }
    try {
        awk.SetRegExp(pattern);
    } catch (const kurofel::ERegExpParser&) {
        // An error while expanding keeps the previous (empty) pattern, one while compiling
        // empties it: either way the empty pattern is in force.
        Check(awk.RegExp().empty() && awk.CurrentIndex() == 0);
    }

    int start = -1;
    int length = -1;
    const int result = awk.Match(text, start, length);
    Check(result == start);
    if (result == 0) {
        Check(length == 0);
    } else {
        const std::string_view effective = text.substr(0, text.find('\0'));
        Check(result >= 1 && length >= 0);
        Check(static_cast<std::size_t>(start - 1 + length) <= effective.size());
        Check(IsCharacterStart(text, static_cast<std::size_t>(start - 1)));
        Check(IsCharacterStart(text, static_cast<std::size_t>(start - 1 + length)));
    }
    const kurofel::TRECompiledPattern held = awk.CompiledPattern();
    int heldStart = -1;
    int heldLength = -1;
    held.Match(text, heldStart, heldLength);
    Check(heldStart == start && heldLength == length);
    return 0;
}
