// The last resort for an error that has nowhere else to go: the terminal, which reads UTF-8,
// never the system's own CP932 bytes.
#pragma once

#include <string_view>

namespace kurofel {

// Writes `text` (CP932) and a line end to stderr, converted to UTF-8.
void WriteErrorLine(std::string_view text);

} // namespace kurofel
