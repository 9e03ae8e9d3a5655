/*
 * Puts a pattern in force and keeps its compiled automaton in a small cache. SetRegExp expands the
 * pattern through the preprocessor and looks the expanded text up among the entries. On a miss it
 * inserts a new entry at index 1 and calls Compile, which runs the parser, the NFA and the DFA and
 * stores the DFA in the current entry. Entry 0 holds the compiled empty pattern, and both failure
 * paths fall back to it. inForce_ and inForceEpoch_ let a repeat of the same pattern under an
 * unchanged preprocessor epoch return at once.
 */
#include "regexp/RegularExpression.h"

#include "regexp/REParser.h"
#include "regexp/RE_NFA.h"

#include <algorithm>

namespace kurofel {

TRegularExpression::TRegularExpression() {
    compiledPatterns_.push_back({std::string(), nullptr});
    currentIndex_ = 0;
    Compile(compiledPatterns_[0].text);
    inForce_ = true;
    inForceEpoch_ = preProcessor_.Epoch();
}

void TRegularExpression::SetRegExp(std::string_view pattern) {
    // The epoch is part of the check because a dictionary switch can change how the same pattern
    // text expands.
    if (inForce_ && inForceEpoch_ == preProcessor_.Epoch() && pattern == regExp_) {
        return;
    }
    // Expand runs outside the try, so an expansion error leaves the index, RegExp and the in-force
    // marks untouched.
    const std::string& expanded = preProcessor_.Expand(pattern);
    try {
        const auto found =
            std::find_if(compiledPatterns_.begin(), compiledPatterns_.end(),
                         [&](const CompiledPattern& entry) { return entry.text == expanded; });
        if (found != compiledPatterns_.end()) {
            currentIndex_ = static_cast<int>(found - compiledPatterns_.begin());
        } else {
            // With entry 0 always kept, the limit of 30 leaves room for 29 other patterns; the
            // back entry is the oldest because new ones enter at 1.
            if (compiledPatterns_.size() >= static_cast<std::size_t>(cacheLimit_)) {
                compiledPatterns_.pop_back();
            }
            compiledPatterns_.insert(compiledPatterns_.begin() + 1, {expanded, nullptr});
            currentIndex_ = 1;
            Compile(compiledPatterns_[1].text);
        }
        regExp_.assign(pattern);
    } catch (...) {
        currentIndex_ = 0;
        regExp_.clear();
        inForce_ = true;
        inForceEpoch_ = preProcessor_.Epoch();
        throw;
    }
    inForce_ = true;
    inForceEpoch_ = preProcessor_.Epoch();
}

void TRegularExpression::Compile(const std::string& text) {
    try {
        std::shared_ptr<TRE_DFA> dfa;
        {
            TREParser parser(text);
            parser.Run();
            TRE_NFA nfa(parser, LineHeadCode(), LineTailCode());
            nfa.Build();
            // Only a fully built DFA reaches the entry: an error at any stage skips the assignment
            // below.
            dfa = std::make_shared<TRE_DFA>(nfa);
            dfa->Build();
        }
        compiledPatterns_[static_cast<std::size_t>(currentIndex_)].dfa = std::move(dfa);
    } catch (...) {
        // The entry at CurrentIndex is the one just inserted, so erasing it brings the cache back
        // to its earlier entries, less any one popped to make room.
        compiledPatterns_.erase(compiledPatterns_.begin() + currentIndex_);
        currentIndex_ = 0;
        throw;
    }
}

} // namespace kurofel
