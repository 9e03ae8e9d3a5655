// A dictionary of the pattern expansion: ordered groups of words that stand for each other.
// Where a word of a group stands in a pattern, the expansion puts the alternation of all the
// words of its group.
#pragma once

#include "regexp/RegExpCodes.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kurofel {

class TREDictionary {
public:
    // Words are Shift-JIS text; an empty word never matches but takes part in its group's
    // alternation.
    explicit TREDictionary(std::vector<std::vector<std::string>> groups);

    std::size_t GroupCount() const { return groups_.size(); }
    const std::vector<std::string>& Group(std::size_t group) const { return groups_[group]; }

    struct Word {
        std::uint32_t group;
        std::uint32_t word;
    };
    // The words that begin with `code`, in group order and, within a group, in word order.
    std::span<const Word> WordsStartingWith(TRECode code) const;
    // A word as character codes.
    const std::vector<TRECode>& WordCodes(const Word& word) const {
        return codes_[word.group][word.word];
    }
    // "(" word | word | ... ")" with the metacharacters of every word escaped.
    const std::string& Replacement(std::uint32_t group) const { return replacements_[group]; }

private:
    std::vector<std::vector<std::string>> groups_;
    std::vector<std::vector<std::vector<TRECode>>> codes_;
    std::vector<std::string> replacements_;
    std::unordered_map<TRECode, std::vector<Word>> byFirstCode_;
};

// Each of the twelve characters ^ ( | ) + * ? . [ ] $ \ preceded by a backslash. Works per
// character, so trail bytes that look like metacharacters are copied as they are.
std::string EscapeMeta(std::string_view word);

} // namespace kurofel
