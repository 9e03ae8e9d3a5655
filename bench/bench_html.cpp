// Tokenizing a 2 MB CP932 page shaped like the stores' list pages (weekly blocks and
// monthly tables), side by side with Python's html.parser on the same page.
#include "bench/BenchSupport.h"
#include "plugins/core/HTMLPars.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace kurofel;

// The page grows in whole rounds until it reaches this size, so it can end up to one round larger.
constexpr std::size_t kPageBytes = 2u * 1024 * 1024;
// The Python script runs this many parses and reports the fastest.
constexpr int kPythonRounds = 5;

const char* const kWords[] = {"魔法",   "少女",     "探偵",   "物語",     "学園",   "恋愛",
                              "戦記",   "異世界",   "転生",   "料理",     "日記",   "伝説",
                              "剣士",   "王国",     "夜明け", "ふたりの", "ひみつ", "サイン",
                              "ハロー", "ワールド", "スター", "ブルー"};
const char* const kAuthors[] = {"山田太郎", "佐藤花子", "鈴木一郎",   "高橋みどり",
                                "田中ゆう", "渡辺精二", "伊藤あかり", "小林格"};
const char* const kPublishers[] = {"講談出版", "小学館書房", "集栄社",   "角山書店",
                                   "白泉舎",   "双葉文庫",   "新潮書院", "光文館"};
const char* const kDays[] = {"上旬", "中旬", "下旬", "未定", "10", "15", "20", "25"};

// Builds the page as CRLF-ended lines from one generator with a fixed seed, so every run and the
// Python side see the same page.
class PageWriter {
public:
    std::string page;

    void Line(const std::string& s) { page += s + "\r\n"; }

    // N is taken from the array's type, so each list is picked from whole and uniformly.
    template <std::size_t N> const char* Pick(const char* const (&list)[N]) {
        return list[Next(N)];
    }
    // Uniform in 0 to n - 1; n must be at least 1.
    std::size_t Next(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    }

    // Two to four words; one time in three, a volume number from 1 to 30 in full-width brackets
    // follows.
    std::string Title() {
        std::string t;
        for (std::size_t i = 0, n = 2 + Next(3); i < n; ++i) {
            t += Pick(kWords);
        }
        if (Next(3) == 0) {
            t += "（" + std::to_string(1 + Next(30)) + "）";
        }
        return t;
    }
    // "40" and eight digits, 10000000 to 99999998, so always ten characters.
    std::string Isbn() { return "40" + std::to_string(10000000 + Next(89999999)); }
    // 400 to 2399 yen, with a thousands comma: 1005 gives "1," and "1005".substr(1), that is
    // "1,005"; adding 1000 keeps the leading zeros.
    std::string Price() {
        const std::size_t yen = 400 + Next(2000);
        return yen >= 1000
                   ? std::to_string(yen / 1000) + "," + std::to_string(1000 + yen % 1000).substr(1)
                   : std::to_string(yen);
    }

private:
    std::mt19937 rng{20240607};
};

// A weekly new-books block: a marker image, the title in STRONG, author and publisher
// in SMALL, then the date, price and ISBN texts.
void WeeklyBlock(PageWriter& w) {
    w.Line("<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\">");
    w.Line("<tr><td><img src=\"img/s.gif\" width=\"10\" height=\"10\" alt=\"\">"
           "<strong>" +
           w.Title() + "</strong>");
    w.Line("<small>" + std::string(w.Pick(kAuthors)) + "／著</small><br>");
    w.Line("<small>" + std::string(w.Pick(kPublishers)) + "</small>&nbsp;" +
           std::to_string(1 + w.Next(12)) + "月" + std::to_string(1 + w.Next(28)) +
           "日発売&nbsp;<br>本体価格&nbsp;" + w.Price() + "円<br>ISBN：" + w.Isbn() + "<br>");
    // Escaped angle brackets and an ampersand entity in the text, for the tokenizer's entity
    // handling.
    w.Line("  " + w.Title() + "の続刊。&lt;限定版&gt;あり &amp; 特典付き");
    w.Line("</td></tr></table><hr>");
}

// A monthly comic table row of eight cells.
void TableRow(PageWriter& w) {
    w.Line("<tr bgcolor=\"#FFFFEE\">");
    w.Line("  <td nowrap><font size=\"2\">" + std::string(w.Pick(kPublishers)) + "</font></td>");
    w.Line("  <td><font size=\"2\">" + w.Title() + "コミックス</font></td>");
    w.Line("  <td><a href=\"item.asp?isbn=" + w.Isbn() + "\" target=\"_blank\">" + w.Title() +
           "</a></td>");
    w.Line("  <td>" + std::string(w.Pick(kAuthors)) + "</td><td>&nbsp;</td>");
    w.Line("  <td align=\"right\">" + w.Price() + "</td><td align=\"center\">" + w.Pick(kDays) +
           "</td><td>" + w.Isbn() + "</td>");
    w.Line("</tr>");
}

// A header, then rounds of 20 weekly blocks and one 40-row table; the size is checked only between
// rounds.
std::string MakePage() {
    PageWriter w;
    w.Line("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
           "charset=Shift_JIS\"><title>新刊案内</title></head>");
    w.Line("<body bgcolor=\"#FFFFFF\" text=\"#000000\">");
    w.Line("<!-- ここからLOOP処理 -->");
    while (w.page.size() < kPageBytes) {
        for (int i = 0; i < 20; ++i) {
            WeeklyBlock(w);
        }
        w.Line("<table border=\"1\" cellpadding=\"2\"><tr><td>出版社</td><td>シリーズ</td>"
               "<td>書名</td><td>著者</td><td>&nbsp;</td><td>価格</td><td>発売日</td>"
               "<td>ISBNコード</td></tr>");
        for (int i = 0; i < 40; ++i) {
            TableRow(w);
        }
        w.Line("</table>");
    }
    w.Line("</body></html>");
    return w.page;
}

// Built on the first call and kept, so the benchmark, main's figures and the Python run all use
// one page.
const std::string& Page() {
    static const std::string page = MakePage();
    return page;
}

// Splits at CRLF without the separators; a final CRLF makes no empty last line, because the loop
// stops at the end: "a\r\nb\r\n" gives {"a", "b"}.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.emplace_back(text, start, end - start);
        start = end + 2;
    }
    return lines;
}

// The item count of the last timed parse, printed by main.
std::size_t g_itemCount = 0;

void BM_TokenizeListPage(benchmark::State& state) {
    // The page is split once, outside the loop; swapping the lines into the parser and back avoids
    // copying about 2 MB per iteration, and the second swap hands them back for the next
    // iteration.
    std::vector<std::string> lines = SplitLines(Page());
    for (auto _ : state) {
        // A new parser each iteration, so Items starts empty.
        THTMLParser parser;
        parser.Lines.swap(lines);
        parser.Execute();
        g_itemCount = parser.Items.size();
        benchmark::DoNotOptimize(parser.Items.data());
        parser.Lines.swap(lines);
    }
    // Gives the reporter a bytes_per_second figure from whole pages parsed.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(Page().size()));
}

BENCHMARK(BM_TokenizeListPage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Collects what a tokenizer hands on (tags with attributes, texts, comments) so that
// both sides build their items; the parse alone is timed, best of the rounds.
const char kPythonScript[] = R"(
import sys, time
from html.parser import HTMLParser
class Collect(HTMLParser):
    def __init__(self):
        super().__init__()
        self.items = []
    def handle_starttag(self, tag, attrs): self.items.append((tag, attrs))
    def handle_endtag(self, tag): self.items.append(('/' + tag, None))
    def handle_data(self, data): self.items.append(data)
    def handle_comment(self, data): self.items.append(('!--', data))
text = open(sys.argv[1], 'rb').read().decode('cp932')
best = None
for _ in range(int(sys.argv[2])):
    p = Collect()
    start = time.perf_counter()
    p.feed(text)
    p.close()
    elapsed = time.perf_counter() - start
    best = elapsed if best is None or elapsed < best else best
print('%.6f %d' % (best, len(p.items)))
)";

// seconds stays -1 when there is no Python figure.
struct PythonResult {
    double seconds = -1;
    long items = 0;
};

// Writes the page to a file because the script reads its first argument as bytes and decodes them
// as cp932; the script prints the best time and the item count, which sscanf reads.
PythonResult TimePython(const std::string& page) {
    PythonResult result;
    char dir[] = "/tmp/kurofel-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        return result;
    }
    const std::string file = std::string(dir) + "/page.html";
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(page.data(), 1, page.size(), f);
        std::fclose(f);

        const std::string text = bench::CaptureOutput(
            {"python3", "-c", kPythonScript, file, std::to_string(kPythonRounds)});
        // Output that does not parse, empty output included, resets seconds, since sscanf may have
        // set it before stopping.
        if (std::sscanf(text.c_str(), "%lf %ld", &result.seconds, &result.items) != 2) {
            result.seconds = -1;
        }
    }
    // Runs even when the file could not be opened; both calls then fail and are ignored.
    unlink(file.c_str());
    rmdir(dir);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Null when BM_TokenizeListPage was filtered out; then no comparison is printed.
    const double* measured = reporter.Seconds("BM_TokenizeListPage");
    if (measured == nullptr) {
        return 0;
    }

    // Sizes are in MiB; MB/s is that size over the seconds, so 2.0 over 0.025 s prints 80.0.
    const double mb = static_cast<double>(Page().size()) / (1024.0 * 1024.0);
    const double ours = *measured;
    std::printf("\n-- page: %.2f MB CP932, %zu lines\n", mb, SplitLines(Page()).size());
    std::printf("%-22s %8.2f ms  %6.1f MB/s  %zu items  (target < 40 ms: %s)\n",
                "THTMLParser.Execute", ours * 1e3, mb / ours, g_itemCount,
                ours < 0.040 ? "met" : "MISSED");
    const PythonResult python = TimePython(Page());
    if (python.seconds > 0) {
        std::printf("%-22s %8.2f ms  %6.1f MB/s  %ld items  (best of %d)\n", "Python html.parser",
                    python.seconds * 1e3, mb / python.seconds, python.items, kPythonRounds);
        // A value above 1 means html.parser took longer than THTMLParser.
        std::printf("html.parser / THTMLParser: %.1fx\n", python.seconds / ours);
    } else {
        std::printf("python3 could not be run: no comparison\n");
    }
    return 0;
}
