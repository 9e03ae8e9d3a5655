// The wildcard match of a filter's LIKE: "*" any run of characters, "?" one character, "[...]"
// one of the characters in the brackets; ASCII letters match without regard to case. A
// double-byte character counts as one character. Runs in time proportional to text times pattern.
#pragma once

#include <string_view>

namespace kurofel {

bool LikeMatch(std::string_view text, std::string_view pattern);

} // namespace kurofel
