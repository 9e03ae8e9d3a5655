/*
 * Both functions convert CP932 text to UTF-8 before writing it; the error line reports nothing
 * back, while the output text returns the errno of its failure.
 */
#include "platform/ErrorOutput.h"

#include "platform/cp932.h"

#include <cerrno>
#include <cstdio>
#include <string>

namespace kurofel {

void WriteErrorLine(std::string_view text) {
    std::string line = cp932::ToUtf8(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

int WriteOutputText(std::string_view text) {
    const std::string utf8 = cp932::ToUtf8(text);
    // Cleared so that a failure that sets no errno is answered with EIO rather than 0.
    errno = 0;
    const bool written = std::fwrite(utf8.data(), 1, utf8.size(), stdout) == utf8.size();
    if (std::fflush(stdout) == 0 && written) {
        return 0;
    }
    return errno != 0 ? errno : EIO;
}

} // namespace kurofel
