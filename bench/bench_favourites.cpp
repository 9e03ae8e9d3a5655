// The favourites list editor over 1,000 favourites: reading the rows it shows, and a click on
// the title column (the table sorted, the rows read again), beside the same titles sorted by
// std::sort with the table engine's text compare.
#include "bench/BenchSupport.h"
#include "database/BookTables.h"
#include "mainwindow/Favorites.h"
#include "memtable/records/VaskMemTable.h"
#include "platform/CompareText.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kurofel;
using bench::Kanji;

// Rows in the favourites table and in the title list that std::sort sorts.
constexpr int kFavorites = 1000;

// The fixed seed gives every call the same rows, so all three benchmarks work on the same titles;
// each row's four texts are 6, 3, 5 and 2 double-byte characters.
std::vector<FavoriteKeywords> MakeFavorites() {
    std::mt19937 rng(20);
    std::vector<FavoriteKeywords> rows;
    for (int i = 0; i < kFavorites; ++i) {
        rows.push_back({Kanji(rng, 6), Kanji(rng, 3), Kanji(rng, 5), Kanji(rng, 2)});
    }
    return rows;
}

// Each benchmark builds the table once, before its timing loop, so the appends are not timed.
void FillTable(TVaskMemTable& table) {
    DefineTableFavo(table);
    table.Persistence().Persistent = false;
    table.Open();
    for (const FavoriteKeywords& row : MakeFavorites()) {
        AppendFavorite(table, row);
    }
}

void BM_ListFill(benchmark::State& state) {
    TVaskMemTable table;
    FillTable(table);
    FavoriteRows rows;
    for (auto _ : state) {
        rows.Fill(table);
        benchmark::DoNotOptimize(rows.Count());
    }
}
BENCHMARK(BM_ListFill)->Unit(benchmark::kMillisecond);

void BM_ListSortAndFill(benchmark::State& state) {
    TVaskMemTable table;
    FillTable(table);
    FavoriteRows rows;
    FavoriteSort sort;
    for (auto _ : state) {
        // Column 0 is sorted on every iteration; after the first, the table it sorts is the one
        // the previous iteration left.
        sort.SortByColumn(table, 0, {});
        rows.Fill(table);
        benchmark::DoNotOptimize(rows.Count());
    }
}
BENCHMARK(BM_ListSortAndFill)->Unit(benchmark::kMillisecond);

void BM_StdSortWithEngineCompare(benchmark::State& state) {
    std::vector<std::string> titles;
    for (const FavoriteKeywords& row : MakeFavorites()) {
        titles.push_back(row.title);
    }
    for (auto _ : state) {
        // A fresh copy each iteration, so every sort starts from the generated order; the copy
        // falls inside the timing.
        std::vector<std::string> sorted = titles;
        std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
            int order = 0;
            LocaleCompare(a, b, false, order);
            return order > 0;
        });
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_StdSortWithEngineCompare)->Unit(benchmark::kMillisecond);

} // namespace

// The library's own main prints the figures, with no ratio or target after them.
BENCHMARK_MAIN();
