// The search commands over 200,000 books: the search with a regular-expression keyword and
// the favourites search with 40 favourites (fuzzy-character dictionary off and on). Each
// command is timed whole and split into its loop and the write and reload of the tables that
// the command includes; the write and reload are set beside the engine's own save and load of
// the same tables, and the favourites' time per book-favourite pair beside a plain
// std::regex_search loop over the same texts in UTF-8.
#include "bench/BenchSupport.h"
#include "bench/SilentMainView.h"
#include "database/BookTables.h"
#include "mainwindow/MainController.h"
#include "mainwindow/SearchMatch.h"
#include "platform/cp932.h"
#include "tests/support/Cat.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace kurofel;
using bench::Kanji;

// The number of generated books. main also uses it to turn the favourites loop's time into a time
// per book-favourite pair.
constexpr int kBooks = 200000;
// With the i % 4 == 3 rule in the constructor, 10 of the 40 favourites are author patterns and 30
// are title patterns.
constexpr int kFavorites = 40;
// The books of the std::regex loop: enough for a steady figure per pair.
constexpr int kRegexPeerBooks = 20000;

// Both tables are built and closed on disk before the MainController is created on the same
// folder. The titles, authors and patterns stay in memory for StdRegexPairs.
struct SearchFixture {
    SearchFixture() : folder(bench::MakeTempFolder("bench_search")) {
        // A fixed seed, so every run generates the same books, patterns and keyword.
        std::mt19937 rng(20261214);
        std::uniform_int_distribution<int> percent(0, 99);
        {
            TVaskMemTable books;
            DefineTableMas(books);
            books.SetPersistentFile((folder / kBookFile).string());
            books.Open();
            // RowIDs run from 1 to kBooks with no gaps.
            for (int i = 1; i <= kBooks; ++i) {
                books.Append();
                books.FieldByName("RowID").SetAsInteger(i);
                // Each ISBN is "4" followed by 100000000 + i, so i = 1 gives "4100000001". No two
                // books share one.
                books.FieldByName("ISBN").SetAsString(
                    test::Cat("4", std::to_string(100000000 + i)));
                // The length argument to Kanji cycles through 4 to 15 for titles and 3 to 6 for
                // authors as i advances.
                titles.push_back(Kanji(rng, 4 + i % 12));
                authors.push_back(Kanji(rng, 3 + i % 4));
                books.FieldByName("SyoName").SetAsString(titles.back());
                books.FieldByName("ChoName").SetAsString(authors.back());
                // Only every third book has a series name. The others hold an empty string.
                books.FieldByName("SriName").SetAsString(i % 3 == 0 ? Kanji(rng, 6) : "");
                books.FieldByName("SyuName").SetAsString(Kanji(rng, 3));
                books.FieldByName("Memo").SetAsString(Kanji(rng, 40 + i % 60));
                // The release day cycles through 1 to 28 of a single month, and ISBNC cycles
                // through 0 to 3900 in steps of 100.
                books.FieldByName("ReleaseDate").SetAsDateTime(EncodeDate(2027, 1, 1 + i % 28));
                books.FieldByName("ISBNC").SetAsInteger(100 * (i % 40));
                books.FieldByName("Flag").SetAsInteger(0);
                books.Post();
            }
            // Closing writes the table's file, which the controller's own TableMas then uses.
            books.Close();
        }
        // Patterns cut from books that exist, so that each favourite finds a few.
        std::uniform_int_distribution<int> anyBook(0, kBooks - 1);
        {
            TVaskMemTable favorites;
            DefineTableFavo(favorites);
            favorites.SetPersistentFile((folder / kFavoFile).string());
            favorites.Open();
            for (int i = 0; i < kFavorites; ++i) {
                favorites.Append();
                const std::size_t book = static_cast<std::size_t>(anyBook(rng));
                // Every fourth favourite matches on the author field with the author's first 4
                // bytes. The rest match on the title field with 4 bytes starting at byte 2.
                // favoritePatterns keeps the same order, which StdRegexPairs relies on through its
                // own p % 4 == 3 test.
                if (i % 4 == 3) {
                    favorites.FieldByName("Choname").SetAsString(authors[book].substr(0, 4));
                    favoritePatterns.push_back(authors[book].substr(0, 4));
                } else {
                    favorites.FieldByName("Syoname").SetAsString(titles[book].substr(2, 4));
                    favoritePatterns.push_back(titles[book].substr(2, 4));
                }
                favorites.Post();
            }
            favorites.Close();
        }
        // A keyword with an anchor, an alternation and a wildcard.
        keyword = "^" + Kanji(rng, 1) + "|" + Kanji(rng, 1) + "." + Kanji(rng, 1);

        main = std::make_unique<MainController>(folder, view, false, SystemClock(),
                                                folder / "registry.ini");
        // Free space is reported as 2^50 bytes for any path, so a free-space check sees the same
        // figure on every machine.
        main->data.FreeSpace = [](const std::filesystem::path&) { return std::uintmax_t{1} << 50; };
        main->ApplySettings();
        main->searchBar.ComboKeyword.text = keyword;
        // FindBooks reads its keyword from the combo box and treats it as a regular expression
        // once this box is checked.
        main->Setup.SetChecked("UseRegExp_Checked", true);
        // No question window to create after a search with rows.
        main->Setup.SetChecked("AskAddFavo_Checked", false);
    }
    ~SearchFixture() {
        // The controller is destroyed before its folder is removed.
        main.reset();
        // The error_code overload keeps a failed delete from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Every benchmark shares one fixture, so a table may have been left closed by an earlier one.
    // The loops call FillDisplay directly rather than the command, so they must open the book
    // table themselves.
    void OpenBooks() {
        if (!main->data.tables.TableMas.Active()) {
            main->data.tables.TableMas.Open();
        }
    }

    std::filesystem::path folder;
    std::vector<std::string> titles;
    std::vector<std::string> authors;
    std::vector<std::string> favoritePatterns;
    std::string keyword;
    bench::SilentMainView view;
    std::unique_ptr<MainController> main;
};

SearchFixture& Fixture() {
    // Built on first use, which in every benchmark here comes before the timed loop. The
    // 200,000-book set-up is therefore never timed.
    static SearchFixture fixture;
    return fixture;
}

// The fill of view `mode` alone, with the test the caller installed.
void TimeFills(benchmark::State& st, SearchFixture& f, ViewMode mode) {
    MainController& m = *f.main;
    // The wait window is attached only for these fills and detached afterwards.
    m.display.SetWaitWindow(&f.view.WaitWindowState());
    m.state.viewMode = mode;
    int rows = 0;
    for (auto _ : st) {
        rows = m.display.FillDisplay(false);
    }
    m.display.SetWaitWindow(nullptr);
    // The count comes from the last iteration's fill.
    st.counters["rows"] = rows;
}

void FindBooksLoop(benchmark::State& st) {
    SearchFixture& f = Fixture();
    MainController& m = *f.main;
    f.OpenBooks();
    SearchCriteria criteria;
    criteria.keyword = f.keyword;
    // The matcher is built from the same keyword and AWKStr1 as the command, so the loop does the
    // command's matching work without its table writes.
    SearchMatcher matcher(m.AWKStr1, criteria);
    m.display.MatchSearch = [&](TDataSet& row) { return matcher.Matches(row); };
    TimeFills(st, f, ViewMode::SearchResult);
    // The hook captures the local matcher by reference, so it is cleared before the matcher goes
    // out of scope.
    m.display.MatchSearch = nullptr;
}

void FindBooksCommand(benchmark::State& st) {
    SearchFixture& f = Fixture();
    for (auto _ : st) {
        f.main->FindBooks();
    }
    // The display table's row count after the last run of the command.
    st.counters["rows"] = f.main->display.TableDisp.RecordCount();
}

void FavoritesLoop(benchmark::State& st, bool fuzzy) {
    SearchFixture& f = Fixture();
    MainController& m = *f.main;
    f.OpenBooks();
    TVaskMemTable& favorites = m.data.tables.TableFavo;
    if (!favorites.Active()) {
        favorites.Open();
    }
    // The fuzzy setting is put on AWKStr1 only for this run and turned off at the end, so later
    // benchmarks start with it off.
    m.AWKStr1.SetUseFuzzyCharDic(fuzzy);
    FavoriteMatcher matcher(m.AWKStr1, favorites, [](int, const std::string&) {});
    m.display.MatchFavorite = [&](TDataSet& row) {
        // Each row passes a cancel check reading cancelRequested and then yields. The loop's time
        // therefore includes the per-record overhead as well as the matching.
        const bool match = matcher.Matches(row, [&] { return m.state.cancelRequested; });
        m.state.YieldAfterRecord();
        return match;
    };
    TimeFills(st, f, ViewMode::FavoriteSearch);
    m.display.MatchFavorite = nullptr;
    m.AWKStr1.SetUseFuzzyCharDic(false);
}

void FavoritesCommand(benchmark::State& st, bool fuzzy) {
    SearchFixture& f = Fixture();
    // The command takes its fuzzy setting from the setup checkbox, which is reset afterwards.
    f.main->Setup.SetChecked("UseFuzzyDic_Checked", fuzzy);
    for (auto _ : st) {
        f.main->FindFavoriteBooks();
    }
    f.main->Setup.SetChecked("UseFuzzyDic_Checked", false);
    st.counters["rows"] = f.main->display.TableDisp.RecordCount();
}

// The write and reload a command includes: closing writes the data file (kept copy and all),
// opening reads it.
void WriteReload(benchmark::State& st, TVaskMemTable& table) {
    // Opening once beforehand makes every iteration an equal Close and Open pair.
    if (!table.Active()) {
        table.Open();
    }
    for (auto _ : st) {
        table.Close();
        table.Open();
    }
}

// The engine's own save and load of the same table, without closing it.
void EngineSaveLoad(benchmark::State& st, TVaskMemTable& table) {
    if (!table.Active()) {
        table.Open();
    }
    for (auto _ : st) {
        table.SavePersistent();
        // Clearing between the save and the load makes each load start from an empty table.
        table.ClearRecords();
        table.LoadPersistent();
    }
}

// These four wrappers bind one of the two timing loops to one of the controller's two tables.
void BookWriteReload(benchmark::State& st) {
    WriteReload(st, Fixture().main->data.tables.TableMas);
}
void BookEngineSaveLoad(benchmark::State& st) {
    EngineSaveLoad(st, Fixture().main->data.tables.TableMas);
}
void FavoWriteReload(benchmark::State& st) {
    WriteReload(st, Fixture().main->data.tables.TableFavo);
}
void FavoEngineSaveLoad(benchmark::State& st) {
    EngineSaveLoad(st, Fixture().main->data.tables.TableFavo);
}

// The favourites' title and author patterns over the same titles and authors in UTF-8.
void StdRegexPairs(benchmark::State& st) {
    SearchFixture& f = Fixture();
    std::vector<std::regex> patterns;
    for (const std::string& pattern : f.favoritePatterns) {
        // Each pattern is converted to UTF-8 and compiled once, outside the timed loop.
        patterns.emplace_back(cp932::ToUtf8(pattern));
    }
    std::vector<std::string> titles;
    std::vector<std::string> authors;
    // Only the first kRegexPeerBooks books are used, which is 20,000 × 40 = 800,000 pairs at most.
    for (int i = 0; i < kRegexPeerBooks; ++i) {
        titles.push_back(cp932::ToUtf8(f.titles[static_cast<std::size_t>(i)]));
        authors.push_back(cp932::ToUtf8(f.authors[static_cast<std::size_t>(i)]));
    }
    int found = 0;
    for (auto _ : st) {
        found = 0;
        for (std::size_t book = 0; book < titles.size(); ++book) {
            for (std::size_t p = 0; p < patterns.size(); ++p) {
                // The p % 4 == 3 test picks the author text for the same favourites that the
                // fixture built from authors.
                const std::string& text = p % 4 == 3 ? authors[book] : titles[book];
                if (std::regex_search(text, patterns[p])) {
                    ++found;
                    // The first hit ends the book, so found counts books that matched at least one
                    // pattern.
                    break;
                }
            }
        }
    }
    st.counters["rows"] = found;
}

// Each benchmark runs a fixed number of iterations. Because all of them share one fixture, the
// table state one leaves behind is the state the next one finds.
void Register() {
    const struct {
        const char* name;
        void (*run)(benchmark::State&);
        int iterations;
    } runs[] = {
        {"FindBooksLoop", FindBooksLoop, 3},     {"FindBooksCommand", FindBooksCommand, 3},
        {"BookWriteReload", BookWriteReload, 3}, {"BookEngineSaveLoad", BookEngineSaveLoad, 3},
        {"FavoWriteReload", FavoWriteReload, 5}, {"FavoEngineSaveLoad", FavoEngineSaveLoad, 5},
        {"StdRegexPairs", StdRegexPairs, 1},
    };
    for (const auto& r : runs) {
        benchmark::RegisterBenchmark(r.name, r.run)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(r.iterations);
    }
    for (const bool fuzzy : {false, true}) {
        const std::string suffix = fuzzy ? "FuzzyOn" : "FuzzyOff";
        // These names are the ones main looks up for its summary.
        benchmark::RegisterBenchmark(("FavoritesLoop" + suffix).c_str(), FavoritesLoop, fuzzy)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
        benchmark::RegisterBenchmark(("FavoritesCommand" + suffix).c_str(), FavoritesCommand, fuzzy)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
    }
}

} // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    // The reporter keeps a time in seconds for each benchmark by name, which main reads once all
    // benchmarks have finished.
    bench::FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto time = [&](const char* name) {
        const double* seconds = reporter.Seconds(name);
        // A benchmark that did not run, for example one left out by a filter, yields -1.0, and the
        // summary lines that test for t > 0 then skip it.
        return seconds == nullptr ? -1.0 : *seconds;
    };
    const double bookSaveLoad = time("BookEngineSaveLoad");
    const double favoSaveLoad = time("FavoEngineSaveLoad");
    std::printf("\n-- at %d books (ratio >= 1 meets the target)\n", kBooks);
    std::printf("book table: write+reload %.3f s, engine's save+load %.3f s\n",
                time("BookWriteReload"), bookSaveLoad);
    std::printf("favourites table: write+reload %.4f s, engine's save+load %.4f s\n",
                time("FavoWriteReload"), favoSaveLoad);

    const auto command = [&](const char* label, const char* loopName, const char* wholeName,
                             double loopTarget, double saveLoad) {
        const double loop = time(loopName);
        const double whole = time(wholeName);
        if (loop <= 0 || whole <= 0) {
            return;
        }
        // For example, a loop of 0.4 s and a save+load of 0.5 s give a target of 0.4 + 0.6 = 1.0
        // s. A whole command of 0.8 s then scores a ratio of 1.25.
        const double wholeTarget = loop + 1.2 * saveLoad;
        std::printf("%-26s loop %.3f s (target %.1f s: ratio %.2f); whole %.3f s = loop + "
                    "%.3f s (target loop + 1.2 x save+load = %.3f s: ratio %.2f)\n",
                    label, loop, loopTarget, loopTarget / loop, whole, whole - loop, wholeTarget,
                    wholeTarget / whole);
    };
    command("FindBooks, regex keyword", "FindBooksLoop", "FindBooksCommand", 0.5, bookSaveLoad);
    command("favourites, fuzzy off", "FavoritesLoopFuzzyOff", "FavoritesCommandFuzzyOff", 1.5,
            bookSaveLoad + favoSaveLoad);
    command("favourites, fuzzy on", "FavoritesLoopFuzzyOn", "FavoritesCommandFuzzyOn", 1.5,
            bookSaveLoad + favoSaveLoad);

    // 200,000 × 40 = 8,000,000 pairs, so 1.2 s works out to 150 ns per pair.
    const double pairs = static_cast<double>(kBooks) * kFavorites;
    for (const char* name : {"FavoritesLoopFuzzyOff", "FavoritesLoopFuzzyOn"}) {
        if (const double t = time(name); t > 0) {
            std::printf("%-26s %.1f ns per book-favourite pair (at most; a match ends a book)\n",
                        name, t / pairs * 1e9);
        }
    }
    if (const double t = time("StdRegexPairs"); t > 0) {
        std::printf("%-26s %.1f ns per pair (std::regex_search, UTF-8, %d books)\n",
                    "std::regex_search",
                    t / (static_cast<double>(kRegexPeerBooks) * kFavorites) * 1e9, kRegexPeerBooks);
    }
    return 0;
}
