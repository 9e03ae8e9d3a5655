#include "common/ScriptHeader.h"

#include "common/AsciiCase.h"
#include "common/ByteSource.h"
#include "common/TrimBlanks.h"
#include "platform/cp932.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace kurofel {
namespace {

// Header lines sit at the top; a file whose first lines run longer than this is not
// read further, so that a large file without line breaks costs nothing.
constexpr std::size_t kMaxHeadBytes = 256 * 1024;
constexpr int kMaxHeaderLines = 10;
constexpr std::size_t kNotFound = std::string_view::npos;

class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}

    bool Next(std::string_view& line) {
        if (pos_ >= text_.size()) {
            return false;
        }
        std::size_t end = text_.find('\n', pos_);
        if (end == kNotFound) {
            end = text_.size();
        }
        line = text_.substr(pos_, end - pos_);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        pos_ = end + 1;
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Position of a word in any case, found only where a character begins: the second byte
// of a double-byte character may be a letter.
std::size_t FindWord(std::string_view text, std::string_view word) {
    for (std::size_t i = 0; i < text.size();) {
        if (StartsWithNoCase(text.substr(i), word)) {
            return i;
        }
        i += cp932::IsLeadByte(text[i]) && i + 1 < text.size() ? 2 : 1;
    }
    return kNotFound;
}

// The text of a header line without its comment mark, or nullopt for any other line.
std::optional<std::string_view> HeaderText(std::string_view line, ScriptComments comments) {
    if (line.starts_with('#') && !line.starts_with("#!")) {
        return TrimBlanks(line.substr(1));
    }
    if (comments == ScriptComments::HashQuoteRem) {
        if (line.starts_with('\'')) {
            return TrimBlanks(line.substr(1));
        }
        if (StartsWithNoCase(line, "rem")) {
            return TrimBlanks(line.substr(3));
        }
    }
    return std::nullopt;
}

// The value of "ver ..." or "by ...": what follows the piece's first blank, or the whole
// piece when it has none.
std::string PieceValue(std::string_view piece) {
    const std::size_t blank = piece.find(' ');
    return std::string(TrimBlanks(blank == kNotFound ? piece : piece.substr(blank + 1)));
}

void ReadHeaderLine(std::string_view text, TVersionInfoRec& rec) {
    const std::size_t pv = FindWord(text, "ver");
    const std::size_t pb = FindWord(text, "by");
    // A line holding both words is read as "name ver x by y" (or "name by y ver x"):
    // the name ends at the first word, whose piece ends at the second.
    const std::size_t first = std::min(pv, pb);
    if (rec.ProductName.empty()) {
        std::string_view name = text.substr(0, first == kNotFound ? text.size() : first);
        while (!name.empty() && std::string_view(" #/*:;").find(name.front()) != kNotFound) {
            name.remove_prefix(1);
        }
        rec.ProductName = name;
    }
    const auto piece = [&](std::size_t at, std::size_t other) {
        return text.substr(at, other != kNotFound && other > at ? other - at : kNotFound);
    };
    if (rec.FileVersion.empty() && pv != kNotFound) {
        rec.FileVersion = PieceValue(piece(pv, pb));
    }
    if (rec.LegalCopyright.empty() && pb != kNotFound) {
        rec.LegalCopyright = PieceValue(piece(pb, pv));
    }
}

} // namespace

void ReadScriptVersionInfo(const std::filesystem::path& file, TVersionInfoRec& rec,
                           ScriptComments comments) {
    const auto head = ReadFileHead(file, kMaxHeadBytes);
    if (!head) {
        return;
    }
    Lines lines(*head);
    std::string_view line;
    for (int read = 0; read < kMaxHeaderLines; ++read) {
        if (!rec.ProductName.empty() && !rec.FileVersion.empty() && !rec.LegalCopyright.empty()) {
            break;
        }
        if (!lines.Next(line)) {
            break;
        }
        if (const auto text = HeaderText(line, comments)) {
            ReadHeaderLine(*text, rec);
        }
    }
}

std::string ReadScriptTitle(const std::filesystem::path& file) {
    const auto head = ReadFileHead(file, kMaxHeadBytes);
    if (!head) {
        return {};
    }
    Lines lines(*head);
    std::string_view line;
    if (!lines.Next(line)) {
        return {};
    }
    const std::size_t open = line.find("#!");
    if (open == kNotFound) {
        return {};
    }
    std::string_view title = line.substr(open + 2);
    if (const std::size_t close = title.find("!#"); close != kNotFound) {
        title = title.substr(0, close);
    }
    return std::string(TrimBlanks(title));
}

} // namespace kurofel
