/*
 * Splits a Shift-JIS pattern into tokens, reading one or two bytes per character code. GetToken
 * switches between two modes: outside brackets each code becomes an operator or a literal, and
 * after "[" or "[^" ScanClassToken yields members, ranges and the closing "]". code_ and highCode_
 * hold the values of the last token, and every error is raised through Fail with the current
 * position.
 */
#include "regexp/REScanner.h"

#include "platform/cp932.h"
#include "regexp/ERegExpParser.h"

#include <cstring>

namespace kurofel {

namespace {

// The value of a hexadecimal digit in either case, or -1 for any other code.
int HexDigit(TRECode c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool IsOctalDigit(TRECode c) {
    return c >= '0' && c <= '7';
}

} // namespace

TREScanner::TREScanner(std::string_view source) {
    SetSource(source);
}

void TREScanner::SetSource(std::string_view text) {
    source_.assign(text);
    // The text is cut at its first NUL byte; bytes after it are kept in source_ but never scanned.
    const void* zero = std::memchr(source_.data(), 0, source_.size());
    end_ = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - source_.data())
                : source_.size();
    pos_ = 0;
    lastLength_ = 0;
    kind_ = tkEnd;
    code_ = 0;
    highCode_ = 0;
    inClass_ = false;
}

void TREScanner::Fail(std::string_view message) const {
    throw ERegExpParser(message, Position());
}

// At the end it returns kEndOfTextCode with lastLength_ 0, so a following StepBack does nothing. A
// lead byte forms the code lead * 256 + trail, and a lead byte with no byte after it fails.
TRECode TREScanner::ReadCode() {
    if (pos_ >= end_) {
        lastLength_ = 0;
        return kEndOfTextCode;
    }
    const auto lead = static_cast<unsigned char>(source_[pos_]);
    if (cp932::IsLeadByte(lead)) {
        if (pos_ + 1 >= end_) {
            Fail(RegExpText::kBadDoubleByteCode);
        }
        const auto trail = static_cast<unsigned char>(source_[pos_ + 1]);
        pos_ += 2;
        lastLength_ = 2;
        return static_cast<TRECode>(lead << 8 | trail);
    }
    pos_ += 1;
    lastLength_ = 1;
    return lead;
}

// Only one step back is possible: it undoes the last ReadCode and then forgets its length.
void TREScanner::StepBack() {
    pos_ -= lastLength_;
    lastLength_ = 0;
}

int TREScanner::GetToken() {
    // The mode flips on the token kinds, so every token must be fetched through here in order.
    if (inClass_) {
        kind_ = ScanClassToken();
        if (kind_ == tkRBra) {
            inClass_ = false;
        }
    } else {
        kind_ = ScanToken();
        if (kind_ == tkLBra || kind_ == tkNegLBra) {
            inClass_ = true;
        }
    }
    return kind_;
}

int TREScanner::ScanToken() {
    highCode_ = 0;
    code_ = ReadCode();
    switch (code_) {
    case kEndOfTextCode:
        return tkEnd;
    case '$':
        return tkLineTail;
    case '(':
        return tkLPar;
    case ')':
        return tkRPar;
    case '*':
        return tkStar;
    case '+':
        return tkPlus;
    case '.':
        return tkDot;
    case '?':
        return tkQMark;
    case '|':
        return tkUnion;
    // A "]" outside a class is returned as tkRBra, not as a literal.
    case ']':
        return tkRBra;
    case '^':
        return tkLineHead;
    case '\\':
        code_ = ScanEscape();
        return tkChar;
    case '[': {
        // "^" right after "[" makes a negated class; any other code is pushed back to be read as
        // the first member, and "[" at the end of the text fails.
        const TRECode next = ReadCode();
        if (next == kEndOfTextCode) {
            Fail(RegExpText::kRightBracketNeeded);
        }
        if (next == '^') {
            return tkNegLBra;
        }
        StepBack();
        return tkLBra;
    }
    default:
        return tkChar;
    }
}

// Called with the backslash consumed. Known letters give control codes, "x" takes up to four hex
// digits and an octal digit starts an octal number of up to six digits; any other character stands
// for itself, so "\." yields the plain code of ".".
TRECode TREScanner::ScanEscape() {
    TRECode c = ReadCode();
    switch (c) {
    // Fail throws, so control never falls into the next case.
    case kEndOfTextCode:
        Fail(RegExpText::kCharacterAfterBackslashNeeded);
    case 'b':
        return 8;
    case 'r':
        return 13;
    case 'n':
        return 10;
    case 't':
        return 9;
    case 'x': {
        unsigned value = 0;
        int digits = 0;
        c = ReadCode();
        while (digits < 4 && HexDigit(c) >= 0) {
            value = value * 16 + static_cast<unsigned>(HexDigit(c));
            ++digits;
            c = ReadCode();
        }
        // The first code that is not taken is pushed back for the next token. E.g. "\x12345" takes
        // 1234 and leaves 5 to be read again.
        if (c != kEndOfTextCode) {
            StepBack();
        }
        if (digits == 0) {
            Fail(RegExpText::kBadHexCode);
        }
        return static_cast<TRECode>(value);
    }
    default:
        break;
    }
    if (IsOctalDigit(c)) {
        unsigned value = c - '0';
        int digits = 1;
        c = ReadCode();
        while (digits < 6 && IsOctalDigit(c)) {
            value = value * 8 + (c - '0');
            // Checked after each digit: "\177777" gives 0xFFFF and passes, while "\777777" fails
            // at its sixth digit.
            if (value > 0xFFFF) {
                Fail(RegExpText::kBadOctalCode);
            }
            ++digits;
            c = ReadCode();
        }
        if (c != kEndOfTextCode) {
            StepBack();
        }
        return static_cast<TRECode>(value);
    }
    return c;
}

int TREScanner::ScanClassToken() {
    highCode_ = 0;
    TRECode c = ReadCode();
    if (c == kEndOfTextCode) {
        Fail(RegExpText::kRightBracketNeeded);
    }
    if (c == ']') {
        code_ = c;
        return tkRBra;
    }
    if (c == '\\') {
        c = ScanEscape();
    }
    code_ = c;
    // One code of lookahead decides between a single member and a range; anything but "-" is
    // pushed back.
    const TRECode d = ReadCode();
    if (d == '-') {
        TRECode e = ReadCode();
        if (e == kEndOfTextCode) {
            Fail(RegExpText::kRightBracketNeeded);
        }
        // The two reads here are single bytes, so stepping back two puts "-" back, and lastLength_
        // is cleared because StepBack could undo only one of them.
        if (e == ']') {
            // "-" right before the closing bracket is a member of its own.
            pos_ -= 2;
            lastLength_ = 0;
            return tkChar;
        }
        if (e == '\\') {
            e = ScanEscape();
        }
        // Range order is checked here, before the parser sees it; equal ends are accepted.
        if (e < c) {
            Fail(RegExpText::kBadCharacterRange);
        }
        highCode_ = e;
        return tkRange;
    }
    if (d == kEndOfTextCode) {
        Fail(RegExpText::kRightBracketNeeded);
    }
    StepBack();
    return tkChar;
}

} // namespace kurofel
