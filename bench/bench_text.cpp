// Throughput of the text routines every imported field and every mail body go
// through, on a generated 50 MB CP932 corpus, side by side with nkf doing the
// same JIS encoding, and the cost of reading 100,000 new-release lines.
#include "common/CsvLine.h"
#include "common/DateText.h"
#include "common/WtConv.h"
#include "common/zNString.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace kurofel;
using bench::MonotonicSeconds;

// 50 × 1024 × 1024 = 52,428,800 bytes of corpus.
constexpr std::size_t kCorpusBytes = 50u * 1024 * 1024;
constexpr int kCsvLines = 100000;

// The code is written high byte first, so 0x8140 becomes the two bytes 0x81 and 0x40, the CP932
// full-width space.
void AppendCode(std::string& s, unsigned code) {
    s.push_back(static_cast<char>(code >> 8));
    s.push_back(static_cast<char>(code & 0xFF));
}

// Lines shaped like titles and memos: ASCII, half-width kana with voiced marks,
// hiragana, katakana, kanji, full-width letters and digits, both kinds of blank.
std::string MakeCorpus(std::size_t bytes) {
    // A fixed seed, so every run measures the same corpus.
    std::mt19937 rng(20261214);
    // Both ends are included, so pick(0, 3) == 0 holds about one time in four.
    auto pick = [&](unsigned lo, unsigned hi) {
        return std::uniform_int_distribution<unsigned>(lo, hi)(rng);
    };
    std::string s;
    // A line is at most 4 + 12 × 6 × 2 + 3 + 2 = 153 bytes. The loop stops after the first line
    // that passes `bytes`, so the string never outgrows this reserve.
    s.reserve(bytes + 256);
    while (s.size() < bytes) {
        if (pick(0, 3) == 0) {
            s += "  ";
            AppendCode(s, 0x8140);
        }
        const unsigned runs = pick(4, 12);
        for (unsigned r = 0; r < runs; ++r) {
            const unsigned len = pick(1, 6);
            // Values 0 to 4 pick one kind each, and both 5 and 6 fall to the kanji case, so about
            // 2 runs in 7 are kanji.
            switch (pick(0, 6)) {
            case 0: // ASCII words and punctuation
                for (unsigned i = 0; i < len; ++i) {
                    s.push_back(static_cast<char>(pick(0x20, 0x7E)));
                }
                break;
            case 1: // half-width katakana, some with voiced marks
                for (unsigned i = 0; i < len; ++i) {
                    s.push_back(static_cast<char>(pick(0xA6, 0xDD)));
                    if (pick(0, 3) == 0) {
                        // About one kana in four is followed by a voiced or semi-voiced mark byte.
                        s.push_back(static_cast<char>(pick(0xDE, 0xDF)));
                    }
                }
                break;
            case 2: // hiragana
                for (unsigned i = 0; i < len; ++i) {
                    AppendCode(s, 0x829F + pick(0, 0x52));
                }
                break;
            case 3: // katakana
                for (unsigned i = 0; i < len; ++i) {
                    // t runs from 0x40 to 0x95. The value 0x7F is not a CP932 trail byte and is
                    // moved to 0x80, so t = 0x7F yields 0x8380.
                    unsigned t = 0x40 + pick(0, 0x55);
                    AppendCode(s, 0x8300 + (t == 0x7F ? 0x80 : t));
                }
                break;
            case 4: // full-width digits and letters
                for (unsigned i = 0; i < len; ++i) {
                    // Full-width digits occupy 0x824F to 0x8258, and full-width letters start at
                    // 0x8260.
                    AppendCode(s, pick(0, 1) ? 0x824F + pick(0, 9) : 0x8260 + pick(0, 25));
                }
                break;
            default: // kanji of JIS level 1
                for (unsigned i = 0; i < len; ++i) {
                    unsigned t = 0x40 + pick(0, 0xBC);
                    // The lead byte is 0x89 to 0x97. Every trail value from 0x7F up is shifted by
                    // one so that 0x7F itself never appears: t = 0x7F gives 0x80, and t = 0x40
                    // stays 0x40.
                    AppendCode(s, (pick(0x89, 0x97) << 8) + (t >= 0x7F ? t + 1 : t));
                }
                break;
            }
        }
        if (pick(0, 3) == 0) {
            AppendCode(s, 0x8140);
            s += " ";
        }
        // Every line ends in CRLF, which is what CorpusLines splits on.
        s += "\r\n";
    }
    return s;
}

const std::string& Corpus() {
    // Built once on the first call, which each benchmark makes before its timed loop.
    static const std::string corpus = MakeCorpus(kCorpusBytes);
    return corpus;
}

const std::vector<std::string>& CorpusLines() {
    // The lines are stored without their CRLF. The corpus always ends in CRLF, so the last step
    // sets start to c.size() and no empty line is added. Each line has at least four runs, so none
    // is empty.
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        const std::string& c = Corpus();
        std::size_t start = 0;
        while (start < c.size()) {
            std::size_t end = c.find("\r\n", start);
            if (end == std::string::npos) {
                end = c.size();
            }
            out.emplace_back(c, start, end - start);
            start = end + 2;
        }
        return out;
    }();
    return lines;
}

template <typename Fn> void PerLine(benchmark::State& state, Fn fn) {
    const auto& lines = CorpusLines();
    for (auto _ : state) {
        std::size_t total = 0;
        for (const auto& line : lines) {
            // The output sizes are summed and passed to DoNotOptimize so that the conversions
            // cannot be dropped.
            total += fn(line).size();
        }
        benchmark::DoNotOptimize(total);
    }
    // Bytes are counted against the whole corpus, line ends included, on the same basis as
    // BM_JisEncode.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(Corpus().size()));
}

void BM_HanToZen(benchmark::State& state) {
    PerLine(state, [](const std::string& s) { return HanToZen(s); });
}
void BM_ZenToHan(benchmark::State& state) {
    PerLine(state, [](const std::string& s) { return ZenToHan(s); });
}
void BM_TrimZen(benchmark::State& state) {
    PerLine(state, [](const std::string& s) { return TrimZen(s); });
}
void BM_NormalizeWidth(benchmark::State& state) {
    PerLine(state, [](const std::string& s) { return NormalizeWidth(s); });
}

void BM_JisEncode(benchmark::State& state) {
    TWtConv conv;
    const std::string& corpus = Corpus();
    for (auto _ : state) {
        // The whole corpus is converted in one call, against the line-by-line variant below.
        std::string jis = conv.JisEncode(corpus);
        benchmark::DoNotOptimize(jis.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(corpus.size()));
}

// The way mail bodies are encoded: one line at a time.
void BM_JisEncodeLines(benchmark::State& state) {
    TWtConv conv;
    // A single converter is reused for every line.
    PerLine(state, [&conv](const std::string& s) { return conv.JisEncode(s); });
}

std::vector<std::string> MakeCsvLines() {
    std::mt19937 rng(7);
    std::vector<std::string> lines;
    lines.reserve(kCsvLines);
    char buf[512];
    for (int i = 0; i < kCsvLines; ++i) {
        // ISBNs fall between 400000000 and 499999998.
        const unsigned isbn = 400000000u + static_cast<unsigned>(rng() % 99999999u);
        const unsigned month = 1 + rng() % 12;
        // Day 1 to 28 gives a valid date in every month.
        const unsigned day = 1 + rng() % 28;
        // Title and author in kanji/kana, as the plug-ins write them.
        std::string title;
        std::string author;
        for (int k = 0; k < 12; ++k) {
            AppendCode(title, 0x889F + (rng() % 0x5D));
        }
        for (int k = 0; k < 4; ++k) {
            AppendCode(author, 0x8340 + (rng() % 0x3E));
        }
        // This yields 16 quoted fields. Index 11 is the eight-digit date built from month and day,
        // 1979 becomes "01979" through %05u, and title.c_str() + 4 drops the first two codes of
        // the title.
        std::snprintf(buf, sizeof buf,
                      "\"%u\",\"%s\",\"\",\"%s\",\"\",\"%s\",\"%s\",\"%u\",\"%05u\",\"%s\",\"%u\","
                      "\"2026%02u%02u\",\"\",\"\",\"%s\",\"http://bookdata.example/item/%u\"",
                      isbn, title.c_str(), author.c_str(), title.c_str() + 4, author.c_str(),
                      500 + static_cast<unsigned>(rng() % 2000), 1979u, "comic", 913u, month, day,
                      " memo ", isbn);
        lines.emplace_back(buf);
    }
    return lines;
}

void BM_ReadNewReleaseLines(benchmark::State& state) {
    static const std::vector<std::string> lines = MakeCsvLines();
    // The fields vector is reused across lines and iterations.
    std::vector<std::string> fields;
    for (auto _ : state) {
        double dates = 0;
        std::size_t chars = 0;
        for (const auto& line : lines) {
            SplitCSVLine(line, fields);
            for (auto& f : fields) {
                chars += TrimZen(f).size();
            }
            // This relies on each line splitting into at least 12 fields. Every generated line has
            // 16.
            dates += StrToDateEx(fields[11]).Value;
        }
        benchmark::DoNotOptimize(dates);
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kCsvLines);
}

// Each text benchmark runs for at least 2 seconds.
BENCHMARK(BM_HanToZen)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ZenToHan)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TrimZen)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_NormalizeWidth)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_JisEncode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_JisEncodeLines)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadNewReleaseLines)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Wall-clock seconds of `nkf -S -j -m0 < corpus > /dev/null`, best of three;
// a negative value when nkf cannot be run.
double TimeNkf(const std::string& corpus) {
    char dir[] = "/tmp/kurofel-bench-XXXXXX";
    // mkdtemp replaces the X's in place, so dir then names the new folder.
    if (mkdtemp(dir) == nullptr) {
        return -1;
    }
    const std::string file = std::string(dir) + "/corpus.txt";
    FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr) {
        return -1;
    }
    // The corpus is written once and fed to all three rounds.
    std::fwrite(corpus.data(), 1, corpus.size(), f);
    std::fclose(f);

    double best = -1;
    for (int round = 0; round < 3; ++round) {
        test::ChildOptions options;
        options.inputFile = file;
        options.output = test::ChildStream::Discard;
        const double start = MonotonicSeconds();
        // nkf reads the file as Shift_JIS (-S) and writes JIS (-j) with MIME decoding off (-m0).
        // Its output is discarded so only the conversion is timed.
        const int exitCode = test::RunChild({"nkf", "-S", "-j", "-m0"}, options).exitCode;
        const double elapsed = MonotonicSeconds() - start;
        // A nonzero exit, such as nkf not being installed, stops the rounds. If the first round
        // fails, the result stays -1.
        if (exitCode != 0) {
            break;
        }
        if (best < 0 || elapsed < best) {
            best = elapsed;
        }
    }
    unlink(file.c_str());
    rmdir(dir);
    return best;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Rates are reported in MiB per second.
    const double mb = 1024.0 * 1024.0;
    std::printf("\n-- targets\n");
    for (const char* name : {"BM_HanToZen", "BM_ZenToHan", "BM_TrimZen", "BM_NormalizeWidth"}) {
        // The value is null for a benchmark that did not run.
        if (const double* rate = reporter.BytesPerSecond(name)) {
            // For example, 250 MB/s against the 100 MB/s target gives a ratio of 2.50.
            std::printf("%-20s %8.1f MB/s  (target 100 MB/s: ratio %.2f)\n", name, *rate / mb,
                        *rate / mb / 100.0);
        }
    }
    if (const double* csv = reporter.Seconds("BM_ReadNewReleaseLines")) {
        // For example, 0.100 s for the 100,000 lines gives a ratio of 1.50.
        std::printf("%-20s %8.3f s for %d lines  (target 0.150 s: ratio %.2f)\n",
                    "ReadNewReleaseLines", *csv, kCsvLines, 0.150 / *csv);
    }
    if (const double* jis = reporter.BytesPerSecond("BM_JisEncode")) {
        // nkf is timed only when BM_JisEncode ran, since the comparison needs its rate.
        const double nkfSeconds = TimeNkf(Corpus());
        const double* lines = reporter.BytesPerSecond("BM_JisEncodeLines");
        std::printf("%-20s %8.1f MB/s\n", "JisEncode", *jis / mb);
        if (lines != nullptr) {
            std::printf("%-20s %8.1f MB/s\n", "JisEncode per line", *lines / mb);
        }
        if (nkfSeconds > 0) {
            const double nkfRate = static_cast<double>(Corpus().size()) / nkfSeconds;
            // For example, JisEncode at 300 MB/s against nkf at 80 MB/s gives 3.75, which meets
            // the target of 3.
            std::printf("%-20s %8.1f MB/s  (JisEncode / nkf: %.2f, target >= 3)\n", "nkf -S -j -m0",
                        nkfRate / mb, *jis / nkfRate);
            if (lines != nullptr) {
                std::printf("%-20s %8s       (JisEncode per line / nkf: %.2f, target >= 3)\n", "",
                            "", *lines / nkfRate);
            }
        } else {
            std::printf("nkf could not be run: no comparison\n");
        }
    }
    return 0;
}
