// A compiled pattern together with the matcher it needs. A caller may hold one for the
// length of a command while the component that made it goes on compiling other patterns.
// Matching keeps scratch memory in the object: one thread at a time.
#pragma once

#include "regexp/DfaMatcher.h"
#include "regexp/RE_DFA.h"

#include <memory>
#include <string_view>

namespace kurofel {

class TRECompiledPattern {
public:
    TRECompiledPattern(std::shared_ptr<const TRE_DFA> dfa, TMatchCORE_LineSeparator separator);

    // Leftmost-longest match in S (up to its first zero byte): Start := its 1-based byte
    // position, Len := its byte length, result Start; Start = Len = 0 and result 0 when
    // there is none.
    int Match(std::string_view S, int& Start, int& Len) const;

    // The matcher in force: the one for anchors when the pattern has "^" or "$" anchors.
    static bool NeedsAnchoredMatcher(const TRE_DFA& dfa) {
        return dfa.BeginsWithLineHead() || dfa.EndsWithLineTail();
    }
    // Runs the chosen matcher and reports as Match does.
    static int Run(const TRE_DFA& dfa, bool anchored, TMatchCORE_LineSeparator separator,
                   std::string_view S, TREMatchMemo& memo, int& Start, int& Len);

private:
    std::shared_ptr<const TRE_DFA> dfa_;
    TMatchCORE_LineSeparator separator_;
    bool anchored_;
    mutable TREMatchMemo memo_;
};

} // namespace kurofel
