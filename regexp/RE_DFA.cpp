#include "regexp/RE_DFA.h"

#include "regexp/ERegExpParser.h"
#include "regexp/RegExpLimits.h"

#include <algorithm>
#include <unordered_map>

namespace kurofel {

namespace {

struct Move {
    TRECode low;
    TRECode high;
};

std::uint64_t HashSet(const std::int32_t* states, std::size_t count) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ count;
    for (std::size_t i = 0; i < count; ++i) {
        h ^= static_cast<std::uint32_t>(states[i]);
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    return h;
}

// The parts of the subset construction that live only while the DFA is built.
class SubsetBuilder {
public:
    explicit SubsetBuilder(const TRE_NFA& nfa) : nfa_(nfa) {
        const auto stateCount = static_cast<std::size_t>(nfa.StateCount());
        emptyFirst_.assign(stateCount + 1, 0);
        moveFirst_.assign(stateCount + 1, 0);
        // Edges per state in list order (newest first), empty moves apart from the others.
        for (std::size_t s = 0; s < stateCount; ++s) {
            for (auto e = nfa.FirstEdge(static_cast<std::int32_t>(s)); e != TRE_NFA::kNoEdge;
                 e = nfa.Edge(e).next) {
                const TRE_NFAEdge& edge = nfa.Edge(e);
                if (edge.low == kEmptyMoveCode) {
                    emptyTargets_.push_back(edge.target);
                } else {
                    moves_.push_back(e);
                }
            }
            emptyFirst_[s + 1] = static_cast<std::uint32_t>(emptyTargets_.size());
            moveFirst_[s + 1] = static_cast<std::uint32_t>(moves_.size());
        }
        mark_.assign(stateCount, 0);
    }

    // Adds the closure of `seeds` under empty moves to the set pool and returns the DFA
    // state that holds it, made when new.
    std::int32_t StateFor(const std::vector<std::int32_t>& seeds, std::vector<bool>& accepting) {
        ++generation_;
        closure_.clear();
        for (const std::int32_t seed : seeds) {
            Visit(seed);
        }
        while (!stack_.empty()) {
            const auto s = static_cast<std::size_t>(stack_.back());
            stack_.pop_back();
            for (auto i = emptyFirst_[s]; i < emptyFirst_[s + 1]; ++i) {
                Visit(emptyTargets_[i]);
            }
            Spend(emptyFirst_[s + 1] - emptyFirst_[s] + 1);
        }
        std::sort(closure_.begin(), closure_.end());
        Spend(closure_.size());

        const std::uint64_t hash = HashSet(closure_.data(), closure_.size());
        const auto [it, added] = byHash_.try_emplace(hash, TRE_DFA::kNoState);
        for (std::int32_t s = it->second; s != TRE_DFA::kNoState;
             s = sameHash_[static_cast<std::size_t>(s)]) {
            const auto begin = setPool_.begin() + setFirst_[static_cast<std::size_t>(s)];
            const auto end = setPool_.begin() + setFirst_[static_cast<std::size_t>(s) + 1];
            if (std::equal(begin, end, closure_.begin(), closure_.end())) {
                return s;
            }
        }
        const auto state = static_cast<std::int32_t>(setFirst_.size() - 1);
        if (setFirst_.size() > kMaxDfaStates ||
            setPool_.size() + closure_.size() > kMaxDfaSetEntries) {
            throw ERegExpParser(RegExpText::kDfaTooLarge, nfa_.ErrorPosition());
        }
        setPool_.insert(setPool_.end(), closure_.begin(), closure_.end());
        setFirst_.push_back(setPool_.size());
        sameHash_.push_back(it->second);
        it->second = state;
        accepting.push_back(
            std::binary_search(closure_.begin(), closure_.end(), nfa_.FinalState()));
        return state;
    }

    std::size_t StateCount() const { return setFirst_.size() - 1; }

    // Groups the moves of the NFA states in the DFA state's set by range, in order of first
    // appearance; `targets` gets the NFA targets of each group.
    void CollectMoves(std::int32_t state, std::vector<Move>& moves,
                      std::vector<std::vector<std::int32_t>>& targets) {
        moves.clear();
        for (auto& t : targets) {
            t.clear();
        }
        byRange_.clear();
        const auto first = setFirst_[static_cast<std::size_t>(state)];
        const auto last = setFirst_[static_cast<std::size_t>(state) + 1];
        for (auto i = first; i < last; ++i) {
            const auto s = static_cast<std::size_t>(setPool_[i]);
            for (auto m = moveFirst_[s]; m < moveFirst_[s + 1]; ++m) {
                const TRE_NFAEdge& edge = nfa_.Edge(moves_[m]);
                const std::uint32_t key = static_cast<std::uint32_t>(edge.low) << 16 | edge.high;
                const auto [it, added] = byRange_.try_emplace(key, moves.size());
                if (added) {
                    moves.push_back({edge.low, edge.high});
                    if (targets.size() < moves.size()) {
                        targets.emplace_back();
                    }
                }
                targets[it->second].push_back(edge.target);
            }
            Spend(moveFirst_[s + 1] - moveFirst_[s] + 1);
        }
    }

    void Spend(std::size_t work) {
        work_ += work;
        if (work_ > kMaxDfaWork) {
            throw ERegExpParser(RegExpText::kDfaTooLarge, nfa_.ErrorPosition());
        }
    }

private:
    void Visit(std::int32_t s) {
        auto& mark = mark_[static_cast<std::size_t>(s)];
        if (mark != generation_) {
            mark = generation_;
            closure_.push_back(s);
            stack_.push_back(s);
        }
    }

    const TRE_NFA& nfa_;
    std::vector<std::uint32_t> emptyFirst_;
    std::vector<std::int32_t> emptyTargets_;
    std::vector<std::uint32_t> moveFirst_;
    std::vector<std::int32_t> moves_;
    std::vector<std::uint32_t> mark_;
    std::uint32_t generation_ = 0;
    std::vector<std::int32_t> closure_;
    std::vector<std::int32_t> stack_;
    std::vector<std::int32_t> setPool_;
    std::vector<std::size_t> setFirst_{0};
    std::vector<std::int32_t> sameHash_;
    std::unordered_map<std::uint64_t, std::int32_t> byHash_;
    std::unordered_map<std::uint32_t, std::size_t> byRange_;
    std::size_t work_ = 0;
};

// A literal "^" or "$" beside a range that holds its code gives two moves whose ranges
// overlap; they are cut into disjoint ranges that lead to the union of their targets.
void SplitOverlappingMoves(std::vector<Move>& moves,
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
    for (const Move& m : moves) {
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
            moves.push_back({static_cast<TRECode>(cuts[c]), static_cast<TRECode>(cuts[c + 1] - 1)});
            split.push_back(std::move(pieceTargets[c]));
        }
    }
    targets = std::move(split);
}

} // namespace

TRE_DFA::TRE_DFA(const TRE_NFA& nfa) : nfa_(&nfa) {}

void TRE_DFA::Build() {
    states_.clear();
    transitions_.clear();
    beginsWithLineHead_ = nfa_->BeginsWithLineHead();
    endsWithLineTail_ = nfa_->EndsWithLineTail();
    lineHeadCode_ = nfa_->LineHeadCode();
    lineTailCode_ = nfa_->LineTailCode();

    SubsetBuilder builder(*nfa_);
    std::vector<bool> accepting;
    builder.StateFor({nfa_->InitialState()}, accepting);

    std::vector<Move> moves;
    std::vector<std::vector<std::int32_t>> targets;
    std::vector<TRE_DFATransition> row;
    // States are appended as they are found, so taking them in list order visits each once.
    for (std::int32_t state = 0; static_cast<std::size_t>(state) < builder.StateCount(); ++state) {
        builder.CollectMoves(state, moves, targets);
        if (nfa_->HasLiteralMarks()) {
            SplitOverlappingMoves(moves, targets);
        }
        row.clear();
        // The newest group is taken first, as from the head of a list built by prepending.
        for (std::size_t i = moves.size(); i-- > 0;) {
            const std::int32_t target = builder.StateFor(targets[i], accepting);
            row.push_back({moves[i].low, moves[i].high, target});
        }
        // The ranges are disjoint, so no two low codes are equal and any sort is stable.
        std::sort(
            row.begin(), row.end(),
            [](const TRE_DFATransition& a, const TRE_DFATransition& b) { return a.low < b.low; });
        builder.Spend(row.size());
        if (transitions_.size() + row.size() > kMaxDfaTransitions) {
            throw ERegExpParser(RegExpText::kDfaTooLarge, nfa_->ErrorPosition());
        }
        StateInfo info;
        info.first = static_cast<std::uint32_t>(transitions_.size());
        info.count = static_cast<std::uint32_t>(row.size());
        transitions_.insert(transitions_.end(), row.begin(), row.end());
        states_.push_back(info);
    }
    for (std::size_t s = 0; s < states_.size(); ++s) {
        states_[s].accepting = accepting[s];
        states_[s].lineTailMove =
            NextState(static_cast<std::int32_t>(s), lineTailCode_) != kNoState;
    }
    nfa_ = nullptr;
    ComputeStartBytes();
    ComputeEndBytes();
    ComputeRequiredPrefix();
}

// Follows the chain of states that have a single transition on a single code and are not
// yet accepting: every match from the initial state spells out these codes first.
void TRE_DFA::ComputeRequiredPrefix() {
    constexpr int kMaxPrefixCodes = 32;
    requiredPrefix_.clear();
    std::int32_t state = InitialState();
    for (int i = 0; i < kMaxPrefixCodes && !Accepting(state) && !HasLineTailMove(state); ++i) {
        const auto moves = Transitions(state);
        if (moves.size() != 1 || moves[0].low != moves[0].high || moves[0].low > kLastTextCode) {
            break;
        }
        const TRECode code = moves[0].low;
        if (code > 0xFF) {
            requiredPrefix_.push_back(static_cast<char>(code >> 8));
        }
        requiredPrefix_.push_back(static_cast<char>(code & 0xFF));
        state = moves[0].target;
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
        return;
    }
    if (HasLineTailMove(initial)) {
        startBytes_[kCarriageReturn] = true;
        startBytes_[kLineFeed] = true;
    }
    for (const TRE_DFATransition& t : Transitions(initial)) {
        MarkFirstBytes(startBytes_, t.low, t.high);
    }
}

void TRE_DFA::ComputeEndBytes() {
    endBytes_.fill(false);
    for (std::int32_t state = 0; state < StateCount(); ++state) {
        for (const TRE_DFATransition& t : Transitions(state)) {
            if (Accepting(t.target)) {
                MarkFirstBytes(endBytes_, t.low, t.high);
            }
        }
    }
}

} // namespace kurofel
