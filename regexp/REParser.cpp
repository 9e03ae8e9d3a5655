/*
 * Parses a pattern by recursive descent over tokens from TREScanner, holding one token of
 * lookahead in token_: Regexp handles "|", Term concatenation, Factor the postfix operators and
 * Primary single items and classes. Each routine expects token_ to hold its first token and leaves
 * it on the first token it did not consume, so Run primes it with Next before calling Regexp.
 * Nodes go into tree_, and once the whole pattern has parsed its leaves are split so that they are
 * pairwise disjoint or equal.
 */
#include "regexp/REParser.h"

#include "regexp/ERegExpParser.h"
#include "regexp/RegExpLimits.h"

#include <algorithm>

namespace kurofel {

namespace {

// Tokens that end a concatenation; an empty alternative, such as the left side of "|a", becomes an
// Empty node in Term.
bool EndsTerm(int token) {
    return token == tkUnion || token == tkRPar || token == tkEnd;
}

} // namespace

TREParser::TREParser(std::string_view pattern) : scanner_(pattern) {}

void TREParser::Run() {
    tree_.Clear();
    depth_ = 0;
    Next();
    tree_.SetRoot(Regexp());
    // Anything left after the top-level Regexp, such as an unmatched ")", is reported here.
    if (token_ != tkEnd) {
        throw ERegExpParser(RegExpText::kExtraCharacters, scanner_.Position());
    }
    tree_.SplitLeaves();
}

std::int32_t TREParser::Regexp() {
    std::int32_t node = Term();
    while (token_ == tkUnion) {
        Next();
        node = tree_.MakeNode(TRENodeKind::Union, node, Term());
    }
    return node;
}

std::int32_t TREParser::Term() {
    if (EndsTerm(token_)) {
        return tree_.MakeNode(TRENodeKind::Empty);
    }
    std::int32_t node = Factor();
    while (!EndsTerm(token_)) {
        node = tree_.MakeNode(TRENodeKind::Concat, node, Factor());
    }
    return node;
}

// Only one postfix operator is taken, so in "a**" the second "*" starts a new factor in Term, and
// Primary rejects it.
std::int32_t TREParser::Factor() {
    const std::int32_t primary = Primary();
    switch (token_) {
    case tkStar:
        Next();
        return tree_.MakeNode(TRENodeKind::Closure, primary);
    // x+ is x followed by x*, with both referring to the same primary node index rather than to
    // copies.
    case tkPlus:
        Next();
        return tree_.MakeNode(TRENodeKind::Concat, primary,
                              tree_.MakeNode(TRENodeKind::Closure, primary));
    case tkQMark:
        Next();
        return tree_.MakeNode(TRENodeKind::Union, primary, tree_.MakeNode(TRENodeKind::Empty));
    default:
        return primary;
    }
}

std::int32_t TREParser::Primary() {
    std::int32_t node = TREParseTree::kNoNode;
    switch (token_) {
    // A code that clamping empties becomes Never, so the pattern still parses but that character
    // matches nothing.
    case tkChar:
        node = tree_.MakeRange(scanner_.Code(), scanner_.Code());
        if (node == TREParseTree::kNoNode) {
            node = tree_.MakeNode(TRENodeKind::Never);
        }
        Next();
        return node;
    case tkLPar:
        // depth_ is decremented only on a successful close; every failure throws out of the whole
        // parse, and Run resets the count.
        if (++depth_ > kMaxNestingDepth) {
            throw ERegExpParser(RegExpText::kNestingTooDeep, scanner_.Position());
        }
        Next();
        node = Regexp();
        if (token_ != tkRPar) {
            throw ERegExpParser(RegExpText::kRightParenthesisNeeded, scanner_.Position());
        }
        --depth_;
        Next();
        return node;
    case tkLBra:
        // Next follows because the class routines stop with token_ on the "]" instead of consuming
        // it.
        node = CharClass();
        Next();
        return node;
    case tkNegLBra:
        node = NegativeCharClass();
        Next();
        return node;
    case tkDot:
        Next();
        return tree_.AnyChar();
    case tkLineHead:
        node = tree_.MakeMark(TRENodeKind::LineHead, '^');
        Next();
        return node;
    case tkLineTail:
        node = tree_.MakeMark(TRENodeKind::LineTail, '$');
        Next();
        return node;
    default:
        throw ERegExpParser(RegExpText::kCharacterOrLeftParenthesisNeeded, scanner_.Position());
    }
}

std::vector<std::pair<unsigned, unsigned>> TREParser::ClassMembers() {
    std::vector<std::pair<unsigned, unsigned>> members;
    // Moves past "[" or "[^", after which the scanner is in class mode; an empty class "[]" is
    // rejected.
    Next();
    if (token_ == tkRBra) {
        throw ERegExpParser(RegExpText::kBadCharacterClass, scanner_.Position());
    }
    // The class scanner yields only members and the closing bracket (or raises).
    while (token_ != tkRBra) {
        // Single members and ranges share this path, a tkChar member using its code as both ends;
        // a member lying wholly outside the text codes is dropped.
        const unsigned low = std::max<unsigned>(scanner_.Code(), kFirstTextCode);
        const unsigned high = std::min<unsigned>(
            token_ == tkRange ? scanner_.HighCode() : scanner_.Code(), kLastTextCode);
        if (low <= high) {
            members.emplace_back(low, high);
        }
        Next();
    }
    return members;
}

std::int32_t TREParser::CharClass() {
    std::int32_t node = TREParseTree::kNoNode;
    // Members form a left-leaning union chain in written order; a class whose members all clamp
    // away is Never.
    for (const auto& [low, high] : ClassMembers()) {
        const std::int32_t leaf = tree_.MakeRange(low, high);
        node =
            node == TREParseTree::kNoNode ? leaf : tree_.MakeNode(TRENodeKind::Union, node, leaf);
    }
    return node == TREParseTree::kNoNode ? tree_.MakeNode(TRENodeKind::Never) : node;
}

// "." minus the members: the ranges of "." that no member covers.
std::int32_t TREParser::NegativeCharClass() {
    auto members = ClassMembers();
    // Sorting by low end lets one walk compute the complement. E.g. members [b-d] and [c-f]
    // against the range [a, z]: [a, a] is appended, next moves to e and then g, and [g, z] is
    // appended.
    std::sort(members.begin(), members.end());
    const std::pair<unsigned, unsigned> anyChar[] = {
        {kFirstTextCode, kLineFeed - 1},
        {kLineFeed + 1, kCarriageReturn - 1},
        {kCarriageReturn + 1, kLastAnyCharCode},
    };
    std::int32_t node = TREParseTree::kNoNode;
    auto append = [&](unsigned low, unsigned high) {
        const std::int32_t leaf = tree_.MakeRange(low, high);
        node =
            node == TREParseTree::kNoNode ? leaf : tree_.MakeNode(TRENodeKind::Union, node, leaf);
    };
    std::size_t m = 0;
    for (auto [low, high] : anyChar) {
        // A member ending below this range is below every later range too, so m only moves
        // forward.
        while (m < members.size() && members[m].second < low) {
            ++m;
        }
        // Members are sorted by low end; walk the ones that reach into [low, high].
        unsigned next = low;
        for (std::size_t k = m; k < members.size() && members[k].first <= high; ++k) {
            if (members[k].first > next) {
                append(next, members[k].first - 1);
            }
            // next is the first code not yet known to be covered; overlapping members can only
            // push it forward.
            next = std::max(next, members[k].second + 1);
            if (next > high) {
                break;
            }
        }
        if (next <= high) {
            append(next, high);
        }
    }
    return node == TREParseTree::kNoNode ? tree_.MakeNode(TRENodeKind::Never) : node;
}

} // namespace kurofel
