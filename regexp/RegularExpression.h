// The compiling half of the regular-expression component: a pattern is expanded through the
// dictionaries, looked up by its expanded text in a cache of compiled automata, and
// compiled on a miss. TMatchCORE adds the choice of the line end that "$" stands before.
#pragma once

#include "regexp/DfaMatcher.h"
#include "regexp/REPreProcessor.h"
#include "regexp/RE_DFA.h"
#include "regexp/RegExpCodes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

class TRegularExpression {
public:
    // Starts with the empty pattern compiled as cache entry 0.
    TRegularExpression();
    virtual ~TRegularExpression() = default;
    TRegularExpression(const TRegularExpression&) = delete;
    TRegularExpression& operator=(const TRegularExpression&) = delete;

    // The pattern as last set successfully (before expansion); empty after a failed compile.
    const std::string& RegExp() const { return regExp_; }
    // Expands, finds or compiles the pattern and puts it in force. Raises ERegExpParser:
    // an error while expanding (a pattern the dictionaries' scanner rejects, or one longer
    // than kMaxPatternBytes before or after expansion) leaves everything as it was; an error
    // while compiling puts the empty pattern in force and empties RegExp. Assigning the
    // pattern already in force changes nothing.
    virtual void SetRegExp(std::string_view pattern);

    virtual TRECode LineHeadCode() const { return kLineHeadCode; }
    virtual TRECode LineTailCode() const { return kLineTailCode; }

    // The cache: entry 0 is the empty pattern and is never dropped; new patterns go in at 1
    // and, once CacheLimit entries are held, the last (oldest) one is dropped first.
    int CacheLimit() const { return cacheLimit_; }
    int CurrentIndex() const { return currentIndex_; }
    std::size_t CompiledPatternCount() const { return compiledPatterns_.size(); }
    const std::string& CompiledPatternText(std::size_t index) const {
        return compiledPatterns_[index].text;
    }
    // The automaton in force.
    const std::shared_ptr<const TRE_DFA>& CurrentDFA() const {
        return compiledPatterns_[static_cast<std::size_t>(currentIndex_)].dfa;
    }

    TREPreProcessor& PreProcessor() { return preProcessor_; }
    const TREPreProcessor& PreProcessor() const { return preProcessor_; }

protected:
    // Compiles `text` into the DFA of entry CurrentIndex; on failure removes that entry,
    // makes entry 0 current and raises again.
    virtual void Compile(const std::string& text);

private:
    struct CompiledPattern {
        std::string text;
        std::shared_ptr<const TRE_DFA> dfa;
    };

    std::vector<CompiledPattern> compiledPatterns_;
    int cacheLimit_ = 30;
    int currentIndex_ = 0;
    std::string regExp_;
    TREPreProcessor preProcessor_;
    // RegExp is in force as of preprocessor epoch inForceEpoch_: assigning it again changes
    // nothing.
    bool inForce_ = false;
    std::uint64_t inForceEpoch_ = 0;
};

class TMatchCORE : public TRegularExpression {
public:
    TMatchCORE_LineSeparator LineSeparator() const { return lineSeparator_; }
    void SetLineSeparator(TMatchCORE_LineSeparator value) { lineSeparator_ = value; }

private:
    TMatchCORE_LineSeparator lineSeparator_ = mcls_CRLF;
};

} // namespace kurofel
