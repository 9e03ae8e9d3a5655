// Leftmost-longest search of a compiled pattern in a Shift-JIS text: the two matchers (with
// and without line anchors) and the scratch memory that keeps long searches linear.
#pragma once

#include "regexp/RE_DFA.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kurofel {

// What ends a line for "$": CR for mcls_CRLF, LF for mcls_LF (and always the end of the
// text). Lines start at the text start and after every LF either way.
enum TMatchCORE_LineSeparator { mcls_CRLF = 0, mcls_LF = 1 };

// Remembers (position, state) pairs from which a search already found nothing. Searches
// whose walks stay short never touch it; once a search has spent more steps than a few times
// the text length and a walk runs long, later walks stop where an earlier fruitless walk
// went on, which bounds the work by the number of distinct pairs instead of the square of
// the text length.
class TREMatchMemo {
public:
    // Starts a new search on a text of `length` bytes.
    void Reset(std::size_t length);
    // Counts one step of a walk that has made `walkLength` steps so far; true once the memo
    // is in use.
    bool Step(std::size_t walkLength) {
        if (active_) {
            return true;
        }
        if (++steps_ <= stepBudget_ || walkLength <= kLongWalk) {
            return false;
        }
        Activate();
        return active_;
    }
    // False when the pair was seen before in a walk that found nothing.
    bool Visit(std::size_t position, std::int32_t state);
    // Forgets every pair; called when a walk found a match, since its pairs may lead on.
    void Forget();

private:
    // Walks up to this length cost at most this many steps per start position, so they
    // need no memo (and would fill it with pairs that never meet again).
    static constexpr std::size_t kLongWalk = 64;
    struct Slot {
        std::uint64_t key;
        std::uint32_t generation;
    };
    void Activate();
    bool Grow();

    std::vector<Slot> slots_;
    std::uint32_t generation_ = 1;
    std::size_t count_ = 0;
    std::size_t steps_ = 0;
    std::size_t stepBudget_ = 0;
    bool active_ = false;
};

// Both return true with the 0-based byte offsets of the leftmost, longest match; the text
// ends at its first zero byte.
// For patterns without anchors: every start position from the left, the longest run from
// the first that matches (an empty text matches only an empty pattern match).
bool MatchUnanchored(const TRE_DFA& dfa, std::string_view text, TREMatchMemo& memo,
                     std::size_t& start, std::size_t& end);
// The same answers by one pass over NFA state sets, in time linear in the text whatever the
// pattern: the matchers fall back to it when the automaton's cache keeps being emptied.
// `anchored` picks the rules of MatchAnchored (with `separator`) or of MatchUnanchored.
bool MatchStateSets(const TRE_DFA& dfa, bool anchored, TMatchCORE_LineSeparator separator,
                    std::string_view text, std::size_t& start, std::size_t& end);
// For patterns with "^" or "$" anchors: as above, with line heads at the text start and
// after every LF, and line tails before the separator's line end and at the text end.
bool MatchAnchored(const TRE_DFA& dfa, TMatchCORE_LineSeparator separator, std::string_view text,
                   TREMatchMemo& memo, std::size_t& start, std::size_t& end);

} // namespace kurofel
