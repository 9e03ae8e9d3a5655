#include "plugins/core/PageCopy.h"

#include "common/AsciiCase.h"
#include "common/FileUtils.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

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
    std::string temp;
    if (error == 0) {
        temp = TempSiblingPattern(copy);
        const int made = ::mkostemp(temp.data(), O_CLOEXEC);
        if (made < 0) {
            error = errno;
            temp.clear();
        } else {
            ::close(made);
        }
    }
    if (error == 0) {
        int fd = -1;
        error = ops.OpenWrite(temp, false, fd);
        if (error == 0) {
            error = ops.Write(fd, bytes);
            if (error == 0) {
                error = ops.Sync(fd);
            }
            const int closed = ops.Close(fd);
            error = error != 0 ? error : closed;
        }
    }
    if (error == 0) {
        error = ops.Rename(temp, copy.string());
    }
    if (error != 0) {
        if (!temp.empty()) {
            ops.Unlink(temp);
        }
        ops.Unlink(copy.string());
        return error;
    }
    // The copy is complete either way; a lost folder entry only costs the next run a read.
    ops.SyncFolder(copy.parent_path().string());
    return 0;
}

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
    const std::streamoff start = size > kTailBytes ? size - kTailBytes : 0;
    std::string tail(static_cast<std::size_t>(size - start), '\0');
    in.seekg(start);
    if (!in.read(tail.data(), static_cast<std::streamsize>(tail.size()))) {
        return false;
    }
    return EndsWithClosingTag(tail, "html");
}

} // namespace kurofel
