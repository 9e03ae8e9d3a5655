// The tokenizer of Shift-JIS patterns, shared by the parser and the dictionary expansion.
#pragma once

#include "regexp/RegExpCodes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kurofel {

// Token kinds; the comment gives the text outside / inside a character class.
enum TRETokenKind : int {
    tkChar = 0,      // an ordinary character or an escape / a member character or an escape
    tkRange = 1,     // - / a range "low-high"
    tkUnion = 2,     // "|"
    tkLPar = 3,      // "("
    tkRPar = 4,      // ")"
    tkStar = 5,      // "*"
    tkPlus = 6,      // "+"
    tkQMark = 7,     // "?"
    tkLBra = 8,      // "[" not followed by "^"
    tkNegLBra = 9,   // "[^"
    tkRBra = 10,     // "]" (a syntax error later) / "]" closing the class
    tkDot = 11,      // "."
    tkLineHead = 12, // "^"
    tkLineTail = 13, // "$"
    tkEnd = 14,      // end of the pattern
};

class TREScanner {
public:
    explicit TREScanner(std::string_view source = {});

    // Starts again at the first byte of `text`, outside any class. A zero byte ends the
    // pattern.
    void SetSource(std::string_view text);
    const std::string& Source() const { return source_; }

    // Reads the next token (inside a class while one is open) and returns its kind.
    // Raises ERegExpParser on a malformed escape, class or double-byte character.
    int GetToken();

    int Kind() const { return kind_; }
    // The token's code; for a range its low end.
    TRECode Code() const { return code_; }
    TRECode HighCode() const { return highCode_; }
    // 1-based index of the next byte to read.
    std::int32_t Position() const { return static_cast<std::int32_t>(pos_ + 1); }
    bool InClass() const { return inClass_; }

private:
    int ScanToken();
    int ScanClassToken();
    TRECode ReadCode();
    void StepBack();
    TRECode ScanEscape();
    [[noreturn]] void Fail(std::string_view message) const;

    std::string source_;
    std::size_t end_ = 0;        // bytes before the first zero byte
    std::size_t pos_ = 0;        // 0-based
    std::size_t lastLength_ = 0; // bytes taken by the last ReadCode
    int kind_ = tkEnd;
    TRECode code_ = 0;
    TRECode highCode_ = 0;
    bool inClass_ = false;
};

} // namespace kurofel
