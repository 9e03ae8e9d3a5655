// A page cut into the tags and texts a list reader walks, for checking the
// page layouts: tags keep their raw text, texts are trimmed and their markup
// entities decoded (blank texts are left out); CP932 pages are read as UTF-8 first.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kurofel::samplestore::test {

struct PageItem {
    bool isTag = false;
    std::string text; // a tag's text between "<" and ">", or the trimmed text

    friend bool operator==(const PageItem&, const PageItem&) = default;
};

inline PageItem Tag(std::string text) {
    return {true, std::move(text)};
}
inline PageItem Text(std::string text) {
    return {false, std::move(text)};
}

inline std::string TrimPageText(std::string_view text) {
    constexpr std::string_view fullWidthBlank = "　";
    for (;;) {
        if (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) {
            text.remove_prefix(1);
        } else if (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) {
            text.remove_suffix(1);
        } else if (text.starts_with(fullWidthBlank)) {
            text.remove_prefix(fullWidthBlank.size());
        } else if (text.ends_with(fullWidthBlank)) {
            text.remove_suffix(fullWidthBlank.size());
        } else {
            return std::string(text);
        }
    }
}

// The four entities the pages use for markup characters.
inline std::string DecodeMarkup(std::string_view text) {
    static constexpr std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool decoded = false;
        for (const auto& [entity, c] : entities) {
            if (text.substr(i).starts_with(entity)) {
                out += c;
                i += entity.size();
                decoded = true;
                break;
            }
        }
        if (!decoded) {
            out += text[i++];
        }
    }
    return out;
}

inline std::vector<PageItem> PageItems(std::string_view utf8Page) {
    std::vector<PageItem> items;
    std::string buffer;
    bool inTag = false;
    const auto flushText = [&] {
        auto text = DecodeMarkup(TrimPageText(buffer));
        if (!text.empty()) {
            items.push_back(Text(std::move(text)));
        }
        buffer.clear();
    };
    for (const char c : utf8Page) {
        if (c == '<' && !inTag) {
            flushText();
            inTag = true;
        } else if (c == '>' && inTag) {
            items.push_back(Tag(buffer));
            buffer.clear();
            inTag = false;
        } else {
            buffer += c;
        }
    }
    if (!inTag) {
        flushText();
    }
    return items;
}

// The texts between the items at [from, to) of `items`.
inline std::vector<std::string> TextsOf(const std::vector<PageItem>& items, std::size_t from,
                                        std::size_t to) {
    std::vector<std::string> texts;
    for (std::size_t i = from; i < to && i < items.size(); ++i) {
        if (!items[i].isTag) {
            texts.push_back(items[i].text);
        }
    }
    return texts;
}

} // namespace kurofel::samplestore::test
