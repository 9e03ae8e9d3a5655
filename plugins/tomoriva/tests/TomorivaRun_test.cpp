// The first store's download run against a fake store in a temporary program folder.
#include "plugins/tomoriva/TomorivaRun.h"

#include "tests/support/FakeHttpServer.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace kurofel {
namespace {

using test::FakeHttpServer;
using test::FakeResponse;

// Header row that MonthlyPage puts before the rows; MonthlyPage also closes the table after them.
const std::string kHeader = "<TABLE><TR><TD>出版社</TD><TD>ISBNコード</TD></TR>\n";

// Eight cells in this order: publisher, form, an empty third cell, title, author, price 500,
// release day, ISBN. The day is either a number such as "15" or a word such as "下旬".
std::string Row(const std::string& title, const std::string& day, const std::string& isbn) {
    return "<TR><TD>社</TD><TD>文庫</TD><TD></TD><TD>" + title +
           "</TD><TD>著者</TD><TD>500</TD><TD>" + day + "</TD><TD>" + isbn + "</TD></TR>\n";
}

// A monthly list page of the paperback form, which both table readers accept: the comic
// reader simply takes the empty third column as the title's start.
std::string MonthlyPage(const std::string& heading, const std::string& rows) {
    return "<HTML><BODY><H2>" + heading + "</H2>\n" + kHeader + rows + "</TABLE></BODY></HTML>\n";
}

// One weekly-list entry. The title is in STRONG. The SMALL part holds publisher, date 12月5日, price
// "1,000" and ISBN, separated by BR. The weekly test expects 1000 and 20261205 from these.
std::string BooksPage(const std::string& title) {
    return "<HTML><BODY><TABLE><TR><TD><IMG SRC=\"img/s.gif\"></TD><TD><STRONG>" + title +
           "</STRONG>著者<SMALL>社<BR>12月5日<BR>定価<BR>1,000<BR>円<BR>ISBN：4061234567<BR>"
           "新刊</SMALL></TD></TR></TABLE></BODY></HTML>\n";
}

// Each test gets a fresh program folder, a fake store, default genre choices and a clock fixed at
// 2026-12-14 10:00. The proxy variables are set aside for the fixture's lifetime.
class TomorivaRunTest : public ::testing::Test {
protected:
    // `setup` must bring its own CRLF-ended lines for [TSetup]. BaseURL points the run at the fake
    // server's root. The stop test passes 60000 for PageWaitMs.
    void WriteIni(const std::string& setup, int waitMs = 0) {
        folder.WriteFile("Kurofel.ini", "[TSetup]\r\n" + setup +
                                            "[Tomoriva]\r\nBaseURL=" + server.Url("") +
                                            "\r\nPageWaitMs=" + std::to_string(waitMs) + "\r\n");
    }

    void Route(const std::string& path, const std::string& body) {
        server.Route(path, FakeResponse::Text(body));
    }

    // `during` runs on a helper thread while ExecDownload blocks, so it can press stop or skip
    // mid-run. The join must come before `engine` leaves scope: the lambda holds it by reference,
    // and destroying a joinable std::thread calls std::terminate.
    std::vector<PlugInEvent> Run(const Clock& clock,
                                 const std::function<void(TPlugInEngine&)>& during = {}) {
        TPlugInEngine engine(TomorivaProfile(), folder.Path(), clock);
        engine.Activate();
        std::thread helper;
        if (during) {
            helper = std::thread([&] { during(engine); });
        }
        // The download gets the fixture's genre choices and the same clock as the engine.
        engine.ExecDownload([&](TPlugInEngine& e) { DownloadAll(e, genres, clock); });
        if (helper.joinable()) {
            helper.join();
        }
        return engine.Progress().Take();
    }

    std::string Log() const { return folder.ReadFile("Kurofel.log"); }
    // Returns empty when the run wrote no csv, so tests can check for absent titles with Has.
    std::string Mas() const {
        return folder.Exists("KurofelMas.csv") ? folder.ReadFile("KurofelMas.csv") : "";
    }
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
    // Keeps the order server.Requests gives, so a test can compare the whole sequence of fetched
    // pages.
    std::vector<std::string> Targets() const {
        std::vector<std::string> targets;
        for (const auto& request : server.Requests()) {
            targets.push_back(request.target);
        }
        return targets;
    }

    test::ScopedEnv noProxy{"http_proxy", nullptr};
    test::ScopedEnv noUpperProxy{"HTTP_PROXY", nullptr};
    test::TempProgramFolder folder;
    FakeHttpServer server;
    TTomorivaGenreChecks genres;
    // In December 2026 the next month is January 2027, so a 1月 heading dates into 2027 (see
    // 20270125 below).
    test::FixedClock december = test::FixedClock::At(2026, 12, 14, 10, 0, 0);
};

// Only 文庫 is ticked. The saved copy old/tomoriva3.html equals the next-month first page, so that
// family logs スキップ and its 02 page is never requested. The current-month family is fetched; its
// unrouted 02 page fails.
TEST_F(TomorivaRunTest, UnchangedFirstPageSkipsItsFamilyOnly) {
    WriteIni("DLLBunko_Checked=True\r\nDLLComic_Checked=False\r\nDLLBooks_Checked=False\r\n");
    const std::string next = MonthlyPage("近刊情報　１月発売", Row("来月の本", "15", "4000000001"));
    const std::string current =
        MonthlyPage("近刊情報　１２月発売", Row("今月の本", "15", "4000000002"));
    Route("/hst/MV/kinkan/bunko/01_b.html", next);
    Route("/hst/MV/kinkan/bunko/02_b.html", next);
    Route("/hst/MV/kinkan/bunko_old/01_b.html", current);
    std::filesystem::create_directories(folder / "old");
    folder.WriteFile("old/tomoriva3.html", next);

    Run(december);

    const std::string log = Log();
    EXPECT_TRUE(Has(log, "/hst/MV/kinkan/bunko/01_b.html スキップ")) << log;
    EXPECT_TRUE(Has(log, "/hst/MV/kinkan/bunko_old/01_b.html ダウンロード")) << log;
    EXPECT_TRUE(Has(log, "/hst/MV/kinkan/bunko_old/02_b.html 失敗")) << log;
    EXPECT_EQ(Targets(), (std::vector<std::string>{"/hst/MV/kinkan/bunko/01_b.html",
                                                   "/hst/MV/kinkan/bunko_old/01_b.html",
                                                   "/hst/MV/kinkan/bunko_old/02_b.html"}));
    EXPECT_EQ(folder.ReadFile("old/tomoriva1.html"), current);
    // The skipped family leaves no old/tomoriva0.html behind.
    EXPECT_FALSE(folder.Exists("old/tomoriva0.html"));
    const std::string mas = Mas();
    // Only the family that was read contributes rows; the skipped family's title is absent.
    EXPECT_TRUE(Has(mas, "\"今月の本\"")) << mas;
    EXPECT_FALSE(Has(mas, "来月の本")) << mas;
    // Day "15" under the 12月 heading, in December 2026, gives 20261215.
    EXPECT_TRUE(Has(mas, ",193,,,20261215,")) << mas;
}

// The saved copy "older page" differs from comic page 1, so all four next-month pages are
// downloaded. The next-month family ends silently at the missing fifth page, while the
// current-month family logs its missing 04 page as 失敗.
TEST_F(TomorivaRunTest, ChangedPagesAreReadPageByPage) {
    // CheckEdited_Checked is missing: the paged lists still compare their first page.
    WriteIni("DLLBunko_Checked=False\r\nDLLComic_Checked=True\r\nDLLBooks_Checked=False\r\n");
    for (int page = 1; page <= 4; ++page) {
        Route("/hst/MV/kinkan/comic/0" + std::to_string(page) + "_c.html",
              MonthlyPage("１月発売", Row("来月" + std::to_string(page), "下旬", "4000000001")));
    }
    for (int page = 1; page <= 3; ++page) {
        Route("/hst/MV/kinkan/comic_old/0" + std::to_string(page) + "_c.html",
              MonthlyPage("１２月発売", Row("今月" + std::to_string(page), "3", "4000000002")));
    }
    std::filesystem::create_directories(folder / "old");
    folder.WriteFile("old/tomoriva4.html", "older page");

    Run(december);

    const std::string log = Log();
    for (int page = 1; page <= 4; ++page) {
        EXPECT_TRUE(Has(log, "comic/0" + std::to_string(page) + "_c.html ダウンロード")) << log;
    }
    EXPECT_FALSE(Has(log, "comic/05_c.html")) << "a missing fifth page goes unmentioned";
    EXPECT_TRUE(Has(log, "comic_old/03_c.html ダウンロード")) << log;
    EXPECT_TRUE(Has(log, "comic_old/04_c.html 失敗")) << log;
    // After the family is read, the compared copy is replaced by the new first page.
    EXPECT_EQ(folder.ReadFile("old/tomoriva4.html"),
              MonthlyPage("１月発売", Row("来月1", "下旬", "4000000001")));
    const std::string mas = Mas();
    EXPECT_TRUE(Has(mas, ",79,\"\",0,20270125,0,0,\"　2027年1月下旬発売\"")) << mas;
    EXPECT_TRUE(Has(mas, ",79,\"\",0,20261203,")) << mas;
    EXPECT_TRUE(Has(mas, "\"今月3\"")) << mas;
}

// In December a 1月 heading belongs to the next year. A full-width "２００４１２月" heading reads as month
// 200412, which is rejected with its rows.
TEST_F(TomorivaRunTest, YearFollowsTheReleaseMonthAcrossTheTurnOfTheYear) {
    WriteIni("DLLBunko_Checked=True\r\nDLLComic_Checked=False\r\nDLLBooks_Checked=False\r\n");
    Route("/hst/MV/kinkan/bunko/01_b.html", MonthlyPage("近刊情報 １月発売", Row("本", "15", "")));
    Route("/hst/MV/kinkan/bunko_old/01_b.html",
          MonthlyPage("近刊情報 ２００４１２月発売", Row("読まない本", "15", "")));
    Run(december);
    EXPECT_TRUE(Has(Mas(), ",20270115,")) << Mas();
    EXPECT_FALSE(Has(Mas(), "読まない本")) << "a month outside 1-12 is no month";
    EXPECT_TRUE(Has(Log(), "発売月エラー[200412]")) << Log();

    // Run in January 2027 with a 12月 heading, the year goes back to 2026.
    Route("/hst/MV/kinkan/bunko/01_b.html",
          MonthlyPage("近刊情報 １２月発売", Row("本", "15", "")));
    Run(test::FixedClock::At(2027, 1, 10));
    EXPECT_TRUE(Has(Mas(), ",20261215,")) << Mas();
}

// All families are on. Once the first request has arrived, the helper presses stop. After that,
// each remaining family gives one memo line in the order listed, without a further request and
// without writing a copy.
TEST_F(TomorivaRunTest, StopBeforeAnyMonthGivesTheLaterFailureLines) {
    WriteIni("DLLBunko_Checked=True\r\nDLLComic_Checked=True\r\nDLLBooks_Checked=True\r\n", 60000);
    Route("/hst/MV/kinkan/bunko/01_b.html", "<HTML>no heading</HTML>\n");
    const auto events = Run(december, [&](TPlugInEngine& engine) {
        ASSERT_TRUE(server.WaitForRequests(1));
        engine.StopClick();
    });

    // Only MemoLine events are kept, in the order the run gave them.
    std::vector<std::string> memo;
    for (const PlugInEvent& e : events) {
        if (e.kind == PlugInEvent::Kind::MemoLine) {
            memo.push_back(e.Text);
        }
    }
    const std::vector<std::string> failures{"トモリバコミック来月失敗", "トモリバ書籍スキップ",
                                            "トモリバ文庫今月失敗", "トモリバコミック今月失敗"};
    EXPECT_EQ(memo, failures);
    for (const std::string& line : failures) {
        EXPECT_TRUE(Has(Log(), line)) << line;
    }
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_FALSE(folder.Exists("old/tomoriva3.html"));
}

// The comic page 02 response never sends its headers, so the run blocks on it until the helper
// presses skip.
TEST_F(TomorivaRunTest, SkipDuringNextMonthsComicsPassesOverThemAndTheWeeklyBooksOnly) {
    WriteIni("DLLBunko_Checked=True\r\nDLLComic_Checked=True\r\nDLLBooks_Checked=True\r\n");
    const std::string first = MonthlyPage("１月発売", Row("一頁目", "3", "4000000003"));
    Route("/hst/MV/kinkan/comic/01_c.html", first);
    FakeResponse stalled = FakeResponse::Text("never");
    stalled.headerDelayMs = test::kForever;
    server.Route("/hst/MV/kinkan/comic/02_c.html", stalled);
    Route("/hst/MV/kinkan/bunko_old/01_b.html", MonthlyPage("１２月発売", Row("今月", "3", "")));
    std::filesystem::create_directories(folder / "old");
    folder.WriteFile("old/tomoriva4.html", "older page");

    Run(december, [&](TPlugInEngine& engine) {
        // The request for the next month's comics' second page never answers.
        ASSERT_TRUE(server.WaitForRequests(3));
        engine.SkipClick();
    });

    // The cut family keeps its old compared copy, yet the rows of page one are still written.
    EXPECT_EQ(folder.ReadFile("old/tomoriva4.html"), "older page");
    EXPECT_FALSE(folder.Exists("old/tomoriva0.html"));
    EXPECT_TRUE(Has(Mas(), "一頁目")) << Mas();
    // Skip also passes over the weekly lists: no /hst/MVNewpub request is made and no
    // tomoriva5.html copy is written.
    for (const std::string& target : Targets()) {
        EXPECT_EQ(target.find("/hst/MVNewpub"), std::string::npos) << target;
    }
    EXPECT_FALSE(folder.Exists("old/tomoriva5.html"));
    EXPECT_TRUE(Has(Mas(), "今月")) << "this month's families still run";
    EXPECT_TRUE(folder.Exists("old/tomoriva1.html"));
}

// Two kinds of cut second page are tried. The first has no Content-Length and ends just before a
// row. The second announces the full size but sends only half.
TEST_F(TomorivaRunTest, AFamilyWithACutPageIsNotPassedOverNextTime) {
    WriteIni("DLLBunko_Checked=False\r\nDLLComic_Checked=True\r\nDLLBooks_Checked=False\r\n");
    const std::string first = MonthlyPage("１月発売", Row("一頁目", "3", "4000000001"));
    const std::string second = MonthlyPage("１月発売", Row("二頁目", "3", "4000000002") +
                                                           Row("二頁目の次", "4", "4000000003"));
    const std::string current = MonthlyPage("１２月発売", Row("今月", "3", "4000000004"));
    FakeResponse unannounced = FakeResponse::Text(second.substr(0, second.find("二頁目の次")));
    unannounced.contentLength = false;
    FakeResponse shortOfItsLength = FakeResponse::Text(second.substr(0, second.size() / 2));
    shortOfItsLength.announcedLength = second.size();
    for (const FakeResponse& cut : {unannounced, shortOfItsLength}) {
        std::filesystem::remove_all(folder / "old");
        std::filesystem::remove(folder / "Kurofel.log");
        std::filesystem::remove(folder / "KurofelMas.csv");
        Route("/hst/MV/kinkan/comic/01_c.html", first);
        server.Route("/hst/MV/kinkan/comic/02_c.html", cut);
        Route("/hst/MV/kinkan/comic_old/01_c.html", current);
        // A copy cut by an earlier run differs from the page.
        std::filesystem::create_directories(folder / "old");
        folder.WriteFile("old/tomoriva4.html", first.substr(0, first.size() / 2));

        Run(december);
        EXPECT_TRUE(Has(Log(), "comic/01_c.html ダウンロード")) << Log();
        // A family with a cut page keeps its older copy, so the next run compares against that
        // copy and reads the family again.
        EXPECT_EQ(folder.ReadFile("old/tomoriva4.html"), first.substr(0, first.size() / 2));
        EXPECT_EQ(folder.ReadFile("old/tomoriva2.html"), current) << "a whole family is kept";

        // The second run gets the whole page. It must not skip, it now reads the row after the
        // cut, and it stores the first page as the copy.
        Route("/hst/MV/kinkan/comic/02_c.html", second);
        Run(december);
        EXPECT_FALSE(Has(Log(), "comic/01_c.html スキップ")) << Log();
        EXPECT_TRUE(Has(Mas(), "二頁目の次")) << Mas();
        EXPECT_EQ(folder.ReadFile("old/tomoriva4.html"), first);
    }
}

TEST_F(TomorivaRunTest, ACopyThatCannotBeWrittenIsAnErrorLineAndLeavesNoCopy) {
    WriteIni("DLLBunko_Checked=False\r\nDLLComic_Checked=True\r\nDLLBooks_Checked=False\r\n");
    const std::string next = MonthlyPage("１月発売", Row("来月", "3", "4000000001"));
    const std::string current = MonthlyPage("１２月発売", Row("今月", "3", "4000000004"));
    Route("/hst/MV/kinkan/comic/01_c.html", next);
    Route("/hst/MV/kinkan/comic_old/01_c.html", current);
    // Folders where the copies belong make their renames fail.
    std::filesystem::create_directories(folder / "old/tomoriva4.html/inside");
    Run(december);
    EXPECT_TRUE(Has(Log(), "比較用ページ保存エラー[tomoriva4.html] - Is a directory (C.ERROR)"))
        << Log();
    EXPECT_EQ(folder.ReadFile("old/tomoriva2.html"), current) << "the run goes on";

    // The first page of a family cannot wait for its end: the older copy goes as well.
    std::filesystem::remove_all(folder / "old");
    // This time the directory blocks old/tomoriva0.html; the error line names that file.
    std::filesystem::create_directories(folder / "old/tomoriva0.html/inside");
    folder.WriteFile("old/tomoriva4.html", "older page");
    Run(december);
    EXPECT_TRUE(Has(Log(), "比較用ページ保存エラー[tomoriva0.html]")) << Log();
    EXPECT_FALSE(folder.Exists("old/tomoriva4.html"));
    // The current-month rows are still written after the save error.
    EXPECT_TRUE(Has(Mas(), "今月")) << Mas();
}

// Only 書籍 is ticked, CheckEdited is on, and only the genre at index 2 is ticked. That genre is
// fetched as genre=3.
TEST_F(TomorivaRunTest, WeeklyListsReadTickedGenresAndStopAtAFailure) {
    WriteIni("DLLBunko_Checked=False\r\nDLLComic_Checked=False\r\nDLLBooks_Checked=True\r\n"
             "CheckEdited_Checked=True\r\n");
    for (std::size_t i = 0; i < genres.Count(); ++i) {
        genres.SetChecked(i, i == 2);
    }
    Route("/hst/MVNewpub?week=0&genre=1", BooksPage("一の本"));
    Route("/hst/MVNewpub?week=0&genre=3", BooksPage("三の本"));
    Route("/hst/MVNewpub?week=1&genre=1", BooksPage("翌週の本"));
    Route("/hst/MVNewpub?week=1&genre=3", BooksPage("翌週三の本"));

    Run(december);

    const std::string mas = Mas();
    // Genre 1 is still requested; its week-0 page becomes the compared copy tomoriva5.html.
    EXPECT_FALSE(Has(mas, "一の本")) << "genre 1 is fetched but not read when unticked";
    // Title, author 著者, publisher 社, price 1000 from "1,000", genre 社会一般, and date 20261205 from
    // 12月5日 in December 2026.
    EXPECT_TRUE(
        Has(mas, "\"三の本\",\"\",\"著者\",\"\",\"\",\"社\",1000,0,\"社会一般\",0,20261205"))
        << mas;
    // The unrouted week-2 page fails and ends the weekly list: six requests in all.
    EXPECT_TRUE(Has(Log(), "week=2&genre=3 失敗")) << Log();
    EXPECT_EQ(server.Requests().size(), 6u);
    EXPECT_EQ(folder.ReadFile("old/tomoriva5.html"), BooksPage("一の本"));

    // With the copy now equal to week 0 genre 1, the second run skips after that single request.
    Run(december);
    EXPECT_TRUE(Has(Log(), "week=0&genre=1 スキップ")) << Log();
    EXPECT_EQ(server.Requests().size(), 7u);
}

// With no Tomoriva.ini, every genre is ticked.
TEST(TomorivaGenreChecksTest, LoadAndSave) {
    test::TempProgramFolder folder;
    TTomorivaGenreChecks checks;
    LoadGenreChecks(checks, folder.Path());
    EXPECT_TRUE(checks.Checked(0) && checks.Checked(21));

    // count=3 limits which keys are read. Checked0=False unticks genre 0. Checked2 in lower-case
    // "true" reads as unticked. Checked5 lies beyond count and is ignored.
    folder.WriteFile(
        "Tomoriva.ini",
        "[Setting]\r\ncount=3\r\nChecked0=False\r\nChecked2=true\r\nChecked5=False\r\n");
    LoadGenreChecks(checks, folder.Path());
    EXPECT_FALSE(checks.Checked(0));
    EXPECT_TRUE(checks.Checked(1)) << "a missing key counts as ticked";
    EXPECT_FALSE(checks.Checked(2));
    EXPECT_TRUE(checks.Checked(5)) << "beyond count";

    // Saving writes all 22 genres with count=22 and True/False values, and a reload gives the same
    // choices.
    SaveGenreChecks(checks, folder.Path());
    TTomorivaGenreChecks reloaded;
    LoadGenreChecks(reloaded, folder.Path());
    for (std::size_t i = 0; i < 22; ++i) {
        EXPECT_EQ(reloaded.Checked(i), checks.Checked(i)) << i;
    }
    const std::string ini = folder.ReadFile("Tomoriva.ini");
    EXPECT_NE(ini.find("count=22"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Checked21=True"), std::string::npos) << ini;
}

} // namespace
} // namespace kurofel
