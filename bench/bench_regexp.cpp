// The regular-expression engine as the searches use it: 50 keywords sampled from 200,000
// generated titles, matched plain and fuzzy-expanded, side by side with Oniguruma
// (Shift_JIS) on the same patterns with the hit counts compared; the cost of assigning a
// cached pattern with the fuzzy dictionary on; and hostile patterns that must end or be
// rejected within a second.
#include "bench/BenchSupport.h"
#include "regexp/AWKStr.h"
#include "regexp/ERegExpParser.h"
#include "regexp/FuzzyCharDic.h"
#include "regexp/REPreProcessor.h"

#include <benchmark/benchmark.h>
#include <oniguruma.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <time.h>
#include <vector>

namespace {

using namespace kurofel;

// Both counts set the workload of every timed loop: one pass of a matching benchmark makes 200,000
// × 50 = 10,000,000 matches.
constexpr int kTitles = 200000;
constexpr int kPatterns = 50;

// Builds deterministic two-byte-per-character test text from one seeded generator, so the same
// seed always yields the same titles and keywords.
class TitleMaker {
public:
    explicit TitleMaker(unsigned seed) : rng_(seed) {}

    // Makes a fresh distribution on each call over the shared generator; both bounds are
    // inclusive, so Pick(0, 3) yields 0, 1, 2 or 3.
    unsigned Pick(unsigned lo, unsigned hi) {
        return std::uniform_int_distribution<unsigned>(lo, hi)(rng_);
    }

    // One character of a title: kanji, hiragana, katakana, ASCII or a full-width digit.
    void AppendCharacter(std::string& s, bool asciiToo) {
        // Writes a 16-bit code as two bytes, high byte first: 0x829F becomes 0x82 then 0x9F.
        auto code = [&](unsigned c) {
            s.push_back(static_cast<char>(c >> 8));
            s.push_back(static_cast<char>(c & 0xFF));
        };
        // Without asciiToo only cases 0 to 3 can be drawn, so the text holds two-byte characters
        // only; with it, cases 4 and 5 add single ASCII bytes and the fixed words.
        switch (Pick(0, asciiToo ? 5 : 3)) {
        case 0: {
            const unsigned t = 0x40 + Pick(0, 0xBB);
            // Second bytes at or above 0x7F move up by one, so 0x7F is never written: t = 0x7F
            // gives 0x80, and the largest t, 0x40 + 0xBB = 0xFB, gives 0xFC.
            code((Pick(0x89, 0x97) << 8) + (t >= 0x7F ? t + 1 : t));
            break;
        }
        case 1:
            code(0x829F + Pick(0, 0x52));
            break;
        case 2: {
            const unsigned t = 0x40 + Pick(0, 0x55);
            // Here only t = 0x7F is replaced, by 0x80, so 0x80 is drawn twice as often as its
            // neighbours.
            code(0x8300 + (t == 0x7F ? 0x80 : t));
            break;
        }
        case 3:
            code(0x824F + Pick(0, 9));
            break;
        case 4: {
            static constexpr std::string_view ascii =
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ";
            s.push_back(ascii[Pick(0, static_cast<unsigned>(ascii.size() - 1))]);
            break;
        }
        default:
            // Words repeat in real titles: a few common katakana runs.
            static constexpr std::string_view words[] = {"コミック", "ガンダム", "シリーズ",
                                                         "ヴァンパイア"};
            s += words[Pick(0, 3)];
            break;
        }
    }

    // The target length is drawn in [minBytes, maxBytes]. Characters are appended until it is
    // reached, so the title can run past the target up to maxBytes: at 19 of 20 bytes, a two-byte
    // character gives 21. A character that would pass maxBytes ends the title early instead, so it
    // can also fall short.
    std::string Title(std::size_t minBytes, std::size_t maxBytes, bool asciiToo) {
        const std::size_t length =
            Pick(static_cast<unsigned>(minBytes), static_cast<unsigned>(maxBytes));
        std::string s;
        while (s.size() < length) {
            std::string c;
            AppendCharacter(c, asciiToo);
            if (s.size() + c.size() > maxBytes) {
                break;
            }
            s += c;
        }
        return s;
    }

private:
    std::mt19937 rng_;
};

// Built once on first call from a fixed seed, so every benchmark and both engines see the same
// 200,000 titles; main calls this before any timing so generation is not measured.
const std::vector<std::string>& Titles() {
    static const std::vector<std::string> titles = [] {
        TitleMaker maker(20261214);
        std::vector<std::string> out;
        for (int i = 0; i < kTitles; ++i) {
            out.push_back(maker.Title(20, 80, true));
        }
        return out;
    }();
    return titles;
}

// Two to four whole characters out of a random title.
const std::vector<std::string>& Keywords() {
    static const std::vector<std::string> keywords = [] {
        std::mt19937 rng(99);
        std::vector<std::string> out;
        while (out.size() < kPatterns) {
            // Reads Titles() on every draw. It is already built, because Keywords() depends on it.
            const std::string& title = Titles()[rng() % Titles().size()];
            std::vector<std::size_t> starts;
            // Walks character starts: a byte in either lead range is taken as the first of a
            // two-byte pair, so the next start is two bytes on; any other byte is a single-byte
            // character.
            for (std::size_t i = 0; i < title.size();) {
                starts.push_back(i);
                const auto b = static_cast<unsigned char>(title[i]);
                i += (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
            }
            // The end offset closes the last character, so starts[first + count] is always a valid
            // end.
            starts.push_back(title.size());
            const std::size_t count = 2 + rng() % 3;
            // Titles with no more characters than count are skipped and another is drawn; the loop
            // ends only when 50 keywords are found.
            if (starts.size() <= count + 1) {
                continue;
            }
            // first ranges over 0 … starts.size() − count − 1. With 10 characters (11 starts) and
            // count 3, first is at most 7 and first + 3 at most 10, the end offset.
            const std::size_t first = rng() % (starts.size() - count);
            out.push_back(title.substr(starts[first], starts[first + count] - starts[first]));
        }
        return out;
    }();
    return keywords;
}

// The texts the engine compiles: the keywords, or their fuzzy expansions.
std::vector<std::string> PatternTexts(bool fuzzy) {
    TAWKStr awk;
    awk.SetUseFuzzyCharDic(fuzzy);
    std::vector<std::string> out;
    for (const std::string& keyword : Keywords()) {
        awk.SetRegExp(keyword);
        // Reads back the text the component compiled for the current keyword, so Oniguruma later
        // gets exactly what Kurofel matches, fuzzy expansion included.
        out.push_back(awk.CompiledPatternText(static_cast<std::size_t>(awk.CurrentIndex())));
    }
    return out;
}

// Per-keyword hit counts of the last timed pass, keyed by benchmark name; main pairs Kurofel and
// Oniguruma entries from here.
std::map<std::string, std::vector<long>> hitCounts;

// The component as the searches use it: assign the keyword, match every title.
void RunKurofel(benchmark::State& state, bool fuzzy, const char* name) {
    TAWKStr awk;
    awk.SetUseFuzzyCharDic(fuzzy);
    std::vector<long> hits(kPatterns);
    for (auto _ : state) {
        for (int p = 0; p < kPatterns; ++p) {
            // Assignment sits inside the timed loop, so each keyword's compile or cache lookup
            // counts toward this benchmark.
            awk.SetRegExp(Keywords()[static_cast<std::size_t>(p)]);
            long count = 0;
            int start = 0;
            int length = 0;
            for (const std::string& title : Titles()) {
                // A title counts once when Match returns a positive value, however many matches it
                // holds.
                count += awk.Match(title, start, length) > 0;
            }
            hits[static_cast<std::size_t>(p)] = count;
        }
    }
    // hits is overwritten on each pass, so only the final pass's counts are kept.
    hitCounts[name] = hits;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kTitles * kPatterns);
}

void RunOniguruma(benchmark::State& state, bool fuzzy, const char* name) {
    static OnigEncoding encodings[] = {ONIG_ENCODING_SJIS};
    // Initialises the library with Shift_JIS as its only encoding, matching the byte layout of the
    // generated titles.
    onig_initialize(encodings, 1);
    std::vector<OnigRegex> regexes;
    // All 50 patterns compile before the timed loop, so Oniguruma's compile time is not measured,
    // unlike Kurofel's assignment.
    for (const std::string& text : PatternTexts(fuzzy)) {
        OnigRegex regex = nullptr;
        OnigErrorInfo info;
        const auto* p = reinterpret_cast<const OnigUChar*>(text.data());
        if (onig_new(&regex, p, p + text.size(), ONIG_OPTION_NONE, ONIG_ENCODING_SJIS,
                     ONIG_SYNTAX_DEFAULT, &info) != ONIG_NORMAL) {
            state.SkipWithError("Oniguruma rejected a pattern");
            return;
        }
        regexes.push_back(regex);
    }
    std::vector<long> hits(kPatterns);
    for (auto _ : state) {
        for (int p = 0; p < kPatterns; ++p) {
            long count = 0;
            for (const std::string& title : Titles()) {
                const auto* s = reinterpret_cast<const OnigUChar*>(title.data());
                const auto* end = s + title.size();
                // onig_search returns the match offset, zero or more, on a hit and a negative code
                // otherwise; the whole title is both range and search span.
                count += onig_search(regexes[static_cast<std::size_t>(p)], s, end, s, end, nullptr,
                                     ONIG_OPTION_NONE) >= 0;
            }
            hits[static_cast<std::size_t>(p)] = count;
        }
    }
    // The compiled regexes are freed only after the timed loop, so they stay alive for every pass.
    for (OnigRegex regex : regexes) {
        onig_free(regex);
    }
    hitCounts[name] = hits;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kTitles * kPatterns);
}

void BM_KurofelLiteral(benchmark::State& state) {
    RunKurofel(state, false, "BM_KurofelLiteral");
}
void BM_OnigurumaLiteral(benchmark::State& state) {
    RunOniguruma(state, false, "BM_OnigurumaLiteral");
}
void BM_KurofelFuzzy(benchmark::State& state) {
    RunKurofel(state, true, "BM_KurofelFuzzy");
}
void BM_OnigurumaFuzzy(benchmark::State& state) {
    RunOniguruma(state, true, "BM_OnigurumaFuzzy");
}

// Assigning keywords that are all in the cache, with the fuzzy dictionary on: the searches
// do this for every book and every favourite.
void BM_CachedAssignmentFuzzy(benchmark::State& state) {
    TAWKStr awk;
    awk.SetUseFuzzyCharDic(true);
    constexpr int kCached = 20;
    // Assigns the first 20 keywords before timing, so each timed assignment repeats one already
    // made.
    for (int p = 0; p < kCached; ++p) {
        awk.SetRegExp(Keywords()[static_cast<std::size_t>(p)]);
    }
    int p = 0;
    for (auto _ : state) {
        awk.SetRegExp(Keywords()[static_cast<std::size_t>(p)]);
        // Cycles 0 to 19 and back to 0, so a pattern is reassigned only after all 19 others.
        p = p + 1 == kCached ? 0 : p + 1;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// Each matching benchmark runs for at least 2 s of measured time, so results come from several
// passes rather than one.
BENCHMARK(BM_KurofelLiteral)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OnigurumaLiteral)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_KurofelFuzzy)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OnigurumaFuzzy)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CachedAssignmentFuzzy)->Unit(benchmark::kNanosecond)->MinTime(1.0);

// Runs `work` once; prints how long it took and whether the pattern was rejected.
template <typename Work> void Hostile(const char* what, Work work) {
    // Timing spans both compiling and matching inside work, so a pattern that compiles slowly
    // misses the target just as one that matches slowly.
    const double start = bench::MonotonicSeconds();
    const char* outcome = "ended";
    try {
        work();
    } catch (const ERegExpParser&) {
        outcome = "rejected";
    }
    const double elapsed = bench::MonotonicSeconds() - start;
    std::printf("%-44s %-8s %7.3f s  (target <= 1 s: %s)\n", what, outcome, elapsed,
                elapsed <= 1.0 ? "met" : "MISSED");
}

void RunHostilePatterns() {
    std::printf("\n-- hostile patterns (compile and match all %d titles)\n", kTitles);
    auto matchAll = [](TAWKStr& awk) {
        int start = 0;
        int length = 0;
        long hits = 0;
        for (const std::string& title : Titles()) {
            hits += awk.Match(title, start, length) > 0;
        }
        benchmark::DoNotOptimize(hits);
    };
    // Nine patterns, k = 8 to 16, each spelling out k copies because the pattern is built without
    // a repeat count. Subset construction for (a|b)*a(a|b){k} is known to need about 2^(k+1)
    // states.
    for (int k = 8; k <= 16; ++k) {
        std::string pattern = "(a|b)*a";
        for (int i = 0; i < k; ++i) {
            pattern += "(a|b)";
        }
        const std::string what = "(a|b)*a(a|b){" + std::to_string(k) + "} written out";
        Hostile(what.c_str(), [&] {
            TAWKStr awk;
            awk.SetRegExp(pattern);
            matchAll(awk);
        });
    }
    // Wraps the pattern once per level: depth 2 gives "((a)+)+", depth 100 a hundred nested
    // groups.
    for (int depth : {10, 20, 40, 100}) {
        std::string pattern = "a";
        for (int i = 0; i < depth; ++i) {
            pattern = "(" + pattern + ")+";
        }
        const std::string what = "a nested in " + std::to_string(depth) + " \"(...)+\"";
        Hostile(what.c_str(), [&] {
            TAWKStr awk;
            awk.SetRegExp(pattern);
            matchAll(awk);
        });
    }
    {
        // A keyword whose fuzzy expansion reaches 4 KB, and one of 4 KB before expansion.
        TREPreProcessor expansion;
        expansion.AddFuzzyCharDic(FuzzyCharDic());
        expansion.SetUseFuzzyCharDic(true);
        TitleMaker maker(5);
        std::string keyword;
        // Extends the keyword one two-byte character at a time and re-expands after each, stopping
        // at the first keyword whose expansion reaches 4,096 bytes.
        while (expansion.Expand(keyword).size() < 4096) {
            maker.AppendCharacter(keyword, false);
        }
        // Output() holds the expansion from the final Expand call, the one that passed 4,096
        // bytes.
        const std::string what = "fuzzy keyword of " + std::to_string(keyword.size()) + " bytes, " +
                                 std::to_string(expansion.Output().size()) + " expanded";
        Hostile(what.c_str(), [&] {
            TAWKStr awk;
            awk.SetUseFuzzyCharDic(true);
            awk.SetRegExp(keyword);
            matchAll(awk);
        });
        // Continues from the same keyword and generator until the keyword itself is at least 4,096
        // bytes.
        while (keyword.size() < 4096) {
            maker.AppendCharacter(keyword, false);
        }
        Hostile("fuzzy keyword of 4 KB", [&] {
            TAWKStr awk;
            awk.SetUseFuzzyCharDic(true);
            awk.SetRegExp(keyword);
            matchAll(awk);
        });
    }
    // Found by the fuzzer: fuzzy characters cut "." into many ranges, and the closures make
    // many subsets of the NFA's states.
    Hostile("dots and closures among fuzzy characters", [&] {
        TAWKStr awk;
        awk.SetUseFuzzyCharDic(true);
        awk.SetRegExp("i....+n..........+...5..*.....*..a..b");
        matchAll(awk);
    });
    // Titles include ASCII letters, lowercase x among them, so this pattern both hits and misses
    // across the set.
    Hostile(".*x over the titles", [&] {
        TAWKStr awk;
        awk.SetRegExp(".*x");
        matchAll(awk);
    });
    {
        TitleMaker maker(6);
        std::vector<std::string> longTitles;
        // The only "x" follows a line end, so a walk from nearly every start position runs
        // up to that line end before it fails.
        for (int i = 0; i < 16; ++i) {
            // Each title is exactly 65,536 bytes unless a character would pass that size, followed
            // by a CR and the x.
            longTitles.push_back(maker.Title(64 * 1024, 64 * 1024, false) + "\rx");
        }
        Hostile(".*x over 16 titles of 64 KB, x after a CR", [&] {
            TAWKStr awk;
            awk.SetRegExp(".*x");
            int start = 0;
            int length = 0;
            for (const std::string& title : longTitles) {
                benchmark::DoNotOptimize(awk.Match(title, start, length));
            }
        });
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Builds titles and keywords before the benchmarks run, so their generation is not timed
    // within the first benchmark.
    Titles();
    Keywords();
    bench::FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The hostile runs come after the library shuts down and time themselves with
    // MonotonicSeconds, outside the reporter.
    benchmark::Shutdown();

    std::printf("\n-- matching %d titles x %d keywords (time ratio Kurofel / Oniguruma)\n", kTitles,
                kPatterns);
    const struct {
        const char* what;
        const char* ours;
        const char* theirs;
        double target;
    } pairs[] = {
        {"literal keywords", "BM_KurofelLiteral", "BM_OnigurumaLiteral", 0.25},
        {"fuzzy-expanded keywords", "BM_KurofelFuzzy", "BM_OnigurumaFuzzy", 1.0 / 3.0},
    };
    for (const auto& pair : pairs) {
        const double* ours = reporter.Seconds(pair.ours);
        const double* theirs = reporter.Seconds(pair.theirs);
        // A null pointer means a filter skipped that benchmark, so the pair prints nothing.
        if (ours == nullptr || theirs == nullptr) {
            continue;
        }
        const double ratio = *ours / *theirs;
        std::printf("%-26s %.3f s vs %.3f s: ratio %.2f (target <= %.2f: %s)\n", pair.what, *ours,
                    *theirs, ratio, pair.target, ratio <= pair.target ? "met" : "MISSED");
        const auto& a = hitCounts[pair.ours];
        const auto& b = hitCounts[pair.theirs];
        long total = 0;
        int differing = 0;
        // Compares only positions both vectors hold, so a shorter vector limits the comparison.
        for (std::size_t p = 0; p < a.size() && p < b.size(); ++p) {
            total += a[p];
            differing += a[p] != b[p];
        }
        std::printf("%-26s %ld hits in all, %d of %d keywords with differing hit counts\n", "",
                    total, differing, kPatterns);
    }
    if (const double* assignment = reporter.Seconds("BM_CachedAssignmentFuzzy")) {
        // Multiplying by 1e6 gives microseconds for the check: 3.2e-7 s prints 0.320 us, met.
        const double micro = *assignment * 1e6;
        std::printf("cached pattern assignment, fuzzy on: %.3f us (target <= 0.5 us: %s)\n", micro,
                    micro <= 0.5 ? "met" : "MISSED");
    }
    RunHostilePatterns();
    return 0;
}
