/*
 * Tests the import of a new-release file into the book table. Each test stores books through the
 * table and writes the CSV lines the plug-ins would write. It then runs ImportKurofelMas and reads
 * the table back from its data file to check the merge. The fixture shares the base fixture's
 * data, state, folder, clock, log and settings, and records every status text through an observer.
 * Through the message-pump hook it acts at the moments the import lets window events run: it
 * cancels, closes the table, throws or releases the plug-in lock.
 */
#include "database/ImportKurofelMas.h"

#include "common/Instance.h"
#include "common/Waits.h"
#include "database/tests/MainDataFixture.h"
#include "platform/FileOps.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/ScopedRuntimeDir.h"

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kurofel::test {
namespace {

// A book row as the tests store and read it; a date of 0 stands for an empty field.
struct Book {
    std::string isbn{};
    std::string title{};
    std::string author{};
    std::string series{};
    std::string publisher{};
    int price = 0;
    TDateTime date{};
    std::string memo{};
    std::string url{};
    int category = 0;
    int flag = 0;
    std::string genre{};
    std::string ndc{};
    // Read back from maintdate; StoreBooks ignores this field and writes kStoredMaint for every
    // row, so on read it only reports what the import set.
    TDateTime maint{};
    // Read back from RowID, which StoreBooks never sets, so the numbers seen here come from the
    // import.
    int rowId = 0;
};

// The fields of a new-release line as the plug-ins write them.
struct Rec {
    // Raw field texts; LineOf writes price and category unquoted, so they need not be numbers (the
    // media filter test uses "abc").
    std::string code{};
    std::string title{};
    // The defaults give each record a date one day after kRunDate, a shop URL, category 0 and
    // price 0 unless a test overrides them.
    std::string date = "20261215";
    std::string url = "https://shop.example/b";
    std::string category = "0";
    std::string author{};
    std::string series{};
    std::string publisher{};
    std::string price = "0";
    std::string genre{};
    std::string ndc{};
    std::string memo{};
};

// Joins the record into 16 comma-separated fields: code, title, an empty field, author, an empty
// field, series, publisher, price, category, genre, NDC, date, two unquoted zeros, memo and URL.
// Texts are wrapped in double quotes as they stand.
std::string LineOf(const Rec& r) {
    const auto q = [](const std::string& text) { return "\"" + text + "\""; };
    return q(r.code) + "," + q(r.title) + ",\"\"," + q(r.author) + ",\"\"," + q(r.series) + "," +
           q(r.publisher) + "," + r.price + "," + r.category + "," + q(r.genre) + "," + q(r.ndc) +
           "," + q(r.date) + ",0,0," + q(r.memo) + "," + q(r.url);
}

// Every row StoreBooks writes gets this maintenance date, so a book whose maint still equals it
// was not moved by the import.
const TDateTime kStoredMaint = EncodeDate(2026, 11, 1);
// Set as state.LastRunDate by the fixture; added and moved books are expected to carry it as their
// maintenance date.
const TDateTime kRunDate = EncodeDate(2026, 12, 14);

// Keeps every status text in the order the state reports it, so tests can check the tail of the
// sequence; command-state changes are ignored.
class StatusRecorder : public MainStateObserver {
public:
    void StatusTextChanged(const std::string& text) override { texts.push_back(text); }
    void CommandStatesChanged(const CommandStates&) override {}
    bool Saw(const std::string& text) const {
        for (const std::string& t : texts) {
            if (t == text) {
                return true;
            }
        }
        return false;
    }
    std::vector<std::string> texts;
};

// Saves fail at the final rename, as on a full or read-only disk.
class FailingRename : public FileOps {
public:
    // Every rename reports EIO, so a table save gets to its last step and fails there.
    int Rename(const std::string&, const std::string&) override { return EIO; }
};

class ImportTest : public MainDataTest {
protected:
    // The log is switched on so LogText can find the result line the import writes.
    ImportTest() {
        log.SetActive(true);
        state.LastRunDate = kRunDate;
        state.SetObserver(&statuses);
    }
    // statuses is a member of this class and is destroyed before the base fixture's state, so the
    // observer is detached here; the pump hook is cleared so no lambda capturing this fixture
    // stays installed.
    ~ImportTest() override {
        SetMessagePump({});
        state.SetObserver(nullptr);
    }

    // Appends the books as rows and closes the table, which writes them to the data file before
    // the import runs; a book with date 0 leaves ReleaseDate unset.
    void StoreBooks(const std::vector<Book>& books) {
        TVaskMemTable& t = data.tables.TableMas;
        t.Open();
        for (const Book& b : books) {
            t.Append();
            t.FieldByName("ISBN").SetAsString(b.isbn);
            t.FieldByName("SyoName").SetAsString(b.title);
            t.FieldByName("Choname").SetAsString(b.author);
            t.FieldByName("SriName").SetAsString(b.series);
            t.FieldByName("Syuname").SetAsString(b.publisher);
            t.FieldByName("Price").SetAsInteger(b.price);
            if (b.date.Value != 0) {
                t.FieldByName("ReleaseDate").SetAsDateTime(b.date);
            }
            t.FieldByName("Memo").SetAsString(b.memo);
            t.FieldByName("filename").SetAsString(b.url);
            t.FieldByName("maintdate").SetAsDateTime(kStoredMaint);
            t.FieldByName("ISBNC").SetAsInteger(b.category);
            t.FieldByName("Flag").SetAsInteger(b.flag);
            t.FieldByName("Bunrui2").SetAsString(b.genre);
            t.FieldByName("NDC").SetAsString(b.ndc);
            t.Post();
        }
        t.Close();
    }

    // Every line, the last one included, ends with CRLF; an empty list writes an empty file.
    void WriteNewReleases(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) {
            text += line + "\r\n";
        }
        folder.WriteFile("KurofelMas.csv", text);
    }
    void WriteRecords(const std::vector<Rec>& records) {
        std::vector<std::string> lines;
        for (const Rec& r : records) {
            lines.push_back(LineOf(r));
        }
        WriteNewReleases(lines);
    }

    // By default the import takes the plug-in lock itself and waits while someone else holds it;
    // HeldByCaller tells it the caller already holds the lock.
    ImportOutcome Import(PlugInLock lock = PlugInLock::TakenByImport) {
        return ImportKurofelMas(data, folder / "KurofelMas.csv", lock);
    }

    // The books of the data file in table order, read from the file: the import leaves its
    // rows loaded.
    std::vector<Book> Books() {
        // Dropping the loaded rows without saving and then reopening makes the result reflect the
        // file, not rows left in memory.
        TVaskMemTable& t = data.tables.TableMas;
        if (t.Active()) {
            t.CloseWithoutSaving();
        }
        t.Open();
        std::vector<Book> books;
        for (t.First(); !t.Eof(); t.Next()) {
            Book b;
            b.isbn = t.FieldByName("ISBN").AsString();
            b.title = t.FieldByName("SyoName").AsString();
            b.author = t.FieldByName("Choname").AsString();
            b.series = t.FieldByName("SriName").AsString();
            b.publisher = t.FieldByName("Syuname").AsString();
            b.price = t.FieldByName("Price").AsInteger();
            b.date = t.FieldByName("ReleaseDate").AsDateTime();
            b.memo = t.FieldByName("Memo").AsString();
            b.url = t.FieldByName("filename").AsString();
            b.category = t.FieldByName("ISBNC").AsInteger();
            b.flag = t.FieldByName("Flag").AsInteger();
            b.genre = t.FieldByName("Bunrui2").AsString();
            b.ndc = t.FieldByName("NDC").AsString();
            b.maint = t.FieldByName("maintdate").AsDateTime();
            b.rowId = t.FieldByName("RowID").AsInteger();
            books.push_back(b);
        }
        t.CloseWithoutSaving();
        return books;
    }
    // Later rows overwrite earlier ones with the same ISBN, so books with an empty ISBN collapse
    // into one entry; tests use it only where codes differ.
    std::map<std::string, Book> BooksByIsbn() {
        std::map<std::string, Book> byIsbn;
        for (const Book& b : Books()) {
            byIsbn[b.isbn] = b;
        }
        return byIsbn;
    }

    std::string LogText() const { return folder.ReadFile("Kurofel.log"); }

    // Runs `action` when window events are let run for the n-th time (the hook is copied for
    // every call, so the count lives apart).
    void OnPump(int n, std::function<void()> action) {
        // Shared by every copy of the hook, so the calls are counted across copies; for example, n
        // = 3 runs the action on the third pump only.
        auto count = std::make_shared<int>(0);
        SetMessagePump([count, n, action = std::move(action)] {
            if (++*count == n) {
                action();
            }
        });
    }

    ScopedRuntimeDir runtime;
    StatusRecorder statuses;
};

// One new record beside one stored book: the 13-digit code is stored as its ISBN-10, the
// half-width title becomes full-width, and the space in the author is dropped.
TEST_F(ImportTest, ANewBookGetsTheRecordAndTheTableIsWrittenBack) {
    StoreBooks({{.isbn = "4000000019", .title = "既刊"}});
    WriteRecords({{.code = "9784061234567",
                   .title = "ｼﾝｶﾝ",
                   .date = "20261215",
                   .url = "https://shop.example/new",
                   .category = "193",
                   .author = "山田 太郎",
                   .series = "シリーズ",
                   .publisher = "出版社",
                   .price = "880",
                   .genre = "小説",
                   .ndc = "913",
                   .memo = "解説"}});
    const ImportOutcome outcome = Import();
    EXPECT_TRUE(outcome.readToEnd);
    EXPECT_TRUE(outcome.saved);
    EXPECT_EQ(outcome.lines, 1);
    EXPECT_EQ(outcome.added, 1);
    EXPECT_EQ(outcome.addedOrChanged, 1);
    EXPECT_FALSE(state.busy);
    // The file holds what the table does; the steps after the import use the loaded rows.
    EXPECT_TRUE(data.tables.TableMas.Active());
    EXPECT_TRUE(data.tables.TableMas.FileIsCurrent());
    EXPECT_TRUE(folder.Exists("KurofelMas.old"));
    EXPECT_EQ(state.NextRowID, 3);
    // The status text ends in a space, while the logged line ends with CRLF instead.
    EXPECT_EQ(state.StatusText(), "1/1件追加/更新しました. ") << Utf8(state.StatusText());
    const std::string logText = LogText();
    EXPECT_NE(logText.find("1/1件追加/更新しました.\r\n"), std::string::npos) << Utf8(logText);

    const std::vector<Book> books = Books();
    ASSERT_EQ(books.size(), 2u);
    // The stored book had no RowID and is numbered 1, and the new one 2, which leaves NextRowID at
    // 3.
    EXPECT_EQ(books[0].rowId, 1);
    const Book& b = books[1];
    EXPECT_EQ(b.rowId, 2);
    EXPECT_EQ(b.isbn, "4061234560");
    EXPECT_EQ(b.title, "シンカン");
    EXPECT_EQ(b.author, "山田太郎");
    EXPECT_EQ(b.series, "シリーズ");
    EXPECT_EQ(b.publisher, "出版社");
    EXPECT_EQ(b.price, 880);
    EXPECT_EQ(b.date, EncodeDate(2026, 12, 15));
    EXPECT_EQ(b.memo, "解説");
    EXPECT_EQ(b.url, "https://shop.example/new");
    EXPECT_EQ(b.category, 193);
    EXPECT_EQ(b.genre, "小説");
    EXPECT_EQ(b.ndc, "913");
    EXPECT_EQ(b.maint, kRunDate);
    EXPECT_EQ(b.flag, 0);
}

// Records apply in order. The first matches the stored book by title and sets its memo, without
// its own code being stored. The second is new. The third reaches the stored book through its
// ISBN-10 and renames it to 別題 with price 500. The last three are new, giving 4 added and 5 rows.
TEST_F(ImportTest, CodesDecideTheMatchAndOnlyJapaneseOnesAreStored) {
    StoreBooks({{.isbn = "4061234560", .title = "題名", .url = "https://shop.example/a"}});
    WriteRecords({
        {.code = "9791234567896", .title = "題名", .memo = "題名で一致"},
        {.code = "4101234561", .title = "題名"}, // an ISBN not yet known is a new book
        {.code = "9784061234567", .title = "別題", .price = "500"}, // its ISBN-10 is known
        {.code = "4901234567894", .title = "ＪＡＮ"},
        {.code = "", .title = ""},
        {.code = "", .title = ""},
    });
    const ImportOutcome outcome = Import();
    EXPECT_EQ(outcome.added, 4);
    const std::vector<Book> books = Books();
    ASSERT_EQ(books.size(), 5u);
    EXPECT_EQ(books[0].isbn, "4061234560");
    EXPECT_EQ(books[0].memo, "題名で一致");
    EXPECT_EQ(books[0].title, "別題");
    EXPECT_EQ(books[0].price, 500);
    EXPECT_EQ(books[1].isbn, "4101234561");
    EXPECT_EQ(books[1].title, "題名");
    EXPECT_EQ(books[2].isbn, "4901234567894");
    EXPECT_EQ(books[3].isbn, "") << "a record without key or title always makes a new book";
    EXPECT_EQ(books[4].isbn, "");
}

// The three stored books share their texts and differ in ISBN, category and URL. Records a and c
// carry a low-priority URL, and b carries the stored shop's URL. Every record date equals the
// stored 2026-12-15, so nothing counts as changed.
TEST_F(ImportTest, KnownBooksMergeByTheSourcePriority) {
    const Book stored{.title = "旧題",
                      .series = "旧シリーズ",
                      .price = 1000,
                      .date = EncodeDate(2026, 12, 15),
                      .memo = "旧解説",
                      .url = "https://shop.example/old",
                      .genre = "旧",
                      .ndc = "910"};
    Book fromStore = stored;
    fromStore.isbn = "4000000019";
    Book other = stored;
    other.isbn = "4000000027";
    other.category = 79;
    Book fromProvider = stored;
    fromProvider.isbn = "4000000035";
    fromProvider.url = "https://www.bookdata.example/old";
    StoreBooks({fromStore, other, fromProvider});
    const Rec lowPriority{.title = "新題",
                          .url = "https://www.tomo-riva.example/new",
                          .category = "193",
                          .author = "新著者",
                          .series = "",
                          .publisher = "新社",
                          .price = "1200",
                          .genre = "新",
                          .ndc = "913",
                          .memo = "もっと長い新しい解説"};
    Rec a = lowPriority;
    a.code = "4000000019";
    Rec b{.code = "4000000027",
          .title = "新題",
          .url = "https://shop.example/new",
          .category = "193",
          .price = "0",
          .memo = "もっと長い新しい解説。発売"};
    Rec c = lowPriority;
    c.code = "4000000035";
    WriteRecords({a, b, c});
    const ImportOutcome outcome = Import();
    EXPECT_EQ(outcome.added, 0);
    EXPECT_EQ(outcome.addedOrChanged, 0) << "the same date moves nothing";

    auto books = BooksByIsbn();
    const Book& low = books["4000000019"];
    // From the low-priority record, title, series and URL stay, the empty author and publisher are
    // filled, and price, category, memo, genre and NDC are taken.
    EXPECT_EQ(low.title, "旧題") << "a low-priority source fills only empty texts";
    EXPECT_EQ(low.author, "新著者");
    EXPECT_EQ(low.series, "旧シリーズ");
    EXPECT_EQ(low.publisher, "新社");
    EXPECT_EQ(low.url, "https://shop.example/old");
    EXPECT_EQ(low.price, 1200);
    EXPECT_EQ(low.category, 193);
    EXPECT_EQ(low.memo, "もっと長い新しい解説");
    EXPECT_EQ(low.genre, "新");
    EXPECT_EQ(low.ndc, "913");
    EXPECT_EQ(low.maint, kStoredMaint);

    const Book& normal = books["4000000027"];
    EXPECT_EQ(normal.title, "新題");
    EXPECT_EQ(normal.url, "https://shop.example/new");
    EXPECT_EQ(normal.series, "旧シリーズ") << "an empty value never clears one";
    EXPECT_EQ(normal.price, 1000) << "price 0 is not announced";
    EXPECT_EQ(normal.category, 79) << "a known category stays";
    EXPECT_EQ(normal.memo, "旧解説") << "a memo ending in 発売 never replaces one";
    EXPECT_EQ(normal.genre, "旧");

    // This book's stored URL is itself from a low-priority source, so the low-priority record
    // replaces its title and URL.
    const Book& provider = books["4000000035"];
    EXPECT_EQ(provider.title, "新題") << "a book from a low-priority source takes any source";
    EXPECT_EQ(provider.url, "https://www.tomo-riva.example/new");
}

// Each case pairs a stored date, URL and flag with one record. Cases 3, 6 and 7 count as moved:
// they get kRunDate as maint and lose FlagInfo while other flag bits stay. Case 1 carries no
// usable date. Case 2 keeps dec1 although its provider record announces 2027-02-01. Case 4 repeats
// the date. Case 5 takes 12-28 without being counted.
TEST_F(ImportTest, TheDateRuleOfKnownBooks) {
    const TDateTime dec1 = EncodeDate(2026, 12, 1);
    const std::string provider = "https://www.bookdata.example/b";
    struct Case {
        const char* isbn;
        TDateTime stored;
        std::string storedUrl;
        int flag;
        std::string date;
        std::string url;
        TDateTime expected;
        bool moved;
    } cases[] = {
        {"4000000019", dec1, "https://shop.example/1", FlagInfo, "18991230",
         "https://shop.example/1", dec1, false},
        {"4000000027", dec1, "https://shop.example/2", FlagInfo, "20270201", provider, dec1, false},
        {"4000000035", TDateTime(), "https://shop.example/3", FlagInfo | FlagMark, "20270201",
         provider, EncodeDate(2027, 2, 1), true},
        {"4000000043", dec1, "https://shop.example/4", FlagInfo, "20261201",
         "https://shop.example/4", dec1, false},
        {"4000000051", dec1, "https://shop.example/5", FlagInfo, "20261228",
         "https://shop.example/5", EncodeDate(2026, 12, 28), false},
        {"4000000061", dec1, "https://shop.example/6", FlagInfo | FlagOrder, "20261229",
         "https://shop.example/6", EncodeDate(2026, 12, 29), true},
        // A Sunday stays a Sunday for a known book.
        {"4000000078", dec1, provider, FlagInfo, "20270110", provider, EncodeDate(2027, 1, 10),
         true},
    };
    std::vector<Book> books;
    std::vector<Rec> records;
    for (const Case& c : cases) {
        books.push_back({.isbn = c.isbn,
                         .title = c.isbn,
                         .date = c.stored,
                         .url = c.storedUrl,
                         .flag = c.flag});
        records.push_back({.code = c.isbn, .date = c.date, .url = c.url});
    }
    StoreBooks(books);
    WriteRecords(records);
    const ImportOutcome outcome = Import();
    EXPECT_EQ(outcome.added, 0);
    EXPECT_EQ(outcome.addedOrChanged, 3);
    auto stored = BooksByIsbn();
    for (const Case& c : cases) {
        const Book& b = stored[c.isbn];
        EXPECT_EQ(b.date, c.expected) << c.isbn;
        EXPECT_EQ(b.maint, c.moved ? kRunDate : kStoredMaint) << c.isbn;
        EXPECT_EQ(b.flag, c.moved ? c.flag & ~FlagInfo : c.flag) << c.isbn;
    }
}

// With a shift of 2 days the known book goes from 01-08 to Sunday 01-10 and keeps it. A new book's
// 12-18 becomes Sunday 12-20 and is pushed to Monday 12-21. 12-16 becomes Friday 12-18. "未定" and
// 18991230 leave the date empty.
TEST_F(ImportTest, ShiftedDatesAndSundays) {
    setup.SetText("ShiftDays_Text", "2");
    StoreBooks({{.isbn = "4000000019", .title = "既刊", .date = EncodeDate(2026, 12, 1)}});
    WriteRecords({
        {.code = "4000000019", .date = "20270108"}, // known: to Sunday 2027-01-10
        {.code = "4000000027", .date = "20261218"}, // new: Sunday 12-20 becomes Monday
        {.code = "4000000035", .date = "20261216"}, // new: Friday 12-18
        {.code = "4000000043", .date = "未定"},     // new: no date
        {.code = "4000000051", .date = "18991230"}, // new: no date
    });
    Import();
    auto books = BooksByIsbn();
    EXPECT_EQ(books["4000000019"].date, EncodeDate(2027, 1, 10));
    EXPECT_EQ(books["4000000027"].date, EncodeDate(2026, 12, 21));
    EXPECT_EQ(books["4000000035"].date, EncodeDate(2026, 12, 18));
    EXPECT_EQ(books["4000000043"].date, TDateTime()) << "never 1970-01-01";
    EXPECT_EQ(books["4000000051"].date, TDateTime());
}

// The second record merges into the book the first one added, so the date becomes 12-25 while
// added stays 1.
TEST_F(ImportTest, TheSameNewIsbnTwiceAddsOneBook) {
    WriteRecords({{.code = "4000000019", .title = "初", .date = "20261215"},
                  {.code = "4000000019", .title = "初", .date = "20261225"}});
    const ImportOutcome outcome = Import();
    EXPECT_EQ(outcome.added, 1);
    EXPECT_EQ(outcome.addedOrChanged, 1) << "ten days is no move to announce";
    const std::vector<Book> books = Books();
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(books[0].date, EncodeDate(2026, 12, 25));
}

// With the Bunko and CD boxes off, categories 193, 10000 and 40000 are dropped, and the
// non-numeric "abc" is stored as 0; the codes run 4000000000 to 4000000006.
TEST_F(ImportTest, TheMediaFilterFollowsTheSettings) {
    setup.SetChecked("DLLBunko_Checked", false);
    setup.SetChecked("DLLCD_Checked", false);
    const char* categories[] = {"0", "193", "79", "10000", "20000", "40000", "abc"};
    std::vector<Rec> records;
    int n = 0;
    for (const char* category : categories) {
        records.push_back({.code = "400000000" + std::to_string(n++), .category = category});
    }
    WriteRecords(records);
    EXPECT_EQ(Import().added, 4);
    std::vector<int> stored;
    for (const Book& b : Books()) {
        stored.push_back(b.category);
    }
    EXPECT_EQ(stored, (std::vector<int>{0, 79, 20000, 0}));

    // With every box off, all 7 lines are still read but none passes, so nothing is added or
    // changed.
    for (const char* box : {"DLLBooks_Checked", "DLLComic_Checked", "DLLDVD_Checked"}) {
        setup.SetChecked(box, false);
    }
    const ImportOutcome none = Import();
    EXPECT_EQ(none.lines, 7);
    EXPECT_EQ(none.added + none.addedOrChanged, 0);
    EXPECT_EQ(state.StatusText(), "0/0件追加/更新しました. ");
}

// A line cut before its last field, one with a 17th field and an empty line are each counted but
// skipped. Only the intact line adds a book, and the file still counts as read to the end.
TEST_F(ImportTest, LinesWithoutSixteenFieldsAreCountedAndSkipped) {
    const std::string good = LineOf({.code = "4000000019", .title = "本"});
    WriteNewReleases({good.substr(0, good.rfind(',')), good + ",\"x\"", "", good});
    const ImportOutcome outcome = Import();
    EXPECT_EQ(outcome.lines, 4);
    EXPECT_EQ(outcome.added, 1);
    EXPECT_TRUE(outcome.readToEnd);
}

// The hook fires once the first record's write status is shown, so the import stops after that
// line yet still saves and numbers all three rows 1 to 3.
TEST_F(ImportTest, ACancelStopsAfterTheLineAndStillNumbersAndWrites) {
    StoreBooks({{.title = "甲"}, {.title = "乙"}});
    WriteRecords({{.code = "4000000019"}, {.code = "4000000027"}, {.code = "4000000035"}});
    SetMessagePump([this] {
        if (state.StatusText().rfind("データベース書き込み中...", 0) == 0) {
            state.cancelRequested = true;
        }
    });
    const ImportOutcome outcome = Import();
    EXPECT_FALSE(outcome.readToEnd);
    EXPECT_TRUE(outcome.saved);
    EXPECT_EQ(outcome.lines, 1);
    EXPECT_EQ(outcome.added, 1);
    EXPECT_EQ(state.StatusText(), "1/1件追加/更新しました. ");
    const std::vector<Book> books = Books();
    ASSERT_EQ(books.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(books[static_cast<std::size_t>(i)].rowId, i + 1);
    }
    EXPECT_EQ(state.NextRowID, 4);
}

// Another operation is marked busy, so the import waits and pumps events until the third pump
// clears busy; each clock reading advances by one, so every progress text is shown.
TEST_F(ImportTest, WaitsForTheRunningOperationAndShowsItsProgress) {
    StoreBooks({{.title = "甲"}});
    WriteRecords({{.code = "4000000019"}});
    state.busy = true;
    OnPump(3, [this] { state.busy = false; });
    // Every progress text is shown when time passes between the records.
    clock.AdvanceOnEachReading(1);
    const ImportOutcome outcome = Import();
    EXPECT_EQ(outcome.added, 1);
    const std::vector<std::string> expected = {"新刊データの読み込み待機中...",
                                               "更新しませんでした. ",
                                               "データベース書き込み中...    1件",
                                               "RowID作成中...    2件",
                                               "RowID作成中...    3件",
                                               "1/1件追加/更新しました. "};
    std::vector<std::string> seen;
    // Consecutive repeats are merged, and only the last six texts are compared with the expected
    // run.
    for (const std::string& text : statuses.texts) {
        if (seen.empty() || seen.back() != text) {
            seen.push_back(text);
        }
    }
    ASSERT_GE(seen.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(seen.end() - static_cast<std::ptrdiff_t>(expected.size()),
                                       seen.end()),
              expected);
}

// Without clock advances no progress count is shown; the last two texts are the not-updated text
// and the result for 3 new books.
TEST_F(ImportTest, AQuickImportShowsNoCountsButItsResult) {
    StoreBooks({{.title = "甲"}});
    WriteRecords({{.code = "4000000019"}, {.code = "4000000027"}, {.code = "4000000035"}});
    Import();
    ASSERT_GE(statuses.texts.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(statuses.texts.end() - 2, statuses.texts.end()),
              (std::vector<std::string>{"更新しませんでした. ", "3/3件追加/更新しました. "}))
        << "no time passed between the lines";
}

// The test holds the plug-in lock, so the import waits; the fifth pump cancels it before any line
// is read, and no data file is written.
TEST_F(ImportTest, ThePlugInLockKeepsTheImportWaiting) {
    WriteRecords({{.code = "4000000019"}});
    ScopedInstanceLock plugIn("KurofelPlugIn");
    ASSERT_TRUE(plugIn.TryLock());

    OnPump(5, [this] { state.cancelRequested = true; });
    const ImportOutcome cancelled = Import();
    EXPECT_EQ(cancelled.lines, 0);
    EXPECT_FALSE(cancelled.readToEnd);
    EXPECT_EQ(state.StatusText(), "更新しませんでした. ");
    EXPECT_FALSE(folder.Exists("KurofelMas.dat"));

    state.cancelRequested = false;
    // Releasing on the first pump lets the waiting import go on and add the book.
    SetMessagePump([&] { plugIn.Release(); });
    EXPECT_EQ(Import().added, 1) << "the plug-in ended";

    ASSERT_TRUE(plugIn.TryLock());
    SetMessagePump({});
    // The test holds the lock again, and HeldByCaller keeps the import from waiting for it.
    EXPECT_TRUE(Import(PlugInLock::HeldByCaller).readToEnd) << "the caller holds the lock";
}

// Without KurofelMas.csv the import reads nothing, does not save, shows the not-updated text and
// logs no result line.
TEST_F(ImportTest, NoFileChangesNothing) {
    StoreBooks({{.title = "甲"}});
    const ImportOutcome outcome = Import();
    EXPECT_FALSE(outcome.readToEnd);
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(state.StatusText(), "更新しませんでした. ");
    EXPECT_FALSE(state.busy);
    EXPECT_EQ(LogText().find("件追加/更新しました."), std::string::npos);
}

// Closing the table from the hook ends the import after the first line, as a cancel would; the
// close writes the merged row, so the file then holds 2 books.
TEST_F(ImportTest, ATableClosedUnderTheImportEndsItLikeACancel) {
    StoreBooks({{.title = "甲"}});
    WriteRecords({{.code = "4000000019"}, {.code = "4000000027"}});
    SetMessagePump([this] {
        if (data.tables.TableMas.Active()) {
            data.tables.TableMas.Close();
        }
    });
    const ImportOutcome outcome = Import();
    EXPECT_FALSE(outcome.readToEnd);
    EXPECT_EQ(outcome.lines, 1);
    EXPECT_FALSE(state.busy);
    SetMessagePump({});
    EXPECT_EQ(Books().size(), 2u) << "the close wrote the merge done so far";
}

// The event error propagates out of Import. The end step still clears busy, writes the posted row
// unnumbered (rowId 0), keeps NextRowID at 7 and shows and logs the 1/1 result.
TEST_F(ImportTest, AnErrorWhileMergingStillRunsTheEndStep) {
    StoreBooks({{.title = "甲"}});
    WriteRecords({{.code = "4000000019"}, {.code = "4000000027"}});
    state.NextRowID = 7;
    // A window event that fails while the import lets events run.
    SetMessagePump([] { throw std::runtime_error("event failed"); });
    EXPECT_THROW(Import(), std::runtime_error);
    SetMessagePump({});
    EXPECT_FALSE(state.busy);
    EXPECT_TRUE(data.tables.TableMas.FileIsCurrent());
    EXPECT_EQ(state.NextRowID, 7) << "no renumbering after an error";
    EXPECT_EQ(state.StatusText(), "1/1件追加/更新しました. ");
    EXPECT_NE(LogText().find("1/1件追加/更新しました."), std::string::npos);
    const std::vector<Book> books = Books();
    ASSERT_EQ(books.size(), 2u) << "what was posted is written";
    EXPECT_EQ(books[1].rowId, 0);
}

// The table saves through failing, whose rename always fails. The import throws, the status and
// the log show an error text marked (C.ERROR), and the data file keeps its earlier bytes.
TEST_F(ImportTest, AFailedSaveIsReportedNotTakenForSuccess) {
    StoreBooks({{.title = "甲"}});
    const std::string before = folder.ReadFile("KurofelMas.dat");
    WriteRecords({{.code = "4000000019"}});
    FailingRename failing;
    data.tables.TableMas.SetFileOps(&failing);
    EXPECT_ANY_THROW(Import());
    EXPECT_FALSE(state.busy);
    EXPECT_NE(state.StatusText(), "1/1件追加/更新しました. ");
    EXPECT_FALSE(state.StatusText().empty());
    const std::string logText = LogText();
    EXPECT_NE(logText.find(state.StatusText() + " (C.ERROR)"), std::string::npos) << Utf8(logText);
    EXPECT_EQ(folder.ReadFile("KurofelMas.dat"), before);
    // The table still points at the local failing object, so the loaded rows are dropped and the
    // default file operations restored before that object goes out of scope.
    data.tables.TableMas.CloseWithoutSaving();
    data.tables.TableMas.SetFileOps(nullptr);
}

} // namespace
} // namespace kurofel::test
