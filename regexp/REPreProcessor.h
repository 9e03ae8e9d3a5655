// Rewrites a pattern before it is compiled so that a search tolerates the different ways
// Japanese text writes the same thing: every literal character (or run of them) that is a
// word of a dictionary group becomes the alternation of the whole group. Synonym
// dictionaries are applied first, then the fuzzy-character dictionaries.
#pragma once

#include "regexp/REDictionary.h"
#include "regexp/REScanner.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kurofel {

class TREPreProcessor {
public:
    explicit TREPreProcessor(std::string_view source = {});

    void SetSource(std::string_view text) { scanner_.SetSource(text); }

    // Expands the source into Output(). Raises ERegExpParser for a pattern the scanner
    // rejects (only while a switch is on: with both off the pattern is not even read) and
    // for a pattern or expansion longer than kMaxPatternBytes.
    const std::string& Expand();
    // SetSource and Expand in one; a pattern expanded before under the same switches and
    // dictionaries is not expanded again.
    const std::string& Expand(std::string_view pattern);
    const std::string& Output() const { return output_; }

    // The dictionaries are not owned and must outlive the preprocessor.
    void AddSynonymDic(const TREDictionary& dictionary);
    void AddFuzzyCharDic(const TREDictionary& dictionary);
    const std::vector<const TREDictionary*>& SynonymDics() const { return synonymDics_; }
    const std::vector<const TREDictionary*>& FuzzyCharDics() const { return fuzzyCharDics_; }

    bool UseFuzzyCharDic() const { return useFuzzyCharDic_; }
    void SetUseFuzzyCharDic(bool value);
    bool UseSynonymDic() const { return useSynonymDic_; }
    void SetUseSynonymDic(bool value);

    // Changes whenever a switch or a dictionary list changes, that is whenever the same
    // pattern may expand differently.
    std::uint64_t Epoch() const { return epoch_; }

private:
    struct Token {
        int kind;
        TRECode code;
        TRECode highCode;
        std::int32_t start; // 1-based position of the token's first byte
        std::int32_t end;   // 1-based position of the byte after it
    };
    struct StringHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    using Memo = std::unordered_map<std::string, std::string, StringHash, std::equal_to<>>;

    void Tokenize();
    void ExpandPass(const std::vector<const TREDictionary*>& dictionaries);
    std::int32_t Lookup(const std::vector<const TREDictionary*>& dictionaries, std::size_t k,
                        std::size_t j);
    std::int32_t TryDictionary(std::size_t k, std::size_t j, const TREDictionary& dictionary);
    std::int32_t MatchWord(const std::vector<TRECode>& word, std::size_t k, std::size_t j) const;
    void AppendTokenText(const Token& token);
    void AppendOutput(std::string_view text, std::int32_t position);
    void Changed();

    TREScanner scanner_;
    std::string output_;
    std::vector<const TREDictionary*> synonymDics_;
    std::vector<const TREDictionary*> fuzzyCharDics_;
    std::vector<Token> tokens_;
    const std::string* replacement_ = nullptr;
    bool useFuzzyCharDic_ = false;
    bool useSynonymDic_ = false;
    std::uint64_t epoch_ = 0;
    Memo memo_[4]; // by switches
};

} // namespace kurofel
