// The list's display table over 50,000 and 200,000 books: filling the all-books view (sort on
// the release date and cursor placement included), sorting it on the title and on the date
// column, filling the purchase list, and marking 1,000 selected rows (the flag command, whose
// end writes the book table) beside the engine's own save and load of that table.
#include "bench/BenchSupport.h"
#include "bench/SilentMainWindow.h"
#include "common/LogFile.h"
#include "database/MainData.h"
#include "database/MainState.h"
#include "mainwindow/DisplayTable.h"
#include "mainwindow/FlagCommands.h"
#include "mainwindow/WaitWindow.h"
#include "settings/SetupConfig.h"
#include "tests/support/Cat.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kurofel;
using bench::Kanji;

constexpr int kSmall = 50000;
constexpr int kLarge = 200000;

class OpenWaitWindow : public WaitWindow {
public:
    bool Exists() const override { return true; }
    bool Cancelled() const override { return false; }
};

std::filesystem::path MakeTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench_view.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

// A main window's data side in a folder of its own, its book table holding `books` books:
// about 2 in 100 marked for purchase, 5 in 100 excluded, released within a year around today.
struct ViewFixture {
    explicit ViewFixture(int books)
        : folder(MakeTempFolder()), setup(folder), data(folder, state, log, setup, window),
          display(data, windowState) {
        display.SetWaitWindow(&wait);
        TVaskMemTable& t = data.tables.TableMas;
        t.Open();
        std::mt19937 rng(static_cast<unsigned>(books));
        std::uniform_int_distribution<int> percent(0, 99);
        std::uniform_int_distribution<int> day(-180, 180);
        const double today = data.Today().Value;
        for (int i = 1; i <= books; ++i) {
            t.Append();
            // Field by field through the names: the set-up is not what is measured.
            t.FieldByName("RowID").SetAsInteger(i);
            t.FieldByName("ISBN").SetAsString(test::Cat("4", std::to_string(100000000 + i)));
            t.FieldByName("SyoName").SetAsString(Kanji(rng, 4 + i % 12));
            t.FieldByName("Choname").SetAsString(Kanji(rng, 3 + i % 4));
            t.FieldByName("Syuname").SetAsString(Kanji(rng, 3));
            t.FieldByName("Price").SetAsInteger(percent(rng) < 10 ? 0 : 400 + 10 * percent(rng));
            t.FieldByName("ReleaseDate").SetAsDateTime(TDateTime(today + day(rng)));
            t.FieldByName("Memo").SetAsString(Kanji(rng, 40 + i % 60));
            t.FieldByName("filename")
                .SetAsString(test::Cat("http://bookdata.example/item/", std::to_string(i)));
            t.FieldByName("maintdate").SetAsDateTime(TDateTime(today - 7));
            t.FieldByName("ISBNC").SetAsInteger(percent(rng) < 10 ? 10000 : 100 * (i % 40));
            const int p = percent(rng);
            t.FieldByName("Flag").SetAsInteger(p < 2 ? FlagMark : p < 7 ? FlagDelete : 0);
            t.Post();
        }
        state.NextRowID = books + 1;
    }
    ~ViewFixture() {
        data.tables.TableMas.CloseWithoutSaving();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    MainState state;
    TLogFile log;
    SetupConfig setup;
    bench::SilentMainWindow window;
    OpenWaitWindow wait;
    MainData data;
    MainWindowState windowState;
    DisplayTable display;
};

ViewFixture& Fixture(int books) {
    static std::map<int, std::unique_ptr<ViewFixture>> fixtures;
    auto& fixture = fixtures[books];
    if (!fixture) {
        fixture = std::make_unique<ViewFixture>(books);
    }
    return *fixture;
}

void FillAll(benchmark::State& st, int books) {
    ViewFixture& f = Fixture(books);
    int rows = 0;
    for (auto _ : st) {
        f.state.viewMode = ViewMode::AllBooks;
        rows = f.display.FillDisplay(false);
    }
    st.counters["rows"] = rows;
}

void SortTitle(benchmark::State& st, int books) {
    ViewFixture& f = Fixture(books);
    f.state.viewMode = ViewMode::AllBooks;
    f.display.FillDisplay(false);
    for (auto _ : st) {
        f.display.SortBy(0); // Syoname, descending and ascending in turn
    }
}

void SortDate(benchmark::State& st, int books) {
    ViewFixture& f = Fixture(books);
    f.state.viewMode = ViewMode::AllBooks;
    f.display.FillDisplay(false);
    for (auto _ : st) {
        f.display.SortBy(2); // the date column, descending and ascending in turn
    }
}

void FillPurchaseList(benchmark::State& st, int books) {
    ViewFixture& f = Fixture(books);
    int rows = 0;
    for (auto _ : st) {
        f.state.viewMode = ViewMode::PurchaseList;
        rows = f.display.FillDisplay(false);
    }
    st.counters["rows"] = rows;
}

constexpr int kToggledRows = 1000;
// The figures of the last mark run at 200,000 books, for the summary.
struct ToggleFigures {
    double loop = 0;
    double save = 0;
    double load = 0;
};
ToggleFigures toggleFigures;

// The mark command over 1,000 rows spread over the all-books list. The command opens the book
// table when it is closed and closes it (writing its file) at the end; the table is left open
// before each run, so the command is the loop and the save. The loop ends where the command
// clears the grid's selection.
void ToggleMarks(benchmark::State& st, int books) {
    ViewFixture& f = Fixture(books);
    FlagCommands flags(f.data, f.display, f.windowState);
    f.state.viewMode = ViewMode::AllBooks;
    f.display.FillDisplay(false);
    f.display.UpdateRows();
    std::vector<int> rows;
    const int step = std::max(1, f.display.RowCount() / kToggledRows);
    for (int row = f.display.RowCount() - 1; row >= 0 && rows.size() < kToggledRows; row -= step) {
        rows.push_back(row);
    }
    double loopEnd = 0;
    f.display.OnClearSelection = [&loopEnd] { loopEnd = bench::MonotonicSeconds(); };
    ToggleFigures figures;
    TVaskMemTable& book = f.data.tables.TableMas;
    for (auto _ : st) {
        st.PauseTiming();
        if (!book.Active()) {
            const double start = bench::MonotonicSeconds();
            book.Open();
            figures.load = bench::MonotonicSeconds() - start;
        }
        st.ResumeTiming();
        const double start = bench::MonotonicSeconds();
        if (!flags.Toggle(FlagToggle::Mark, rows)) {
            st.SkipWithError("the mark command was refused");
        }
        st.PauseTiming();
        figures.loop = loopEnd - start;
        // The engine's own save of the same table, beside the command's. An unchanged table
        // skips its write on close, so one posted edit makes the close a real save.
        book.Open();
        book.First();
        book.Edit();
        book.Post();
        const double saveStart = bench::MonotonicSeconds();
        book.Close();
        figures.save = bench::MonotonicSeconds() - saveStart;
        st.ResumeTiming();
    }
    f.display.OnClearSelection = nullptr;
    st.counters["rows"] = static_cast<double>(rows.size());
    st.counters["loop_s"] = figures.loop;
    st.counters["save_s"] = figures.save;
    st.counters["load_s"] = figures.load;
    if (books == kLarge) {
        toggleFigures = figures;
    }
}

void Register() {
    const struct {
        const char* name;
        void (*run)(benchmark::State&, int);
        int iterations;
    } runs[] = {{"FillAll_", FillAll, 3},
                {"SortTitle_", SortTitle, 4},
                {"SortDate_", SortDate, 4},
                {"FillPurchaseList_", FillPurchaseList, 5},
                {"ToggleMarks_", ToggleMarks, 3}};
    for (int books : {kSmall, kLarge}) {
        for (const auto& r : runs) {
            benchmark::RegisterBenchmark((r.name + std::to_string(books)).c_str(), r.run, books)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(r.iterations);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    bench::FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto time = [&](const std::string& name) {
        const double* seconds = reporter.Seconds(name);
        return seconds == nullptr ? -1.0 : *seconds;
    };
    const std::string large = std::to_string(kLarge);
    std::printf("\n-- targets at %d books (ratio >= 1 meets the target)\n", kLarge);
    if (const double t = time("FillAll_" + large); t > 0) {
        std::printf("fill all books      %7.3f s  (target 0.3 s: ratio %.2f)\n", t, 0.3 / t);
    }
    if (const double t = time("SortTitle_" + large); t > 0) {
        std::printf("sort on the title   %7.3f s  (target 0.5 s: ratio %.2f)\n", t, 0.5 / t);
    }
    if (const double t = time("SortDate_" + large); t > 0) {
        std::printf("sort on the date    %7.3f s  (target 0.5 s: ratio %.2f)\n", t, 0.5 / t);
    }
    if (const double t = time("FillPurchaseList_" + large); t > 0) {
        std::printf("fill purchase list  %7.3f s  (target 1 s: ratio %.2f)\n", t, 1.0 / t);
    }
    if (const double t = time("ToggleMarks_" + large); t > 0) {
        const ToggleFigures& m = toggleFigures;
        std::printf("mark %d rows     %7.3f s  (loop %.3f s, target 0.1 s: ratio %.2f; the "
                    "table's own save %.3f s, load %.3f s: command / (loop + save) %.2f)\n",
                    kToggledRows, t, m.loop, 0.1 / m.loop, m.save, m.load, t / (m.loop + m.save));
    }
    return 0;
}
