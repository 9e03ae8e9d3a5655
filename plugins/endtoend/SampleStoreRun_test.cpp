// Tomoriva and Pelbo as real processes, the way the main program's update run starts
// them, against the bundled sample store as a real server on a loopback port: together
// they bring one record per catalogue book, an unchanged store brings nothing more, a new
// generation of the store's pages is read again, and pages cut by a dropped connection
// cost no book once the store answers whole again.
#include "common/CsvLine.h"
#include "common/DateTime.h"
#include "common/Instance.h"
#include "platform/cp932.h"
#include "samplestore/Catalogue.h"
#include "samplestore/PelboPages.h"
#include "samplestore/ReleaseCalendar.h"
#include "samplestore/TomorivaPages.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SampleStoreProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedRuntimeDir.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kurofel {
namespace {

using samplestore::BookKind;
using samplestore::Catalogue;
using samplestore::DatePrecision;
using samplestore::SampleBook;

std::vector<std::string> CrlfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find("\r\n"); end != std::string::npos;
         start = end + 2, end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

std::string Yyyymmdd(TDateTime date) {
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(date, year, month, day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
    return text;
}

TDateTime Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

class SampleStoreRunTest : public ::testing::Test {
protected:
    // The sample store of that generation, with any further `options`, listening once this
    // returns, and the program folder's plug-ins pointed at it.
    std::unique_ptr<test::SampleStoreProcess> StartStore(int generation,
                                                         std::vector<std::string> options = {}) {
        options.insert(options.begin(), {"--generation", std::to_string(generation)});
        auto store = std::make_unique<test::SampleStoreProcess>(KUROFEL_SAMPLESTORE, 1, options);
        home.WriteFile("Kurofel.ini",
                       "[TSetup]\r\nDLLBunko_Checked=True\r\nDLLComic_Checked=True\r\n"
                       "DLLBooks_Checked=True\r\nCheckEdited_Checked=True\r\nTimeOut_Text=30\r\n" +
                           store->PlugInSections());
        return store;
    }

    // Both plug-ins, one after the other, as the update run starts them.
    void RunPlugIns() {
        for (const char* program : {KUROFEL_TOMORIVA, KUROFEL_PELBO}) {
            ASSERT_EQ(test::RunChild({program}, {}, 300).exitCode, 0) << program;
        }
    }

    std::string Records() const {
        return home.Exists("KurofelMas.csv") ? home.ReadFile("KurofelMas.csv") : "";
    }

    // Every line is a well-formed record of one catalogue book, and every book has one.
    void ExpectOneRecordPerBook(const std::string& records) {
        const TDateTime today = Today();
        std::map<std::string, int> seen;
        std::vector<std::string> fields;
        for (const std::string& line : CrlfLines(records)) {
            SplitCSVLine(line, fields);
            ASSERT_EQ(fields.size(), 16u) << cp932::ToUtf8(line);
            const SampleBook* book = catalogue.FindByIsbn(fields[0]);
            ASSERT_NE(book, nullptr) << cp932::ToUtf8(line);
            ++seen[book->isbn];
            const bool fromTomoriva = fields[15].starts_with("http://tomo-riva.localhost:");
            EXPECT_TRUE(fromTomoriva
                            ? book->OnTomoriva()
                            : fields[15].starts_with("http://pelbo.localhost:") && book->OnPelbo())
                << cp932::ToUtf8(line);
            EXPECT_EQ(fields[7], std::to_string(book->price)) << book->isbn;
            const char* category = book->Kind() == BookKind::Comic       ? "79"
                                   : book->Kind() == BookKind::Paperback ? "193"
                                                                         : "0";
            EXPECT_EQ(fields[8], category) << book->isbn;
            if (book->precision == DatePrecision::Day) {
                EXPECT_EQ(fields[11], Yyyymmdd(samplestore::ReleaseDate(*book, today)))
                    << book->isbn;
            }
            if (!book->authors.empty()) {
                EXPECT_NE(cp932::ToUtf8(fields[3]).find(book->authors.front()), std::string::npos)
                    << book->isbn;
            }
        }
        EXPECT_EQ(seen.size(), catalogue.Books().size());
        for (const auto& [isbn, count] : seen) {
            EXPECT_EQ(count, 1) << isbn;
        }
    }

    test::ScopedEnv noDisplay{"DISPLAY", nullptr};
    test::ScopedEnv noWayland{"WAYLAND_DISPLAY", nullptr};
    test::ScopedEnv noPlatform{"QT_QPA_PLATFORM", nullptr};
    test::ScopedRuntimeDir runtime;
    test::TempProgramFolder home;
    test::ScopedEnv config{"XDG_CONFIG_HOME", (home / "config").c_str()};
    const Catalogue catalogue = samplestore::LoadCatalogue(KUROFEL_SAMPLESTORE_CATALOGUE);
};

TEST_F(SampleStoreRunTest, BothPlugInsBringEachBookOnceAndReadOnlyChangedPages) {
    {
        const auto store = StartStore(1);
        RunPlugIns();
        const std::string first = Records();
        ExpectOneRecordPerBook(first);

        // The same pages again: every list is passed over and nothing is appended.
        RunPlugIns();
        EXPECT_EQ(Records(), first);
        const std::string log = home.ReadFile("Kurofel.log");
        EXPECT_NE(log.find(cp932::FromUtf8("/hst/MV/kinkan/comic/01_c.html スキップ")),
                  std::string::npos);
        EXPECT_NE(log.find(cp932::FromUtf8("/contents/rm/comic.asp スキップ")), std::string::npos);
    }
    // The next generation of the store changes every list page: both read again.
    const std::size_t before = Records().size();
    const auto store = StartStore(2);
    RunPlugIns();
    const std::string all = Records();
    ASSERT_GT(all.size(), before);
    ExpectOneRecordPerBook(all.substr(before));
}

// A store that cannot be reached at all (nothing listens on port 1 of the loopback) is a
// failed run, told by the exit status; a run in which only some pages failed is not (above).
TEST_F(SampleStoreRunTest, APlugInThatReachesNoPageOfItsStoreEndsWithStatusOne) {
    home.WriteFile("Kurofel.ini",
                   "[TSetup]\r\nDLLBunko_Checked=True\r\nDLLComic_Checked=True\r\n"
                   "DLLBooks_Checked=True\r\nCheckEdited_Checked=True\r\nTimeOut_Text=30\r\n"
                   "[Tomoriva]\r\nBaseURL=http://127.0.0.1:1\r\nPageWaitMs=0\r\n"
                   "[Pelbo]\r\nBaseURL=http://127.0.0.1:1\r\nItemWaitMs=0\r\n");
    for (const char* program : {KUROFEL_TOMORIVA, KUROFEL_PELBO}) {
        EXPECT_EQ(test::RunChild({program}, {}, 300).exitCode, 1) << program;
    }
    const std::string log = home.ReadFile("Kurofel.log");
    EXPECT_NE(
        log.find("http://127.0.0.1:1/hst/MV/kinkan/bunko/01_b.html" + cp932::FromUtf8(" 失敗")),
        std::string::npos)
        << cp932::ToUtf8(log);
    EXPECT_EQ(Records(), "");
}

// Another plug-in's window (its settings, say) holds the plug-in lock: a download run ends at
// once with the status that says so, having read and written nothing, not even a log line.
TEST_F(SampleStoreRunTest, ADownloadRunKeptOutByAnotherPlugInFailsAndWritesNothing) {
    const auto store = StartStore(1);
    ScopedInstanceLock window(kPlugInMutexName);
    ASSERT_TRUE(window.TryLock());
    for (const char* program : {KUROFEL_TOMORIVA, KUROFEL_PELBO}) {
        EXPECT_EQ(test::RunChild({program}, {}, 300).exitCode, kPlugInBusyExitCode) << program;
    }
    EXPECT_FALSE(home.Exists("Kurofel.log"));
    EXPECT_FALSE(home.Exists("old"));
    EXPECT_EQ(Records(), "");
}

TEST_F(SampleStoreRunTest, PagesCutByADroppedConnectionAreReadWholeByTheNextRun) {
    using samplestore::MonthlyList;
    using samplestore::PelboList;
    // A later page of a first-store family, the second store's comic list, and the item
    // document of a title on its paperback list break off halfway once.
    const TDateTime today = Today();
    std::string laterPage;
    std::string familyPage;
    for (const MonthlyList list : {MonthlyList::NextBunko, MonthlyList::NextComic,
                                   MonthlyList::ThisBunko, MonthlyList::ThisComic}) {
        if (laterPage.empty() &&
            samplestore::RenderMonthlyPage(catalogue, list, 2, today).status == 200) {
            laterPage = samplestore::MonthlyListPath(list, 2);
            familyPage = samplestore::MonthlyListPath(list, 1);
        }
    }
    ASSERT_FALSE(laterPage.empty()) << "no monthly list of the first store has a second page";
    const std::string bunkoPage =
        samplestore::RenderPelboList(catalogue, PelboList::Bunko, today).body;
    const std::string isbnMark = "item.asp?isbn=";
    const std::size_t at = bunkoPage.find(isbnMark);
    ASSERT_NE(at, std::string::npos);
    const std::size_t isbnAt = at + isbnMark.size();
    const std::string item =
        samplestore::PelboItemPath(bunkoPage.substr(isbnAt, bunkoPage.find('"', isbnAt) - isbnAt));
    const std::string comicList = samplestore::PelboListPath(PelboList::Comic);
    const std::string bunkoList = samplestore::PelboListPath(PelboList::Bunko);
    const auto store = StartStore(1, {"--cut", laterPage, "--cut", comicList, "--cut", item});

    RunPlugIns();
    const std::string cutRun = Records();
    const std::size_t cutRunLog = home.ReadFile("Kurofel.log").size();
    // The store answers whole from now on: no list the cuts reached may be passed over.
    RunPlugIns();
    const std::string log = home.ReadFile("Kurofel.log").substr(cutRunLog);
    for (const std::string& list : {familyPage, comicList, bunkoList}) {
        EXPECT_NE(log.find(list + cp932::FromUtf8(" ダウンロード")), std::string::npos) << list;
        EXPECT_EQ(log.find(list + cp932::FromUtf8(" スキップ")), std::string::npos) << list;
    }

    // What the same store brings to a program folder that never saw a cut.
    std::string clean;
    {
        test::TempProgramFolder cleanHome;
        cleanHome.WriteFile("Kurofel.ini", home.ReadFile("Kurofel.ini"));
        RunPlugIns();
        clean = cleanHome.ReadFile("KurofelMas.csv");
    }
    ExpectOneRecordPerBook(clean);
    std::map<std::string, std::string> cleanRecords;
    std::vector<std::string> fields;
    for (const std::string& line : CrlfLines(clean)) {
        SplitCSVLine(line, fields);
        cleanRecords[fields[0]] = line;
    }

    // Every record of both runs is the book's whole record, so whatever the import keeps
    // holds the catalogue's values, and every book has one.
    std::set<std::string> books;
    for (const std::string& line : CrlfLines(Records())) {
        SplitCSVLine(line, fields);
        books.insert(fields[0]);
        EXPECT_EQ(line, cleanRecords[fields[0]]) << cp932::ToUtf8(line);
    }
    EXPECT_EQ(books.size(), catalogue.Books().size());
    EXPECT_LT(CrlfLines(cutRun).size(), catalogue.Books().size()) << "the cuts lost no book";
}

} // namespace
} // namespace kurofel
