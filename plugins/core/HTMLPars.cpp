#include "plugins/core/HTMLPars.h"

#include "platform/cp932.h"
#include "plugins/core/HtmlEntities.h"

namespace kurofel {
namespace {

// Upper-cases ASCII letters only. The trail byte of a double-byte character is passed
// over with its lead byte: many kanji (出 8F 6F, 格 8A 69) have a letter as trail byte.
std::string UpperCaseName(std::string_view s) {
    std::string out(s);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (cp932::IsLeadByte(c)) {
            ++i;
        } else if (c >= 'a' && c <= 'z') {
            out[i] = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

} // namespace

void THTMLParam::Parse(std::string_view text) {
    Raw.assign(text);
    std::string_view key = text;
    Value.clear();
    const std::size_t equals = text.find('=');
    if (equals != std::string_view::npos) {
        key = text.substr(0, equals);
        std::string_view value = text.substr(equals + 1);
        if (value.size() > 1 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        Value.assign(value);
    }
    Key = UpperCaseName(key);
}

void THTMLTag::SetTag(std::string_view text) {
    Raw.assign(text);
    Params.clear();
    const std::size_t blank = text.find(' ');
    Name = UpperCaseName(text.substr(0, blank));
    if (blank == std::string_view::npos) {
        return;
    }
    // Only the blank separates words, and not inside double quotes: HREF="a b" is one.
    std::size_t pos = blank + 1;
    while (pos < text.size()) {
        const std::size_t start = pos;
        bool quoted = false;
        while (pos < text.size() && (quoted || text[pos] != ' ')) {
            if (text[pos] == '"') {
                quoted = !quoted;
            }
            ++pos;
        }
        if (pos > start) {
            Params.emplace_back().Parse(text.substr(start, pos - start));
        }
        ++pos;
    }
}

void THTMLText::SetText(std::string_view text) {
    Raw.assign(text);
    std::string flat;
    flat.reserve(text.size());
    for (char c : text) {
        if (c == '\n') {
            c = ' ';
        }
        if (c == ' ' && !flat.empty() && flat.back() == ' ') {
            continue;
        }
        flat.push_back(c);
    }
    Text = DecodeEntities(flat);
}

void THTMLParser::Execute() {
    std::string text;
    std::string tag;
    bool inTag = false;

    auto addText = [&] {
        std::get<THTMLText>(Items.emplace_back(std::in_place_type<THTMLText>)).SetText(text);
        text.clear();
    };
    auto addTag = [&] {
        std::get<THTMLTag>(Items.emplace_back(std::in_place_type<THTMLTag>)).SetTag(tag);
        tag.clear();
    };

    // "<" and ">" are never trail bytes of CP932 characters, so a byte walk is safe.
    for (const std::string& line : Lines) {
        std::size_t pos = 0;
        while (pos < line.size()) {
            std::size_t mark = pos;
            while (mark < line.size() && line[mark] != '<' && line[mark] != '>') {
                ++mark;
            }
            (inTag ? tag : text).append(line, pos, mark - pos);
            if (mark == line.size()) {
                break;
            }
            if (line[mark] == '<') {
                if (!inTag && !text.empty()) {
                    addText();
                }
                inTag = true;
            } else {
                // Also an empty tag, and also a ">" with no "<" before it.
                addTag();
                inTag = false;
            }
            pos = mark + 1;
        }
        // A tag running over several lines has them joined without a separator.
        if (!inTag && !text.empty()) {
            text.push_back('\n');
        }
    }
    if (!tag.empty()) {
        addTag();
    }
    if (!text.empty()) {
        addText();
    }
}

} // namespace kurofel
