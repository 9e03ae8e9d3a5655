#include "regexp/DfaMatcher.h"

#include "platform/cp932.h"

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
          lineEnd_(lineEnd), memo_(memo) {
        memo_.Reset(n_);
    }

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

bool MatchUnanchored(const TRE_DFA& dfa, std::string_view text, TREMatchMemo& memo,
                     std::size_t& start, std::size_t& end) {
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
    // No match can start before the first place that holds the bytes every match begins
    // with (that place may lie inside a character; the walk decides).
    std::size_t firstCandidate = 0;
    const std::string& prefix = dfa.RequiredPrefix();
    if (!prefix.empty()) {
        const void* hit = memmem(walker.Text(), n, prefix.data(), prefix.size());
        if (hit == nullptr) {
            return false;
        }
        firstCandidate =
            static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - walker.Text());
    } else if (!dfa.Accepting(initial)) {
        // Every match ends with a move into an accepting state, on a character of the text.
        std::size_t q = 0;
        while (q < n && !dfa.MayEndWith(walker.Byte(q))) {
            q = walker.Advance(q);
        }
        if (q == n) {
            return false;
        }
    }
    for (std::size_t p = 0; p < n; p = walker.Advance(p)) {
        if (p < firstCandidate || !dfa.MayStartWith(walker.Byte(p))) {
            continue;
        }
        const std::size_t r = walker.LongestRun(p, initial);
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
        if (!dfa.BeginsWithLineHead()) {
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
    if (r == kNone) {
        return false;
    }
    start = end = n;
    return true;
}

} // namespace kurofel
