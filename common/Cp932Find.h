// Searching and replacing inside CP932 text on character boundaries, so that a trail
// byte followed by a lead byte is never taken for a character of its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kurofel {

// The byte offset of the first occurrence of `what` that starts on a character boundary
// at or after `from`, or npos.
std::size_t FindCp932(std::string_view text, std::string_view what, std::size_t from = 0);

// Every occurrence of `what` (found as by FindCp932) replaced by `with`.
std::string ReplaceCp932(std::string_view text, std::string_view what, std::string_view with);

} // namespace kurofel
