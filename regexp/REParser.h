// Recursive-descent parser from a pattern to its syntax tree; lives for one compilation.
#pragma once

#include "regexp/REParseTree.h"
#include "regexp/REScanner.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace kurofel {

class TREParser {
public:
    explicit TREParser(std::string_view pattern);

    // Parses the whole pattern into the tree; raises ERegExpParser.
    void Run();

    TREParseTree& ParseTree() { return tree_; }
    const TREParseTree& ParseTree() const { return tree_; }
    const TREScanner& Scanner() const { return scanner_; }

private:
    std::int32_t Regexp();
    std::int32_t Term();
    std::int32_t Factor();
    std::int32_t Primary();
    std::int32_t CharClass();
    std::int32_t NegativeCharClass();
    // Member ranges of a class up to its "]", clamped to text codes, in the written order.
    std::vector<std::pair<unsigned, unsigned>> ClassMembers();
    void Next() { token_ = scanner_.GetToken(); }

    TREParseTree tree_;
    TREScanner scanner_;
    int token_ = tkEnd;
    int depth_ = 0;
};

} // namespace kurofel
