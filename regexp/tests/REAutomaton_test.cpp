/*
 * Checks the path from pattern to automaton, where TREParser parses, TRE_NFA builds from the parse
 * tree with the line-head and line-tail codes, and TRE_DFA works out states from that NFA.
 * Compiled runs these steps in the order they need, and the tests then read NFA edges, DFA
 * transitions, acceptance and the anchor flags. The cases cover when "^" and "$" become anchors
 * and when they stay literal marks, and that DFA transitions are sorted and disjoint. They also
 * cover that NFA size limits raise ERegExpParser, and that a DFA with a small cache flushes yet
 * answers like one with the default cache.
 */
#include "regexp/RE_DFA.h"
#include "regexp/RE_NFA.h"

#include "regexp/ERegExpParser.h"
#include "regexp/REParser.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kurofel {
namespace {

// Members are initialised in declaration order, so parser exists before nfa is built on it. The
// body must run the parser, then build the NFA, and only then make and build the DFA from it. Any
// ERegExpParser from these steps leaves the constructor, which the size-limit test relies on.
struct Compiled {
    explicit Compiled(std::string_view pattern)
        : parser(pattern), nfa(parser, kLineHeadCode, kLineTailCode) {
        parser.Run();
        nfa.Build();
        dfa = std::make_unique<TRE_DFA>(nfa);
        dfa->Build();
    }
    TREParser parser;
    TRE_NFA nfa;
    std::unique_ptr<TRE_DFA> dfa;
};

// A plain copy of one DFA transition, a code range and its target state, so gtest can compare
// whole vectors and print them with the range in hex.
struct Trans {
    unsigned low;
    unsigned high;
    int target;
    bool operator==(const Trans&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Trans& t) {
    return os << "{" << std::hex << t.low << "-" << t.high << std::dec << " -> " << t.target << "}";
}

// Keeps the transitions in the order the DFA returns them, so a vector comparison also checks
// their order.
std::vector<Trans> TransitionsOf(const TRE_DFA& dfa, int state) {
    std::vector<Trans> out;
    for (const TRE_DFATransition& t : dfa.Transitions(state)) {
        out.push_back({t.low, t.high, t.target});
    }
    return out;
}

// For every NFA edge, counts whether its low code is the head code, the tail code, or a literal
// '^' or '$'. A mark becomes an anchor only where it starts or ends every path: in "a^b", "x*^a",
// "()^a" and under a closure such as "(^a)*", it stays a literal character.
TEST(RE_NFA, LineMarksAreAnchorsOnlyAtTheEndsOfEveryPath) {
    struct Case {
        const char* pattern;
        int headAnchors;
        int tailAnchors;
        int literalMarks;
    };
    const Case cases[] = {
        {"^ab", 1, 0, 0},  {"a$", 0, 1, 0},   {"^a|^b", 2, 0, 0}, {"x|$", 0, 1, 0},
        {"^$", 1, 1, 0},   {"a^b", 0, 0, 1},  {"a$b", 0, 0, 1},   {"(^a)*", 0, 0, 1},
        {"x*^a", 0, 0, 1}, {"()^a", 0, 0, 1}, {"^a$|b", 1, 1, 0}, {"(a$)*", 0, 0, 1},
    };
    for (const Case& c : cases) {
        Compiled compiled(c.pattern);
        const TRE_NFA& nfa = compiled.nfa;
        int head = 0;
        int tail = 0;
        int literal = 0;
        for (int s = 0; s < nfa.StateCount(); ++s) {
            // Each state's edges form a singly linked list, followed through next until kNoEdge.
            for (auto e = nfa.FirstEdge(s); e != TRE_NFA::kNoEdge; e = nfa.Edge(e).next) {
                head += nfa.Edge(e).low == kLineHeadCode;
                tail += nfa.Edge(e).low == kLineTailCode;
                // A bool adds 0 or 1, so one edge adds to this count at most once.
                literal += nfa.Edge(e).low == '^' || nfa.Edge(e).low == '$';
            }
        }
        EXPECT_EQ(head, c.headAnchors) << c.pattern;
        EXPECT_EQ(tail, c.tailAnchors) << c.pattern;
        EXPECT_EQ(literal, c.literalMarks) << c.pattern;
        // Both automata must report a head or tail anchor exactly when at least one such edge
        // exists, e.g. "^a|^b" has two head edges and BeginsWithLineHead is true.
        EXPECT_EQ(nfa.BeginsWithLineHead(), c.headAnchors > 0) << c.pattern;
        EXPECT_EQ(nfa.EndsWithLineTail(), c.tailAnchors > 0) << c.pattern;
        EXPECT_EQ(compiled.dfa->BeginsWithLineHead(), c.headAnchors > 0) << c.pattern;
        EXPECT_EQ(compiled.dfa->EndsWithLineTail(), c.tailAnchors > 0) << c.pattern;
    }
}

// The empty pattern gives an NFA of just two states joined by one empty move. The DFA folds this
// into a single accepting start state with no transitions.
TEST(RE_NFA, EmptyPatternIsOneEmptyMove) {
    Compiled compiled("");
    const TRE_NFA& nfa = compiled.nfa;
    ASSERT_EQ(nfa.StateCount(), 2);
    const auto edge = nfa.FirstEdge(nfa.InitialState());
    ASSERT_NE(edge, TRE_NFA::kNoEdge);
    EXPECT_EQ(nfa.Edge(edge).low, kEmptyMoveCode);
    EXPECT_EQ(nfa.Edge(edge).target, nfa.FinalState());
    EXPECT_EQ(nfa.Edge(edge).next, TRE_NFA::kNoEdge);

    const TRE_DFA& dfa = *compiled.dfa;
    ASSERT_EQ(dfa.StateCount(), 1);
    EXPECT_TRUE(dfa.Accepting(0));
    EXPECT_TRUE(dfa.Transitions(0).empty());
}

// Each block compiles one small pattern and checks the exact DFA shape, state numbers included
// where the build order fixes them.
TEST(RE_DFA, Structures) {
    {
        const Compiled compiled("a*");
        const TRE_DFA& dfa = *compiled.dfa;
        // States are made as the transitions into them are first worked out.
        EXPECT_EQ(TransitionsOf(dfa, 0), (std::vector<Trans>{{'a', 'a', 1}}));
        EXPECT_EQ(TransitionsOf(dfa, 1), (std::vector<Trans>{{'a', 'a', 1}}));
        ASSERT_EQ(dfa.StateCount(), 2);
        EXPECT_TRUE(dfa.Accepting(0));
        EXPECT_TRUE(dfa.Accepting(1));
    }
    {
        // The parser splits [a-z] at the literal x, so state 0 holds three ranges, a-w, x and y-z,
        // all leading to the same state, whose number is read from the first one.
        const Compiled compiled("[a-z]x");
        const TRE_DFA& dfa = *compiled.dfa;
        const auto first = TransitionsOf(dfa, 0);
        ASSERT_EQ(first.size(), 3u);
        const int next = first[0].target;
        EXPECT_EQ(first,
                  (std::vector<Trans>{{'a', 'w', next}, {'x', 'x', next}, {'y', 'z', next}}));
        EXPECT_FALSE(dfa.Accepting(0));
        EXPECT_FALSE(dfa.Accepting(next));
        const auto second = TransitionsOf(dfa, next);
        ASSERT_EQ(second.size(), 1u);
        EXPECT_EQ(second[0].low, 'x');
        EXPECT_EQ(second[0].high, 'x');
        EXPECT_TRUE(dfa.Accepting(second[0].target));
    }
    {
        const Compiled compiled("^a");
        const TRE_DFA& dfa = *compiled.dfa;
        EXPECT_TRUE(dfa.BeginsWithLineHead());
        const auto first = TransitionsOf(dfa, 0);
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first[0].low, kLineHeadCode);
        // Feeding the head code and then 'a' must lead from state 0 to some state.
        EXPECT_EQ(dfa.NextState(dfa.NextState(0, kLineHeadCode), 'a') >= 0, true);
    }
    {
        const Compiled compiled("a$");
        const TRE_DFA& dfa = *compiled.dfa;
        EXPECT_TRUE(dfa.EndsWithLineTail());
        // After 'a' the state has a tail move, and only the tail code leads on to acceptance.
        const int afterA = dfa.NextState(0, 'a');
        ASSERT_NE(afterA, TRE_DFA::kNoState);
        EXPECT_TRUE(dfa.HasLineTailMove(afterA));
        EXPECT_TRUE(dfa.Accepting(dfa.NextState(afterA, kLineTailCode)));
    }
    {
        // Here '^' is literal, so neither anchor flag is set and the bytes a, ^, b walked in turn
        // reach an accepting state.
        const Compiled compiled("a^b");
        const TRE_DFA& dfa = *compiled.dfa;
        EXPECT_FALSE(dfa.BeginsWithLineHead());
        EXPECT_FALSE(dfa.EndsWithLineTail());
        int s = 0;
        for (TRECode c : {TRECode('a'), TRECode('^'), TRECode('b')}) {
            s = dfa.NextState(s, c);
            ASSERT_NE(s, TRE_DFA::kNoState);
        }
        EXPECT_TRUE(dfa.Accepting(s));
    }
}

// Across all states of patterns that mix overlapping classes, double-byte characters, '.', and
// literal or anchor marks, each range has low <= high and ends before the next one starts.
TEST(RE_DFA, TransitionsAreSortedAndDisjoint) {
    for (const char* pattern :
         {"[a-z]x|[m-q]+y|.c|$", "あ|[ぁ-ん]|ｱ|[^a]", "\\$100|.*円|\\^", "a^|.b"}) {
        Compiled compiled(pattern);
        const TRE_DFA& dfa = *compiled.dfa;
        for (int s = 0; s < dfa.StateCount(); ++s) {
            const auto t = dfa.Transitions(s);
            for (std::size_t i = 0; i < t.size(); ++i) {
                EXPECT_LE(t[i].low, t[i].high);
                if (i > 0) {
                    EXPECT_LT(t[i - 1].high, t[i].low) << pattern << " state " << s;
                }
            }
        }
    }
}

TEST(RE_DFA, LiteralMarkBesideAnOverlappingRangeKeepsBothTargets) {
    // "$" is literal here and "." covers it: the move on "$" must lead on for both.
    const Compiled compiled("$1|.2");
    const TRE_DFA& dfa = *compiled.dfa;
    const int afterDollar = dfa.NextState(0, '$');
    ASSERT_NE(afterDollar, TRE_DFA::kNoState);
    EXPECT_NE(dfa.NextState(afterDollar, '1'), TRE_DFA::kNoState);
    EXPECT_NE(dfa.NextState(afterDollar, '2'), TRE_DFA::kNoState);
    // 'x' is covered only by ".", so after it a '1' leads nowhere.
    EXPECT_EQ(dfa.NextState(dfa.NextState(0, 'x'), '1'), TRE_DFA::kNoState);
}

TEST(RE_Automaton, NfaSizeLimitsRaiseTheirErrors) {
    // Compiles the pattern and returns the thrown message, or "no error" when the build succeeds.
    auto messageOf = [](const std::string& pattern) -> std::string {
        try {
            Compiled compiled(pattern);
        } catch (const ERegExpParser& e) {
            return e.what();
        }
        return "no error";
    };
    // Its subset construction needs 2^17 states: built on demand, it is not refused.
    std::string blowUp = "(a|b)*a";
    for (int i = 0; i < 16; ++i) {
        blowUp += "(a|b)";
    }
    // Seventeen positions of a-or-b give 2^17 subsets, but DFA states are made only when reached,
    // so the build is not refused.
    EXPECT_EQ(messageOf(blowUp), "no error");

    // Every "+" doubles the shared node beneath it.
    std::string nested = "a";
    // Forty nested "+" would double the NFA forty times, about 2^40 copies of the inner "a", which
    // exceeds the NFA limit.
    for (int i = 0; i < 40; ++i) {
        nested = "(" + nested + ")+";
    }
    EXPECT_EQ(messageOf(nested), RegExpText::kNfaTooLarge);

    // Alternatives that make no edge still count.
    std::string never = "(\\x0";
    // There are 2001 alternatives of "\x0", a code that denotes no characters. Under twelve nested
    // "+" they give 2001 × 2^12, roughly 8.2 million counted alternatives, though no edge is made
    // for any of them.
    for (int i = 0; i < 2000; ++i) {
        never += "|\\x0";
    }
    never += ")";
    for (int i = 0; i < 12; ++i) {
        never = "(" + never + ")+";
    }
    EXPECT_EQ(messageOf(never), RegExpText::kNfaTooLarge);

    // Eight trailing groups stay within the limits.
    std::string fits = "(a|b)*a";
    for (int i = 0; i < 8; ++i) {
        fits += "(a|b)";
    }
    EXPECT_EQ(messageOf(fits), "no error");
}

} // namespace
} // namespace kurofel

namespace kurofel {
namespace {

// Compares a DFA built with cache sizes {16, 64, 256} against one built with the default cache,
// walking both in step. The small one must never hold more than 16 states, must flush more than
// ten times, and must agree on acceptance at every step.
TEST(RE_DFA, FullCacheStartsOverAndKeepsTheAnswers) {
    // Eleven a-or-b after the last "a" to remember: far more states than the cache holds.
    std::string pattern = "(a|b)*a";
    for (int i = 0; i < 11; ++i) {
        pattern += "(a|b)";
    }
    TREParser parser(pattern);
    parser.Run();
    TRE_NFA nfa(parser, kLineHeadCode, kLineTailCode);
    nfa.Build();
    TRE_DFA small(nfa, {16, 64, 256});
    small.Build();
    TRE_DFA large(nfa);
    large.Build();
    // A fixed seed makes the 5000-step a/b sequence the same on every run.
    std::mt19937 random(5);
    std::int32_t s = small.InitialState();
    std::int32_t l = large.InitialState();
    for (int i = 0; i < 5000; ++i) {
        const TRECode c = random() % 2 == 0 ? 'a' : 'b';
        s = small.NextState(s, c);
        l = large.NextState(l, c);
        ASSERT_NE(s, TRE_DFA::kNoState);
        ASSERT_EQ(small.Accepting(s), large.Accepting(l)) << "step " << i;
        ASSERT_LE(small.StateCount(), 16);
    }
    EXPECT_GT(small.Flushes(), 10u);
    // After many flushes, a code the pattern never uses still has no move from the initial state.
    EXPECT_EQ(small.NextState(small.InitialState(), 'x'), TRE_DFA::kNoState);
}

} // namespace
} // namespace kurofel
