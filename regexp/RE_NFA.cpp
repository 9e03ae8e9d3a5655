/*
 * Builds a Thompson NFA from the parser's tree. States are indices into firstEdge_, and all edges
 * share one vector, each state chaining its own through `next`. Build resets both vectors, makes
 * the initial and final states, then GenerateStateList walks the tree with an explicit stack,
 * adding states and edges between the `from` and `to` of each work item. Passing a size bound
 * raises ERegExpParser at the parser's scanner position.
 */
#include "regexp/RE_NFA.h"

#include "common/Exceptions.h"
#include "regexp/ERegExpParser.h"
#include "regexp/RegExpLimits.h"

#include <string>

namespace kurofel {

TRE_NFA::TRE_NFA(const TREParser& parser, TRECode lineHeadCode, TRECode lineTailCode)
    : parser_(parser), lineHeadCode_(lineHeadCode), lineTailCode_(lineTailCode) {}

std::int32_t TRE_NFA::AddState() {
    if (firstEdge_.size() >= kMaxNfaStates) {
        throw ERegExpParser(RegExpText::kNfaTooLarge, ErrorPosition());
    }
    firstEdge_.push_back(kNoEdge);
    return static_cast<std::int32_t>(firstEdge_.size() - 1);
}

// The new edge takes the old head as `next` and becomes the head, so each state's list runs newest
// first.
void TRE_NFA::AddEdge(std::int32_t from, TRECode low, TRECode high, std::int32_t to) {
    if (edges_.size() >= kMaxNfaEdges) {
        throw ERegExpParser(RegExpText::kNfaTooLarge, ErrorPosition());
    }
    auto& head = firstEdge_[static_cast<std::size_t>(from)];
    edges_.push_back({low, high, to, head});
    head = static_cast<std::int32_t>(edges_.size() - 1);
}

// Clearing first makes the initial and final states 0 and 1 again, so Build can be run twice.
void TRE_NFA::Build() {
    firstEdge_.clear();
    edges_.clear();
    beginsWithLineHead_ = false;
    endsWithLineTail_ = false;
    hasLiteralMarks_ = false;
    initialState_ = AddState();
    finalState_ = AddState();
    GenerateStateList(parser_.ParseTree().Root(), initialState_, finalState_);
}

// Walks the tree with an explicit stack in the order a recursive walk would take, so that
// deep trees cannot exhaust the call stack and states are numbered as the recursion would.
void TRE_NFA::GenerateStateList(std::int32_t node, std::int32_t from, std::int32_t to) {
    // A work item with this node adds an empty move (the closing moves of a closure).
    constexpr std::int32_t kEmptyMove = -1;
    struct Work {
        std::int32_t node;
        std::int32_t from;
        std::int32_t to;
    };
    const TREParseTree& tree = parser_.ParseTree();
    std::vector<Work> stack{{node, from, to}};
    std::size_t steps = 0;
    while (!stack.empty()) {
        // Copied rather than referenced, because the pushes below may reallocate the stack.
        const Work work = stack.back();
        stack.pop_back();
        // Alternatives that make no edge (ranges no text holds) cost time all the same.
        if (++steps > kMaxNfaWork) {
            throw ERegExpParser(RegExpText::kNfaTooLarge, ErrorPosition());
        }
        if (work.node == kEmptyMove) {
            AddEdge(work.from, kEmptyMoveCode, kEmptyMoveCode, work.to);
            continue;
        }
        const TRENode& n = tree.Node(work.node);
        switch (n.kind) {
        case TRENodeKind::Leaf:
            AddEdge(work.from, n.low, n.high, work.to);
            break;
        case TRENodeKind::LineHead:
            // In "^a" the "^" gets the initial state as `from` and becomes an anchor; in "a^" it
            // gets the middle state of the concatenation and stays a literal edge.
            if (work.from == initialState_) {
                beginsWithLineHead_ = true;
                AddEdge(work.from, lineHeadCode_, lineHeadCode_, work.to);
            } else {
                hasLiteralMarks_ = true;
                AddEdge(work.from, n.low, n.high, work.to);
            }
            break;
        case TRENodeKind::LineTail:
            if (work.to == finalState_) {
                endsWithLineTail_ = true;
                AddEdge(work.from, lineTailCode_, lineTailCode_, work.to);
            } else {
                hasLiteralMarks_ = true;
                AddEdge(work.from, n.low, n.high, work.to);
            }
            break;
        // Right is pushed first so left is popped first, and the middle state is numbered before
        // any state of the left side.
        case TRENodeKind::Concat: {
            const std::int32_t middle = AddState();
            stack.push_back({n.right, middle, work.to});
            stack.push_back({n.left, work.from, middle});
            break;
        }
        case TRENodeKind::Union:
            stack.push_back({n.right, work.from, work.to});
            stack.push_back({n.left, work.from, work.to});
            break;
        // For "a*" from 0 to 1 this makes states 2 and 3 with edges 0→2 empty, 2→3 on 'a', 3→2
        // empty and 2→1 empty, the body being popped first.
        case TRENodeKind::Closure: {
            const std::int32_t s1 = AddState();
            const std::int32_t s2 = AddState();
            AddEdge(work.from, kEmptyMoveCode, kEmptyMoveCode, s1);
            stack.push_back({kEmptyMove, s1, work.to});
            stack.push_back({kEmptyMove, s2, s1});
            stack.push_back({n.left, s1, s2});
            break;
        }
        case TRENodeKind::Empty:
            AddEdge(work.from, kEmptyMoveCode, kEmptyMoveCode, work.to);
            break;
        // No edge is added, so no path passes through this node.
        case TRENodeKind::Never:
            break;
        default:
            throw Exception(std::string(RegExpText::kNfaFault));
        }
    }
}

} // namespace kurofel
