// The page tokenizer of the store plug-ins: turns the lines of a downloaded HTML page or
// XML item document into a flat list of tags and texts in document order. It builds no
// tree and treats comments, scripts and particular elements like any other tag.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kurofel {

// One blank-separated word of a tag: KEY=value, or a KEY alone.
class THTMLParam {
public:
    std::string Raw;   // the word as written
    std::string Key;   // the part before the first "=", ASCII letters upper-cased
    std::string Value; // the part after it, without one pair of surrounding double quotes

    void Parse(std::string_view text);
};

class THTMLTag {
public:
    std::string Raw;  // the text between "<" and ">" as written
    std::string Name; // the text up to the first blank, upper-cased: TD, /TR, !--
    std::vector<THTMLParam> Params;

    void SetTag(std::string_view text);
};

class THTMLText {
public:
    std::string Raw;  // the text between two tags as written
    std::string Text; // line feeds made blanks, blank runs shortened, entities decoded

    void SetText(std::string_view text);
};

// The parsers tell the two kinds apart by type: std::get_if<THTMLTag>(&item).
using THTMLItem = std::variant<THTMLTag, THTMLText>;

class THTMLParser {
public:
    std::vector<std::string> Lines; // the source lines, loaded by the caller
    std::vector<THTMLItem> Items;

    // Appends the items of Lines to Items (items already there stay).
    void Execute();
};

} // namespace kurofel
