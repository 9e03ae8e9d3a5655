/*
 * Checks TREParser and TREParseTree: syntax errors with their message and position, the shape of
 * the trees built for alternation, concatenation, "+", "?" and anchors, the code sets that classes
 * and "." denote, and SplitLeaves. Denotes flattens a set node into sorted, merged ranges, and
 * LeafRanges lists every leaf, so trees can be compared with plain range lists. After each parse,
 * and after each random SplitLeaves, the leaves must be disjoint while every node keeps the set it
 * denoted.
 */
#include "regexp/REParser.h"

#include "regexp/ERegExpParser.h"
#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kurofel {
namespace {

using test::ShowBytes;
using Ranges = std::vector<std::pair<unsigned, unsigned>>;

// The codes a node of leaves and alternations stands for, as sorted, merged ranges.
Ranges Denotes(const TREParseTree& tree, std::int32_t node) {
    // Walks the node with an explicit stack, collecting Leaf ranges, descending into Union, and
    // letting Never add nothing. Any other kind marks a failure.
    Ranges all;
    std::vector<std::int32_t> stack{node};
    while (!stack.empty()) {
        const TRENode& n = tree.Node(stack.back());
        stack.pop_back();
        if (n.kind == TRENodeKind::Leaf) {
            all.emplace_back(n.low, n.high);
        } else if (n.kind == TRENodeKind::Union) {
            stack.push_back(n.left);
            stack.push_back(n.right);
        } else if (n.kind != TRENodeKind::Never) {
            ADD_FAILURE() << "not a set node";
        }
    }
    std::sort(all.begin(), all.end());
    Ranges merged;
    for (const auto& r : all) {
        // Adjacent or overlapping ranges merge, e.g. {'a','w'} then {'x','x'}: since 'x' <= 'w' +
        // 1, the result is {'a','x'}. This is why split leaves still denote {'a','z'}.
        if (!merged.empty() && r.first <= merged.back().second + 1) {
            merged.back().second = std::max(merged.back().second, r.second);
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}

// Lists every leaf of the tree, sorted but not merged, so any overlap between leaves stays
// visible.
Ranges LeafRanges(const TREParseTree& tree) {
    Ranges leaves;
    for (const std::int32_t leaf : tree.Leaves()) {
        leaves.emplace_back(tree.Node(leaf).low, tree.Node(leaf).high);
    }
    std::sort(leaves.begin(), leaves.end());
    return leaves;
}

// Each leaf must end before the next leaf, in sorted order, begins.
void ExpectDisjointLeaves(const TREParseTree& tree) {
    const Ranges leaves = LeafRanges(tree);
    for (std::size_t i = 1; i < leaves.size(); ++i) {
        EXPECT_LT(leaves[i - 1].second, leaves[i].first);
    }
}

// Each pattern must throw ERegExpParser with the given message bytes and ErrorPos. With 101 nested
// parentheses the parse fails at 102, while 100 levels still parse.
TEST(REParser, SyntaxErrors) {
    struct Case {
        std::string pattern;
        std::string_view message;
        int position;
    };
    const Case cases[] = {
        {"a**", RegExpText::kCharacterOrLeftParenthesisNeeded, 4},
        {"*a", RegExpText::kCharacterOrLeftParenthesisNeeded, 2},
        {"+", RegExpText::kCharacterOrLeftParenthesisNeeded, 2},
        {"?", RegExpText::kCharacterOrLeftParenthesisNeeded, 2},
        {"]", RegExpText::kCharacterOrLeftParenthesisNeeded, 2},
        {"a)", RegExpText::kExtraCharacters, 3},
        {"(a", RegExpText::kRightParenthesisNeeded, 3},
        {"(a|b", RegExpText::kRightParenthesisNeeded, 5},
        {"[]", RegExpText::kBadCharacterClass, 3},
        {"[^]", RegExpText::kBadCharacterClass, 4},
        {"x[z-a]", RegExpText::kBadCharacterRange, 6},
        {std::string(101, '(') + "a" + std::string(101, ')'), RegExpText::kNestingTooDeep, 102},
    };
    for (const Case& c : cases) {
        TREParser parser(c.pattern);
        try {
            parser.Run();
            ADD_FAILURE() << "no error for " << c.pattern;
        } catch (const ERegExpParser& e) {
            EXPECT_EQ(ShowBytes(e.what()), ShowBytes(c.message)) << c.pattern;
            EXPECT_EQ(e.ErrorPos, c.position) << c.pattern;
        }
    }
    TREParser deepEnough(std::string(100, '(') + "a" + std::string(100, ')'));
    EXPECT_NO_THROW(deepEnough.Run());
}

struct Parsed {
    // The parser runs in the constructor, and Root and Node look nodes up by index through its
    // parse tree.
    explicit Parsed(std::string_view pattern) : parser(pattern) { parser.Run(); }
    const TRENode& Root() const { return Node(parser.ParseTree().Root()); }
    const TRENode& Node(std::int32_t index) const { return parser.ParseTree().Node(index); }
    TREParser parser;
};

// "" and "()" both give a single Empty root. An empty side of "|" becomes an Empty node.
TEST(REParser, TreeShapes) {
    EXPECT_EQ(Parsed("").Root().kind, TRENodeKind::Empty);
    EXPECT_EQ(Parsed("()").Root().kind, TRENodeKind::Empty);
    {
        const Parsed p("a|");
        ASSERT_EQ(p.Root().kind, TRENodeKind::Union);
        EXPECT_EQ(p.Node(p.Root().left).kind, TRENodeKind::Leaf);
        EXPECT_EQ(p.Node(p.Root().right).kind, TRENodeKind::Empty);
    }
    {
        const Parsed p("|a");
        ASSERT_EQ(p.Root().kind, TRENodeKind::Union);
        EXPECT_EQ(p.Node(p.Root().left).kind, TRENodeKind::Empty);
    }
    {
        // Left-deep: ((a|b)|c) and ((ab)c).
        const Parsed alternation("a|b|c");
        ASSERT_EQ(alternation.Root().kind, TRENodeKind::Union);
        EXPECT_EQ(alternation.Node(alternation.Root().left).kind, TRENodeKind::Union);
        EXPECT_EQ(alternation.Node(alternation.Root().right).low, 'c');
        const Parsed concatenation("abc");
        ASSERT_EQ(concatenation.Root().kind, TRENodeKind::Concat);
        EXPECT_EQ(concatenation.Node(concatenation.Root().left).kind, TRENodeKind::Concat);
        EXPECT_EQ(concatenation.Node(concatenation.Root().right).low, 'c');
    }
    {
        // "+" is the node followed by a closure of the same node.
        const Parsed p("a+");
        ASSERT_EQ(p.Root().kind, TRENodeKind::Concat);
        const TRENode& closure = p.Node(p.Root().right);
        ASSERT_EQ(closure.kind, TRENodeKind::Closure);
        // The closure refers to the same node index as its left sibling rather than a copy, and
        // this sharing is what lets nested "+" double the NFA.
        EXPECT_EQ(closure.left, p.Root().left);
    }
    {
        const Parsed p("a?");
        ASSERT_EQ(p.Root().kind, TRENodeKind::Union);
        EXPECT_EQ(p.Node(p.Root().right).kind, TRENodeKind::Empty);
    }
    {
        const Parsed p("^$");
        ASSERT_EQ(p.Root().kind, TRENodeKind::Concat);
        EXPECT_EQ(p.Node(p.Root().left).kind, TRENodeKind::LineHead);
        // Anchor nodes keep their own character in low.
        EXPECT_EQ(p.Node(p.Root().left).low, '^');
        EXPECT_EQ(p.Node(p.Root().right).kind, TRENodeKind::LineTail);
        EXPECT_EQ(p.Node(p.Root().right).low, '$');
    }
}

// "." covers codes 1 to 0xFCFC except 10 and 13. A negated class is the complement of its members
// within that same set, so "[^acb]" leaves 1-9, 11-12, 14 to 'a'-1, and 'd' upward.
// "[^\x0-\xFFFF]" therefore denotes nothing.
TEST(REParser, ClassesAndDotAsCodeSets) {
    struct Case {
        std::string pattern;
        Ranges codes;
    };
    const Case cases[] = {
        {".", {{1, 9}, {11, 12}, {14, 0xFCFC}}},
        {"[a-]", {{'-', '-'}, {'a', 'a'}}},
        {"[c-ea]", {{'a', 'a'}, {'c', 'e'}}},
        {"[^acb]", {{1, 9}, {11, 12}, {14, 'a' - 1}, {'d', 0xFCFC}}},
        {"[^\\n\\x1-\\x8]", {{9, 9}, {11, 12}, {14, 0xFCFC}}},
        {"[^\\x0-\\xFFFF]", {}},
        // Codes no text holds (0 and the reserved ones) are dropped from ranges.
        {"[\\x0-\\x2\\xFCF0-\\xFFFF]", {{1, 2}, {0xFCF0, 0xFCFF}}},
        {"\\x0", {}},
        {"\\xFFFD", {}},
    };
    for (const Case& c : cases) {
        TREParser parser(c.pattern);
        parser.Run();
        EXPECT_EQ(Denotes(parser.ParseTree(), parser.ParseTree().Root()), c.codes) << c.pattern;
        ExpectDisjointLeaves(parser.ParseTree());
    }
}

// The class [a-z] and the literal x are split into leaves a-w, x and y-z. The class's union tree
// then points at the very leaf index used by x, rather than at a separate copy.
TEST(REParser, ClassAndLiteralShareTheSplitLeaf) {
    TREParser parser("[a-z]x");
    parser.Run();
    const TREParseTree& tree = parser.ParseTree();
    EXPECT_EQ(LeafRanges(tree), (Ranges{{'a', 'w'}, {'x', 'x'}, {'y', 'z'}}));
    const TRENode& root = tree.Node(tree.Root());
    ASSERT_EQ(root.kind, TRENodeKind::Concat);
    const std::int32_t x = root.right;
    EXPECT_EQ(tree.Node(x).kind, TRENodeKind::Leaf);
    EXPECT_EQ(Denotes(tree, root.left), (Ranges{{'a', 'z'}}));
    // The class now reaches the very leaf of the literal.
    std::vector<std::int32_t> stack{root.left};
    bool reached = false;
    while (!stack.empty()) {
        const std::int32_t node = stack.back();
        stack.pop_back();
        reached = reached || node == x;
        if (tree.Node(node).kind == TRENodeKind::Union) {
            stack.push_back(tree.Node(node).left);
            stack.push_back(tree.Node(node).right);
        }
    }
    EXPECT_TRUE(reached);
}

// Over 200 seeded rounds, builds 1 to 12 random leaves in codes 1-40 plus unions of neighbouring
// pairs, and records what each node denotes. After SplitLeaves, the leaves must be disjoint and
// every recorded node must denote exactly the same ranges.
TEST(REParseTree, SplitLeavesKeepsEveryNodesSet) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        TREParseTree tree;
        std::vector<std::pair<std::int32_t, Ranges>> nodes;
        const int count = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) {
            const unsigned a = 1 + random() % 40;
            const unsigned b = 1 + random() % 40;
            const std::int32_t leaf = tree.MakeLeaf(static_cast<TRECode>(std::min(a, b)),
                                                    static_cast<TRECode>(std::max(a, b)));
            // A fresh leaf denotes its one range, recorded directly; unions are recorded through
            // Denotes before the split.
            nodes.push_back({leaf, {{std::min(a, b), std::max(a, b)}}});
        }
        // A few alternations over the leaves as well.
        for (int i = 0; i + 1 < count; i += 2) {
            const std::int32_t node =
                tree.MakeNode(TRENodeKind::Union, nodes[i].first, nodes[i + 1].first);
            nodes.push_back({node, Denotes(tree, node)});
        }
        tree.SplitLeaves();
        ExpectDisjointLeaves(tree);
        for (const auto& [node, codes] : nodes) {
            EXPECT_EQ(Denotes(tree, node), codes) << "round " << round;
        }
    }
}

} // namespace
} // namespace kurofel
