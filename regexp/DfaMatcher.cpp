#include "regexp/DfaMatcher.h"

#include "platform/cp932.h"
#include "regexp/RegExpLimits.h"

#include <cstring>
#include <new>

namespace kurofel {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// Pairs the memo holds before it starts over, so that a long text cannot take all memory.
constexpr std::size_t kMaxMemoPairs = std::size_t{1} << 20;
// A table grown past this by one long search is given back before the next one.
constexpr std::size_t kKeptMemoSlots = std::size_t{1} << 16;

std::size_t SlotOf(std::uint64_t key, std::size_t mask) {
    key ^= key >> 30;
    key *= 0xBF58476D1CE4E5B9ull;
    key ^= key >> 27;
    key *= 0x94D049BB133111EBull;
    key ^= key >> 31;
    return static_cast<std::size_t>(key) & mask;
}

// Texts end at their first zero byte.
std::string_view UpToZero(std::string_view text) {
    const void* zero = std::memchr(text.data(), 0, text.size());
    return zero ? text.substr(
                      0, static_cast<std::size_t>(static_cast<const char*>(zero) - text.data()))
                : text;
}

class Walker {
public:
    Walker(const TRE_DFA& dfa, std::string_view text, TRECode lineEnd, TREMatchMemo& memo)
        : dfa_(dfa), s_(reinterpret_cast<const unsigned char*>(text.data())), n_(text.size()),
          lineEnd_(lineEnd), memo_(memo), flushesAtStart_(dfa.Flushes()),
          flushesSeen_(flushesAtStart_) {
        memo_.Reset(n_);
    }

    // True once the automaton's cache was emptied too often in this search: the walks stop
    // and the search is to be made over NFA state sets.
    bool GaveUp() const { return gaveUp_; }

    std::size_t Length() const { return n_; }
    const unsigned char* Text() const { return s_; }
    unsigned char Byte(std::size_t p) const { return s_[p]; }

    // The code at q and its length in bytes; at the end, code 0 and length 0. A lead byte
    // that is the last byte is read as a code of its own.
    TRECode Peek(std::size_t q, std::size_t& length) const {
        if (q >= n_) {
            length = 0;
            return kEndOfTextCode;
        }
        const unsigned char b = s_[q];
        if (cp932::IsLeadByte(b) && q + 1 < n_) {
            length = 2;
            return static_cast<TRECode>(b << 8 | s_[q + 1]);
        }
        length = 1;
        return b;
    }

    std::size_t Advance(std::size_t p) const {
        std::size_t length;
        Peek(p, length);
        return p + length;
    }

    // End of the longest match from p entered in `state`, or kNone. A state with a move on
    // the line-tail code matches before a line end wherever the walk passes it.
    std::size_t LongestRun(std::size_t p, std::int32_t state) {
        if (state == TRE_DFA::kNoState) {
            return kNone;
        }
        std::size_t result = kNone;
        std::size_t q = p;
        for (std::size_t walked = 0;; ++walked) {
            if (dfa_.Flushes() != flushesSeen_) {
                // The memo's pairs name states of the emptied cache.
                flushesSeen_ = dfa_.Flushes();
                memo_.Forget();
                if (flushesSeen_ - flushesAtStart_ > kMaxDfaFlushesPerSearch) {
                    gaveUp_ = true;
                    return kNone;
                }
            }
            if (memo_.Step(walked) && !memo_.Visit(q, state)) {
                break;
            }
            if (dfa_.Accepting(state)) {
                result = q;
            }
            std::size_t length;
            const TRECode c = Peek(q, length);
            if (dfa_.HasLineTailMove(state) && (c == kEndOfTextCode || c == lineEnd_)) {
                result = q;
            }
            const std::int32_t next = dfa_.NextState(state, c);
            if (next == TRE_DFA::kNoState) {
                break;
            }
            q += length;
            state = next;
        }
        if (result != kNone) {
            memo_.Forget();
        }
        return result;
    }

private:
    const TRE_DFA& dfa_;
    const unsigned char* s_;
    std::size_t n_;
    TRECode lineEnd_;
    TREMatchMemo& memo_;
    std::uint64_t flushesAtStart_;
    std::uint64_t flushesSeen_;
    bool gaveUp_ = false;
};

// Whether h is the first byte of a character, given that `known` (<= h) is one; `known`
// moves up to h or to the next character start, so that the checks of one search together
// read each byte at most once. Going back from h over lead-byte values, the first other byte
// ends a character (its own or a pair's), and the lead-byte values after it pair up.
bool AtCharacterStart(const unsigned char* s, std::size_t& known, std::size_t h) {
    std::size_t q = h;
    while (q > known && cp932::IsLeadByte(s[q - 1])) {
        --q;
    }
    const bool start = (h - q) % 2 == 0;
    known = start ? h : h + 1;
    return start;
}

// The leftmost-longest match by one pass over the text with the set of NFA states the
// pattern can be in, each with the earliest start that reaches it: a state reached from two
// starts goes on the same way from both, so the earlier one is all that counts. The list of
// states is kept in order of start, so the first visit of a state is by its earliest start.
class StateSetWalker {
public:
    StateSetWalker(const TRE_DFA& dfa, std::string_view text, bool anchored, TRECode lineEnd)
        : g_(dfa.Graph()), s_(reinterpret_cast<const unsigned char*>(text.data())), n_(text.size()),
          anchored_(anchored), lineEnd_(lineEnd), headCode_(dfa.LineHeadCode()),
          tailCode_(dfa.LineTailCode()), mark_(static_cast<std::size_t>(g_.StateCount()), kNone) {}

    bool Run(std::size_t& start, std::size_t& end) {
        std::size_t bestStart = kNone;
        std::size_t bestEnd = 0;
        bool lineStart = true;
        for (std::size_t q = 0;;) {
            std::size_t length = 0;
            TRECode c = kEndOfTextCode;
            if (q < n_) {
                length = cp932::IsLeadByte(s_[q]) && q + 1 < n_ ? 2 : 1;
                c = length == 2 ? static_cast<TRECode>(s_[q] << 8 | s_[q + 1]) : s_[q];
            }
            // Matches start at every character but past the last only for an empty text or
            // where lines count (as the walks of the automaton do).
            if (bestStart == kNone && (q < n_ || n_ == 0 || anchored_)) {
                const std::size_t first = current_.size();
                Add(current_, g_.initialState, q, q);
                if (anchored_ && lineStart) {
                    for (std::size_t i = first, last = current_.size(); i < last; ++i) {
                        Follow(current_, current_[i].state, headCode_, q, q);
                    }
                }
            }
            const bool atLineTail = c == kEndOfTextCode || c == lineEnd_;
            for (const Thread& t : current_) {
                if (bestStart != kNone && t.start > bestStart) {
                    break;
                }
                if (t.state == g_.finalState || (atLineTail && HasMove(t.state, tailCode_))) {
                    if (bestStart == kNone || t.start < bestStart ||
                        (t.start == bestStart && q > bestEnd)) {
                        bestStart = t.start;
                        bestEnd = q;
                    }
                    break;
                }
            }
            if (bestStart != kNone) {
                while (!current_.empty() && current_.back().start > bestStart) {
                    current_.pop_back();
                }
            }
            if (q >= n_ || (current_.empty() && bestStart != kNone)) {
                break;
            }
            next_.clear();
            for (const Thread& t : current_) {
                Follow(next_, t.state, c, t.start, q + length);
            }
            current_.swap(next_);
            lineStart = anchored_ && s_[q] == kLineFeed;
            q += length;
        }
        if (bestStart == kNone) {
            return false;
        }
        start = bestStart;
        end = bestEnd;
        return true;
    }

private:
    struct Thread {
        std::int32_t state;
        std::size_t start;
    };

    bool HasMove(std::int32_t state, TRECode code) const {
        const auto s = static_cast<std::size_t>(state);
        for (auto m = g_.moveFirst[s]; m < g_.moveFirst[s + 1]; ++m) {
            if (g_.moves[m].low <= code && code <= g_.moves[m].high) {
                return true;
            }
        }
        return false;
    }

    // Adds the targets of the state's moves on `code` to the list at `at`.
    void Follow(std::vector<Thread>& list, std::int32_t state, TRECode code, std::size_t start,
                std::size_t at) {
        const auto s = static_cast<std::size_t>(state);
        for (auto m = g_.moveFirst[s]; m < g_.moveFirst[s + 1]; ++m) {
            if (g_.moves[m].low <= code && code <= g_.moves[m].high) {
                Add(list, g_.moves[m].target, start, at);
            }
        }
    }

    // Adds the state and its closure under empty moves, unless already in the list at `at`.
    void Add(std::vector<Thread>& list, std::int32_t state, std::size_t start, std::size_t at) {
        stack_.assign(1, state);
        while (!stack_.empty()) {
            const auto s = static_cast<std::size_t>(stack_.back());
            stack_.pop_back();
            if (mark_[s] == at) {
                continue;
            }
            mark_[s] = at;
            list.push_back({static_cast<std::int32_t>(s), start});
            for (auto i = g_.emptyFirst[s]; i < g_.emptyFirst[s + 1]; ++i) {
                stack_.push_back(g_.emptyTargets[i]);
            }
        }
    }

    const TRE_NFAGraph& g_;
    const unsigned char* s_;
    std::size_t n_;
    bool anchored_;
    TRECode lineEnd_;
    TRECode headCode_;
    TRECode tailCode_;
    // The position whose list last took each state.
    std::vector<std::size_t> mark_;
    std::vector<Thread> current_;
    std::vector<Thread> next_;
    std::vector<std::int32_t> stack_;
};

} // namespace

void TREMatchMemo::Reset(std::size_t length) {
    if (slots_.size() > kKeptMemoSlots) {
        std::vector<Slot>().swap(slots_);
    }
    active_ = false;
    steps_ = 0;
    stepBudget_ = 4 * length + 64;
}

void TREMatchMemo::Activate() {
    active_ = true;
    Forget();
    if (slots_.empty() && !Grow()) {
        active_ = false;
    }
}

void TREMatchMemo::Forget() {
    count_ = 0;
    if (++generation_ == 0) {
        // After a wrap-around old slots could pass for new ones.
        for (Slot& slot : slots_) {
            slot.generation = 0;
        }
        generation_ = 1;
    }
}

bool TREMatchMemo::Grow() {
    try {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{0, 0});
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.generation == generation_) {
                std::size_t i = SlotOf(slot.key, mask);
                while (slots_[i].generation == generation_) {
                    i = (i + 1) & mask;
                }
                slots_[i] = slot;
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        slots_.clear();
        return false;
    }
}

bool TREMatchMemo::Visit(std::size_t position, std::int32_t state) {
    const std::uint64_t key =
        static_cast<std::uint64_t>(position) << 32 | static_cast<std::uint32_t>(state);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = SlotOf(key, mask);
    while (slots_[i].generation == generation_) {
        if (slots_[i].key == key) {
            return false;
        }
        i = (i + 1) & mask;
    }
    slots_[i] = {key, generation_};
    ++count_;
    if (count_ * 2 > slots_.size()) {
        if (count_ >= kMaxMemoPairs) {
            Forget();
        } else if (!Grow()) {
            // Without memory for the memo the search goes on without it.
            active_ = false;
            stepBudget_ = static_cast<std::size_t>(-1);
        }
    }
    return true;
}

bool MatchStateSets(const TRE_DFA& dfa, bool anchored, TMatchCORE_LineSeparator separator,
                    std::string_view text, std::size_t& start, std::size_t& end) {
    const TRECode lineEnd = !anchored              ? kEndOfTextCode
                            : separator == mcls_LF ? kLineFeed
                                                   : kCarriageReturn;
    return StateSetWalker(dfa, UpToZero(text), anchored, lineEnd).Run(start, end);
}

bool MatchUnanchored(const TRE_DFA& dfa, std::string_view text, TREMatchMemo& memo,
                     std::size_t& start, std::size_t& end) {
    const std::string& prefix = dfa.RequiredPrefix();
    if (dfa.PrefixIsWholeMatch() && text.size() >= prefix.size()) {
        // The whole search is finding the keyword on a character start before the first zero
        // byte; its likely rarest byte is looked for first, and the zero only at a hit.
        const auto* s = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t rare = dfa.RarePrefixByte();
        const auto rareByte = static_cast<unsigned char>(prefix[rare]);
        const std::size_t last = text.size() - prefix.size() + rare;
        std::size_t known = 0;
        for (std::size_t from = rare; from <= last;) {
            const void* hit = std::memchr(s + from, rareByte, last + 1 - from);
            if (hit == nullptr) {
                return false;
            }
            const auto r = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - s);
            from = r + 1;
            const std::size_t h = r - rare;
            if (std::memcmp(s + h, prefix.data(), prefix.size()) != 0) {
                continue;
            }
            if (std::memchr(s, 0, h + prefix.size()) != nullptr) {
                return false;
            }
            if (AtCharacterStart(s, known, h)) {
                start = h;
                end = h + prefix.size();
                return true;
            }
        }
        return false;
    }
    Walker walker(dfa, UpToZero(text), kEndOfTextCode, memo);
    const std::int32_t initial = dfa.InitialState();
    const std::size_t n = walker.Length();
    if (n == 0) {
        if (dfa.Accepting(initial)) {
            start = end = 0;
            return true;
        }
        return false;
    }
    const unsigned char* s = walker.Text();
    if (!prefix.empty()) {
        // Matches start only where the bytes every match begins with stand at a character
        // start; a hit inside a double-byte character is passed over.
        std::size_t known = 0;
        for (std::size_t from = 0; from + prefix.size() <= n;) {
            const void* hit = memmem(s + from, n - from, prefix.data(), prefix.size());
            if (hit == nullptr) {
                return false;
            }
            const auto h = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - s);
            from = h + 1;
            if (!AtCharacterStart(s, known, h)) {
                continue;
            }
            if (dfa.PrefixIsWholeMatch()) {
                start = h;
                end = h + prefix.size();
                return true;
            }
            const std::size_t r = walker.LongestRun(h, initial);
            if (walker.GaveUp()) {
                return MatchStateSets(dfa, false, mcls_CRLF, text, start, end);
            }
            if (r != kNone) {
                start = h;
                end = r;
                return true;
            }
        }
        return false;
    }
    if (!dfa.Accepting(initial)) {
        // Every match ends with a move into an accepting state, on a character of the text.
        std::size_t q = 0;
        while (q < n && !dfa.MayEndWith(s[q])) {
            q = walker.Advance(q);
        }
        if (q == n) {
            return false;
        }
    }
    for (std::size_t p = 0, length = 0; p < n; p += length) {
        if (!dfa.MayStartWithCode(walker.Peek(p, length))) {
            continue;
        }
        const std::size_t r = walker.LongestRun(p, initial);
        if (walker.GaveUp()) {
            return MatchStateSets(dfa, false, mcls_CRLF, text, start, end);
        }
        if (r != kNone) {
            start = p;
            end = r;
            return true;
        }
    }
    return false;
}

bool MatchAnchored(const TRE_DFA& dfa, TMatchCORE_LineSeparator separator, std::string_view text,
                   TREMatchMemo& memo, std::size_t& start, std::size_t& end) {
    const TRECode lineEnd = separator == mcls_LF ? kLineFeed : kCarriageReturn;
    Walker walker(dfa, UpToZero(text), lineEnd, memo);
    const std::int32_t initial = dfa.InitialState();
    const std::size_t n = walker.Length();

    // A match that starts at a line start may take the line head or not; the longer wins.
    // Without a match through the line head the other still counts: "^a|" on an empty text
    // matches there with length 0.
    auto matchAtLineStart = [&](std::size_t p) {
        const std::size_t plain = walker.LongestRun(p, initial);
        if (!dfa.BeginsWithLineHead() || walker.GaveUp()) {
            return plain;
        }
        const std::size_t afterHead =
            walker.LongestRun(p, dfa.NextState(initial, dfa.LineHeadCode()));
        if (afterHead == kNone) {
            return plain;
        }
        return plain != kNone && plain >= afterHead ? plain : afterHead;
    };

    bool lineStart = true;
    for (std::size_t p = 0; p < n; p = walker.Advance(p)) {
        std::size_t r = kNone;
        if (lineStart) {
            r = matchAtLineStart(p);
        } else if (dfa.MayStartWith(walker.Byte(p))) {
            r = walker.LongestRun(p, initial);
        }
        if (walker.GaveUp()) {
            return MatchStateSets(dfa, true, separator, text, start, end);
        }
        if (r != kNone) {
            start = p;
            end = r;
            return true;
        }
        lineStart = walker.Byte(p) == kLineFeed;
    }
    // Past the last character only an empty match is left, at a line start when the text is
    // empty or ends with a line feed.
    const std::size_t r = lineStart ? matchAtLineStart(n) : walker.LongestRun(n, initial);
    if (walker.GaveUp()) {
        return MatchStateSets(dfa, true, separator, text, start, end);
    }
    if (r == kNone) {
        return false;
    }
    start = end = n;
    return true;
}

} // namespace kurofel
