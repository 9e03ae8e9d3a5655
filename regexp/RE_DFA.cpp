#include "regexp/RE_DFA.h"

#include "platform/cp932.h"
#include "regexp/RegExpLimits.h"

#include <algorithm>

namespace kurofel {

namespace {

std::uint64_t HashSet(const std::int32_t* states, std::size_t count) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ count;
    for (std::size_t i = 0; i < count; ++i) {
        h ^= static_cast<std::uint32_t>(states[i]);
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    return h;
}

// A literal "^" or "$" beside a range that holds its code gives two moves whose ranges
// overlap; they are cut into disjoint ranges that lead to the union of their targets.
void SplitOverlappingMoves(std::vector<TRE_DFATransition>& moves,
                           std::vector<std::vector<std::int32_t>>& targets) {
    std::vector<std::size_t> order(moves.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return moves[a].low < moves[b].low; });
    // Sorted by low code, two ranges overlap only if some range overlaps the one before it.
    bool overlap = false;
    for (std::size_t i = 1; i < order.size() && !overlap; ++i) {
        overlap = moves[order[i]].low <= moves[order[i - 1]].high;
    }
    if (!overlap) {
        return;
    }
    std::vector<std::uint32_t> cuts;
    for (const TRE_DFATransition& m : moves) {
        cuts.push_back(m.low);
        cuts.push_back(m.high + 1u);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<std::vector<std::int32_t>> pieceTargets(cuts.size());
    for (std::size_t i = 0; i < moves.size(); ++i) {
        auto c = static_cast<std::size_t>(std::lower_bound(cuts.begin(), cuts.end(), moves[i].low) -
                                          cuts.begin());
        for (; cuts[c] <= moves[i].high; ++c) {
            auto& piece = pieceTargets[c];
            piece.insert(piece.end(), targets[i].begin(), targets[i].end());
        }
    }
    moves.clear();
    std::vector<std::vector<std::int32_t>> split;
    for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
        if (!pieceTargets[c].empty()) {
            moves.push_back(
                {static_cast<TRECode>(cuts[c]), static_cast<TRECode>(cuts[c + 1] - 1), 0});
            split.push_back(std::move(pieceTargets[c]));
        }
    }
    targets = std::move(split);
}

} // namespace

TRE_DFA::TRE_DFA(const TRE_NFA& nfa)
    : TRE_DFA(nfa, {kMaxDfaStates, kMaxDfaTransitions, kMaxDfaSetEntries}) {}

TRE_DFA::TRE_DFA(const TRE_NFA& nfa, const TRE_DFACacheLimits& limits)
    : nfa_(&nfa), limits_(limits) {
    // The initial state and one state with its row must always fit.
    limits_.states = std::max<std::size_t>(limits_.states, 2);
}

void TRE_DFA::Build() {
    const TRE_NFA& nfa = *nfa_;
    beginsWithLineHead_ = nfa.BeginsWithLineHead();
    endsWithLineTail_ = nfa.EndsWithLineTail();
    lineHeadCode_ = nfa.LineHeadCode();
    lineTailCode_ = nfa.LineTailCode();

    graph_ = TRE_NFAGraph();
    const auto stateCount = static_cast<std::size_t>(nfa.StateCount());
    graph_.emptyFirst.assign(stateCount + 1, 0);
    graph_.moveFirst.assign(stateCount + 1, 0);
    for (std::size_t s = 0; s < stateCount; ++s) {
        for (auto e = nfa.FirstEdge(static_cast<std::int32_t>(s)); e != TRE_NFA::kNoEdge;
             e = nfa.Edge(e).next) {
            const TRE_NFAEdge& edge = nfa.Edge(e);
            if (edge.low == kEmptyMoveCode) {
                graph_.emptyTargets.push_back(edge.target);
            } else {
                graph_.moves.push_back({edge.low, edge.high, edge.target});
            }
        }
        graph_.emptyFirst[s + 1] = static_cast<std::uint32_t>(graph_.emptyTargets.size());
        graph_.moveFirst[s + 1] = static_cast<std::uint32_t>(graph_.moves.size());
    }
    graph_.initialState = nfa.InitialState();
    graph_.finalState = nfa.FinalState();
    graph_.literalMarks = nfa.HasLiteralMarks();
    nfa_ = nullptr;
    mark_.assign(stateCount, 0);

    Flush();
    flushes_ = 0;
    ComputeStartBytes();
    ComputeEndBytes();
    ComputeRequiredPrefix();
}

void TRE_DFA::Flush() const {
    ++flushes_;
    states_.clear();
    transitions_.clear();
    byteNext_.clear();
    setPool_.clear();
    setFirst_.assign(1, 0);
    sameHash_.clear();
    byHash_.clear();
    std::vector<std::int32_t> seeds{graph_.initialState};
    Closure(seeds);
    Intern(seeds);
}

// Replaces the seeds by their closure under empty moves, sorted.
void TRE_DFA::Closure(std::vector<std::int32_t>& seeds) const {
    if (++generation_ == 0) {
        std::fill(mark_.begin(), mark_.end(), 0);
        generation_ = 1;
    }
    const std::size_t seedCount = seeds.size();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < seedCount; ++i) {
        auto& mark = mark_[static_cast<std::size_t>(seeds[i])];
        if (mark != generation_) {
            mark = generation_;
            seeds[kept++] = seeds[i];
        }
    }
    seeds.resize(kept);
    stack_.assign(seeds.begin(), seeds.end());
    while (!stack_.empty()) {
        const auto s = static_cast<std::size_t>(stack_.back());
        stack_.pop_back();
        for (auto i = graph_.emptyFirst[s]; i < graph_.emptyFirst[s + 1]; ++i) {
            const std::int32_t t = graph_.emptyTargets[i];
            auto& mark = mark_[static_cast<std::size_t>(t)];
            if (mark != generation_) {
                mark = generation_;
                seeds.push_back(t);
                stack_.push_back(t);
            }
        }
    }
    std::sort(seeds.begin(), seeds.end());
}

// The state that holds this (closed, sorted) set, made when new. The caller has made room.
std::int32_t TRE_DFA::Intern(std::vector<std::int32_t>& closure) const {
    const std::uint64_t hash = HashSet(closure.data(), closure.size());
    const auto [it, added] = byHash_.try_emplace(hash, kNoState);
    for (std::int32_t s = it->second; s != kNoState; s = sameHash_[static_cast<std::size_t>(s)]) {
        const auto begin =
            setPool_.begin() + static_cast<std::ptrdiff_t>(setFirst_[static_cast<std::size_t>(s)]);
        const auto end = setPool_.begin() +
                         static_cast<std::ptrdiff_t>(setFirst_[static_cast<std::size_t>(s) + 1]);
        if (std::equal(begin, end, closure.begin(), closure.end())) {
            return s;
        }
    }
    const auto state = static_cast<std::int32_t>(states_.size());
    setPool_.insert(setPool_.end(), closure.begin(), closure.end());
    setFirst_.push_back(setPool_.size());
    sameHash_.push_back(it->second);
    it->second = state;
    StateInfo info;
    info.accepting = std::binary_search(closure.begin(), closure.end(), graph_.finalState);
    for (const std::int32_t s : closure) {
        const auto n = static_cast<std::size_t>(s);
        for (auto m = graph_.moveFirst[n]; m < graph_.moveFirst[n + 1]; ++m) {
            const TRE_DFATransition& move = graph_.moves[m];
            info.lineTailMove |= move.low <= lineTailCode_ && lineTailCode_ <= move.high;
        }
    }
    states_.push_back(info);
    byteNext_.resize(byteNext_.size() + 256, kUnknown);
    return state;
}

// Groups the moves of the NFA states in the state's set by range, in order of first
// appearance, each with its NFA targets.
void TRE_DFA::CollectMoves(std::int32_t state) const {
    groups_.clear();
    for (auto& t : groupTargets_) {
        t.clear();
    }
    byRange_.clear();
    const std::size_t first = setFirst_[static_cast<std::size_t>(state)];
    const std::size_t last = setFirst_[static_cast<std::size_t>(state) + 1];
    for (std::size_t i = first; i < last; ++i) {
        const auto s = static_cast<std::size_t>(setPool_[i]);
        for (auto m = graph_.moveFirst[s]; m < graph_.moveFirst[s + 1]; ++m) {
            const TRE_DFATransition& move = graph_.moves[m];
            const std::uint32_t key = static_cast<std::uint32_t>(move.low) << 16 | move.high;
            const auto [it, added] = byRange_.try_emplace(key, groups_.size());
            if (added) {
                groups_.push_back({move.low, move.high, 0});
                if (groupTargets_.size() < groups_.size()) {
                    groupTargets_.emplace_back();
                }
            }
            groupTargets_[it->second].push_back(move.target);
        }
    }
}

std::int32_t TRE_DFA::Expand(std::int32_t state) const {
    CollectMoves(state);
    std::vector<std::vector<std::int32_t>> targets(groups_.size());
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        targets[i] = groupTargets_[i];
    }
    std::vector<TRE_DFATransition> row = groups_;
    if (graph_.literalMarks) {
        SplitOverlappingMoves(row, targets);
    }
    std::size_t entries = 0;
    for (auto& set : targets) {
        Closure(set);
        entries += set.size();
    }
    // Room for the row and every target as a new state; otherwise the cache starts over with
    // the initial state and this one.
    if (states_.size() + row.size() > limits_.states ||
        transitions_.size() + row.size() > limits_.transitions ||
        setPool_.size() + entries > limits_.setEntries) {
        const auto index = static_cast<std::size_t>(state);
        std::vector<std::int32_t> own(
            setPool_.begin() + static_cast<std::ptrdiff_t>(setFirst_[index]),
            setPool_.begin() + static_cast<std::ptrdiff_t>(setFirst_[index + 1]));
        Flush();
        state = Intern(own);
    }
    // The newest group is taken first, as from the head of a list built by prepending.
    for (std::size_t i = row.size(); i-- > 0;) {
        row[i].target = Intern(targets[i]);
    }
    // The ranges are disjoint, so no two low codes are equal and any sort is stable.
    std::sort(row.begin(), row.end(),
              [](const TRE_DFATransition& a, const TRE_DFATransition& b) { return a.low < b.low; });
    StateInfo& info = states_[static_cast<std::size_t>(state)];
    info.first = static_cast<std::uint32_t>(transitions_.size());
    info.count = static_cast<std::uint32_t>(row.size());
    info.expanded = true;
    transitions_.insert(transitions_.end(), row.begin(), row.end());
    std::int32_t* bytes = byteNext_.data() + (static_cast<std::size_t>(state) << 8);
    std::fill(bytes, bytes + 256, kNoState);
    for (const TRE_DFATransition& t : row) {
        for (unsigned c = t.low; c <= t.high && c < 0x100; ++c) {
            bytes[c] = t.target;
        }
    }
    return state;
}

// Follows the chain of states that have a single transition on a single code and are not
// yet accepting: every match from the initial state spells out these codes first.
void TRE_DFA::ComputeRequiredPrefix() {
    constexpr int kMaxPrefixCodes = 32;
    requiredPrefix_.clear();
    prefixIsWholeMatch_ = false;
    std::int32_t state = InitialState();
    const std::uint64_t flushes = flushes_;
    bool decodable = true;
    for (int i = 0; i < kMaxPrefixCodes && !Accepting(state) && !HasLineTailMove(state); ++i) {
        const auto moves = Transitions(state);
        if (flushes_ != flushes || moves.size() != 1 || moves[0].low != moves[0].high ||
            moves[0].low > kLastTextCode) {
            break;
        }
        const TRECode code = moves[0].low;
        // A code no text decodes to (a lone lead byte, or a pair whose first byte is no lead
        // byte) can match only where the automaton says so.
        decodable =
            decodable && (code > 0xFF ? cp932::IsLeadByte(static_cast<unsigned char>(code >> 8))
                                      : !cp932::IsLeadByte(static_cast<unsigned char>(code)));
        if (code > 0xFF) {
            requiredPrefix_.push_back(static_cast<char>(code >> 8));
        }
        requiredPrefix_.push_back(static_cast<char>(code & 0xFF));
        state = moves[0].target;
    }
    // Lead bytes, and the trail bytes of kana, stand in nearly every Japanese title; other
    // bytes are searched for first.
    auto commonness = [](unsigned char b) {
        return cp932::IsLeadByte(b) ? 3 : b == ' ' ? 2 : (b >= 0x40 && b <= 0x96) ? 1 : 0;
    };
    rarePrefixByte_ = 0;
    for (std::size_t i = 1; i < requiredPrefix_.size(); ++i) {
        if (commonness(static_cast<unsigned char>(requiredPrefix_[i])) <
            commonness(static_cast<unsigned char>(requiredPrefix_[rarePrefixByte_]))) {
            rarePrefixByte_ = i;
        }
    }
    if (flushes_ == flushes && decodable && !requiredPrefix_.empty() && Accepting(state) &&
        !HasLineTailMove(state)) {
        prefixIsWholeMatch_ = Transitions(state).empty() && flushes_ == flushes;
    }
}

namespace {

// Marks the first bytes of the text characters whose codes lie in [low, high]: the code
// itself for single bytes (or a lead byte at the very end of a text), the lead byte for
// double-byte codes.
void MarkFirstBytes(std::array<bool, 256>& bytes, unsigned low, unsigned high) {
    for (unsigned b = low; b <= high && b <= 0xFF; ++b) {
        bytes[b] = true;
    }
    if (high >= 0x100 && low <= kLastTextCode) {
        const unsigned first = std::max<unsigned>(low, 0x100) >> 8;
        const unsigned last = std::min<unsigned>(high, kLastTextCode) >> 8;
        for (unsigned b = first; b <= last; ++b) {
            bytes[b] = true;
        }
    }
}

} // namespace

void TRE_DFA::ComputeStartBytes() {
    startBytes_.fill(false);
    const std::int32_t initial = InitialState();
    if (Accepting(initial)) {
        startBytes_.fill(true);
        std::fill(startCodes_.begin(), startCodes_.end(), ~0ull);
        return;
    }
    std::fill(startCodes_.begin(), startCodes_.end(), 0);
    auto markCode = [&](unsigned code) { startCodes_[code >> 6] |= 1ull << (code & 63); };
    if (HasLineTailMove(initial)) {
        startBytes_[kCarriageReturn] = true;
        startBytes_[kLineFeed] = true;
        markCode(kCarriageReturn);
        markCode(kLineFeed);
    }
    for (const TRE_DFATransition& t : Transitions(initial)) {
        MarkFirstBytes(startBytes_, t.low, t.high);
        for (unsigned code = t.low; code <= t.high; ++code) {
            markCode(code);
        }
    }
}

// A transition enters an accepting state exactly when one of its NFA moves leads to a state
// whose closure holds the final state, so the NFA answers without building the automaton.
void TRE_DFA::ComputeEndBytes() {
    endBytes_.fill(false);
    const auto stateCount = static_cast<std::size_t>(graph_.StateCount());
    std::vector<std::vector<std::int32_t>> emptySources(stateCount);
    for (std::size_t s = 0; s < stateCount; ++s) {
        for (auto i = graph_.emptyFirst[s]; i < graph_.emptyFirst[s + 1]; ++i) {
            emptySources[static_cast<std::size_t>(graph_.emptyTargets[i])].push_back(
                static_cast<std::int32_t>(s));
        }
    }
    std::vector<bool> reachesFinal(stateCount, false);
    std::vector<std::int32_t> todo{graph_.finalState};
    reachesFinal[static_cast<std::size_t>(graph_.finalState)] = true;
    while (!todo.empty()) {
        const auto s = static_cast<std::size_t>(todo.back());
        todo.pop_back();
        for (const std::int32_t source : emptySources[s]) {
            if (!reachesFinal[static_cast<std::size_t>(source)]) {
                reachesFinal[static_cast<std::size_t>(source)] = true;
                todo.push_back(source);
            }
        }
    }
    for (const TRE_DFATransition& move : graph_.moves) {
        if (reachesFinal[static_cast<std::size_t>(move.target)]) {
            MarkFirstBytes(endBytes_, move.low, move.high);
        }
    }
}

} // namespace kurofel
