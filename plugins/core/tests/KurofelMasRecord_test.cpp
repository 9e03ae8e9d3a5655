#include "plugins/core/KurofelMasRecord.h"

#include "common/CsvLine.h"
#include "common/DateTime.h"
#include "common/Exceptions.h"
#include "common/TrimBlanks.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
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
         "\"4101010013\",\"吾輩は猫である\",\"\",\"作者\"\" \",\"\",\"\",\"新潮社\",540,0,0,0,"
         "20040308,0,0,\"名作\","
         "\"http://tomo-riva.localhost:18080/hst/MV/kinkan/bunko/01_b.html\"\r\n"});

    // The import's tests (database/) read these two lines as well.
    auto byAuthor = [](std::string title, std::string author) {
        KurofelMasRecord r = Book();
        r.Title = std::move(title);
        r.Author = std::move(author);
        return r;
    };
    cases.push_back(
        {"two quotes before a comma, a value of one quote", byAuthor("\"\",,", "\""),
         "\"4101010013\",\" \"\"”,,\",\"\",\" \"\" \",\"\",\"\",\"新潮社\",540,0,0,0,20040308,0,0,"
         "\"名作\",\"http://tomo-riva.localhost:18080/hst/MV/kinkan/bunko/01_b.html\"\r\n"});
    cases.push_back(
        {"a quoted phrase before a comma, a value ending in a quote",
         byAuthor("He said \"Hi\", then left", "Ann \"A\""),
         "\"4101010013\",\"He said \"\"Hi\"\", then left\",\"\",\"Ann \"\"A\"\" \",\"\","
         "\"\",\"新潮社\",540,0,0,0,20040308,0,0,\"名作\","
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

// A text field as the reader gives it back: line breaks gone, the last of two or more
// quotes before a comma full-width, the ends trimmed.
std::string ReadBack(std::string_view value) {
    std::string kept;
    for (char c : value) {
        if (c != '\r' && c != '\n') {
            kept += c;
        }
    }
    std::string read;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const bool lastOfRun = kept[i] == '"' && i > 0 && kept[i - 1] == '"' &&
                               i + 1 < kept.size() && kept[i + 1] == ',';
        read += lastOfRun ? std::string("”") : std::string(1, kept[i]);
    }
    return std::string(TrimBlanks(read));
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
        EXPECT_EQ(fields[1], ReadBack(c.record.Title)) << c.name;
        EXPECT_EQ(fields[3], ReadBack(c.record.Author)) << c.name;
        EXPECT_EQ(fields[6], c.record.Publisher) << c.name;
        EXPECT_EQ(fields[7], std::to_string(c.record.Price)) << c.name;
    }
}

std::vector<std::string> Split(const std::string& line) {
    EXPECT_TRUE(line.ends_with("\r\n"));
    std::vector<std::string> fields;
    SplitCSVLine(std::string_view(line).substr(0, line.size() - 2), fields);
    return fields;
}

// Values of every shape quotes and commas give, in every kind of text field at once, so
// that one field's quotes meet the next ones': the first value goes to the title, series,
// genre (written bare when it can be) and memo, the second to the author, publisher and
// class (written quoted).
TEST(KurofelMasRecordTest, TextFieldsReadBackAsWritten) {
    const struct {
        const char* name;
        std::string first;
        std::string second;
        std::string firstRead;
        std::string secondRead;
    } cases[] = {
        {"two quotes and two commas; one quote", "\"\",,", "\"", "\"”,,", "\""},
        {"a quoted phrase before a comma; a name ending in quotes", "He said \"Hi\", then left",
         "Ann \"A\"", "He said \"Hi\", then left", "Ann \"A\""},
        {"ending in quotes", "abc\"", "abc\"\",", "abc\"", "abc\"”,"},
        {"beginning with quotes", "\"abc", "\",abc", "\"abc", "\",abc"},
        {"only quotes", "\"\"", "\"\"\"", "\"\"", "\"\"\""},
        {"only commas", ",", ",,,", ",", ",,,"},
        {"empty", "", "", "", ""},
        {"quote runs before commas", "a\"\",b", "x\"\"\",\"\"", "a\"”,b", "x\"\"”,\"\""},
        {"blanks and line breaks", "  a\r\n\"b\"  ", "\t\"\r,\t", "a\"b\"", "\","},
        {"double-byte text", "ソ\",表", "ソ\"", "ソ\",表", "ソ\""},
    };
    for (const auto& c : cases) {
        KurofelMasRecord r = Book();
        r.Title = c.first;
        r.Series = c.first;
        r.Genre = TMasField{false, c.first};
        r.Memo = c.first;
        r.Author = c.second;
        r.Publisher = c.second;
        r.LibraryClass = TMasField::Text(c.second);
        const std::string line = FormatKurofelMasRecord(r);
        const std::vector<std::string> expected{
            "4101010013", c.firstRead, "",          c.secondRead,    "",           c.firstRead,
            c.secondRead, "540",       "0",         c.firstRead,     c.secondRead, "20040308",
            "0",          "0",         c.firstRead, Book().SourceURL};
        EXPECT_EQ(Split(line), expected) << c.name << ": " << line;
    }
}

TEST(KurofelMasRecordTest, RandomRecordsReadBackAsWritten) {
    const std::vector<std::string> pieces{"\"", ",", " ", "\t", "\r", "\n", "a", "Z", "ソ"};
    std::mt19937 random(20040308);
    auto pick = [&](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    auto text = [&] {
        std::string t;
        for (std::size_t n = pick(9); n > 0; --n) {
            t += pieces[pick(pieces.size())];
        }
        return t;
    };
    auto field = [&] { return TMasField{pick(2) == 0, text()}; };
    auto number = [&] { return std::uniform_int_distribution<int>(-100000, 100000)(random); };

    for (int i = 0; i < 5000; ++i) {
        KurofelMasRecord r;
        r.ISBN = "4";
        // Single bytes only (the last piece is double-byte): the ISBN is kept at 10 bytes.
        while (r.ISBN.size() < 10) {
            r.ISBN += pieces[pick(pieces.size() - 1)];
        }
        r.Title = text();
        r.Author = text();
        r.Series = text();
        r.Publisher = text();
        r.Price = number();
        r.CategoryCode = number();
        r.Genre = field();
        r.LibraryClass = field();
        r.ReleaseDate = EncodeDate(2004, 3, 8);
        r.Memo = text();
        r.SourceURL = text();
        std::string url;
        for (char c : r.SourceURL) {
            if (c != '\r' && c != '\n') {
                url += c == '"' ? std::string("%22") : std::string(1, c);
            }
        }
        const std::vector<std::string> expected{ReadBack(r.ISBN),
                                                ReadBack(r.Title),
                                                "",
                                                ReadBack(r.Author),
                                                "",
                                                ReadBack(r.Series),
                                                ReadBack(r.Publisher),
                                                std::to_string(r.Price),
                                                std::to_string(r.CategoryCode),
                                                ReadBack(r.Genre.Value),
                                                ReadBack(r.LibraryClass.Value),
                                                "20040308",
                                                "0",
                                                "0",
                                                ReadBack(r.Memo),
                                                std::string(TrimBlanks(url))};
        const std::string line = FormatKurofelMasRecord(r);
        ASSERT_EQ(Split(line), expected) << "record " << i << ": " << test::ShowBytes(line);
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
