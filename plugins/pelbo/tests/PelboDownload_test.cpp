/*
 * Runs the download end to end against a fake HTTP server and a temporary program folder, then
 * checks what it leaves: the records file, the list copies under "old/", the log and the requests
 * the server saw. SetUp routes the comic and bunko lists and three item documents; each test
 * changes routes or settings and calls Run once or more, so later runs see the copies earlier ones
 * kept. Stop and Skip are pressed on an engine started in the background while one item request is
 * held unanswered.
 */
#include "plugins/pelbo/PelboDownload.h"

#include "tests/support/Cp932Text.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace kurofel {
namespace {

using test::FakeHttpServer;
using test::FakeResponse;

// Only the first two are routed in SetUp, so every request of the third list fails.
constexpr std::string_view kComic = "/contents/rm/comic.asp";
constexpr std::string_view kBunko = "/contents/rm/bunko.asp";
constexpr std::string_view kTanbi = "/contents/rm/bl.asp";

std::string ItemPath(std::string_view isbn) {
    return "/contents/rm/item.asp?isbn=" + std::string(isbn);
}

// A CP932 list page: one publisher and series heading over the titles.
std::string ListPage(const std::vector<std::string>& isbns, std::string_view stamp = "1") {
    // The stamp line holds markup, so a new stamp changes the page's bytes while its markup-free
    // lines, the ones the unchanged test compares, stay the same.
    std::string page =
        "<HTML><BODY>\r\n<P><SMALL stamp=\"" + std::string(stamp) +
        "\">\r\n新刊予定\r\n</SMALL></P>\r\n<!-- ここからLOOP処理 -->\r\n"
        "<P><B>\r\n【講文社】\r\n</B></P>\r\n<P><B>\r\n★ＫＣコミックス\r\n</B></P>\r\n";
    for (const auto& isbn : isbns) {
        page += "<A HREF=\"" + ItemPath(isbn) + "\">\r\n題" + isbn + "\r\n</A>\r\n";
    }
    // The "index.asp" link after the closing loop comment is refused by PelboItemUrl, so it never
    // becomes an item request.
    return page + "<!-- ここまでLOOP処理 -->\r\n<A HREF=\"/contents/index.asp\">top</A>\r\n"
                  "</BODY></HTML>\r\n";
}

// A UTF-8 item document.
std::string ItemDocument(std::string_view isbn) {
    // The last line closes the root CATALOG element, so the document counts as whole; its date and
    // "¥1,260" reach the record as 20040315 and 1260.
    return test::Utf8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CATALOG>\n<DETAILS>\n<ISBN>" +
                      std::string(isbn) + "</ISBN>\n<PRODUCTNAME>題" + std::string(isbn) +
                      "</PRODUCTNAME>\n<AUTHOR>著者</AUTHOR>\n"
                      "<RELEASEDATE>2004/03/15</RELEASEDATE>\n<LISTPRICE>¥1,260</LISTPRICE>\n"
                      "</DETAILS>\n</CATALOG>\n");
}

class PelboDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteIni("DLLComic_Checked=True\r\nDLLBunko_Checked=True\r\n");
        for (std::string_view isbn : {"4063000001", "4063000002", "4101000003"}) {
            server.Route(ItemPath(isbn), FakeResponse::Text(ItemDocument(isbn)));
        }
        server.Route(std::string(kComic),
                     FakeResponse::Text(ListPage({"4063000001", "4063000002"})));
        server.Route(std::string(kBunko), FakeResponse::Text(ListPage({"4101000003"})));
    }

    void WriteIni(std::string_view setup) {
        // BaseURL points the plug-in at the fake server's root, against which the list and item
        // paths are requested.
        folder.WriteFile("Kurofel.ini", "[TSetup]\r\n" + std::string(setup) +
                                            "[Pelbo]\r\nBaseURL=" + server.Url("") +
                                            "\r\nItemWaitMs=0\r\n");
    }

    // Each call builds and activates a new engine, so nothing but the folder carries over from one
    // Run to the next.
    std::unique_ptr<TPlugInEngine> Engine() {
        auto engine = std::make_unique<TPlugInEngine>(PelboProfile(), folder.Path());
        engine->Activate();
        return engine;
    }

    void Run() { Engine()->ExecDownload(pelbo::DownloadAll); }

    std::vector<std::string> MasLines() const {
        std::vector<std::string> lines;
        if (!folder.Exists("KurofelMas.csv")) {
            return lines;
        }
        const std::string text = folder.ReadFile("KurofelMas.csv");
        // Lines are split at CRLF; text after the last CRLF is not counted, and a missing file
        // gives no lines.
        std::size_t start = 0;
        for (auto end = text.find("\r\n"); end != std::string::npos;
             start = end + 2, end = text.find("\r\n", start)) {
            lines.push_back(text.substr(start, end - start));
        }
        return lines;
    }

    int RequestsFor(std::string_view target) const {
        int count = 0;
        for (const auto& request : server.Requests()) {
            count += request.target == target ? 1 : 0;
        }
        return count;
    }

    std::string Log() const { return folder.ReadFile("Kurofel.log"); }

    FakeHttpServer server;
    test::TempProgramFolder folder;
};

TEST_F(PelboDownloadTest, ReadsEachListAndKeepsItsPage) {
    Run();
    const auto lines = MasLines();
    ASSERT_EQ(lines.size(), 3u);
    // Series and publisher come from the list headings, as the item document has neither; price,
    // date and author come from the item.
    EXPECT_EQ(lines[0], "\"4063000001\",\"題4063000001\",\"\",\"著者\",\"\",\"ＫＣコミックス\","
                        "\"講文社\",1260,79,0,0,20040315,0,0,\"\",\"" +
                            server.Url(ItemPath("4063000001")) + "\"")
        << test::Utf8(lines[0]);
    EXPECT_NE(lines[2].find(",193,"), std::string::npos) << test::Utf8(lines[2]);
    EXPECT_EQ(RequestsFor(ItemPath("4063000001")), 1);
    EXPECT_EQ(folder.ReadFile("old/pelbocomic.html"), ListPage({"4063000001", "4063000002"}));
    EXPECT_EQ(folder.ReadFile("old/pelbobunko.html"), ListPage({"4101000003"}));

    const std::string log = Log();
    EXPECT_NE(log.find("*** Pelbo DLL ***"), std::string::npos);
    EXPECT_NE(log.find(server.Url(kComic) + " ダウンロード"), std::string::npos) << log;
    EXPECT_NE(log.find(server.Url(kBunko) + " ダウンロード"), std::string::npos);
    // The third list shares the comic key; the store does not answer it.
    EXPECT_NE(log.find(server.Url(kTanbi) + " 失敗"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder / "old/pelbotanbi.html"));
}

TEST_F(PelboDownloadTest, AnUnchangedPageIsSkippedUnlessTheCheckIsOff) {
    Run();
    // Only a markup line differs.
    server.Route(std::string(kComic),
                 FakeResponse::Text(ListPage({"4063000001", "4063000002"}, "2")));
    // The second run downloads both lists but reads neither, as only the stamp line changed in one
    // and nothing in the other; the records stay at three.
    Run();
    EXPECT_EQ(MasLines().size(), 3u);
    EXPECT_EQ(RequestsFor(ItemPath("4063000001")), 1);
    EXPECT_NE(Log().find(server.Url(kComic) + " スキップ"), std::string::npos);

    // The new settings check only the comic list and turn the unchanged test off: its two titles
    // are read again, giving five lines, and the bunko list is not requested a third time.
    WriteIni("DLLComic_Checked=True\r\nCheckEdited_Checked=False\r\n");
    Run();
    EXPECT_EQ(RequestsFor(ItemPath("4063000001")), 2);
    EXPECT_EQ(RequestsFor(std::string(kBunko)), 2);
    EXPECT_EQ(MasLines().size(), 5u);
}

TEST_F(PelboDownloadTest, AChangedPageIsReadAgain) {
    Run();
    // Dropping a title changes a text line, so the comic list is read again and its copy replaced,
    // while the unchanged bunko list is not read.
    server.Route(std::string(kComic), FakeResponse::Text(ListPage({"4063000002"})));
    Run();
    EXPECT_EQ(RequestsFor(ItemPath("4063000002")), 2);
    EXPECT_EQ(RequestsFor(ItemPath("4101000003")), 1);
    EXPECT_EQ(folder.ReadFile("old/pelbocomic.html"), ListPage({"4063000002"}));
}

TEST_F(PelboDownloadTest, ABrokenItemWritesNothingAndAMissingOneIsPassedOver) {
    server.Route(ItemPath("4063000001"), FakeResponse::Text("", 404, "Not Found"));
    server.Route(ItemPath("4063000002"),
                 FakeResponse::Text("<CATALOG><ODD>\xE3\x81\x82</ODD></CATALOG>\n"));
    Run();
    // The missing document is asked for three times in all before it is passed over.
    EXPECT_EQ(RequestsFor(ItemPath("4063000001")), 3);
    // The ODD document gives neither ISBN nor title, so it writes no record but logs its unknown
    // tag; only the bunko title is written.
    EXPECT_EQ(MasLines().size(), 1u);
    EXPECT_NE(Log().find("不明タグ[ODD]"), std::string::npos);
}

TEST_F(PelboDownloadTest, ACutItemDocumentWritesNoRecordAndItsListIsReadAgain) {
    const std::string document = ItemDocument("4063000002");
    // The connection closed within the title, and no Content-Length tells it.
    FakeResponse cut = FakeResponse::Text(document.substr(0, document.find("</PRODUCTNAME>") - 2));
    // The cut drops the title's last two bytes and everything after them, so the closing CATALOG
    // line is missing.
    cut.contentLength = false;
    server.Route(ItemPath("4063000002"), cut);
    Run();
    // The first comic title and the bunko title are written, the cut one is not, and no comic copy
    // is kept, so the next run cannot skip that list.
    ASSERT_EQ(MasLines().size(), 2u);
    EXPECT_EQ(MasLines()[1].find("4063000002"), std::string::npos) << test::Utf8(MasLines()[1]);
    EXPECT_FALSE(folder.Exists("old/pelbocomic.html"));
    EXPECT_TRUE(folder.Exists("old/pelbobunko.html"));

    server.Route(ItemPath("4063000002"), FakeResponse::Text(document));
    Run();
    EXPECT_EQ(Log().find(server.Url(kComic) + " スキップ"), std::string::npos) << Log();
    const auto lines = MasLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3].rfind("\"4063000002\",\"題4063000002\",", 0), 0u) << test::Utf8(lines[3]);
    EXPECT_TRUE(folder.Exists("old/pelbocomic.html"));
}

TEST_F(PelboDownloadTest, AListPageThatCameCutIsNeverKept) {
    const std::string page = ListPage({"4063000001", "4063000002"});
    // Half the page under the full announced length is a failed download: no title is read and
    // nothing is kept.
    FakeResponse shortPage = FakeResponse::Text(page.substr(0, page.size() / 2));
    shortPage.announcedLength = page.size();
    server.Route(std::string(kComic), shortPage);
    Run();
    EXPECT_NE(Log().find(server.Url(kComic) + " 失敗"), std::string::npos) << Log();
    EXPECT_EQ(RequestsFor(ItemPath("4063000001")), 0);
    EXPECT_FALSE(folder.Exists("old/pelbocomic.html"));

    // Without a Content-Length the cut shows only in the missing end of the page: the
    // titles before the cut are read, but the page is not kept.
    FakeResponse cutPage = FakeResponse::Text(page.substr(0, page.find("<!-- ここまで")));
    cutPage.contentLength = false;
    server.Route(std::string(kComic), cutPage);
    Run();
    // The cut falls after every link, so the second title is read in this run.
    EXPECT_EQ(RequestsFor(ItemPath("4063000002")), 1);
    EXPECT_FALSE(folder.Exists("old/pelbocomic.html"));

    server.Route(std::string(kComic), FakeResponse::Text(page));
    Run();
    EXPECT_EQ(Log().find(server.Url(kComic) + " スキップ"), std::string::npos) << Log();
    EXPECT_EQ(RequestsFor(ItemPath("4063000002")), 2);
    EXPECT_EQ(folder.ReadFile("old/pelbocomic.html"), page);
}

TEST_F(PelboDownloadTest, ACopyCutByAnEarlierRunCountsAsChanged) {
    const std::string page = ListPage({"4063000001", "4063000002"});
    std::filesystem::create_directories(folder / "old");
    // The copy ends before the first link, so it is shorter than the page, and the list is
    // downloaded, read and its copy replaced.
    folder.WriteFile("old/pelbocomic.html", page.substr(0, page.find("<A HREF")));
    Run();
    EXPECT_NE(Log().find(server.Url(kComic) + " ダウンロード"), std::string::npos) << Log();
    EXPECT_EQ(RequestsFor(ItemPath("4063000002")), 1);
    EXPECT_EQ(folder.ReadFile("old/pelbocomic.html"), page);
}

TEST_F(PelboDownloadTest, ACopyThatCannotBeWrittenIsAnErrorLineAndTheNextListRuns) {
    // A folder where the copy belongs makes its rename fail.
    std::filesystem::create_directories(folder / "old/pelbocomic.html/inside");
    Run();
    const std::string log = Log();
    // The failed save is logged as an error line of its own, the run is not marked as failed, and
    // the comic records are still written.
    EXPECT_NE(log.find("比較用ページ保存エラー[pelbocomic.html] - Is a directory (C.ERROR)"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Pelbo失敗."), std::string::npos) << log;
    EXPECT_EQ(MasLines().size(), 3u);
    EXPECT_EQ(folder.ReadFile("old/pelbobunko.html"), ListPage({"4101000003"}));
    EXPECT_EQ(test::FolderEntries(folder / "old"),
              (std::vector<std::string>{"pelbobunko.html", "pelbocomic.html"}))
        << "no temporary file is left behind";
}

// Stop or Skip pressed while an item document is on its way: the store never answers it,
// so only the button ends it.
void PressDuringItem(FakeHttpServer& server, TPlugInEngine& engine, bool stop) {
    // The first title answers at once and the second never sends its headers, so the run is
    // waiting on that request when the button is pressed.
    server.Route(ItemPath("4063000001"), FakeResponse::Text(ItemDocument("4063000001")));
    FakeResponse stalled = FakeResponse::Text(ItemDocument("4063000002"));
    stalled.headerDelayMs = test::kForever;
    server.Route(ItemPath("4063000002"), stalled);
    ASSERT_TRUE(engine.StartDownload(pelbo::DownloadAll));
    // The list page, the first item and the second.
    ASSERT_TRUE(server.WaitForRequests(3, 60000));
    if (stop) {
        engine.StopClick();
    } else {
        engine.SkipClick();
    }
    engine.WaitForRun();
}

TEST_F(PelboDownloadTest, StopEndsTheRunAndKeepsTheOldPages) {
    server.Route(std::string(kComic),
                 FakeResponse::Text(ListPage({"4063000001", "4063000002", "4101000003"})));
    {
        // The engine lives only in this block and is gone before the folder is checked.
        auto engine = Engine();
        PressDuringItem(server, *engine, true);
    }
    // Stop leaves no comic copy, asks for no further title and no later list, and the bunko list
    // is logged as failed.
    EXPECT_FALSE(std::filesystem::exists(folder / "old/pelbocomic.html"));
    EXPECT_EQ(RequestsFor(ItemPath("4101000003")), 0);
    EXPECT_EQ(RequestsFor(std::string(kBunko)), 0);
    EXPECT_NE(Log().find(server.Url(kBunko) + " 失敗"), std::string::npos);
}

TEST_F(PelboDownloadTest, SkipLeavesOnlyTheCurrentList) {
    server.Route(std::string(kComic),
                 FakeResponse::Text(ListPage({"4063000001", "4063000002", "4063000009"})));
    {
        auto engine = Engine();
        PressDuringItem(server, *engine, false);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "old/pelbocomic.html"));
    EXPECT_EQ(RequestsFor(ItemPath("4063000002")), 1) << "an attempt Skip aborted is not retried";
    EXPECT_EQ(RequestsFor(ItemPath("4063000009")), 0);
    // The next list runs as usual.
    EXPECT_EQ(RequestsFor(ItemPath("4101000003")), 1);
    EXPECT_TRUE(std::filesystem::exists(folder / "old/pelbobunko.html"));
}

} // namespace
} // namespace kurofel
