/*
 * Splits a line on blanks and tabs outside quotes. Each quote toggles quoting and is dropped, so
 * a"b c"d gives the single argument ab cd.
 */
#include "common/CommandLine.h"

namespace kurofel {

std::vector<std::string> SplitArguments(std::string_view line) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false, quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            // Marking the argument as started lets a bare "" give an empty argument.
            inArgument = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inArgument) {
                arguments.push_back(std::move(current));
                current.clear();
                inArgument = false;
            }
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) {
        arguments.push_back(std::move(current));
    }
    return arguments;
}

} // namespace kurofel
