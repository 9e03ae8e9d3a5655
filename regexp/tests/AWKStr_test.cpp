/*
 * Checks TAWKStr's leftmost-longest search using tables of pattern, text, expected 1-based start
 * and byte length, which ExpectMatches runs. The tables cover Shift-JIS character boundaries,
 * codes no text holds, the ^ and $ anchors under both line separators, fuzzy-character expansion,
 * the compiled-pattern cache and its failure paths, size bounds and long texts. ReferenceMatcher
 * computes the answer straight from the parse tree as sets of end offsets. Random patterns from
 * RandomPattern are checked against it through the component, through automata with usual and tiny
 * caches, and through the walk over NFA state sets.
 */
#include "regexp/AWKStr.h"

#include "regexp/ERegExpParser.h"
#include "regexp/REParser.h"
#include "regexp/RE_NFA.h"
#include "tests/support/Cat.h"
#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace kurofel {
namespace {

using test::Hex;
using test::ShowBytes;

// start is 1-based with 0 meaning no match, and length counts bytes; for example "abc" in
// "xxabcabc" is start 3, length 3.
struct MatchCase {
    std::string pattern;
    std::string text;
    int start;
    int length;
};

void ExpectMatches(TAWKStr& awk, const std::vector<MatchCase>& cases) {
    for (const MatchCase& c : cases) {
        awk.SetRegExp(c.pattern);
        int start = -1;
        int length = -1;
        // Match must return the same start it writes back, including 0 when there is no match.
        const int result = awk.Match(c.text, start, length);
        EXPECT_EQ(result, c.start)
            << "pattern " << ShowBytes(c.pattern) << " text " << ShowBytes(c.text);
        EXPECT_EQ(start, c.start) << ShowBytes(c.pattern) << " / " << ShowBytes(c.text);
        EXPECT_EQ(length, c.length) << ShowBytes(c.pattern) << " / " << ShowBytes(c.text);
    }
}

TEST(TAWKStr, MatchesLeftmostLongest) {
    TAWKStr awk;
    // "a*" on "baa" gives 1,0 because the leftmost start wins over a longer match later. "ab|abcd"
    // gives length 4 in either order of the alternatives. "[^a]+" stops before the CR, so the
    // class takes あ, b and c for 2+1+1 = 4 bytes. A "^" or "$" inside a pattern reads as its own
    // character.
    ExpectMatches(awk, {
                           {"", "abc", 1, 0},
                           {"", "", 1, 0},
                           {"a*", "baa", 1, 0},
                           {"abc", "xxabcabc", 3, 3},
                           {"a+", "baaa", 2, 3},
                           {"ab|abcd", "abcd", 1, 4},
                           {"abcd|ab", "abcd", 1, 4},
                           {"x", "abc", 0, 0},
                           {"a", "", 0, 0},
                           {"(a|b)*c", "xababcab", 2, 5},
                           {"[^a]+", "aaあbc\r\nd", 3, 4},
                           {".*", "ab\r\ncd", 1, 2},
                           {"a.c", "a\nc abc", 5, 3},
                           {"[ぁ-ん]+", "カタカナとひらがな", 9, 10},
                           {"a^b", "xa^b", 2, 3},
                           {"a$b", "a$b", 1, 3},
                           {"{1}-/", "x{1}-/", 2, 5},
                       });
}

TEST(TAWKStr, DoubleByteCharactersAreNeverSplit) {
    TAWKStr awk;
    // A code is a lead byte followed by its trail, so a pattern code can never match a trail byte
    // on its own. In 88 82 A0 the 82 belongs to 0x8882, and the A0 that follows is a lone code,
    // not あ.
    ExpectMatches(awk, {
                           {"\\x82a0", "xあ", 2, 2},
                           // A 0xA0 byte alone is a trail byte inside あ, not a character.
                           {"\\xA0", "あ", 0, 0},
                           {"\\x82a0", Hex("88 82 A0"), 0, 0},
                           {"\\x82a0", Hex("88 82 A0 82 A0"), 4, 2},
                           {"x*@", Hex("89 40"), 0, 0},
                           {"x*@", Hex("89 40") + "x@", 3, 2},
                           {"\\x5C", "ソ\\", 3, 1},
                           {"\\|", "ポ|", 3, 1},
                           // A lead byte at the very end reads as a code of its own.
                           {"\\x82", "a" + Hex("82"), 2, 1},
                           {"a.", "a" + Hex("82"), 1, 2},
                           // A zero byte ends the text.
                           {"b", std::string("a\0b", 3), 0, 0},
                           {"a", std::string("\0a", 2), 0, 0},
                           {"\\x82", "a" + Hex("82") + std::string(1, '\0') + "b", 2, 1},
                       });
}

TEST(TAWKStr, CodesNoTextHoldsMatchNothing) {
    TAWKStr awk;
    // Escaped 0 and the reserved anchor codes lie outside the text codes, so they match nothing.
    // "\xFFFD?a" can only take its empty branch, which gives 1,1. "[^\x1-\xFCFF]" has no code left
    // to match.
    ExpectMatches(awk, {
                           {"\\x0", "", 0, 0},
                           {"a\\x0", "a", 0, 0},
                           {"a\\xFFFE", "a", 0, 0},
                           {"\\xFFFD?a", "a", 1, 1},
                           {"[\\x0-\\x2]", "\x01", 1, 1},
                           {"[^\\x1-\\xFCFF]", "abc", 0, 0},
                           {"x[^\\x1-\\xFCFF]*", "abx", 3, 1},
                       });
}

TEST(TAWKStr, LinesWithCrLfSeparator) {
    TAWKStr awk;
    ASSERT_EQ(awk.LineSeparator(), mcls_CRLF);
    // Under CRLF a line starts after an LF and ends before a CR. "^$" on "a\n\rb" therefore
    // matches empty at offset 3, between the LF and the CR. "a$" fails on "a\nb" because LF is not
    // a line end here.
    ExpectMatches(
        awk, {
                 {"^b", "a\nb", 3, 1},
                 {"^a", "b\ra", 0, 0},
                 {"^a", "ab", 1, 1},
                 {"a$", "a\r\n", 1, 1},
                 {"a$", "ba", 2, 1},
                 {"a$", "a\nb", 0, 0},
                 {"$", "abc", 4, 0},
                 {"$", "ab\r\n", 3, 0},
                 {"^", "abc", 1, 0},
                 {"^$", "", 1, 0},
                 {"^$", "a\n\rb", 3, 0},
                 {"^$", "a\n", 3, 0},
                 // An alternative that matches the empty text without the line head.
                 {"b?", "", 1, 0},
                 {"^a|", "", 1, 0},
                 {"^a|b?", "", 1, 0},
                 {"^a|b?", "x", 1, 0},
                 {"^a|b?", "\na", 1, 0},
                 {"x$|", "", 1, 0},
                 {"^a|b", "b", 1, 1},
                 {"^a|b", "xa\nab", 4, 1},
                 {"^ab|^a", "ab", 1, 2},
                 {"^(a|ab)", "c\nab", 3, 2},
                 {"x|$", "ab\r", 3, 0},
                 {"^a$", "b\na\r\n", 3, 1},
                 // A literal "$" beside a range that covers it loses no match.
                 {"$100|.*円", "$100", 1, 4},
                 {"$100|.*円", "$10円", 1, 5},
                 // The line-tail test is made wherever the walk passes, not only where it stops.
                 {"a$|a\\rb", "a\rc", 1, 1},
                 {"a$|a\\rb", "a\rb", 1, 3},
             });
}

TEST(TAWKStr, LinesWithLfSeparator) {
    TAWKStr awk;
    awk.SetLineSeparator(mcls_LF);
    // Under LF, "$" stands before an LF and no longer before a CR. "^" still follows an LF, as
    // under CRLF.
    ExpectMatches(awk, {
                           {"a$", "a\r\n", 0, 0},
                           {"a$", "a\nb", 1, 1},
                           {"x$", "x\ny", 1, 1},
                           {"^b", "a\nb", 3, 1},
                           {"$", "ab\r\n", 4, 0},
                           {"a$|a\\nb", "a\nc", 1, 1},
                       });
}

TEST(TAWKStr, FuzzyCharactersMatchTheOtherWritings) {
    TAWKStr awk;
    awk.SetRegExp("ガ1");
    int start = 0;
    int length = 0;
    // Without the dictionary, the literal pattern does not reach the other writing.
    EXPECT_EQ(awk.Match("か゛１", start, length), 0);
    awk.SetUseFuzzyCharDic(true);
    // Turning the switch on changes the automaton in force while RegExp keeps the typed text. The
    // next Match finds か゛１: 3 characters of 2 bytes each give length 6.
    EXPECT_EQ(awk.RegExp(), "ガ1");
    EXPECT_EQ(awk.Match("xか゛１", start, length), 2);
    EXPECT_EQ(length, 6);
    EXPECT_EQ(awk.Match("ｶﾞ" + Hex("87 40"), start, length), 1);
    EXPECT_EQ(length, 4);
    ExpectMatches(awk, {
                           {"ソース", "ｿｰｽ", 1, 3},
                           {"ソース", "ｿｽ", 1, 2},
                           {"ポ\\|", "ﾎﾟ|", 1, 3},
                           {"ｶ", "が", 0, 0},
                           {"ﾜｲﾝ", "うぁいん", 1, 8},
                           {"abc", "ＡＢＣ", 1, 6},
                       });
    // Turning the switch off puts the literal form back in force, so the full-width text stops
    // matching.
    awk.SetUseFuzzyCharDic(false);
    EXPECT_EQ(awk.Match("ＡＢＣ", start, length), 0);
}

TEST(TAWKStr, CacheKeepsTwentyNinePatternsBesideTheEmptyOne) {
    TAWKStr awk;
    EXPECT_EQ(awk.CacheLimit(), 30);
    ASSERT_EQ(awk.CompiledPatternCount(), 1u);
    std::vector<const TRE_DFA*> dfas;
    // Each miss enters at index 1 and pushes earlier entries back, so after 29 patterns p1 sits at
    // 29.
    for (int i = 1; i <= 29; ++i) {
        awk.SetRegExp(test::Cat("p", std::to_string(i)));
        dfas.push_back(awk.CurrentDFA().get());
        EXPECT_EQ(awk.CurrentIndex(), 1);
    }
    ASSERT_EQ(awk.CompiledPatternCount(), 30u);
    EXPECT_EQ(awk.CompiledPatternText(0), "");
    EXPECT_EQ(awk.CompiledPatternText(1), "p29");
    EXPECT_EQ(awk.CompiledPatternText(29), "p1");

    // A hit compiles nothing and moves nothing.
    awk.SetRegExp("p1");
    EXPECT_EQ(awk.CurrentIndex(), 29);
    EXPECT_EQ(awk.CurrentDFA().get(), dfas[0]);
    EXPECT_EQ(awk.CompiledPatternText(1), "p29");

    // The thirtieth pattern drops the oldest.
    awk.SetRegExp("p30");
    EXPECT_EQ(awk.CompiledPatternCount(), 30u);
    EXPECT_EQ(awk.CompiledPatternText(1), "p30");
    EXPECT_EQ(awk.CompiledPatternText(29), "p2");
    EXPECT_EQ(awk.CompiledPatternText(0), "");
    awk.SetRegExp("p2");
    EXPECT_EQ(awk.CurrentDFA().get(), dfas[1]);
    // p1 is a miss again. Hits do not move entries, so the pop drops p2 even though it was the
    // last one used.
    awk.SetRegExp("p1");
    EXPECT_EQ(awk.CurrentIndex(), 1);
    EXPECT_NE(awk.CompiledPatternText(29), "p2");

    // The key is the expanded text: the same pattern under the fuzzy switch is another entry.
    awk.SetRegExp("");
    EXPECT_EQ(awk.CurrentIndex(), 0);
    // The fuzzy expansion of "p3" differs from "p3", so it becomes a new cache entry under its
    // expanded text.
    awk.SetUseFuzzyCharDic(true);
    awk.SetRegExp("p3");
    EXPECT_TRUE(awk.CompiledPatternText(awk.CurrentIndex()).starts_with("(Ｐ|ｐ|P|p)(3|３|"));
}

TEST(TAWKStr, FailedCompileLeavesTheEmptyPatternInForce) {
    TAWKStr awk;
    awk.SetRegExp("^b");
    awk.SetRegExp("x");
    const std::size_t entries = awk.CompiledPatternCount();
    try {
        // Compiling "(a" fails after a new entry was inserted. Compile erases that entry, so the
        // count is unchanged, and the empty pattern is current.
        awk.SetRegExp("(a");
        ADD_FAILURE() << "no error";
    } catch (const ERegExpParser& e) {
        EXPECT_EQ(ShowBytes(e.what()), ShowBytes("右(閉じ)括弧が必要です"));
        EXPECT_EQ(e.ErrorPos, 3);
    }
    EXPECT_EQ(awk.RegExp(), "");
    EXPECT_EQ(awk.CurrentIndex(), 0);
    EXPECT_EQ(awk.CompiledPatternCount(), entries);
    int start = -1;
    int length = -1;
    // The empty pattern matches empty at the first position, even in an empty text.
    EXPECT_EQ(awk.Match("abc", start, length), 1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(awk.Match("", start, length), 1);
    // "x" is still cached from before the failure, so this is a hit.
    awk.SetRegExp("x");
    EXPECT_EQ(awk.Match("abx", start, length), 3);
}

TEST(TAWKStr, FailedExpansionLeavesThePatternInForce) {
    TAWKStr awk;
    awk.SetUseFuzzyCharDic(true);
    awk.SetRegExp("b");
    // With the dictionary on, the dictionaries' scanner rejects "[b" during expansion. RegExp
    // stays "b", and its fuzzy form still finds Ｂ at 2.
    EXPECT_THROW(awk.SetRegExp("[b"), ERegExpParser);
    EXPECT_EQ(awk.RegExp(), "b");
    int start = 0;
    int length = 0;
    EXPECT_EQ(awk.Match("aＢ", start, length), 2);
    // Without the dictionary the scanner first sees it at compile time.
    awk.SetUseFuzzyCharDic(false);
    // Without the dictionary, expansion passes "[b" through and the error comes from the compile,
    // which empties RegExp.
    EXPECT_THROW(awk.SetRegExp("[b"), ERegExpParser);
    EXPECT_EQ(awk.RegExp(), "");
}

TEST(TAWKStr, CompiledPatternOutlivesItsCacheEntry) {
    TAWKStr awk;
    awk.SetLineSeparator(mcls_LF);
    awk.SetRegExp("b$");
    // The held pattern shares the DFA, so it stays usable after the 40 new patterns push "b$" out
    // of the cache. It also keeps the LF separator set at that time, which is why "\r" does not
    // end a line for it.
    const TRECompiledPattern held = awk.CompiledPattern();
    for (int i = 0; i < 40; ++i) {
        awk.SetRegExp(test::Cat("q", std::to_string(i)));
    }
    int start = 0;
    int length = 0;
    EXPECT_EQ(held.Match("ab\nc", start, length), 2);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(held.Match("ab\rc", start, length), 0);
    EXPECT_EQ(awk.Match("q39", start, length), 1);
}

TEST(TAWKStr, BoundsOnPatternsRaiseTheirErrors) {
    TAWKStr awk;
    // Too many automaton states to build ahead: accepted, and matched leftmost-longest.
    std::string manyStates = "(a|b)*a";
    for (int i = 0; i < 16; ++i) {
        manyStates += "(a|b)";
    }
    ASSERT_NO_THROW(awk.SetRegExp(manyStates));
    int at = 0;
    int span = 0;
    // The match starts at the first b (offset 3) and runs 20 + 1 + 16 = 37 bytes, up to the x.
    // With only 15 b after the a, the required 16 symbols are missing and nothing matches.
    EXPECT_EQ(awk.Match("xx" + std::string(20, 'b') + "a" + std::string(16, 'b') + "x", at, span),
              3);
    EXPECT_EQ(span, 37);
    EXPECT_EQ(awk.Match("a" + std::string(15, 'b'), at, span), 0);
    awk.SetRegExp("");
    // 200 open parentheses exceed the nesting bound.
    EXPECT_THROW(awk.SetRegExp(std::string(200, '(')), ERegExpParser);

    // A long keyword, fuzzy-expanded to several kilobytes, is still fine.
    std::string keyword;
    for (int i = 0; i < 80; ++i) {
        keyword += "ガンダム・ヴァ";
    }
    awk.SetUseFuzzyCharDic(true);
    ASSERT_NO_THROW(awk.SetRegExp(keyword));
    // Five copies of this keyword pass the byte bound only after expansion.
    EXPECT_GT(awk.CompiledPatternText(awk.CurrentIndex()).size(), 8000u);
    int start = 0;
    int length = 0;
    std::string text;
    for (int i = 0; i < 80; ++i) {
        text += "ｶﾞﾝﾀﾞﾑ･ﾊﾞ";
    }
    EXPECT_EQ(awk.Match("x" + text, start, length), 2);
    EXPECT_EQ(length, static_cast<int>(text.size()));

    // Too long, before or after expansion: rejected like an expansion error.
    const std::string expandsTooFar = keyword + keyword + keyword + keyword + keyword;
    // 40000 bytes are over the bound before expansion. Either way the error comes from expansion,
    // so the keyword set before stays in force.
    for (const std::string& tooLong : {std::string(40000, 'a'), expandsTooFar}) {
        try {
            awk.SetRegExp(tooLong);
            ADD_FAILURE() << "no error";
        } catch (const ERegExpParser& e) {
            EXPECT_EQ(e.what(), RegExpText::kPatternTooLong);
        }
        EXPECT_EQ(awk.RegExp(), keyword);
    }
}

TEST(TAWKStr, QuadraticSearchesStayCorrectOnLongTexts) {
    TAWKStr awk;
    const std::string longText(100000, 'a');
    int start = 0;
    int length = 0;
    awk.SetRegExp(".*x");
    // Without an x, every start would scan to the end; the search must still answer over 100000
    // bytes.
    EXPECT_EQ(awk.Match(longText, start, length), 0);
    EXPECT_EQ(awk.Match(longText + "x", start, length), 1);
    EXPECT_EQ(length, 100001);
    awk.SetRegExp("(ab)*x|(ba)*y");
    std::string alternating;
    for (int i = 0; i < 20000; ++i) {
        alternating += "ab";
    }
    EXPECT_EQ(awk.Match(alternating, start, length), 0);
    // (ba)*y finds no x or y before the end, so the lone y at 40001 is the leftmost match.
    EXPECT_EQ(awk.Match(alternating + "y", start, length), 40001);
    EXPECT_EQ(length, 1);
    // From offset 2, "b", 20000 "ab" pairs, then "a" and "y" read as (ba)* followed by y: 1 +
    // 40000 + 2 = 40003 bytes.
    EXPECT_EQ(awk.Match("zb" + alternating + "ay", start, length), 2);
    EXPECT_EQ(length, 40003);
    awk.SetRegExp("^.*x$");
    // The only line holding an x starts right after the LF, at 100002.
    EXPECT_EQ(awk.Match(longText + "\nax", start, length), 100002);
    EXPECT_EQ(length, 2);
}

// Leftmost-longest by definition, straight from the syntax tree: the set of ends of the
// matches of a node that start at a position. A "^" is a line head only where it can begin a
// match and a "$" a line tail only where it can end one; elsewhere each is its own character.
class ReferenceMatcher {
public:
    ReferenceMatcher(const TREParseTree& tree, std::string_view text, char lineEnd)
        : tree_(tree), text_(text), lineEnd_(lineEnd) {
        for (std::size_t i = 0; i < text.size();) {
            const auto b = static_cast<unsigned char>(text[i]);
            const std::size_t n = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
            starts_.push_back(i);
            i += std::min(n, text.size() - i);
        }
    }

    bool Find(int& start, int& length) const {
        // The first start with any end wins, which gives leftmost, and the largest end there gives
        // longest.
        std::vector<std::size_t> candidates = starts_;
        candidates.push_back(text_.size()); // an empty match after the last character
        for (const std::size_t p : candidates) {
            const auto ends = Ends(tree_.Root(), p, true, true);
            if (!ends.empty()) {
                start = static_cast<int>(p) + 1;
                length = static_cast<int>(*ends.rbegin() - p);
                return true;
            }
        }
        return false;
    }

private:
    // A line starts at 0 or after an LF that is a character of its own, not a trail byte; this
    // holds under both separators.
    bool LineStart(std::size_t p) const {
        return p == 0 || (text_[p - 1] == '\n' &&
                          std::find(starts_.begin(), starts_.end(), p - 1) != starts_.end());
    }

    std::set<std::size_t> Character(TRECode low, TRECode high, std::size_t p) const {
        if (p >= text_.size()) {
            return {};
        }
        const auto b = static_cast<unsigned char>(text_[p]);
        unsigned code = b;
        std::size_t next = p + 1;
        // A lead byte is read with its next byte as one code, as in 0x82 0xA0 → 0x82A0; with no
        // next byte it is read alone.
        if (((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && p + 1 < text_.size()) {
            code = b << 8 | static_cast<unsigned char>(text_[p + 1]);
            next = p + 2;
        }
        return code >= low && code <= high ? std::set<std::size_t>{next} : std::set<std::size_t>{};
    }

    // first: the node begins the match; last: the node ends it.
    std::set<std::size_t> Ends(std::int32_t node, std::size_t p, bool first, bool last) const {
        const TRENode& n = tree_.Node(node);
        switch (n.kind) {
        case TRENodeKind::Leaf:
            return Character(n.low, n.high, p);
        case TRENodeKind::LineHead:
            // Where a "^" cannot begin the match, it is matched as the character code range of its
            // leaf.
            if (!first) {
                return Character(n.low, n.high, p);
            }
            return LineStart(p) ? std::set<std::size_t>{p} : std::set<std::size_t>{};
        case TRENodeKind::LineTail:
            if (!last) {
                return Character(n.low, n.high, p);
            }
            // A line tail consumes nothing: it holds at the text end or before a byte equal to
            // lineEnd_.
            return p == text_.size() || text_[p] == lineEnd_ ? std::set<std::size_t>{p}
                                                             : std::set<std::size_t>{};
        case TRENodeKind::Concat: {
            std::set<std::size_t> out;
            // Only the left part can begin the match and only the right part can end it, so each
            // side takes just its own edge flag.
            for (const std::size_t m : Ends(n.left, p, first, false)) {
                const auto rest = Ends(n.right, m, false, last);
                out.insert(rest.begin(), rest.end());
            }
            return out;
        }
        case TRENodeKind::Union: {
            // Either alternative can begin and end the match, so both sides take both flags
            // unchanged.
            auto out = Ends(n.left, p, first, last);
            const auto right = Ends(n.right, p, first, last);
            out.insert(right.begin(), right.end());
            return out;
        }
        case TRENodeKind::Closure: {
            // p itself is included for zero repetitions. A repeated body never begins or ends the
            // match here, so any anchor inside it is a literal. Positions already in out are not
            // queued again, which stops a body that matches empty from looping.
            std::set<std::size_t> out{p};
            std::vector<std::size_t> todo{p};
            while (!todo.empty()) {
                const std::size_t q = todo.back();
                todo.pop_back();
                for (const std::size_t m : Ends(n.left, q, false, false)) {
                    if (out.insert(m).second) {
                        todo.push_back(m);
                    }
                }
            }
            return out;
        }
        case TRENodeKind::Empty:
            return {p};
        // Any other node kind gives no end, so it matches nothing.
        default:
            return {};
        }
    }

    const TREParseTree& tree_;
    std::string_view text_;
    char lineEnd_;
    std::vector<std::size_t> starts_;
};

// A random pattern over the atoms, at most a few levels deep.
std::string RandomPattern(std::mt19937& random, const std::vector<std::string>& atoms, int depth) {
    // Past depth 2 only picks 0..3 remain, and all of them reach the default atom, so patterns
    // nest at most three levels. Above that, 4 of the 9 picks are atoms.
    const unsigned pick = random() % (depth > 2 ? 4 : 9);
    switch (pick) {
    case 4:
        return RandomPattern(random, atoms, depth + 1) + RandomPattern(random, atoms, depth + 1);
    case 5:
        return RandomPattern(random, atoms, depth + 1) + "|" +
               RandomPattern(random, atoms, depth + 1);
    case 6:
        return "(" + RandomPattern(random, atoms, depth + 1) + ")*";
    case 7:
        return "(" + RandomPattern(random, atoms, depth + 1) + ")+";
    case 8:
        return "(" + RandomPattern(random, atoms, depth + 1) + ")?";
    default:
        return atoms[random() % atoms.size()];
    }
}

// A random text of fewer than `lengthBound` pieces from `letters`.
std::string RandomText(std::mt19937& random, const std::vector<std::string>& letters,
                       unsigned lengthBound) {
    std::string text;
    // The length falls in 0 .. lengthBound-1, so an empty text is possible.
    const unsigned length = random() % lengthBound;
    for (unsigned i = 0; i < length; ++i) {
        text += letters[random() % letters.size()];
    }
    return text;
}

TEST(TAWKStr, AgreesWithTheDefinitionOnRandomPatterns) {
    // A fixed seed makes every run draw the same patterns and texts.
    std::mt19937 random(11);
    const std::vector<std::string> atoms = {"a",    "b", "あ",      ".", "[ab]",
                                            "[^a]", "ｶ", "\\x82a0", "^", "$"};
    const std::vector<std::string> letters = {"a", "b", "あ", "x", "\r", "\n", "ｶ", "ぃ", "^", "$"};
    TAWKStr awk;
    for (int round = 0; round < 800; ++round) {
        const TMatchCORE_LineSeparator separator = round % 2 == 0 ? mcls_CRLF : mcls_LF;
        awk.SetLineSeparator(separator);
        const std::string p = RandomPattern(random, atoms, 0);
        awk.SetRegExp(p);
        TREParser parser(p);
        parser.Run();
        for (int t = 0; t < 10; ++t) {
            const std::string text = RandomText(random, letters, 8);
            int expectedStart = 0;
            int expectedLength = 0;
            // The reference is given the byte that "$" stands before: LF under the LF separator
            // and CR under CRLF.
            ReferenceMatcher(parser.ParseTree(), text, separator == mcls_LF ? '\n' : '\r')
                .Find(expectedStart, expectedLength);
            int start = -1;
            int len = -1;
            awk.Match(text, start, len);
            EXPECT_EQ(start, expectedStart) << ShowBytes(p) << " on " << ShowBytes(text);
            EXPECT_EQ(len, expectedLength) << ShowBytes(p) << " on " << ShowBytes(text);
        }
    }
}

// The automaton built on demand, the same with a cache so small that it keeps starting
// over, and the walk over NFA state sets must all give the definition's answer; the patterns
// include ones whose automaton has too many states to build ahead.
TEST(TAWKStr, CachedAutomatonAndStateSetWalkAgreeWithTheDefinition) {
    std::mt19937 random(23);
    const std::vector<std::string> atoms = {"a", "b", "あ", ".", "[ab]", "[^a]", "ｶ", "^", "$"};
    const std::vector<std::string> letters = {"a", "b", "あ", "x", "\n", "\r", "ｶ", "\x82", "$"};
    std::vector<std::string> patterns;
    // Fixed patterns for k = 3, 6 and 9 come first, each also with ^ and $ around it; random
    // patterns then fill the list up to 500.
    for (int k = 3; k <= 9; k += 3) {
        std::string p = "(a|b)*a";
        for (int i = 0; i < k; ++i) {
            p += "(a|b)";
        }
        patterns.push_back(p);
        patterns.push_back("^" + p + "$");
    }
    while (patterns.size() < 500) {
        patterns.push_back(RandomPattern(random, atoms, 0));
    }
    for (std::size_t round = 0; round < patterns.size(); ++round) {
        const std::string& p = patterns[round];
        const TMatchCORE_LineSeparator separator = round % 2 == 0 ? mcls_CRLF : mcls_LF;
        TREParser parser(p);
        parser.Run();
        TRE_NFA nfa(parser, kLineHeadCode, kLineTailCode);
        nfa.Build();
        // Both automata are built from one NFA, so any difference between them comes from their
        // cache bounds alone.
        TRE_DFA tiny(nfa, {4, 16, 32});
        tiny.Build();
        TRE_DFA usual(nfa);
        usual.Build();
        // The anchored choice is made once from the usual automaton and used for every run below.
        const bool anchored = TRECompiledPattern::NeedsAnchoredMatcher(usual);
        TREMatchMemo memo;
        for (int t = 0; t < 12; ++t) {
            const std::string text = RandomText(random, letters, 24);
            int expectedStart = 0;
            int expectedLength = 0;
            ReferenceMatcher(parser.ParseTree(), text, separator == mcls_LF ? '\n' : '\r')
                .Find(expectedStart, expectedLength);
            const auto where = ShowBytes(p) + " on " + ShowBytes(text);
            for (const TRE_DFA* dfa : {&usual, &tiny}) {
                int start = -1;
                int len = -1;
                TRECompiledPattern::Run(*dfa, anchored, separator, text, memo, start, len);
                EXPECT_EQ(start, expectedStart) << where;
                EXPECT_EQ(len, expectedLength) << where;
            }
            std::size_t from = 0;
            std::size_t to = 0;
            // MatchStateSets gives 0-based offsets from and to. These become start from+1 and
            // length to-from to compare with the reference.
            const bool found = MatchStateSets(usual, anchored, separator, text, from, to);
            EXPECT_EQ(found ? static_cast<int>(from) + 1 : 0, expectedStart) << where;
            EXPECT_EQ(found ? static_cast<int>(to - from) : 0, expectedLength) << where;
        }
    }
}

// Keywords found by their bytes must still start on a character: the bytes of "ab" and of
// a double-byte character can stand across two characters.
TEST(TAWKStr, LiteralHitsInsideDoubleByteCharactersDoNotCount) {
    TAWKStr awk;
    // A byte run inside the text counts only where it starts a character. In 82 82 A0 the first
    // pair is 0x8282, so A0 stands alone. In five 8A bytes the first pair matches at 1. In 88 8A
    // 8A 40 the characters are 0x888A and 0x8A40, so there is no match.
    ExpectMatches(awk, {
                           // 0x82 0x61 is one character, so its "a" does not begin "ab".
                           {"ab",
                            "\x82"
                            "ab",
                            0, 0},
                           {"ab",
                            "\x82"
                            "abab",
                            4, 2},
                           {"\x82\xa0", "\x82\x82\xa0", 0, 0},
                           {"\x82\xa0", "\x82\x82\x82\xa0", 3, 2},
                           {"\x82\xa0", "x\x82\x82\xa0\x82\xa0", 5, 2},
                           {"\x8a\x8a", "\x8a\x8a\x8a\x8a\x8a", 1, 2},
                           {"\x8a\x8a", "a\x8a\x8a\x8a", 2, 2},
                           {"\x8a\x8a",
                            "\x8a"
                            "a\x8a\x8a\x8a",
                            3, 2},
                           {"\x8a\x8a", "\x88\x8a\x8a\x40", 0, 0},
                       });
}

} // namespace
} // namespace kurofel
