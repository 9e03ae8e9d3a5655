#include "plugins/pelbo/SamePageText.h"

#include <fstream>
#include <string>

namespace kurofel {
namespace {

constexpr int kMaxLines = 10000;

// `ended` tells whether the line had its line feed.
bool ReadLine(std::fstream& file, std::string& line, bool& ended) {
    if (!std::getline(file, line)) {
        return false;
    }
    ended = !file.eof();
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

} // namespace

bool SamePageText(const std::filesystem::path& newPage, const std::filesystem::path& oldPage,
                  const RetryWait& wait) {
    // A first run has no old copy: no point waiting a minute for a file that is not there.
    std::error_code error;
    if (!std::filesystem::is_regular_file(newPage, error) ||
        !std::filesystem::is_regular_file(oldPage, error)) {
        return false;
    }
    std::fstream newFile;
    if (!ResetRetry(newFile, newPage, 1, wait)) {
        return false;
    }
    std::fstream oldFile;
    if (!ResetRetry(oldFile, oldPage, 1, wait)) {
        return false;
    }

    std::string newLine;
    std::string oldLine;
    bool newEnded = false;
    bool oldEnded = false;
    for (int count = 0; count < kMaxLines; ++count) {
        if (newFile.peek() == std::fstream::traits_type::eof()) {
            break;
        }
        // A copy that ends before the page, even within a line, was cut when it was
        // written; were it taken as unchanged, the list would never be read again.
        if (oldFile.peek() == std::fstream::traits_type::eof()) {
            return false;
        }
        if (!ReadLine(newFile, newLine, newEnded) || !ReadLine(oldFile, oldLine, oldEnded)) {
            return false;
        }
        if (newEnded && !oldEnded) {
            return false;
        }
        if (newLine.find_first_of("<>") != std::string::npos) {
            continue;
        }
        if (newLine != oldLine) {
            return false;
        }
    }
    // A read error counts as a difference; the end of the page does not.
    return !newFile.bad() && !oldFile.bad();
}

} // namespace kurofel
