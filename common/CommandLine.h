// Splitting a command-line text into arguments the way the settings store them:
// separated by blanks, a double-quoted run kept together without its quotes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

std::vector<std::string> SplitArguments(std::string_view line);

} // namespace kurofel
