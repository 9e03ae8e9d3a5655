// The search component of the main window: a pattern (optionally expanded through the
// fuzzy-character and synonym dictionaries) and the leftmost-longest match of it in a
// Shift-JIS text.
#pragma once

#include "regexp/DfaMatcher.h"
#include "regexp/RECompiledPattern.h"
#include "regexp/RegularExpression.h"

#include <string_view>

namespace kurofel {

class TAWKStr : public TMatchCORE {
public:
    // Attaches the program's fuzzy-character dictionary (switched off).
    TAWKStr();

    // As inherited, then chooses the matcher the new automaton needs; when the inherited
    // part raises, the matcher stays as it was.
    void SetRegExp(std::string_view pattern) override;

    // Switching a dictionary puts the pattern in force again under the new switch (and may
    // raise as SetRegExp does; the switch stays changed).
    bool UseFuzzyCharDic() const { return PreProcessor().UseFuzzyCharDic(); }
    void SetUseFuzzyCharDic(bool value);
    bool UseSynonymDic() const { return PreProcessor().UseSynonymDic(); }
    void SetUseSynonymDic(bool value);

    // Leftmost-longest match in S (up to its first zero byte): Start := its 1-based byte
    // position, Len := its byte length, result Start; Start = Len = 0 and result 0 when
    // there is none. Raises nothing.
    int Match(std::string_view S, int& Start, int& Len);

    // The pattern in force, for a caller that matches it while this component is given
    // other patterns.
    TRECompiledPattern CompiledPattern() const;

private:
    // The matcher in force: true for MatchAnchored, false for MatchUnanchored.
    bool anchoredMatcher_ = false;
    TREMatchMemo memo_;
};

} // namespace kurofel
