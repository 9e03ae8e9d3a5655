// The deterministic automaton of a pattern, made from its NFA by subset construction. Its
// transitions carry whole code ranges, sorted by low code and never overlapping, so a step
// is a search in one short sorted array. Immutable once built; a cache entry owns it.
#pragma once

#include "regexp/RE_NFA.h"
#include "regexp/RegExpCodes.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kurofel {

struct TRE_DFATransition {
    TRECode low;
    TRECode high;
    std::int32_t target;
};

class TRE_DFA {
public:
    static constexpr std::int32_t kNoState = -1;

    // `nfa` is read only by Build and may be freed afterwards.
    explicit TRE_DFA(const TRE_NFA& nfa);

    // Raises ERegExpParser when the automaton would pass the bounds of RegExpLimits.h.
    void Build();

    std::int32_t InitialState() const { return 0; }
    std::int32_t StateCount() const { return static_cast<std::int32_t>(states_.size()); }
    bool BeginsWithLineHead() const { return beginsWithLineHead_; }
    bool EndsWithLineTail() const { return endsWithLineTail_; }
    // The codes the NFA gave its anchors.
    TRECode LineHeadCode() const { return lineHeadCode_; }
    TRECode LineTailCode() const { return lineTailCode_; }

    bool Accepting(std::int32_t state) const { return State(state).accepting; }
    // True when the state has a transition on the line-tail code.
    bool HasLineTailMove(std::int32_t state) const { return State(state).lineTailMove; }
    std::span<const TRE_DFATransition> Transitions(std::int32_t state) const {
        const StateInfo& info = State(state);
        return {transitions_.data() + info.first, info.count};
    }

    // The state the transition on `code` leads to, or kNoState.
    std::int32_t NextState(std::int32_t state, TRECode code) const {
        const StateInfo& info = State(state);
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
                return kNoState;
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
    // False when no transition into an accepting state is taken on a character whose first
    // byte is `b`: a text without any such byte has no match unless the initial state
    // accepts.
    bool MayEndWith(unsigned char b) const { return endBytes_[b]; }
    // Bytes every match begins with (empty when matches may begin differently): a text that
    // does not hold them anywhere has no match.
    const std::string& RequiredPrefix() const { return requiredPrefix_; }

private:
    struct StateInfo {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        bool accepting = false;
        bool lineTailMove = false;
    };
    const StateInfo& State(std::int32_t state) const {
        return states_[static_cast<std::size_t>(state)];
    }
    void ComputeStartBytes();
    void ComputeEndBytes();
    void ComputeRequiredPrefix();

    const TRE_NFA* nfa_;
    std::vector<StateInfo> states_;
    std::vector<TRE_DFATransition> transitions_;
    std::array<bool, 256> startBytes_{};
    std::array<bool, 256> endBytes_{};
    std::string requiredPrefix_;
    bool beginsWithLineHead_ = false;
    bool endsWithLineTail_ = false;
    TRECode lineHeadCode_ = kLineHeadCode;
    TRECode lineTailCode_ = kLineTailCode;
};

} // namespace kurofel
