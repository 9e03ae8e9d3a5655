/*
 * Matches patterns through a compiled DFA, with a fuzzy-character dictionary added to the
 * preprocessor. Every pattern change checks whether the DFA needs the anchored matcher, and Match
 * runs the current DFA with that flag, the line separator and the object's memo.
 */
#include "regexp/AWKStr.h"

#include "regexp/FuzzyCharDic.h"

namespace kurofel {

TAWKStr::TAWKStr() {
    PreProcessor().AddFuzzyCharDic(FuzzyCharDic());
}

void TAWKStr::SetRegExp(std::string_view pattern) {
    TMatchCORE::SetRegExp(pattern);
    anchoredMatcher_ = TRECompiledPattern::NeedsAnchoredMatcher(*CurrentDFA());
}

void TAWKStr::SetUseFuzzyCharDic(bool value) {
    // Switching a dictionary on or off compiles the current pattern again, so the change affects
    // the next Match.
    PreProcessor().SetUseFuzzyCharDic(value);
    SetRegExp(std::string(RegExp()));
}

void TAWKStr::SetUseSynonymDic(bool value) {
    PreProcessor().SetUseSynonymDic(value);
    SetRegExp(std::string(RegExp()));
}

int TAWKStr::Match(std::string_view S, int& Start, int& Len) {
    return TRECompiledPattern::Run(*CurrentDFA(), anchoredMatcher_, LineSeparator(), S, memo_,
                                   Start, Len);
}

TRECompiledPattern TAWKStr::CompiledPattern() const {
    return TRECompiledPattern(CurrentDFA(), LineSeparator());
}

} // namespace kurofel
