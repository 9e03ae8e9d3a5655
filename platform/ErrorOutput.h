// The terminal, which reads UTF-8, never the system's own CP932 bytes: the last resort for an
// error that has nowhere else to go, and the answers to command-line options.
#pragma once

#include <string_view>

namespace kurofel {

// Writes `text` (CP932) and a line end to stderr, converted to UTF-8.
void WriteErrorLine(std::string_view text);

// Writes `text` (CP932) to stdout as it is, converted to UTF-8. 0 when all of it was written,
// else the errno of the failure (a full disk, a closed stdout).
int WriteOutputText(std::string_view text);

} // namespace kurofel
