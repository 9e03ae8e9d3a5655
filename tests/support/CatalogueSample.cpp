/*
 * Builds a smaller catalogue file from a larger one: it keeps the first line as the header and
 * then every step-th non-blank line, counting only the lines it copies after the header. Lines are
 * copied byte for byte with their own line endings, so the sample has the same format as the
 * source.
 */
#include "tests/support/CatalogueSample.h"

#include "tests/support/TempProgramFolder.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kurofel::test {

std::size_t WriteCatalogueSample(const std::filesystem::path& source,
                                 const std::filesystem::path& target, std::size_t step) {
    // A step of 0 would make the modulo below divide by zero.
    if (step == 0) {
        throw std::invalid_argument("a catalogue sample needs a step of at least 1");
    }
    const std::string text = ReadFileBytes(source);
    std::string sample;
    std::size_t books = 0;
    std::size_t seen = 0;
    bool header = true;
    // Each line is taken with its '\n'; a last line without one runs to the end of the text.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + start, end - start);
        start = end;
        if (header) {
            sample += line;
            header = false;
        } else if (line.find_first_not_of("\r\n") != std::string_view::npos && seen++ % step == 0) {
            sample += line;
            ++books;
        }
    }
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << sample;
    // Closing flushes the stream, so a failed write shows up in the check below.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + target.string());
    }
    return books;
}

} // namespace kurofel::test
