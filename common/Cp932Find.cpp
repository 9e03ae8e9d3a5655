/*
 * FindCp932 walks from the start of the text one character at a time, so a match is only tried on
 * a boundary. ReplaceCp932 calls it again and again, resuming after each match.
 */
#include "common/Cp932Find.h"

#include "platform/cp932.h"

namespace kurofel {

std::size_t FindCp932(std::string_view text, std::string_view what, std::size_t from) {
    if (what.empty()) {
        // An empty pattern matches at from itself, or nowhere when from is past the end.
        return from <= text.size() ? from : std::string_view::npos;
    }
    std::size_t i = 0;
    while (i < text.size()) {
        if (i >= from && text.substr(i, what.size()) == what) {
            return i;
        }
        // A lead byte at the very end steps one byte, so the loop still ends.
        i += (cp932::IsLeadByte(text[i]) && i + 1 < text.size()) ? 2 : 1;
    }
    return std::string_view::npos;
}

std::string ReplaceCp932(std::string_view text, std::string_view what, std::string_view with) {
    std::string result;
    std::size_t start = 0;
    // An empty what would match at every place, so the text is returned unchanged.
    while (!what.empty()) {
        const std::size_t found = FindCp932(text, what, start);
        if (found == std::string_view::npos) {
            break;
        }
        result.append(text.substr(start, found - start));
        result.append(with);
        start = found + what.size();
    }
    result.append(text.substr(start));
    return result;
}

} // namespace kurofel
