/*
 * Builds the syntax tree in a flat node vector addressed by index, so nodes refer to each other by
 * position and a node can be rewritten in place. Leaves are deduplicated by their range through
 * leafByRange_, and leaves_ keeps them in creation order. After a whole pattern is built,
 * SplitLeaves cuts overlapping leaves into disjoint atoms and overwrites each cut leaf with a
 * union of shared segment nodes, so every node that pointed at the old leaf still denotes the same
 * codes.
 */
#include "regexp/REParseTree.h"

#include "common/Exceptions.h"
#include "regexp/ERegExpParser.h"

#include <algorithm>
#include <string>

namespace kurofel {

namespace {

// Packs low into the upper 16 bits and high into the lower 16, so the range [0x41, 0x5A] keys as
// 0x0041005A; ranges with both ends within 16 bits get distinct keys.
std::uint32_t RangeKey(TRECode low, TRECode high) {
    return static_cast<std::uint32_t>(low) << 16 | high;
}

} // namespace

// Appends a copy and returns its index; indices stay valid because nodes are never removed, only
// overwritten in SplitLeaves or dropped all at once by Clear.
std::int32_t TREParseTree::Add(const TRENode& node) {
    nodes_.push_back(node);
    return static_cast<std::int32_t>(nodes_.size() - 1);
}

std::int32_t TREParseTree::MakeNode(TRENodeKind kind, std::int32_t left, std::int32_t right) {
    TRENode node{kind};
    node.left = left;
    node.right = right;
    return Add(node);
}

// try_emplace inserts a placeholder only when the range is new, and the real index is written once
// the node exists, so a repeated range returns the first leaf and leaves_ lists each range once.
std::int32_t TREParseTree::MakeLeaf(TRECode low, TRECode high) {
    const auto [it, added] = leafByRange_.try_emplace(RangeKey(low, high), 0);
    if (added) {
        TRENode node{TRENodeKind::Leaf};
        node.low = low;
        node.high = high;
        it->second = Add(node);
        leaves_.push_back(it->second);
    }
    return it->second;
}

// Clamping drops the parts outside the text codes without error; an inverted or fully clamped
// range yields kNoNode instead of a leaf.
std::int32_t TREParseTree::MakeRange(unsigned low, unsigned high) {
    low = std::max<unsigned>(low, kFirstTextCode);
    high = std::min<unsigned>(high, kLastTextCode);
    if (high < low) {
        return kNoNode;
    }
    return MakeLeaf(static_cast<TRECode>(low), static_cast<TRECode>(high));
}

// Anchors are not deduplicated like leaves: each "^" or "$" gets its own node, with its literal
// code in both range ends so it can fall back to the character.
std::int32_t TREParseTree::MakeMark(TRENodeKind kind, TRECode literal) {
    TRENode node{kind};
    node.low = literal;
    node.high = literal;
    return Add(node);
}

// Three leaves around the gaps at LF and CR, joined as (low | middle) | high.
std::int32_t TREParseTree::AnyChar() {
    const std::int32_t low = MakeRange(kFirstTextCode, kLineFeed - 1);
    const std::int32_t middle = MakeRange(kLineFeed + 1, kCarriageReturn - 1);
    const std::int32_t high = MakeRange(kCarriageReturn + 1, kLastAnyCharCode);
    return MakeNode(TRENodeKind::Union, MakeNode(TRENodeKind::Union, low, middle), high);
}

// The range map must be emptied with the nodes, or MakeLeaf would hand out indices into the
// cleared vector.
void TREParseTree::Clear() {
    nodes_.clear();
    leaves_.clear();
    leafByRange_.clear();
    root_ = kNoNode;
}

// Every leaf that overlaps another is cut at the ends of all leaves into "atoms", the
// largest ranges inside which every code lies in the same leaves. To keep the tree small
// when many ranges nest, a leaf becomes the alternation of the few segments of a balanced
// tree over the atoms that cover it, and segments are shared between leaves.
void TREParseTree::SplitLeaves() {
    // With fewer than two leaves nothing can overlap.
    if (leaves_.size() < 2) {
        return;
    }
    // Each leaf gives its start and one past its end; after sort and unique, consecutive cuts
    // bound the atoms. E.g. leaves [a-z] and [m-p] give cuts a, m, q, {, so the atoms are [a-l],
    // [m-p], [q-z].
    std::vector<std::uint32_t> cuts;
    cuts.reserve(leaves_.size() * 2);
    for (const std::int32_t leaf : leaves_) {
        cuts.push_back(Node(leaf).low);
        cuts.push_back(Node(leaf).high + 1u);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    // A leaf is split only when some cut falls strictly inside it; in the example [m-p] has no cut
    // after m within it, so it stays a leaf while [a-z] is split.
    std::vector<std::int32_t> toSplit;
    for (const std::int32_t leaf : leaves_) {
        const auto next = std::upper_bound(cuts.begin(), cuts.end(), Node(leaf).low);
        if (next != cuts.end() && *next <= Node(leaf).high) {
            toSplit.push_back(leaf);
        }
    }
    if (toSplit.empty()) {
        return;
    }

    // segment(lo, hi) below covers atoms lo to hi-1.
    const std::size_t atomCount = cuts.size() - 1;
    std::unordered_map<std::uint64_t, std::int32_t> segments;
    // A single atom is a leaf through MakeLeaf, which reuses a leaf of that exact range; a longer
    // span is the union of its two halves, cached by (lo, hi) so leaves sharing a span share the
    // node.
    auto segment = [&](auto& self, std::size_t lo, std::size_t hi) -> std::int32_t {
        if (hi - lo == 1) {
            return MakeLeaf(static_cast<TRECode>(cuts[lo]), static_cast<TRECode>(cuts[hi] - 1));
        }
        // Unique per (lo, hi) because hi never exceeds atomCount.
        const std::uint64_t key = static_cast<std::uint64_t>(lo) * (atomCount + 1) + hi;
        if (const auto found = segments.find(key); found != segments.end()) {
            return found->second;
        }
        const std::size_t mid = lo + (hi - lo) / 2;
        const std::int32_t left = self(self, lo, mid);
        const std::int32_t right = self(self, mid, hi);
        const std::int32_t node = MakeNode(TRENodeKind::Union, left, right);
        segments.emplace(key, node);
        return node;
    };
    std::vector<std::int32_t> parts;
    // Like a segment-tree query, collects in left-to-right order the maximal balanced-tree spans
    // that lie inside atoms [first, last).
    auto decompose = [&](auto& self, std::size_t lo, std::size_t hi, std::size_t first,
                         std::size_t last) -> void {
        if (last <= lo || hi <= first) {
            return;
        }
        if (first <= lo && hi <= last) {
            parts.push_back(segment(segment, lo, hi));
            return;
        }
        const std::size_t mid = lo + (hi - lo) / 2;
        self(self, lo, mid, first, last);
        self(self, mid, hi, first, last);
    };

    // Sized before any new node is made; nodes added while splitting have higher indices, which is
    // why the erase below checks the bound.
    std::vector<bool> isSplit(nodes_.size(), false);
    for (const std::int32_t leaf : toSplit) {
        const TRECode low = Node(leaf).low;
        const TRECode high = Node(leaf).high;
        // Both ends of a leaf are cuts, so lower_bound finds exactly the atom where it starts and
        // the one just past its end.
        const auto first = static_cast<std::size_t>(
            std::lower_bound(cuts.begin(), cuts.end(), low) - cuts.begin());
        const auto last = static_cast<std::size_t>(
            std::lower_bound(cuts.begin(), cuts.end(), high + 1u) - cuts.begin());
        parts.clear();
        decompose(decompose, 0, atomCount, first, last);
        // A leaf that has a cut inside spans at least two atoms, so it must come out as several
        // parts or as one union segment; anything else means the cuts are inconsistent.
        if (parts.empty() || (parts.size() == 1 && Node(parts[0]).kind != TRENodeKind::Union)) {
            throw Exception(std::string(RegExpText::kParseTreeFault));
        }
        // The leaf turns into an alternation in place, so every node that refers to it
        // now refers to its pieces.
        TRENode alternation{TRENodeKind::Union};
        // A single part is itself a union, so its children are copied into the leaf's slot. Three
        // parts p0, p1, p2 become (p0 | p1) | p2.
        if (parts.size() == 1) {
            alternation.left = Node(parts[0]).left;
            alternation.right = Node(parts[0]).right;
        } else {
            std::int32_t head = parts[0];
            for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
                head = MakeNode(TRENodeKind::Union, head, parts[i]);
            }
            alternation.left = head;
            alternation.right = parts.back();
        }
        // The key is dropped so a later MakeLeaf for this range builds a new leaf instead of
        // returning what is now a union.
        leafByRange_.erase(RangeKey(low, high));
        nodes_[static_cast<std::size_t>(leaf)] = alternation;
        isSplit[static_cast<std::size_t>(leaf)] = true;
    }
    // Only the split leaves leave the list; atom leaves that MakeLeaf created while splitting were
    // appended and stay.
    std::erase_if(leaves_, [&](std::int32_t leaf) {
        return static_cast<std::size_t>(leaf) < isSplit.size() &&
               isSplit[static_cast<std::size_t>(leaf)];
    });
}

} // namespace kurofel
