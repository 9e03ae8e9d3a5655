// Thompson NFA of a parsed pattern. "^" and "$" become anchors only where they stand at the
// very start or end of every match path: "^" on an edge that leaves the initial state, "$"
// on an edge that enters the final state; elsewhere they are the literal characters.
#pragma once

#include "regexp/REParser.h"
#include "regexp/RegExpCodes.h"

#include <cstdint>
#include <vector>

namespace kurofel {

struct TRE_NFAEdge {
    TRECode low;
    TRECode high;
    std::int32_t target;
    std::int32_t next; // next edge of the same state, -1 at the end
};

class TRE_NFA {
public:
    static constexpr std::int32_t kNoEdge = -1;

    TRE_NFA(const TREParser& parser, TRECode lineHeadCode, TRECode lineTailCode);

    // Translates the parser's tree; raises ERegExpParser when the automaton would pass the
    // bounds of RegExpLimits.h.
    void Build();
    // Adds the states and edges that match `node` on the way from `from` to `to`; a node
    // shared by several parents is expanded once for each path that reaches it.
    void GenerateStateList(std::int32_t node, std::int32_t from, std::int32_t to);

    std::int32_t StateCount() const { return static_cast<std::int32_t>(firstEdge_.size()); }
    std::int32_t InitialState() const { return initialState_; }
    std::int32_t FinalState() const { return finalState_; }
    bool BeginsWithLineHead() const { return beginsWithLineHead_; }
    bool EndsWithLineTail() const { return endsWithLineTail_; }
    TRECode LineHeadCode() const { return lineHeadCode_; }
    TRECode LineTailCode() const { return lineTailCode_; }
    // True when a "^" or "$" became a literal edge, whose range may overlap a leaf's.
    bool HasLiteralMarks() const { return hasLiteralMarks_; }
    // Position reported by the size errors: the end of the parsed pattern.
    std::int32_t ErrorPosition() const { return parser_.Scanner().Position(); }

    // Edges of a state, newest first.
    std::int32_t FirstEdge(std::int32_t state) const {
        return firstEdge_[static_cast<std::size_t>(state)];
    }
    const TRE_NFAEdge& Edge(std::int32_t edge) const {
        return edges_[static_cast<std::size_t>(edge)];
    }
    std::size_t EdgeCount() const { return edges_.size(); }

private:
    std::int32_t AddState();
    void AddEdge(std::int32_t from, TRECode low, TRECode high, std::int32_t to);

    const TREParser& parser_;
    std::vector<std::int32_t> firstEdge_;
    std::vector<TRE_NFAEdge> edges_;
    std::int32_t initialState_ = 0;
    std::int32_t finalState_ = 1;
    bool beginsWithLineHead_ = false;
    bool endsWithLineTail_ = false;
    bool hasLiteralMarks_ = false;
    TRECode lineHeadCode_;
    TRECode lineTailCode_;
};

} // namespace kurofel
