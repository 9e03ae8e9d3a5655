// The table engine on 200,000 books of the book table's shape, side by side with SQLite
// ":memory:" holding the same rows under the same collation: appending, reading, sorting on the
// title, searching a title, and the memory a book takes; and saving and loading the book table's
// data file beside a plain file copy.
#include "bench/BenchSupport.h"
#include "memtable/dataset/DateTimeField.h"
#include "memtable/dataset/NumericField.h"
#include "memtable/dataset/StringField.h"
#include "memtable/files/BinaryLayout.h"
#include "memtable/files/PersistentFile.h"
#include "memtable/records/VaskEqualityIndex.h"
#include "memtable/records/VaskMemTable.h"
#include "platform/CompareText.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace kurofel;

// Number of generated books; every benchmark on the full table, and the ratios printed in main,
// use this count.
constexpr int kBooks = 200000;
// Number of title look-ups in one timed pass of the search benchmarks. The per-look-up time in
// main divides by it.
constexpr int kSearches = 2000;

// One generated row. Its fields follow the table's column order, except the two kana columns,
// which are never filled. releaseDate and maintDate are day counts handed to TDateTime.
struct Book {
    int rowId;
    std::string isbn, title, titleKana, author, authorKana, series, publisher;
    int price;
    double releaseDate;
    std::string memo, url;
    double maintDate;
    int category, flag;
    std::string genre, ndc;
};

// Appends one two-byte code, high byte first. For example, 0x8169 becomes the bytes 0x81, 0x69, so
// each generated character takes exactly two bytes.
void AppendCode(std::string& s, unsigned code) {
    s.push_back(static_cast<char>(code >> 8));
    s.push_back(static_cast<char>(code & 0xFF));
}

// Titles as the stores give them: kanji and kana, many of a series with a volume number, so
// that neighbours in title order share long beginnings.
std::vector<Book> MakeBooks() {
    // A fixed seed, so every run, and both the engine and SQLite, see the same 200,000 books.
    std::mt19937 rng(20240601);
    // The bounds are inclusive: pick(0, 2) yields 0, 1 or 2.
    auto pick = [&](unsigned lo, unsigned hi) {
        return std::uniform_int_distribution<unsigned>(lo, hi)(rng);
    };
    auto kanji = [&](std::string& s, unsigned n) {
        for (unsigned i = 0; i < n; ++i) {
            // The trail byte runs from 0x40 to 0xFB and skips 0x7F by shifting values from 0x7F
            // upward by one. The top value 0x40 + 0xBB = 0xFB becomes 0xFC, so the trail byte
            // covers 0x40..0x7E and 0x80..0xFC.
            const unsigned t = 0x40 + pick(0, 0xBB);
            AppendCode(s, (pick(0x89, 0x97) << 8) + (t >= 0x7F ? t + 1 : t));
        }
    };
    auto kana = [&](std::string& s, unsigned n, bool katakana) {
        for (unsigned i = 0; i < n; ++i) {
            // Katakana codes span 0x8340..0x837E (0x3E more than the base), hiragana
            // 0x829F..0x82F1 (0x52 more).
            AppendCode(s, katakana ? 0x8340 + pick(0, 0x3E) : 0x829F + pick(0, 0x52));
        }
    };
    // 3000 series names shared by roughly two thirds of the books, so about 44 books per series.
    // Their titles differ only in the closing bracketed codes.
    std::vector<std::string> series(3000);
    for (auto& s : series) {
        kanji(s, pick(2, 6));
        kana(s, pick(0, 5), pick(0, 1) == 1);
    }
    std::vector<Book> books;
    books.reserve(kBooks);
    for (int i = 0; i < kBooks; ++i) {
        Book b;
        b.rowId = i + 1;
        b.isbn = "4";
        b.isbn += std::to_string(100000000 + pick(0, 899999999));
        // Two of the three outcomes (1 and 2) give a series volume. Outcome 0 gives a free title.
        if (pick(0, 2) > 0) {
            // The series text is also stored as the book's series, so SriName and the title's
            // prefix agree.
            b.series = series[pick(0, static_cast<unsigned>(series.size()) - 1)];
            b.title = b.series;
            AppendCode(b.title, 0x8169); // （
            // Two codes after the opening bracket give the volume. The first is always above the
            // base code 0x824F, the second may equal it.
            AppendCode(b.title, 0x824F + pick(1, 9));
            AppendCode(b.title, 0x824F + pick(0, 9));
            AppendCode(b.title, 0x816A); // ）
        } else {
            kanji(b.title, pick(3, 10));
            kana(b.title, pick(2, 12), pick(0, 1) == 1);
        }
        kana(b.author, pick(3, 8), true);
        kanji(b.publisher, pick(2, 5));
        // One book in ten gets price 0, the value the Price display format's third section is
        // written for.
        b.price = pick(0, 9) == 0 ? 0 : static_cast<int>(pick(300, 5000));
        // Release days fall in 45000..45700, and maintenance days further down in 45000..45030.
        b.releaseDate = 45000 + pick(0, 700);
        for (unsigned k = pick(3, 8); k > 0; --k) {
            kanji(b.memo, pick(3, 8));
            kana(b.memo, pick(3, 8), false);
            AppendCode(b.memo, 0x8142); // 。
        }
        // Every code is two bytes and 250 is even, so the cut never splits a code. The result fits
        // the 256-byte Memo field.
        b.memo.resize(std::min<std::size_t>(b.memo.size(), 250));
        // The ISBN is "4" plus a nine-digit number (100000000..999999999), ten characters in all.
        // The URL embeds it and a page from 1 to 40.
        b.url = "http://bookdata.example/item/" + b.isbn +
                "?ref=list&page=" + std::to_string(pick(1, 40));
        b.maintDate = 45000 + pick(0, 30);
        // One book in ten gets category 10000, the rest 0..3999.
        b.category = static_cast<int>(pick(0, 9) == 0 ? 10000 : pick(0, 3999));
        b.flag = static_cast<int>(pick(0, 15));
        kanji(b.genre, pick(1, 4));
        b.ndc = std::to_string(pick(100, 999));
        books.push_back(std::move(b));
    }
    return books;
}

// Generated once, on first call. The benchmarks call it before their timed loops so that
// generation never lands in a measurement.
const std::vector<Book>& Books() {
    static const std::vector<Book> books = MakeBooks();
    return books;
}

// The book table: 17 fields in the data file's order.
std::unique_ptr<TVaskMemTable> MakeBookTable() {
    // AddField returns the new field, which lets the display label and formats be chained on it.
    // Fields must all be added before Open.
    auto t = std::make_unique<TVaskMemTable>();
    t->AddField<TIntegerField>("RowID");
    t->AddField<TStringField>("ISBN", 13);
    t->AddField<TStringField>("SyoName", 80).SetDisplayLabel("タイトル");
    t->AddField<TStringField>("SyonameKana", 20);
    t->AddField<TStringField>("Choname", 40);
    t->AddField<TStringField>("ChonameKana", 20);
    t->AddField<TStringField>("SriName", 40);
    t->AddField<TStringField>("Syuname", 20);
    t->AddField<TIntegerField>("Price").SetDisplayFormat("#,##0;-#,##0;未定");
    t->AddField<TDateTimeField>("ReleaseDate").SetDisplayFormat("mm/dd");
    t->AddField<TStringField>("Memo", 256);
    t->AddField<TStringField>("filename", 256);
    t->AddField<TDateTimeField>("maintdate");
    t->AddField<TIntegerField>("ISBNC");
    t->AddField<TIntegerField>("Flag");
    t->AddField<TStringField>("Bunrui2", 20);
    t->AddField<TStringField>("NDC", 20);
    t->Open();
    return t;
}

void AppendBooks(TVaskMemTable& t) {
    // Fields are looked up by name once, outside the loop, so the 200,000-row loop measures only
    // Append, the setters and Post.
    TField& rowId = t.FieldByName("RowID");
    TField& isbn = t.FieldByName("ISBN");
    TField& title = t.FieldByName("SyoName");
    TField& author = t.FieldByName("Choname");
    TField& series = t.FieldByName("SriName");
    TField& publisher = t.FieldByName("Syuname");
    TField& price = t.FieldByName("Price");
    TField& release = t.FieldByName("ReleaseDate");
    TField& memo = t.FieldByName("Memo");
    TField& url = t.FieldByName("filename");
    TField& maint = t.FieldByName("maintdate");
    TField& category = t.FieldByName("ISBNC");
    TField& flag = t.FieldByName("Flag");
    TField& genre = t.FieldByName("Bunrui2");
    TField& ndc = t.FieldByName("NDC");
    // Each book is one Append, then the field sets, then one Post. SyonameKana and ChonameKana
    // stay unset, matching the NULLs SQLite receives.
    for (const Book& b : Books()) {
        t.Append();
        rowId.SetAsInteger(b.rowId);
        isbn.SetAsString(b.isbn);
        title.SetAsString(b.title);
        author.SetAsString(b.author);
        series.SetAsString(b.series);
        publisher.SetAsString(b.publisher);
        price.SetAsInteger(b.price);
        release.SetAsDateTime(TDateTime(b.releaseDate));
        memo.SetAsString(b.memo);
        url.SetAsString(b.url);
        maint.SetAsDateTime(TDateTime(b.maintDate));
        category.SetAsInteger(b.category);
        flag.SetAsInteger(b.flag);
        genre.SetAsString(b.genre);
        ndc.SetAsString(b.ndc);
        t.Post();
    }
}

// ---- SQLite with the same rows and the same collation ----

int CollateJa(void*, int na, const void* a, int nb, const void* b) {
    // LocaleCompare reports through its last argument. That value is handed back as SQLite's
    // collation result: negative, zero or positive.
    int order = 0;
    LocaleCompare(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(na)),
                  std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(nb)),
                  false, order);
    return order;
}

class Sqlite {
public:
    // Every open runs in memory. The JA collation is registered before the CREATE TABLE that names
    // it, and SyoName alone is declared with it, so only title comparisons go through
    // LocaleCompare.
    Sqlite() {
        sqlite3_open(":memory:", &db_);
        sqlite3_create_collation_v2(db_, "JA", SQLITE_UTF8, nullptr, CollateJa, nullptr);
        Exec("CREATE TABLE books (RowID INTEGER, ISBN TEXT, SyoName TEXT COLLATE JA, "
             "SyonameKana TEXT, Choname TEXT, ChonameKana TEXT, SriName TEXT, Syuname TEXT, "
             "Price INTEGER, ReleaseDate REAL, Memo TEXT, filename TEXT, maintdate REAL, "
             "ISBNC INTEGER, Flag INTEGER, Bunrui2 TEXT, NDC TEXT)");
    }
    ~Sqlite() { sqlite3_close(db_); }
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;

    void Exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        // A length of -1 makes SQLite read the statement up to its terminating NUL.
        sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
        return stmt;
    }
    void InsertBooks() {
        // All 200,000 inserts share one transaction between BEGIN and COMMIT, with one prepared
        // statement stepped and reset per row.
        Exec("BEGIN");
        sqlite3_stmt* s =
            Prepare("INSERT INTO books VALUES (?,?,?,NULL,?,NULL,?,?,?,?,?,?,?,?,?,?,?)");
        for (const Book& b : Books()) {
            // The counter restarts at parameter 1 for each row. The text lambda captures it by
            // reference, so binds take indices 1..15 in column order.
            int i = 1;
            auto text = [&](const std::string& v) {
                // SQLITE_STATIC binds without a copy. The strings belong to the static Books()
                // vector, which outlives every step.
                sqlite3_bind_text(s, i++, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
            };
            sqlite3_bind_int(s, i++, b.rowId);
            text(b.isbn);
            text(b.title);
            text(b.author);
            text(b.series);
            text(b.publisher);
            sqlite3_bind_int(s, i++, b.price);
            sqlite3_bind_double(s, i++, b.releaseDate);
            text(b.memo);
            text(b.url);
            sqlite3_bind_double(s, i++, b.maintDate);
            sqlite3_bind_int(s, i++, b.category);
            sqlite3_bind_int(s, i++, b.flag);
            text(b.genre);
            text(b.ndc);
            sqlite3_step(s);
            // Reset readies the statement for the next row. The bindings are all overwritten
            // before the next step.
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        Exec("COMMIT");
    }

private:
    sqlite3* db_ = nullptr;
};

Sqlite& LoadedSqlite() {
    // Built once and never destroyed, so every SQLite benchmark reads the same loaded database.
    static Sqlite* db = [] {
        auto* d = new Sqlite;
        d->InsertBooks();
        // The title index is created after the rows are in. The search benchmark uses it, while
        // the ORDER BY benchmark bypasses it with NOT INDEXED.
        d->Exec("CREATE INDEX ByTitle ON books (SyoName)");
        return d;
    }();
    return *db;
}

TVaskMemTable& LoadedTable() {
    // One shared loaded table. The benchmarks that add an index or a filter to it remove them
    // again, so later benchmarks find it unindexed and unfiltered.
    static std::unique_ptr<TVaskMemTable> table = [] {
        auto t = MakeBookTable();
        AppendBooks(*t);
        return t;
    }();
    return *table;
}

// Titles to search for, each held by at least one book.
const std::vector<std::string>& SearchTitles() {
    static const std::vector<std::string> titles = [] {
        // Titles are drawn from existing books, so each search key is present. A repeated title,
        // such as the same series volume twice, is still counted as one hit per search.
        std::mt19937 rng(5);
        std::vector<std::string> out;
        for (int i = 0; i < kSearches; ++i) {
            out.push_back(Books()[rng() % kBooks].title);
        }
        return out;
    }();
    return titles;
}

// ---- benchmarks ----

void BM_AppendPost(benchmark::State& state) {
    // Forces generation before the first timed iteration.
    Books();
    for (auto _ : state) {
        auto t = MakeBookTable();
        AppendBooks(*t);
        benchmark::DoNotOptimize(t->RecordCount());
        // Destroying the table is kept out of the timing; only building and filling it is
        // measured.
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
}

void BM_SqliteInsert(benchmark::State& state) {
    Books();
    for (auto _ : state) {
        // Opening the database and creating the table happen inside each timed run, alongside the
        // 200,000 inserts.
        Sqlite db;
        db.InsertBooks();
    }
}

void BM_ReadThreeFields(benchmark::State& state) {
    TVaskMemTable& t = LoadedTable();
    TField& title = t.FieldByName("SyoName");
    TField& price = t.FieldByName("Price");
    TField& release = t.FieldByName("ReleaseDate");
    for (auto _ : state) {
        std::size_t sum = 0;
        // A full cursor walk. Summing title length, price and date keeps the reads from being
        // optimised away, and prices are never negative, so the casts keep their values.
        for (t.First(); !t.Eof(); t.Next()) {
            sum += title.AsString().size() + static_cast<std::size_t>(price.AsInteger()) +
                   static_cast<std::size_t>(release.AsDateTime().Value);
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_SqliteReadThreeFields(benchmark::State& state) {
    Sqlite& db = LoadedSqlite();
    for (auto _ : state) {
        // Prepared inside each iteration, so statement compilation is part of the SQLite time.
        sqlite3_stmt* s = db.Prepare("SELECT SyoName, Price, ReleaseDate FROM books");
        std::size_t sum = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            // The column's byte count matches the engine side's AsString().size(), so both sums
            // cover the same data.
            sum += static_cast<std::size_t>(sqlite3_column_bytes(s, 0)) +
                   static_cast<std::size_t>(sqlite3_column_int(s, 1)) +
                   static_cast<std::size_t>(sqlite3_column_double(s, 2));
        }
        sqlite3_finalize(s);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_SortByTitle(benchmark::State& state) {
    TVaskMemTable& t = LoadedTable();
    for (auto _ : state) {
        // Each iteration builds the title index from scratch. RebuildIndex does the sort that is
        // being measured.
        TVaskIndex* index = t.Indexes().AddFromIndexDef({"ByTitle", "SyoName", 0});
        index->RebuildIndex();
        // Switching the table onto the new index is timed too, as is reading the first title in
        // that order.
        t.SetIndexFieldNames("SyoName");
        benchmark::DoNotOptimize(t.FieldByName("SyoName").AsString());
        // Removal happens outside the timing, leaving the shared table as it was before the next
        // iteration and the next benchmark.
        state.PauseTiming();
        t.SetIndexFieldNames("");
        t.Indexes().RemoveIndex(index);
        state.ResumeTiming();
    }
}

void BM_SqliteOrderBy(benchmark::State& state) {
    Sqlite& db = LoadedSqlite();
    for (auto _ : state) {
        // NOT INDEXED: the sort itself, as the engine's index build does it.
        sqlite3_stmt* s = db.Prepare("SELECT rowid FROM books NOT INDEXED ORDER BY SyoName");
        // The rowid sum only keeps the result rows in use.
        std::int64_t sum = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            sum += sqlite3_column_int64(s, 0);
        }
        sqlite3_finalize(s);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_SearchTitle(benchmark::State& state) {
    TVaskMemTable& t = LoadedTable();
    // The index is built once before timing; only the searches are measured.
    TVaskIndex* index = t.Indexes().AddFromIndexDef({"ByTitle", "SyoName", 0});
    index->RebuildIndex();
    TField& title = t.FieldByName("SyoName");
    // A scratch key record, filled with one title per search and released after the loop.
    TVaskRecord* key = t.Common().NewRecord();
    for (auto _ : state) {
        int found = 0;
        for (const std::string& text : SearchTitles()) {
            t.SetKeyField(title, key, Variant(text));
            int position = -1;
            // A hit here means SearchIndex returns 0 and a position of zero or more. Anything else
            // counts as a miss.
            if (index->SearchIndex(nullptr, key, position, true, false) == 0 && position >= 0) {
                ++found;
            }
        }
        // Every search title exists, so fewer than kSearches hits marks the run as failed rather
        // than reporting a time for wrong work.
        if (found != kSearches) {
            state.SkipWithError("a title was not found");
        }
    }
    // The key record and index are released so the shared table goes back to its unindexed state.
    t.Common().DisposeRecord(key, true, false);
    t.Indexes().RemoveIndex(index);
    // Items are the individual searches: iterations times 2000.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kSearches);
}

void BM_SqliteSearchTitle(benchmark::State& state) {
    Sqlite& db = LoadedSqlite();
    // Prepared once outside timing. The equality on the JA-collated column lets SQLite use the
    // ByTitle index, and LIMIT 1 stops at the first match.
    sqlite3_stmt* s = db.Prepare("SELECT rowid FROM books WHERE SyoName = ? LIMIT 1");
    for (auto _ : state) {
        int found = 0;
        for (const std::string& text : SearchTitles()) {
            // The title strings are static, so binding them without a copy is enough for the step
            // that follows.
            sqlite3_bind_text(s, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
            if (sqlite3_step(s) == SQLITE_ROW) {
                ++found;
            }
            sqlite3_reset(s);
        }
        if (found != kSearches) {
            state.SkipWithError("a title was not found");
        }
    }
    sqlite3_finalize(s);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kSearches);
}

// Locate by title on the table shown in title order, as the book list is: the search of the
// current index, with the key record and the move to the book found.
void BM_LocateTitle(benchmark::State& state) {
    TVaskMemTable& t = LoadedTable();
    TVaskIndex* index = t.Indexes().AddFromIndexDef({"ByTitle", "SyoName", 0});
    index->RebuildIndex();
    t.SetIndexFieldNames("SyoName");
    TField& title = t.FieldByName("SyoName");
    // An untimed check that Locate both reports success and leaves the cursor on a book whose
    // title matches exactly.
    for (const std::string& text : SearchTitles()) {
        if (!t.Locate("SyoName", Variant(text), 0) || title.AsString() != text) {
            state.SkipWithError("Locate did not move to the title");
            break;
        }
    }
    // Only Locate is timed here. Each call includes setting up the key and moving the cursor,
    // unlike BM_SearchTitle.
    for (auto _ : state) {
        int found = 0;
        for (const std::string& text : SearchTitles()) {
            found += t.Locate("SyoName", Variant(text), 0) ? 1 : 0;
        }
        if (found != kSearches) {
            state.SkipWithError("a title was not found");
        }
    }
    // The index order is dropped and the index removed, restoring the shared table.
    t.SetIndexFieldNames("");
    t.Indexes().RemoveIndex(index);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kSearches);
}

BENCHMARK(BM_AppendPost)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteInsert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadThreeFields)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SqliteReadThreeFields)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SortByTitle)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteOrderBy)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchTitle)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SqliteSearchTitle)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LocateTitle)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// ---- an import: Locate by title, then update the book found or add a new one ----

constexpr int kImported = 5000;

// Half of the imported titles are already in the table, half are new.
std::vector<Book> ImportedBooks() {
    // A fixed seed, so the same 5000 books are imported each run.
    std::mt19937 rng(77);
    std::vector<Book> out;
    for (int i = 0; i < kImported; ++i) {
        Book b = Books()[rng() % kBooks];
        // Each odd i (2500 of the 5000) gets a suffix ending in its own index, making the title
        // unlike any generated one. The even ones keep an existing title.
        if (i % 2 == 1) {
            b.title += "（新）" + std::to_string(i);
        }
        // Every imported book's price rises by 10, so both the update and the add path write a
        // field.
        b.price += 10;
        out.push_back(std::move(b));
    }
    return out;
}

void BM_ImportLocateByTitle(benchmark::State& state) {
    // Built once, outside the timed loop.
    const std::vector<Book> imported = ImportedBooks();
    for (auto _ : state) {
        // A fresh table is loaded untimed each iteration, because the import modifies it: Edit
        // changes prices and Append adds rows.
        state.PauseTiming();
        auto t = MakeBookTable();
        AppendBooks(*t);
        TField& title = t->FieldByName("SyoName");
        TField& price = t->FieldByName("Price");
        TField& isbn = t->FieldByName("ISBN");
        state.ResumeTiming();
        int added = 0;
        for (const Book& b : imported) {
            // A found title is edited in place. A missing one is appended with title and ISBN.
            // Both paths then set the price and Post.
            if (t->Locate("SyoName", Variant(b.title), 0)) {
                t->Edit();
            } else {
                t->Append();
                title.SetAsString(b.title);
                isbn.SetAsString(b.isbn);
                ++added;
            }
            price.SetAsInteger(b.price);
            t->Post();
        }
        state.PauseTiming();
        // Expect 2500 appended and 200,000 + 2500 = 202,500 rows. Other counts mean Locate missed
        // or wrongly matched titles.
        if (added != kImported / 2 || t->RecordCount() != kBooks + added) {
            state.SkipWithError("the import did not find the titles it should");
        }
        t.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ImportLocateByTitle)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---- the flag commands' look-up: Locate on the integer RowID ----

constexpr int kRowIdLocates = 1000;

void BM_LocateRowId(benchmark::State& state) {
    // RowIDs run 1..200000 with no duplicates, so each drawn id has exactly one row.
    TVaskMemTable& t = LoadedTable();
    std::mt19937 rng(11);
    std::vector<int> rowIds;
    for (int i = 0; i < kRowIdLocates; ++i) {
        rowIds.push_back(Books()[rng() % kBooks].rowId);
    }
    // The first search builds the field's equality index; it is timed apart, since the table
    // keeps it from then on.
    t.EqualityIndexes().Clear();
    const double buildStart = bench::MonotonicSeconds();
    t.Locate("RowID", Variant(rowIds[0]), 0);
    // The build time goes into its own counter, so the timed loop below measures look-ups on an
    // index already built.
    state.counters["index_build_s"] = bench::MonotonicSeconds() - buildStart;
    TField& rowId = t.FieldByName("RowID");
    for (auto _ : state) {
        int found = 0;
        for (const int id : rowIds) {
            // A look-up counts only if Locate succeeds and the cursor then sits on the row with
            // that id.
            found += t.Locate("RowID", Variant(id), 0) && rowId.AsInteger() == id ? 1 : 0;
        }
        if (found != kRowIdLocates) {
            state.SkipWithError("a RowID was not found");
        }
    }
}

BENCHMARK(BM_LocateRowId)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Heap bytes in use, the large blocks the allocator maps on their own included.
std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Heap bytes a loaded table of all books takes, per book.
double BytesPerBook() {
    // Generation comes first, so the books vector is already in the baseline, as is the shared
    // loaded table if it has been built.
    Books();
    // Free memory is handed back before the baseline is read.
    malloc_trim(0);
    const std::size_t before = HeapInUse();
    double perBook = 0;
    {
        auto t = MakeBookTable();
        AppendBooks(*t);
        // Measured while the table is still alive, before the scope ends and destroys it. For
        // example, 220 MB more in use over 200,000 books gives about 1150 bytes per book.
        perBook = static_cast<double>(HeapInUse() - before) / kBooks;
    }
    return perBook;
}

// ---- data files: saving and loading the book table ----

// A private folder for the data files of the benchmarks, removed at exit.
const std::string& BenchFolder() {
    static const std::string folder = [] {
        // mkdtemp replaces the XXXXXX with a unique suffix and creates the folder. If it fails,
        // "/tmp" is used instead.
        char name[] = "/tmp/kurofel-bench-XXXXXX";
        const char* made = ::mkdtemp(name);
        // At exit, each file name the save, the cached book files and the copy write is removed,
        // then the folder itself.
        std::atexit([] {
            const std::string f = BenchFolder();
            for (const char* file : {"/KurofelMas.dat", "/KurofelMas.old", "/KurofelMas.$$$",
                                     "/Books50000.dat", "/Books200000.dat", "/Copy.dat"}) {
                std::remove((f + file).c_str());
            }
            ::rmdir(f.c_str());
        });
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return folder;
}

// The same flags are used to write the cached book files and for the persistent save, so loads and
// saves handle the same content.
constexpr TVaskMemTableSaveFlags kBookSaveFlags =
    SaveBit(mtfSaveData) | SaveBit(mtfSaveNonVisible) | SaveBit(mtfSaveFiltered);

// The binary file of the first n books, written once into the bench folder.
const std::string& BookFile(int n) {
    // One cached path per book count. An empty string means that count's file has not yet been
    // written.
    static std::map<int, std::string> paths;
    std::string& path = paths[n];
    if (path.empty()) {
        std::string all;
        // The whole loaded table is serialised in memory, then read back with LoadLimit n, so the
        // file holds the first n books.
        WriteBinaryStream(LoadedTable(), all, kBookSaveFlags);
        auto t = MakeBookTable();
        t->Persistence().LoadLimit = n;
        ReadBinaryStream(*t, all);
        path = BenchFolder() + "/Books" + std::to_string(n) + ".dat";
        WriteBinaryTable(*t, path, kBookSaveFlags);
    }
    // The reference stays valid because std::map never moves its nodes when other counts are
    // added.
    return path;
}

// The program's save at close: temporary file, flush, kept ".old" copy, rename, folder flush.
void SaveBooks(benchmark::State& state, int n) {
    // Loading the file happens before the loop and is not timed.
    auto t = MakeBookTable();
    ReadBinaryTable(*t, BookFile(n));
    t->SetPersistent(true);
    t->SetPersistentFile(BenchFolder() + "/KurofelMas.dat");
    t->Persistence().PersistentSaveOptions = kBookSaveFlags;
    t->Persistence().PersistentBackup = true;
    t->Persistence().PersistentBackupExt = ".old";
    for (auto _ : state) {
        // Cleared before each call, so every iteration goes through the save instead of finding
        // the table marked as saved.
        t->Persistence().PersistentSaved = false;
        t->SavePersistent();
    }
    // The table is closed through CloseWithoutSaving after the last timed save.
    t->CloseWithoutSaving();
}

void LoadBooks(benchmark::State& state, int n) {
    // The file is written on first use, outside the timed loop.
    const std::string& path = BookFile(n);
    for (auto _ : state) {
        auto t = MakeBookTable();
        ReadBinaryTable(*t, path);
        // A short load marks the run as failed. n is 50,000 or 200,000 here.
        if (t->RecordCount() != n) {
            state.SkipWithError("the file did not load whole");
        }
        state.PauseTiming();
        // Destruction is untimed, as in BM_AppendPost.
        t.reset();
        state.ResumeTiming();
    }
}

// Reading the file and writing a flushed copy: the floor under a save.
void CopyBookFile(benchmark::State& state, int n) {
    const std::string& path = BookFile(n);
    for (auto _ : state) {
        // The whole file is read into memory and written back out on each iteration.
        WriteWholeFile(BenchFolder() + "/Copy.dat", ReadWholeFile(path), false);
    }
}

void BM_SaveBooks50k(benchmark::State& state) {
    SaveBooks(state, 50000);
}
void BM_SaveBooks200k(benchmark::State& state) {
    SaveBooks(state, 200000);
}
void BM_LoadBooks50k(benchmark::State& state) {
    LoadBooks(state, 50000);
}
void BM_LoadBooks200k(benchmark::State& state) {
    LoadBooks(state, 200000);
}
void BM_CopyBookFile50k(benchmark::State& state) {
    CopyBookFile(state, 50000);
}
void BM_CopyBookFile200k(benchmark::State& state) {
    CopyBookFile(state, 200000);
}

BENCHMARK(BM_SaveBooks50k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaveBooks200k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadBooks50k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadBooks200k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CopyBookFile50k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CopyBookFile200k)->Unit(benchmark::kMillisecond)->Iterations(3);

void PrintDataFileRatios(const std::function<double(const char*)>& time) {
    // A time of -1 means the benchmark did not run. Each ratio divides a target by the measured
    // time, so a ratio of 1 or more meets it.
    const double sqlite = time("BM_SqliteInsert");
    for (const char* size : {"50k", "200k"}) {
        const double load = time((std::string("BM_LoadBooks") + size).c_str());
        const double save = time((std::string("BM_SaveBooks") + size).c_str());
        const double copy = time((std::string("BM_CopyBookFile") + size).c_str());
        // A size whose load or save did not run prints nothing.
        if (load <= 0 || save <= 0) {
            continue;
        }
        if (std::string(size) == "50k") {
            // Example: a 0.2 s load gives 0.25 / 0.2 = 1.25.
            std::printf("load %s books          %7.3f s  (target 0.25 s: ratio %.2f)\n", size, load,
                        0.25 / load);
            std::printf("save %s books          %7.3f s  (target 0.4 s: ratio %.2f)\n", size, save,
                        0.4 / save);
        } else {
            // For 200k the load is compared with SQLite's bulk insert of the same 200,000 books. A
            // missing SQLite time prints ratio 0.
            std::printf("load %s books         %7.3f s  (SQLite bulk insert %.3f s: ratio %.2f)\n",
                        size, load, sqlite, sqlite > 0 ? sqlite / load : 0.0);
            std::printf("save %s books         %7.3f s\n", size, save);
        }
        if (copy > 0) {
            // Shows how many times slower the full save is than copying the file alone.
            std::printf("  file copy with flush   %7.3f s  (save / copy %.2f)\n", copy,
                        save / copy);
        }
    }
}
// ---- the purchase list's filter ----

// Setting "Flag<>0" on the loaded book table and counting the books it shows.
void BM_FilterFlagNonZero(benchmark::State& state) {
    TVaskMemTable& t = LoadedTable();
    // The expected count comes straight from the generated flags, 0..15. About 15 books in 16 have
    // a non-zero flag.
    int expected = 0;
    for (const Book& b : Books()) {
        expected += b.flag != 0 ? 1 : 0;
    }
    for (auto _ : state) {
        // Setting the filter and counting its rows is what gets timed.
        t.SetFilter("Flag<>0");
        t.SetFiltered(true);
        const int shown = t.RecordCount();
        // The filter is cleared before the check, untimed, so the shared table is unfiltered again
        // even when the check fails.
        state.PauseTiming();
        t.SetFiltered(false);
        t.SetFilter("");
        if (shown != expected) {
            state.SkipWithError("the filter did not show the flagged books");
        }
        state.ResumeTiming();
    }
}

BENCHMARK(BM_FilterFlagNonZero)->Unit(benchmark::kMillisecond)->Iterations(20);

void PrintFilterRatio(const std::function<double(const char*)>& time) {
    // Example: 0.01 s gives 0.02 / 0.01 = 2.00.
    if (const double t = time("BM_FilterFlagNonZero"); t > 0) {
        std::printf("filter Flag<>0 on %d books %7.4f s  (target 0.02 s: ratio %.2f)\n", kBooks, t,
                    0.02 / t);
    }
}
} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The reporter records each benchmark's seconds by name, for the ratio lines printed after all
    // benchmarks finish.
    bench::FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Returns -1 for a benchmark the reporter has no figure for, for example one left out by a
    // filter. Every ratio below is guarded by t > 0.
    auto time = [&](const char* name) {
        const double* seconds = reporter.Seconds(name);
        return seconds == nullptr ? -1.0 : *seconds;
    };
    std::printf("\n-- targets (ratio >= 1 meets the target)\n");
    if (const double t = time("BM_AppendPost"); t > 0) {
        std::printf(
            "append+post %d books   %7.3f s  (target 1.5 s: ratio %.2f; SQLite insert %.3f s)\n",
            kBooks, t, 1.5 / t, time("BM_SqliteInsert"));
    }
    if (const double t = time("BM_ReadThreeFields"); t > 0) {
        std::printf("first..eof, 3 fields     %7.3f s  (target 0.2 s: ratio %.2f; SQLite %.3f s)\n",
                    t, 0.2 / t, time("BM_SqliteReadThreeFields"));
    }
    // The target is twice SQLite's sort time, so the ratio is 2q / t. For example, SQLite 0.3 s
    // and engine 0.5 s give 1.20.
    if (const double t = time("BM_SortByTitle"), q = time("BM_SqliteOrderBy"); t > 0 && q > 0) {
        std::printf(
            "sort on the title        %7.3f s  (target 2 x SQLite ORDER BY %.3f s: ratio %.2f)\n",
            t, q, 2 * q / t);
    }
    if (const double t = time("BM_SearchTitle"), q = time("BM_SqliteSearchTitle"); t > 0 && q > 0) {
        std::printf(
            "%d title searches      %7.4f s  (target SQLite with an index %.4f s: ratio %.2f)\n",
            kSearches, t, q, q / t);
    }
    if (const double t = time("BM_LocateTitle"); t > 0) {
        // Seconds per pass over 2000 look-ups becomes microseconds per look-up. For example, 0.002
        // s gives 1 us.
        const double each = t / kSearches * 1e6;
        std::printf("Locate by title, %d books %7.3f us per look-up  (target 1 us: ratio %.2f)\n",
                    kBooks, each, 1.0 / each);
    }
    if (const double t = time("BM_ImportLocateByTitle"); t > 0) {
        std::printf("import %d into %d books, Locate by title  %7.3f s  (target 5 s: ratio %.2f)\n",
                    kImported, kBooks, t, 5.0 / t);
    }
    // Compares with a fixed 2.4 s figure and prints the ratio without decimals.
    if (const double t = time("BM_LocateRowId"); t > 0) {
        std::printf("%d Locate on RowID       %7.4f s  (a scan took 2.4 s: ratio %.0f)\n",
                    kRowIdLocates, t, 2.4 / t);
    }
    // Measured after all benchmarks have run, outside the framework's timing.
    const double perBook = BytesPerBook();
    // The target is 1.1 KB = 1126.4 bytes. For example, 900 bytes per book gives a ratio of 1.25.
    std::printf("memory per book          %7.0f B  (target 1.1 KB: ratio %.2f)\n", perBook,
                1.1 * 1024 / perBook);
    PrintDataFileRatios(time);
    PrintFilterRatio(time);
    return 0;
}
