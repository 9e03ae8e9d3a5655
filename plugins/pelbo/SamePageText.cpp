#include "plugins/pelbo/SamePageText.h"

#include <fstream>
#include <string>

namespace kurofel {
namespace {

constexpr int kMaxLines = 10000;

bool ReadLine(std::fstream& file, std::string& line) {
    if (!std::getline(file, line)) {
        return false;
    }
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
    for (int count = 0; count < kMaxLines; ++count) {
        if (newFile.peek() == std::fstream::traits_type::eof() ||
            oldFile.peek() == std::fstream::traits_type::eof()) {
            break;
        }
        if (!ReadLine(newFile, newLine) || !ReadLine(oldFile, oldLine)) {
            return false;
        }
        if (newLine.find_first_of("<>") != std::string::npos) {
            continue;
        }
        if (newLine != oldLine) {
            return false;
        }
    }
    // A read error counts as a difference; the end of either file does not.
    return !newFile.bad() && !oldFile.bad();
}

} // namespace kurofel
