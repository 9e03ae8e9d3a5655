// The plain trim of the text routines: characters below code 33 (blanks and
// control characters) go from both ends; full-width blanks stay.
#pragma once

#include <string_view>

namespace kurofel {

inline std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) < 33) {
        s.remove_prefix(1);
    }
    while (!s.empty() && static_cast<unsigned char>(s.back()) < 33) {
        s.remove_suffix(1);
    }
    return s;
}

} // namespace kurofel
