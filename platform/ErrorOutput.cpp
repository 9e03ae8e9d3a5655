#include "platform/ErrorOutput.h"

#include "platform/cp932.h"

#include <cstdio>
#include <string>

namespace kurofel {

void WriteErrorLine(std::string_view text) {
    std::string line = cp932::ToUtf8(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void WriteOutputText(std::string_view text) {
    const std::string utf8 = cp932::ToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

} // namespace kurofel
