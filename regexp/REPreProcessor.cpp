/*
 * Expands a pattern by tokenising it with TREScanner and rewriting runs of literal characters
 * outside classes. Each pass rebuilds output_ from the token list: at each position of a run the
 * dictionaries are tried in order, the first word that fits is replaced by its group's
 * alternation, and otherwise the character's own bytes are copied. The synonym pass runs before
 * the fuzzy pass, which reads the synonym output. Results are memoised per combination of the two
 * switches, and adding a dictionary empties every memo.
 */
#include "regexp/REPreProcessor.h"

#include "regexp/ERegExpParser.h"
#include "regexp/RegExpLimits.h"

namespace kurofel {

namespace {

// Expansions remembered per switch setting before the memo starts over.
constexpr std::size_t kMaxMemoEntries = 4096;

} // namespace

TREPreProcessor::TREPreProcessor(std::string_view source) : scanner_(source) {}

// A new dictionary changes what every combination produces, so all four memos are emptied; a
// switch change only bumps the epoch, since each combination has its own memo.
void TREPreProcessor::Changed() {
    ++epoch_;
    for (Memo& memo : memo_) {
        memo.clear();
    }
}

void TREPreProcessor::AddSynonymDic(const TREDictionary& dictionary) {
    synonymDics_.push_back(&dictionary);
    Changed();
}

void TREPreProcessor::AddFuzzyCharDic(const TREDictionary& dictionary) {
    fuzzyCharDics_.push_back(&dictionary);
    Changed();
}

void TREPreProcessor::SetUseFuzzyCharDic(bool value) {
    if (useFuzzyCharDic_ != value) {
        useFuzzyCharDic_ = value;
        ++epoch_;
    }
}

void TREPreProcessor::SetUseSynonymDic(bool value) {
    if (useSynonymDic_ != value) {
        useSynonymDic_ = value;
        ++epoch_;
    }
}

const std::string& TREPreProcessor::Expand(std::string_view pattern) {
    if (!useFuzzyCharDic_ && !useSynonymDic_) {
        SetSource(pattern);
        return Expand();
    }
    // Fuzzy adds 2 and synonym 1, so with both on the result is kept in memo_[3].
    Memo& memo = memo_[(useFuzzyCharDic_ ? 2 : 0) + (useSynonymDic_ ? 1 : 0)];
    // The transparent hash and equal_to<> let the string_view be looked up without building a
    // std::string.
    if (const auto found = memo.find(pattern); found != memo.end()) {
        output_.assign(found->second);
        return output_;
    }
    SetSource(pattern);
    Expand();
    // When full the memo is dropped whole rather than one entry at a time; with both switches off
    // nothing is memoised.
    if (memo.size() >= kMaxMemoEntries) {
        memo.clear();
    }
    memo.emplace(std::string(pattern), output_);
    return output_;
}

const std::string& TREPreProcessor::Expand() {
    const std::string& source = scanner_.Source();
    if (source.size() > kMaxPatternBytes) {
        // The position reported is the first byte past the limit.
        throw ERegExpParser(RegExpText::kPatternTooLong,
                            static_cast<std::int32_t>(kMaxPatternBytes + 1));
    }
    if (useSynonymDic_) {
        ExpandPass(synonymDics_);
        // The fuzzy pass reads what the synonyms made.
        scanner_.SetSource(output_);
    }
    // ExpandPass clears output_ first, which leaves the scanner's input intact because SetSource
    // copied the synonym output.
    if (useFuzzyCharDic_) {
        ExpandPass(fuzzyCharDics_);
    }
    // source refers to the scanner's text, still the original pattern when neither pass ran.
    if (!useSynonymDic_ && !useFuzzyCharDic_) {
        output_ = source;
    }
    return output_;
}

// Positions are taken before and after each GetToken, so a token spans all its bytes, escapes
// included. The closing tkEnd entry ends every run scan in ExpandPass.
void TREPreProcessor::Tokenize() {
    tokens_.clear();
    for (;;) {
        const std::int32_t start = scanner_.Position();
        const int kind = scanner_.GetToken();
        if (kind == tkEnd) {
            break;
        }
        tokens_.push_back({kind, scanner_.Code(), scanner_.HighCode(), start, scanner_.Position()});
    }
    tokens_.push_back({tkEnd, 0, 0, 0, 0});
}

void TREPreProcessor::AppendOutput(std::string_view text, std::int32_t position) {
    // Checked before appending, with the position of the token being copied, so an expansion that
    // grows too long is reported where it overflowed.
    if (output_.size() + text.size() > kMaxPatternBytes) {
        throw ERegExpParser(RegExpText::kPatternTooLong, position);
    }
    output_.append(text);
}

void TREPreProcessor::AppendTokenText(const Token& token) {
    // Copies the token as written, turning the 1-based start into a 0-based offset; the tkEnd
    // entry has start equal to end and copies nothing.
    if (token.end > token.start) {
        const auto first = static_cast<std::size_t>(token.start - 1);
        const auto length = static_cast<std::size_t>(token.end - token.start);
        AppendOutput(std::string_view(scanner_.Source()).substr(first, length), token.start);
    }
}

void TREPreProcessor::ExpandPass(const std::vector<const TREDictionary*>& dictionaries) {
    output_.clear();
    Tokenize();
    // Class brackets are followed from the token kinds, so everything inside a class is copied
    // unchanged and only tkChar tokens outside classes are expanded.
    bool inClass = false;
    std::size_t i = 0;
    while (i < tokens_.size()) {
        const Token& t = tokens_[i];
        if (t.kind == tkLBra || t.kind == tkNegLBra) {
            inClass = true;
        } else if (t.kind == tkRBra) {
            inClass = false;
        }
        if (t.kind != tkChar || inClass) {
            AppendTokenText(t);
            ++i;
            continue;
        }
        // j ends the run of consecutive literal characters; the tkEnd entry stops the scan.
        std::size_t j = i + 1;
        while (tokens_[j].kind == tkChar) {
            ++j;
        }
        // Greedy from left to right: the first word matching at k wins and matching resumes after
        // it, so words never overlap or cross the run's end. E.g. with "ab" a word, the run "abc"
        // emits its group's alternation and then copies "c".
        for (std::size_t k = i; k < j;) {
            const std::int32_t next = Lookup(dictionaries, k, j);
            if (next < 0) {
                AppendTokenText(tokens_[k]);
                ++k;
            } else {
                AppendOutput(*replacement_, tokens_[k].start);
                k = static_cast<std::size_t>(next);
            }
        }
        i = j;
    }
}

std::int32_t TREPreProcessor::Lookup(const std::vector<const TREDictionary*>& dictionaries,
                                     std::size_t k, std::size_t j) {
    // Dictionaries are tried in the order they were added; the first with any matching word
    // decides.
    for (const TREDictionary* dictionary : dictionaries) {
        const std::int32_t next = TryDictionary(k, j, *dictionary);
        if (next >= 0) {
            return next;
        }
    }
    return -1;
}

std::int32_t TREPreProcessor::TryDictionary(std::size_t k, std::size_t j,
                                            const TREDictionary& dictionary) {
    // Words come in group and word order and the first that fits is taken, so an earlier shorter
    // word beats a later longer one.
    for (const TREDictionary::Word& word : dictionary.WordsStartingWith(tokens_[k].code)) {
        const std::int32_t next = MatchWord(dictionary.WordCodes(word), k, j);
        if (next >= 0) {
            replacement_ = &dictionary.Replacement(word.group);
            return next;
        }
    }
    return -1;
}

std::int32_t TREPreProcessor::MatchWord(const std::vector<TRECode>& word, std::size_t k,
                                        std::size_t j) const {
    // An empty word would match at k and return k itself, and ExpandPass would never advance.
    if (word.empty()) {
        return -1;
    }
    for (std::size_t w = 0; w < word.size(); ++w) {
        // Comparison is by character code, so a word also matches characters written as escapes
        // with the same codes.
        if (k + w >= j || tokens_[k + w].code != word[w]) {
            return -1;
        }
    }
    return static_cast<std::int32_t>(k + word.size());
}

} // namespace kurofel
