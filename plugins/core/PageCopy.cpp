/*
 * Keeps a downloaded page as the copy the next run compares with, and tests whether a page file
 * arrived whole. ReplacePageCopy reads the page into memory and hands its bytes to ReplaceFile.
 * PageEndsWithHtmlClose reads at most the last kTailBytes of a file and passes them to
 * EndsWithClosingTag, which peels the text from its end.
 */
#include "plugins/core/PageCopy.h"

#include "common/AsciiCase.h"
#include "platform/FileReplace.h"

#include <fstream>
#include <string>

namespace kurofel {
namespace {

// Far more than any page ends with; a longer run of blanks counts as a cut page.
constexpr std::streamoff kTailBytes = 64 * 1024;

constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view WithoutTrailingBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

int ReplacePageCopy(const std::filesystem::path& page, const std::filesystem::path& copy,
                    FileOps& ops) {
    std::string bytes;
    int error = ops.ReadAll(page.string(), bytes);
    if (error == 0) {
        // A lost folder entry after the rename only costs the next run a read.
        error = ReplaceFile(copy, bytes, 0600, ops).error;
    }
    // Any failure, of the read or of the replace, also unlinks the existing copy.
    if (error != 0) {
        ops.Unlink(copy.string());
    }
    return error;
}

// Example: "</HTML >\n" loses "\n", then ">", then the blank, matches "HTML" and leaves "</", so
// true; "</ html>" leaves "</ " and fails.
bool EndsWithClosingTag(std::string_view text, std::string_view name) {
    text = WithoutTrailingBlanks(text);
    if (text.empty() || text.back() != '>') {
        return false;
    }
    text.remove_suffix(1);
    text = WithoutTrailingBlanks(text);
    if (!EndsWithNoCase(text, name)) {
        return false;
    }
    text.remove_suffix(name.size());
    return text.ends_with("</");
}

bool PageEndsWithHtmlClose(const std::filesystem::path& page) {
    std::ifstream in(page, std::ios::binary | std::ios::ate);
    if (!in) {
        return false;
    }
    const std::streamoff size = in.tellg();
    if (size < 0) {
        return false;
    }
    // A 100000-byte file is read from offset 34464 on; a shorter file is read whole.
    const std::streamoff start = size > kTailBytes ? size - kTailBytes : 0;
    std::string tail(static_cast<std::size_t>(size - start), '\0');
    in.seekg(start);
    if (!in.read(tail.data(), static_cast<std::streamsize>(tail.size()))) {
        return false;
    }
    return EndsWithClosingTag(tail, "html");
}

} // namespace kurofel
