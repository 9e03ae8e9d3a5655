/*
 * Checks TREScanner's tokens for metacharacters, double-byte characters, escapes and class
 * contents, the error message and position each bad pattern raises, and SetSource leaving class
 * mode. Tokens pulls tokens until tkEnd, recording the code only for tkChar and tkRange and the
 * high code only for tkRange. A double-byte character comes out as one code, lead byte times 256
 * plus trail byte, e.g. あ is 0x82A0.
 */
#include "regexp/REScanner.h"

#include "regexp/ERegExpParser.h"
#include "tests/support/Cat.h"
#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kurofel {
namespace {

using test::Hex;
using test::ShowBytes;

// Comparable and printable copy of one token. Fields the token kind does not use stay 0.
struct Tok {
    int kind;
    unsigned code = 0;
    unsigned high = 0;
    bool operator==(const Tok&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Tok& t) {
    return os << "{" << t.kind << ", " << std::hex << t.code << ", " << t.high << "}";
}

// Any ERegExpParser from GetToken leaves this function, which the error cases catch.
std::vector<Tok> Tokens(std::string_view pattern) {
    TREScanner scanner(pattern);
    std::vector<Tok> tokens;
    for (;;) {
        const int kind = scanner.GetToken();
        tokens.push_back({kind, kind == tkChar || kind == tkRange ? scanner.Code() : 0u,
                          kind == tkRange ? scanner.HighCode() : 0u});
        if (kind == tkEnd) {
            return tokens;
        }
    }
}

TEST(REScanner, TokensOutsideAndInsideClasses) {
    const Tok end{tkEnd};
    struct Case {
        std::string pattern;
        std::vector<Tok> tokens;
    };
    // "{", "}", "-" and "/" are plain characters outside a class. The backslash escapes give b=8,
    // r=13, n=10, t=9, and any other character stands for itself.
    const Case cases[] = {
        {"", {end}},
        {"|()*+?.^$]",
         {{tkUnion},
          {tkLPar},
          {tkRPar},
          {tkStar},
          {tkPlus},
          {tkQMark},
          {tkDot},
          {tkLineHead},
          {tkLineTail},
          {tkRBra},
          end}},
        {"{}-/", {{tkChar, '{'}, {tkChar, '}'}, {tkChar, '-'}, {tkChar, '/'}, end}},
        {"あ" + Hex("B1"), {{tkChar, 0x82A0}, {tkChar, 0xB1}, end}},
        // Trail bytes that look like metacharacters belong to their character.
        {"ソポー", {{tkChar, 0x835C}, {tkChar, 0x837C}, {tkChar, 0x815B}, end}},
        {"\\b\\r\\n\\t\\.\\\\\\あ\\q",
         {{tkChar, 8},
          {tkChar, 13},
          {tkChar, 10},
          {tkChar, 9},
          {tkChar, '.'},
          {tkChar, '\\'},
          {tkChar, 0x82A0},
          {tkChar, 'q'},
          end}},
        {"\\x41\\xa", {{tkChar, 0x41}, {tkChar, 0x0A}, end}},
        {"\\x00414", {{tkChar, 0x41}, {tkChar, '4'}, end}},
        {"\\x414", {{tkChar, 0x414}, end}},
        {"\\x82a0g", {{tkChar, 0x82A0}, {tkChar, 'g'}, end}},
        {"\\101\\0\\1778", {{tkChar, 'A'}, {tkChar, 0}, {tkChar, 0x7F}, {tkChar, '8'}, end}},
        {"\\177777", {{tkChar, 0xFFFF}, end}},
        {"[a-c]", {{tkLBra}, {tkRange, 'a', 'c'}, {tkRBra}, end}},
        {"[^a]b", {{tkNegLBra}, {tkChar, 'a'}, {tkRBra}, {tkChar, 'b'}, end}},
        {"[a-]", {{tkLBra}, {tkChar, 'a'}, {tkChar, '-'}, {tkRBra}, end}},
        {"[-a]", {{tkLBra}, {tkChar, '-'}, {tkChar, 'a'}, {tkRBra}, end}},
        {"[\\]*(]", {{tkLBra}, {tkChar, ']'}, {tkChar, '*'}, {tkChar, '('}, {tkRBra}, end}},
        {"[a-a\\x41-\\x5A]", {{tkLBra}, {tkRange, 'a', 'a'}, {tkRange, 'A', 'Z'}, {tkRBra}, end}},
        {"[あ-ん]", {{tkLBra}, {tkRange, 0x82A0, 0x82F1}, {tkRBra}, end}},
        // A zero byte ends the pattern.
        {std::string("a\0b", 3), {{tkChar, 'a'}, end}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tokens(c.pattern), c.tokens) << ShowBytes(c.pattern);
    }
}

// Expected positions for each bad pattern, e.g. a lone lead byte 82 fails at 1, and after "ab" at
// 3. "\200000" is octal 65536, one above the largest code, so it fails as kBadOctalCode.
TEST(REScanner, ErrorsCarryTheScannerPosition) {
    struct Case {
        std::string pattern;
        std::string_view message;
        int position;
    };
    const Case cases[] = {
        {Hex("82"), RegExpText::kBadDoubleByteCode, 1},
        {"ab" + Hex("82"), RegExpText::kBadDoubleByteCode, 3},
        {test::Cat("a", Hex("82"), std::string(1, '\0')), RegExpText::kBadDoubleByteCode, 2},
        {"[", RegExpText::kRightBracketNeeded, 2},
        {"[a", RegExpText::kRightBracketNeeded, 3},
        {"[a-", RegExpText::kRightBracketNeeded, 4},
        {"[z-a]", RegExpText::kBadCharacterRange, 5},
        {"\\", RegExpText::kCharacterAfterBackslashNeeded, 2},
        {"[\\", RegExpText::kCharacterAfterBackslashNeeded, 3},
        {"\\x", RegExpText::kBadHexCode, 3},
        {"\\xg", RegExpText::kBadHexCode, 3},
        {"\\200000", RegExpText::kBadOctalCode, 8},
    };
    for (const Case& c : cases) {
        try {
            Tokens(c.pattern);
            ADD_FAILURE() << "no error for " << ShowBytes(c.pattern);
        } catch (const ERegExpParser& e) {
            EXPECT_EQ(ShowBytes(e.what()), ShowBytes(c.message)) << ShowBytes(c.pattern);
            EXPECT_EQ(e.ErrorPos, c.position) << ShowBytes(c.pattern);
        }
    }
}

// The message constants are compared as fixed byte sequences.
TEST(REScanner, MessagesAreTheSystemsBytes) {
    EXPECT_EQ(ShowBytes(RegExpText::kRightBracketNeeded),
              ShowBytes(Hex("89 45 83 75 83 89 83 50 83 62 83 67 22 5D 22 82 AA 95 4B 97 76 82 C5 "
                            "82 B7")));
    EXPECT_EQ(ShowBytes(RegExpText::kCharacterAfterBackslashNeeded),
              ShowBytes(Hex("22 5C 22 82 CC 8E 9F 82 C9 82 CD 95 B6 8E 9A 82 AA 95 4B 97 76 82 C5 "
                            "82 B7 81 42")));
    EXPECT_EQ(ShowBytes(RegExpText::kBadDoubleByteCode),
              ShowBytes(Hex("95 73 90 B3 82 C8 82 51 83 6F 83 43 83 67 95 B6 8E 9A 83 52 81 5B "
                            "83 68 82 C5 82 B7 81 42")));
}

// An error inside a class leaves the scanner in class mode. SetSource clears that, so "]" then
// scans as tkRBra and Position reads 2.
TEST(REScanner, SetSourceLeavesABrokenClass) {
    TREScanner scanner("[a");
    scanner.GetToken();
    EXPECT_TRUE(scanner.InClass());
    EXPECT_THROW(scanner.GetToken(), ERegExpParser);
    scanner.SetSource("]");
    EXPECT_FALSE(scanner.InClass());
    EXPECT_EQ(scanner.GetToken(), tkRBra);
    EXPECT_EQ(scanner.Position(), 2);
}

} // namespace
} // namespace kurofel
