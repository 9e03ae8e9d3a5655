#include "plugins/core/KurofelMasRecord.h"

#include "common/CsvLine.h"
#include "common/DateTime.h"
#include "common/Exceptions.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kurofel {
namespace {

KurofelMasRecord Book() {
    KurofelMasRecord r;
    r.ISBN = "4101010013";
    r.Title = "吾輩は猫である";
    r.Author = "夏目漱石";
    r.Publisher = "新潮社";
    r.Price = 540;
    r.ReleaseDate = EncodeDate(2004, 3, 8);
    r.Memo = "名作";
    r.SourceURL = "http://tomo-riva.localhost:18080/hst/MV/kinkan/bunko/01_b.html";
    return r;
}

struct GoldenCase {
    const char* name;
    KurofelMasRecord record;
    std::string line;
};

// The four columns the writers fill: weekly books, comics, paperbacks, the second store.
std::vector<GoldenCase> GoldenCases() {
    std::vector<GoldenCase> cases;

    KurofelMasRecord weekly = Book();
    weekly.Genre = TMasField::Text("文芸");
    cases.push_back(
        {"weekly books", weekly,
         "\"4101010013\",\"吾輩は猫である\",\"\",\"夏目漱石\",\"\",\"\",\"新潮社\",540,0,"
         "\"文芸\",0,20040308,0,0,\"名作\","
         "\"http://tomo-riva.localhost:18080/hst/MV/kinkan/bunko/01_b.html\"\r\n"});

    KurofelMasRecord comic = Book();
    comic.Series = "ねこ文庫";
    comic.CategoryCode = 79;
    comic.Genre = TMasField::Text("");
    cases.push_back(
        {"comics", comic,
         "\"4101010013\",\"吾輩は猫である\",\"\",\"夏目漱石\",\"\",\"ねこ文庫\",\"新潮社\","
         "540,79,\"\",0,20040308,0,0,\"名作\","
         "\"http://tomo-riva.localhost:18080/hst/MV/kinkan/bunko/01_b.html\"\r\n"});

    KurofelMasRecord paperback = comic;
    paperback.CategoryCode = 193;
    paperback.Genre = TMasField::Empty();
    paperback.LibraryClass = TMasField::Empty();
    paperback.ReleaseDate = TDateTime(0);
    cases.push_back(
        {"paperbacks, no date", paperback,
         "\"4101010013\",\"吾輩は猫である\",\"\",\"夏目漱石\",\"\",\"ねこ文庫\",\"新潮社\","
         "540,193,,,18991230,0,0,\"名作\","
         "\"http://tomo-riva.localhost:18080/hst/MV/kinkan/bunko/01_b.html\"\r\n"});

    KurofelMasRecord second = comic;
    second.Memo.clear();
    second.Genre = TMasField::Number(0);
    second.SourceURL = "http://pelbo.localhost:18080/item/1.xml";
    cases.push_back(
        {"second store", second,
         "\"4101010013\",\"吾輩は猫である\",\"\",\"夏目漱石\",\"\",\"ねこ文庫\",\"新潮社\","
         "540,79,0,0,20040308,0,0,\"\",\"http://pelbo.localhost:18080/item/1.xml\"\r\n"});

    KurofelMasRecord quoted = Book();
    quoted.Title = "彼は\",と言った";
    quoted.Memo = "一行目\r\n二行目";
    quoted.Genre = TMasField::Text("文\r芸");
    quoted.SourceURL = "http://x.localhost/?q=\"a\"\r\n";
    cases.push_back(
        {"quotes and line breaks", quoted,
         "\"4101010013\",\"彼は\"\",と言った\",\"\",\"夏目漱石\",\"\",\"\",\"新潮社\",540,0,"
         "\"文芸\",0,20040308,0,0,\"一行目二行目\",\"http://x.localhost/?q=%22a%22\"\r\n"});

    KurofelMasRecord trailingQuote = Book();
    trailingQuote.Author = "作者\"";
    cases.push_back(
        {"value ending in a quote", trailingQuote,
         "\"4101010013\",\"吾輩は猫である\",\"\",\"作者\"\"\",\"\",\"\",\"新潮社\",540,0,0,0,"
         "20040308,0,0,\"名作\","
         "\"http://tomo-riva.localhost:18080/hst/MV/kinkan/bunko/01_b.html\"\r\n"});

    KurofelMasRecord shortIsbn = Book();
    shortIsbn.ISBN = "410101001";
    cases.push_back(
        {"ISBN of 9 characters", shortIsbn,
         "\"\",\"吾輩は猫である\",\"\",\"夏目漱石\",\"\",\"\",\"新潮社\",540,0,0,0,20040308,0,0,"
         "\"名作\",\"http://tomo-riva.localhost:18080/hst/MV/kinkan/bunko/01_b.html\"\r\n"});

    KurofelMasRecord foreign = Book();
    foreign.ISBN = "9101010013";
    foreign.Title.clear();
    cases.push_back({"no title and an ISBN not beginning with 4", foreign, ""});

    KurofelMasRecord isbnOnly = Book();
    isbnOnly.Title.clear();
    isbnOnly.Author.clear();
    isbnOnly.Memo.clear();
    isbnOnly.SourceURL.clear();
    cases.push_back({"ISBN without title", isbnOnly,
                     "\"4101010013\",\"\",\"\",\"\",\"\",\"\",\"新潮社\",540,0,0,0,20040308,0,0,"
                     "\"\",\"\"\r\n"});
    return cases;
}

TEST(KurofelMasRecordTest, GoldenLines) {
    for (const auto& c : GoldenCases()) {
        EXPECT_EQ(FormatKurofelMasRecord(c.record), c.line) << c.name;
    }
}

// The import's reader gets the 16 fields back, the title with its `",` in one piece.
TEST(KurofelMasRecordTest, ReaderSplitsWrittenLinesIntoTheirFields) {
    for (const auto& c : GoldenCases()) {
        if (c.line.empty()) {
            continue;
        }
        std::vector<std::string> fields;
        SplitCSVLine(std::string_view(c.line).substr(0, c.line.size() - 2), fields);
        ASSERT_EQ(fields.size(), 16u) << c.name;
        EXPECT_EQ(fields[1], c.record.Title) << c.name;
        EXPECT_EQ(fields[3], c.record.Author) << c.name;
        EXPECT_EQ(fields[6], c.record.Publisher) << c.name;
        EXPECT_EQ(fields[7], std::to_string(c.record.Price)) << c.name;
    }
}

TEST(KurofelMasRecordTest, AppendCreatesTheFileAndAddsLinesAtItsEnd) {
    test::TempProgramFolder folder;
    const auto file = folder / "KurofelMas.csv";
    KurofelMasRecord first = Book();
    KurofelMasRecord skipped;
    KurofelMasRecord second = Book();
    second.Title = "坊っちゃん";

    AppendKurofelMasRecords(file, {first, skipped});
    AppendKurofelMasRecords(file, {second});

    EXPECT_EQ(folder.ReadFile("KurofelMas.csv"),
              FormatKurofelMasRecord(first) + FormatKurofelMasRecord(second));
}

TEST(KurofelMasRecordTest, UnwritableFileRaisesInOutError) {
    test::TempProgramFolder folder;
    EXPECT_THROW(AppendKurofelMasRecords(folder / "missing" / "KurofelMas.csv", {Book()}),
                 EInOutError);
}

// A disk that fills during the append: the size limit lets the write store part of the
// lines, then fails it with EFBIG (SIGXFSZ ignored), as a full disk would with ENOSPC.
TEST(KurofelMasRecordTest, FailedAppendLeavesOnlyWholeLines) {
    test::TempProgramFolder folder;
    const auto file = folder / "KurofelMas.csv";
    AppendKurofelMasRecords(file, {Book()});
    const std::string before = folder.ReadFile("KurofelMas.csv");
    KurofelMasRecord second = Book();
    second.Title = "坊っちゃん";

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{before.size() + 20, before.size() + 20};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::_exit(3);
        }
        try {
            AppendKurofelMasRecords(file, {second, Book()});
        } catch (const EInOutError&) {
            ::_exit(0);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "0: raised, 1: not raised, 2: other error, 3: no limit";
    EXPECT_EQ(folder.ReadFile("KurofelMas.csv"), before);

    AppendKurofelMasRecords(file, {second});
    EXPECT_EQ(folder.ReadFile("KurofelMas.csv"), before + FormatKurofelMasRecord(second));
}

} // namespace
} // namespace kurofel
