// The syntax tree of one pattern: interior nodes over leaves that are ranges of character
// codes. After SplitLeaves every two leaves are disjoint or the same leaf, which lets the
// automaton key its transitions by whole ranges.
#pragma once

#include "regexp/RegExpCodes.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kurofel {

enum class TRENodeKind : std::uint8_t {
    Leaf = 0,     // a range of codes
    LineHead = 1, // "^": an anchor or the literal character (decided by the NFA)
    LineTail = 2, // "$": likewise
    Concat = 3,
    Union = 4,
    Closure = 5, // zero or more
    Empty = 6,   // matches the empty string
    Never = 7,   // matches nothing (a range that holds no text code)
};

struct TRENode {
    TRENodeKind kind;
    TRECode low = 0; // leaf range; for an anchor its literal code
    TRECode high = 0;
    std::int32_t left = -1;  // Concat, Union: left; Closure: child
    std::int32_t right = -1; // Concat, Union: right
};

class TREParseTree {
public:
    static constexpr std::int32_t kNoNode = -1;

    std::int32_t MakeNode(TRENodeKind kind, std::int32_t left = kNoNode,
                          std::int32_t right = kNoNode);
    // The leaf for exactly [low, high], made when there is none yet.
    std::int32_t MakeLeaf(TRECode low, TRECode high);
    // The leaf for [low, high] clamped to the codes a text can hold; kNoNode when nothing is
    // left.
    std::int32_t MakeRange(unsigned low, unsigned high);
    // An anchor node that falls back to its literal code.
    std::int32_t MakeMark(TRENodeKind kind, TRECode literal);
    // ".": every code but NUL, LF, CR and codes above 0xFCFC.
    std::int32_t AnyChar();
    // Makes the leaves pairwise disjoint or equal; every node keeps the set it denotes.
    void SplitLeaves();
    void Clear();

    std::int32_t Root() const { return root_; }
    void SetRoot(std::int32_t node) { root_ = node; }
    const TRENode& Node(std::int32_t index) const {
        return nodes_[static_cast<std::size_t>(index)];
    }
    std::size_t NodeCount() const { return nodes_.size(); }
    // Leaves in list order.
    const std::vector<std::int32_t>& Leaves() const { return leaves_; }

private:
    std::int32_t Add(const TRENode& node);

    std::vector<TRENode> nodes_;
    std::vector<std::int32_t> leaves_;
    std::unordered_map<std::uint32_t, std::int32_t> leafByRange_;
    std::int32_t root_ = kNoNode;
};

} // namespace kurofel
