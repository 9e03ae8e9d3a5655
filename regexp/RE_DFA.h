// The deterministic automaton of a pattern, made from its NFA by subset construction on
// demand: a state's transitions are worked out the first time a search leaves it, and the
// states live in a bounded cache that is emptied when full (the NFA kept here rebuilds them).
// Transitions carry whole code ranges, sorted by low code and never overlapping, so a step is
// a search in one short sorted array. Matching grows the cache: one thread at a time.
#pragma once

#include "regexp/RE_NFA.h"
#include "regexp/RegExpCodes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace kurofel {

struct TRE_DFATransition {
    TRECode low;
    TRECode high;
    std::int32_t target;
};

// The NFA as the automaton keeps it: per state its empty moves and its moves on code ranges,
// each in the NFA's list order (newest first).
struct TRE_NFAGraph {
    std::vector<std::uint32_t> emptyFirst; // per state, into emptyTargets; one past the end
    std::vector<std::int32_t> emptyTargets;
    std::vector<std::uint32_t> moveFirst; // per state, into moves
    std::vector<TRE_DFATransition> moves;
    std::int32_t initialState = 0;
    std::int32_t finalState = 1;
    bool literalMarks = false;

    std::int32_t StateCount() const { return static_cast<std::int32_t>(emptyFirst.size()) - 1; }
};

// Bounds of the state cache; reaching one empties the cache.
struct TRE_DFACacheLimits {
    std::size_t states;
    std::size_t transitions;
    std::size_t setEntries; // NFA states held by all the cached states together
};

class TRE_DFA {
public:
    static constexpr std::int32_t kNoState = -1;

    // `nfa` is read only by Build and may be freed afterwards.
    explicit TRE_DFA(const TRE_NFA& nfa);
    TRE_DFA(const TRE_NFA& nfa, const TRE_DFACacheLimits& limits);

    // Takes over the NFA and makes the initial state. Raises nothing: no pattern is too
    // large for an automaton built on demand.
    void Build();

    std::int32_t InitialState() const { return 0; }
    // States in the cache now.
    std::int32_t StateCount() const { return static_cast<std::int32_t>(states_.size()); }
    // Times the cache was emptied; state numbers from before an emptying mean nothing after
    // it (the initial state stays 0).
    std::uint64_t Flushes() const { return flushes_; }
    bool BeginsWithLineHead() const { return beginsWithLineHead_; }
    bool EndsWithLineTail() const { return endsWithLineTail_; }
    // The codes the NFA gave its anchors.
    TRECode LineHeadCode() const { return lineHeadCode_; }
    TRECode LineTailCode() const { return lineTailCode_; }
    const TRE_NFAGraph& Graph() const { return graph_; }

    bool Accepting(std::int32_t state) const { return State(state).accepting; }
    // True when the state has a transition on the line-tail code.
    bool HasLineTailMove(std::int32_t state) const { return State(state).lineTailMove; }
    // Works the row out when it is not yet known, which may empty the cache first: the span
    // is valid until the next call that grows the cache.
    std::span<const TRE_DFATransition> Transitions(std::int32_t state) const {
        const StateInfo& info = Row(state);
        return {transitions_.data() + info.first, info.count};
    }

    // The state the transition on `code` leads to, or kNoState.
    std::int32_t NextState(std::int32_t state, TRECode code) const {
        if (code < 0x100) {
            const std::int32_t known = byteNext_[static_cast<std::size_t>(state) << 8 | code];
            if (known != kUnknown) {
                return known;
            }
        }
        const StateInfo& info = Row(state);
        const TRE_DFATransition* t = transitions_.data() + info.first;
        std::uint32_t count = info.count;
        // Binary search down to a short run, then a linear scan that stops at the first
        // range above the code.
        while (count > 8) {
            const std::uint32_t half = count / 2;
            if (t[half].low <= code) {
                t += half;
                count -= half;
            } else {
                count = half;
            }
        }
        for (; count > 0; --count, ++t) {
            if (code < t->low) {
                break;
            }
            if (code <= t->high) {
                return t->target;
            }
        }
        return kNoState;
    }

    // False when no match can start with a character whose first byte is `b` (from the
    // initial state, neither accepting nor at a line end).
    bool MayStartWith(unsigned char b) const { return startBytes_[b]; }
    // False when no match can start with the character whose code is `code` (the initial
    // state being neither accepting nor at a line end).
    bool MayStartWithCode(TRECode code) const {
        return (startCodes_[code >> 6] >> (code & 63)) & 1;
    }
    // The byte of RequiredPrefix that is likely the rarest in Japanese text, as an index.
    std::size_t RarePrefixByte() const { return rarePrefixByte_; }
    // False when no transition into an accepting state is taken on a character whose first
    // byte is `b`: a text without any such byte has no match unless the initial state
    // accepts.
    bool MayEndWith(unsigned char b) const { return endBytes_[b]; }
    // Bytes every match begins with (empty when matches may begin differently): a text that
    // does not hold them anywhere has no match.
    const std::string& RequiredPrefix() const { return requiredPrefix_; }
    // True when every match is exactly RequiredPrefix: finding it on a character boundary
    // is the whole search.
    bool PrefixIsWholeMatch() const { return prefixIsWholeMatch_; }

private:
    static constexpr std::int32_t kUnknown = -2;
    struct StateInfo {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        bool accepting = false;
        bool lineTailMove = false;
        bool expanded = false;
    };
    const StateInfo& State(std::int32_t state) const {
        return states_[static_cast<std::size_t>(state)];
    }
    const StateInfo& Row(std::int32_t& state) const {
        if (!State(state).expanded) {
            state = Expand(state);
        }
        return State(state);
    }
    // Works out the row of `state`; returns the state's number, which changes when the cache
    // had to be emptied first.
    std::int32_t Expand(std::int32_t state) const;
    void Flush() const;
    std::int32_t Intern(std::vector<std::int32_t>& closure) const;
    void Closure(std::vector<std::int32_t>& seeds) const;
    void CollectMoves(std::int32_t state) const;
    void ComputeStartBytes();
    void ComputeEndBytes();
    void ComputeRequiredPrefix();

    const TRE_NFA* nfa_;
    TRE_DFACacheLimits limits_;
    TRE_NFAGraph graph_;
    // The cache.
    mutable std::vector<StateInfo> states_;
    mutable std::vector<TRE_DFATransition> transitions_;
    mutable std::vector<std::int32_t> byteNext_; // per state 256 single-byte steps
    mutable std::vector<std::int32_t> setPool_;
    mutable std::vector<std::size_t> setFirst_{0};
    mutable std::vector<std::int32_t> sameHash_;
    mutable std::unordered_map<std::uint64_t, std::int32_t> byHash_;
    mutable std::uint64_t flushes_ = 0;
    // Scratch of the subset construction.
    mutable std::vector<std::uint32_t> mark_;
    mutable std::uint32_t generation_ = 0;
    mutable std::vector<std::int32_t> stack_;
    mutable std::vector<TRE_DFATransition> groups_; // target: index into groupTargets_
    mutable std::vector<std::vector<std::int32_t>> groupTargets_;
    mutable std::unordered_map<std::uint32_t, std::size_t> byRange_;

    std::array<bool, 256> startBytes_{};
    std::array<bool, 256> endBytes_{};
    std::vector<std::uint64_t> startCodes_ = std::vector<std::uint64_t>(65536 / 64, ~0ull);
    std::string requiredPrefix_;
    std::size_t rarePrefixByte_ = 0;
    bool prefixIsWholeMatch_ = false;
    bool beginsWithLineHead_ = false;
    bool endsWithLineTail_ = false;
    TRECode lineHeadCode_ = kLineHeadCode;
    TRECode lineTailCode_ = kLineTailCode;
};

} // namespace kurofel
