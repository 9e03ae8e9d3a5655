/*
 * For each group of interchangeable words, builds a pattern alternative that matches any of the
 * words. It also builds an index from each word's first character code to the words that begin
 * with it. Words are split into codes the way the pattern reader splits them. EscapeMeta keeps
 * their special characters literal inside the alternative.
 */
#include "regexp/REDictionary.h"

#include "platform/cp932.h"

#include <string_view>

namespace kurofel {

namespace {

// Codes of a word read as a pattern is read; a lead byte at the very end stands alone.
std::vector<TRECode> DecodeWord(std::string_view word) {
    std::vector<TRECode> codes;
    for (std::size_t i = 0; i < word.size();) {
        const auto b = static_cast<unsigned char>(word[i]);
        if (cp932::IsLeadByte(b) && i + 1 < word.size()) {
            codes.push_back(static_cast<TRECode>(b << 8 | static_cast<unsigned char>(word[i + 1])));
            i += 2;
        } else {
            codes.push_back(b);
            i += 1;
        }
    }
    return codes;
}

bool IsMeta(char c) {
    switch (c) {
    case '^':
    case '(':
    case '|':
    case ')':
    case '+':
    case '*':
    case '?':
    case '.':
    case '[':
    case ']':
    case '$':
    case '\\':
        return true;
    default:
        return false;
    }
}

} // namespace

std::string EscapeMeta(std::string_view word) {
    std::string out;
    out.reserve(word.size() + 4);
    for (std::size_t i = 0; i < word.size();) {
        // Both bytes of a double-byte character are copied unchanged, so a trail byte equal to '\'
        // or '[' gets no backslash.
        if (cp932::IsLeadByte(word[i]) && i + 1 < word.size()) {
            out.append(word.substr(i, 2));
            i += 2;
            continue;
        }
        if (IsMeta(word[i])) {
            out.push_back('\\');
        }
        out.push_back(word[i]);
        i += 1;
    }
    return out;
}

TREDictionary::TREDictionary(std::vector<std::vector<std::string>> groups)
    : groups_(std::move(groups)) {
    codes_.resize(groups_.size());
    replacements_.resize(groups_.size());
    for (std::uint32_t g = 0; g < groups_.size(); ++g) {
        std::string& replacement = replacements_[g];
        // For example, the group {"a", "b+"} gives the replacement (a|b\+).
        replacement.push_back('(');
        for (std::uint32_t w = 0; w < groups_[g].size(); ++w) {
            const std::string& word = groups_[g][w];
            codes_[g].push_back(DecodeWord(word));
            if (w > 0) {
                replacement.push_back('|');
            }
            replacement += EscapeMeta(word);
            // An empty word gets no index entry, so WordsStartingWith never returns it, though it
            // still adds an empty alternative.
            if (!codes_[g][w].empty()) {
                // The index holds group and word numbers rather than pointers into codes_, whose
                // vectors may still move as words are added.
                byFirstCode_[codes_[g][w].front()].push_back({g, w});
            }
        }
        replacement.push_back(')');
    }
}

std::span<const TREDictionary::Word> TREDictionary::WordsStartingWith(TRECode code) const {
    const auto found = byFirstCode_.find(code);
    if (found == byFirstCode_.end()) {
        return {};
    }
    // The span views a vector inside the index, so it stays valid only while the dictionary
    // exists.
    return found->second;
}

} // namespace kurofel
