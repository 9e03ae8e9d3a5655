/*
 * Pairs a shared automaton with its line separator and with the matcher that fits it, which is
 * chosen once when the object is built. Match hands these and the object's own memo to Run, which
 * calls that matcher and turns its 0-based offsets into a 1-based start and a length.
 */
#include "regexp/RECompiledPattern.h"

#include <climits>

namespace kurofel {

TRECompiledPattern::TRECompiledPattern(std::shared_ptr<const TRE_DFA> dfa,
                                       TMatchCORE_LineSeparator separator)
    : dfa_(std::move(dfa)), separator_(separator), anchored_(NeedsAnchoredMatcher(*dfa_)) {}

int TRECompiledPattern::Match(std::string_view S, int& Start, int& Len) const {
    return Run(*dfa_, anchored_, separator_, S, memo_, Start, Len);
}

int TRECompiledPattern::Run(const TRE_DFA& dfa, bool anchored, TMatchCORE_LineSeparator separator,
                            std::string_view S, TREMatchMemo& memo, int& Start, int& Len) {
    // Positions are reported as int; a text is read no further than they can count.
    if (S.size() >= static_cast<std::size_t>(INT_MAX)) {
        // A text of 3,000,000,000 bytes is cut to INT_MAX - 1 bytes, so start + 1 still fits in an
        // int.
        S = S.substr(0, static_cast<std::size_t>(INT_MAX) - 1);
    }
    std::size_t start = 0;
    std::size_t end = 0;
    const bool found = anchored ? MatchAnchored(dfa, separator, S, memo, start, end)
                                : MatchUnanchored(dfa, S, memo, start, end);
    if (!found) {
        Start = 0;
        Len = 0;
        return 0;
    }
    // A match at offset 0 gives Start 1, so a result of 0 always means no match.
    Start = static_cast<int>(start) + 1;
    Len = static_cast<int>(end - start);
    return Start;
}

} // namespace kurofel
