// The fuzzy-character dictionary: 145 groups of characters that Japanese text writes in
// several ways (full-width and ASCII, kanji and circled numerals, hiragana, katakana and
// half-width katakana, small kana, separate voiced marks). Shared, read-only, by every
// TAWKStr.
#pragma once

#include "regexp/REDictionary.h"

namespace kurofel {

// Built on first use and kept until the program ends.
const TREDictionary& FuzzyCharDic();
// Builds the dictionary now, so that the first search does not pay for it.
void LoadFuzzyCharDic();

} // namespace kurofel
