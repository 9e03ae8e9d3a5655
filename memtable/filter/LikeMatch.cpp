/*
 * Splits the pattern into tokens once, then walks the text one character at a time (a CP932 lead
 * byte plus the next byte is one character), matching each against the next token and backing up
 * to the last star on a mismatch.
 */
#include "memtable/filter/LikeMatch.h"

#include "platform/cp932.h"

#include <cstddef>
#include <vector>

namespace kurofel {

namespace {

enum class TokenKind { Char, Any, Star, Set };

struct Token {
    TokenKind Kind;
    std::string_view Text; // Char: the character; Set: the characters between the brackets
};

// A lead byte in the last position counts as one byte, so a cut-off pair never reads past the end.
std::size_t CharLength(std::string_view s, std::size_t at) {
    if (at + 1 < s.size() && cp932::IsLeadByte(static_cast<unsigned char>(s[at]))) {
        return 2;
    }
    return 1;
}

// Only ASCII a-z is folded; other bytes, including both bytes of a double-byte character, compare
// exactly.
unsigned char Upper(unsigned char c) {
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

bool SameChar(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    if (a.size() == 1) {
        return Upper(static_cast<unsigned char>(a[0])) == Upper(static_cast<unsigned char>(b[0]));
    }
    return a == b;
}

bool InSet(std::string_view set, std::string_view ch) {
    for (std::size_t i = 0; i < set.size();) {
        const std::size_t n = CharLength(set, i);
        if (SameChar(set.substr(i, n), ch)) {
            return true;
        }
        i += n;
    }
    return false;
}

// A "[" without its "]" stands for itself.
std::vector<Token> Tokenize(std::string_view pattern) {
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '*') {
            // Adjacent stars collapse into one, since "**" matches the same texts as "*".
            if (tokens.empty() || tokens.back().Kind != TokenKind::Star) {
                tokens.push_back({TokenKind::Star, {}});
            }
            ++i;
        } else if (c == '?') {
            tokens.push_back({TokenKind::Any, {}});
            ++i;
        } else {
            if (c == '[') {
                // The scan for "]" steps by characters, so a trail byte equal to "]" does not
                // close the set; "[]" gives an empty set that matches nothing.
                std::size_t j = i + 1;
                while (j < pattern.size() && pattern[j] != ']') {
                    j += CharLength(pattern, j);
                }
                if (j < pattern.size()) {
                    tokens.push_back({TokenKind::Set, pattern.substr(i + 1, j - i - 1)});
                    i = j + 1;
                    continue;
                }
            }
            const std::size_t n = CharLength(pattern, i);
            tokens.push_back({TokenKind::Char, pattern.substr(i, n)});
            i += n;
        }
    }
    return tokens;
}

bool TokenMatches(const Token& token, std::string_view ch) {
    switch (token.Kind) {
    case TokenKind::Any:
        return true;
    case TokenKind::Char:
        return SameChar(token.Text, ch);
    case TokenKind::Set:
        return InSet(token.Text, ch);
    // Stars never get here, because LikeMatch handles them before asking for a match.
    case TokenKind::Star:
        break;
    }
    return false;
}

} // namespace

bool LikeMatch(std::string_view text, std::string_view pattern) {
    const std::vector<Token> tokens = Tokenize(pattern);
    // Every token but the star takes exactly one character, so backing up to the last star
    // and letting it take one more character finds a match whenever one exists.
    std::size_t t = 0;
    std::size_t p = 0;
    // starToken equal to tokens.size() means no star seen yet; starText is the text position just
    // past what the last star has taken so far.
    std::size_t starToken = tokens.size();
    std::size_t starText = 0;
    while (t < text.size()) {
        const std::size_t n = CharLength(text, t);
        if (p < tokens.size() && tokens[p].Kind == TokenKind::Star) {
            starToken = p++;
            starText = t;
        } else if (p < tokens.size() && TokenMatches(tokens[p], text.substr(t, n))) {
            ++p;
            t += n;
        } else if (starToken < tokens.size()) {
            p = starToken + 1;
            starText += CharLength(text, starText);
            t = starText;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest of the text.
    while (p < tokens.size() && tokens[p].Kind == TokenKind::Star) {
        ++p;
    }
    return p == tokens.size();
}

} // namespace kurofel
