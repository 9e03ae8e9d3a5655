// A strict reader for the one JSON shape the programs' version notes carry: a flat
// object whose values are all strings. Anything else is refused as a whole.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kurofel {

// Names and values decoded to UTF-8 (a \u0000 escape gives a NUL byte). nullopt when
// `json` is not exactly one such object: bad syntax, a value that is not a string,
// invalid UTF-8, a lone surrogate, a raw control character, a repeated name, or text
// after the closing brace.
std::optional<std::map<std::string, std::string>> ParseJsonStringObject(std::string_view json);

} // namespace kurofel
