#include "plugins/core/PlugInEngine.h"

#include "common/Exceptions.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

namespace kurofel {
namespace {

using test::FakeChunk;
using test::FakeHttpServer;
using test::FakeResponse;
using test::kForever;

class PlugInEngineTest : public ::testing::Test {
protected:
    void WriteIni(std::string_view text) { folder.WriteFile("Kurofel.ini", text); }

    std::unique_ptr<TPlugInEngine> Engine(const PlugInProfile& profile = TomorivaProfile()) {
        auto engine = std::make_unique<TPlugInEngine>(profile, folder.Path());
        engine->Activate();
        return engine;
    }

    std::filesystem::path Page() const { return folder / "page.html"; }

    // The latest status text the engine queued, and every queued event of a kind.
    static std::string LastStatus(const std::vector<PlugInEvent>& events) {
        std::string text;
        for (const auto& e : events) {
            if (e.kind == PlugInEvent::Kind::StatusText) {
                text = e.Text;
            }
        }
        return text;
    }
    static std::vector<PlugInEvent> OfKind(const std::vector<PlugInEvent>& events,
                                           PlugInEvent::Kind kind) {
        std::vector<PlugInEvent> found;
        for (const auto& e : events) {
            if (e.kind == kind) {
                found.push_back(e);
            }
        }
        return found;
    }

    static bool IsAborted(const std::string& status) {
        return status == "page.html: 200 Aborted" || status == "page.html: 0 Aborted";
    }

    std::string Log() const { return folder.ReadFile("Kurofel.log"); }

    test::ScopedEnv noProxy{"http_proxy", nullptr};
    test::ScopedEnv noUpperProxy{"HTTP_PROXY", nullptr};
    test::TempProgramFolder folder;
    FakeHttpServer server;
};

TEST_F(PlugInEngineTest, FetchStoresTheBodyWithTheStoreHeaders) {
    server.Route("/list.html", FakeResponse::Text("<html>本</html>"));
    auto engine = Engine();

    EXPECT_EQ(engine->GetHttpFile(server.Url("/list.html"), Page()), 15);
    EXPECT_EQ(folder.ReadFile("page.html"), "<html>本</html>");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Mozilla/4.0 (compatible)");
    EXPECT_EQ(requests[0].Header("Accept"),
              "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    EXPECT_EQ(requests[0].Header("Pragma"), std::nullopt);
    EXPECT_EQ(requests[0].Header("Cache-Control"), std::nullopt);

    const auto events = engine->Progress().Take();
    EXPECT_EQ(LastStatus(events), "Received 15 bytes");
    const auto hints = OfKind(events, PlugInEvent::Kind::StatusHint);
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0].Text, server.Url("/list.html"));

    auto pelbo = Engine(PelboProfile());
    EXPECT_EQ(pelbo->GetHttpFile(server.Url("/list.html"), Page()), 15);
    EXPECT_EQ(server.Requests().back().Header("User-Agent"), "Mozilla/3.0 (compatible)");
}

TEST_F(PlugInEngineTest, FailedFetchesGiveZeroAndLeaveNoFile) {
    server.Route("/empty", FakeResponse::Text(""));
    server.Route("/gone", FakeResponse::Text("gone", 410, "Gone"));
    server.Route("/redirect-ftp", FakeResponse::Redirect("ftp://127.0.0.1/x"));
    struct Case {
        std::string url;
        std::string status;
    };
    const Case cases[] = {
        {server.Url("/missing"), "page.html: 404 Not Found"},
        {server.Url("/gone"), "page.html: 410 Gone"},
        {server.Url("/empty"), "page.html: 200 Empty document"},
        {server.Url("/redirect-ftp"), ""},
        {"file:///etc/hostname", ""},
    };
    auto engine = Engine();
    for (const auto& c : cases) {
        folder.WriteFile("page.html", "old contents");
        EXPECT_EQ(engine->GetHttpFile(c.url, Page()), 0) << c.url;
        EXPECT_FALSE(folder.Exists("page.html")) << c.url;
        const std::string status = LastStatus(engine->Progress().Take());
        if (!c.status.empty()) {
            EXPECT_EQ(status, c.status) << c.url;
        } else {
            EXPECT_TRUE(status.starts_with("page.html: ")) << status;
        }
    }
}

TEST_F(PlugInEngineTest, AnAnswerThatEndsBeforeItsLengthIsAFailedFetch) {
    FakeResponse shortBody = FakeResponse::Text("<html><body>half");
    shortBody.announcedLength = 40;
    server.Route("/short", shortBody);
    FakeResponse shortChunks = FakeResponse::Pieces({{0, "<html>"}, {50, "<body>half"}});
    shortChunks.announcedLength = 40;
    server.Route("/short-pieces", shortChunks);
    server.Route("/whole", FakeResponse::Text("<html></html>"));
    // The connection closes where the body ends; only the document itself can tell.
    FakeResponse unannounced = FakeResponse::Text("<html><body>half");
    unannounced.contentLength = false;
    server.Route("/unannounced", unannounced);
    struct Case {
        const char* target;
        std::int64_t bytes;
        bool endedEarly;
    };
    const Case cases[] = {
        {"/short", 0, true},         {"/short-pieces", 0, true}, {"/whole", 13, false},
        {"/unannounced", 16, false}, {"/missing", 0, false},
    };
    auto engine = Engine();
    for (const auto& c : cases) {
        folder.WriteFile("page.html", "old contents");
        EXPECT_EQ(engine->GetHttpFile(server.Url(c.target), Page()), c.bytes) << c.target;
        EXPECT_EQ(folder.Exists("page.html"), c.bytes > 0) << c.target;
        EXPECT_EQ(engine->LastFetchEndedEarly(), c.endedEarly) << c.target;
    }
}

TEST_F(PlugInEngineTest, APageCopyThatCannotBeWrittenIsAnErrorLine) {
    folder.WriteFile("page.html", "<html></html>");
    std::filesystem::create_directories(folder / "old");
    auto engine = Engine();
    EXPECT_TRUE(engine->KeepPageCopy(Page(), folder / "old" / "list.html"));
    EXPECT_EQ(folder.ReadFile("old/list.html"), "<html></html>");

    EXPECT_FALSE(engine->KeepPageCopy(Page(), folder / "gone" / "list.html"));
    EXPECT_NE(Log().find("比較用ページ保存エラー[list.html] - No such file or directory (C.ERROR)"),
              std::string::npos)
        << Log();
}

TEST_F(PlugInEngineTest, ProgressShowsTheBytesReceivedSoFar) {
    server.Route("/slow", FakeResponse::Pieces({{0, "abc"}, {100, "defg"}}));
    auto engine = Engine();
    ASSERT_EQ(engine->GetHttpFile(server.Url("/slow"), Page()), 7);
    // The window would have shown "page.html: 3 Bytes" and "page.html: 7 Bytes"; the queue
    // keeps only the latest of the texts in a row, which is the final one.
    EXPECT_EQ(LastStatus(engine->Progress().Take()), "Received 7 bytes");
}

TEST_F(PlugInEngineTest, IdleTimeOutCountsFromTheLastByte) {
    WriteIni("[TSetup]\r\nTimeOut_Text=1\r\n");
    FakeResponse trickle;
    for (int i = 0; i < 8; ++i) {
        trickle.chunks.push_back({200, "x"});
    }
    server.Route("/trickle", trickle);
    server.Route("/stall", FakeResponse::Pieces({{0, "first"}, {kForever, "never"}}));
    FakeResponse silent = FakeResponse::Text("late");
    silent.headerDelayMs = kForever;
    server.Route("/silent", silent);
    auto engine = Engine();

    // Eight bytes 200 ms apart take longer than the time-out but are never silent that long.
    EXPECT_EQ(engine->GetHttpFile(server.Url("/trickle"), Page()), 8);
    EXPECT_EQ(folder.ReadFile("page.html"), "xxxxxxxx");
    engine->Progress().Take();

    EXPECT_EQ(engine->GetHttpFile(server.Url("/stall"), Page()), 0);
    EXPECT_FALSE(folder.Exists("page.html"));
    EXPECT_EQ(LastStatus(engine->Progress().Take()), "page.html: 200 Timeout");

    EXPECT_EQ(engine->GetHttpFile(server.Url("/silent"), Page()), 0);
    EXPECT_EQ(LastStatus(engine->Progress().Take()), "page.html: 0 Timeout");
}

TEST_F(PlugInEngineTest, StopAbortsAStalledRequestAndEndsTheRun) {
    server.Route("/stall", FakeResponse::Pieces({{0, "first"}, {kForever, "never"}}));
    server.Route("/next", FakeResponse::Text("next"));
    std::promise<std::int64_t> fetched;
    std::int64_t afterStop = -1;
    {
        auto engine = Engine();
        engine->StartDownload([&](TPlugInEngine& e) {
            fetched.set_value(e.GetHttpFile(server.Url("/stall"), Page()));
            afterStop = e.GetHttpFile(server.Url("/next"), folder / "next.html");
        });
        ASSERT_TRUE(server.WaitForRequests(1));
        engine->StopClick();
        engine->WaitForRun();

        EXPECT_EQ(fetched.get_future().get(), 0);
        EXPECT_EQ(afterStop, 0);
        EXPECT_FALSE(folder.Exists("page.html"));
        EXPECT_FALSE(folder.Exists("next.html"));
        EXPECT_EQ(server.Requests().size(), 1u);

        const auto events = engine->Progress().Take();
        // The code is 200 once the headers have come in, 0 when Stop was quicker.
        EXPECT_TRUE(IsAborted(LastStatus(events))) << LastStatus(events);
        const auto buttons = OfKind(events, PlugInEvent::Kind::Buttons);
        ASSERT_FALSE(buttons.empty());
        EXPECT_EQ(buttons.back().Buttons, (PlugInButtons{false, false, false, false}));
        EXPECT_FALSE(OfKind(events, PlugInEvent::Kind::RunFinished).empty());
    }
    const std::string log = Log();
    const auto stop = log.find("停止ボタン押下\r\n");
    ASSERT_NE(stop, std::string::npos) << log;
    EXPECT_NE(log.find("--- END ---", stop), std::string::npos) << log;
}

TEST_F(PlugInEngineTest, SkipAbortsOnlyTheRequestInProgress) {
    server.Route("/stall", FakeResponse::Pieces({{0, "first"}, {kForever, "never"}}));
    // Half of it comes at once; the rest only once the test has clicked again.
    server.Route("/next", FakeResponse::Pieces({{0, "ne"}, {test::kUntilReleased, "xt"}}));
    std::promise<std::int64_t> fetched;
    bool skipSeen = false;
    std::int64_t afterSkip = -1;
    std::int64_t afterClear = -1;
    auto engine = Engine();
    engine->Progress().SetPanelCaption("来月の文庫");
    engine->StartDownload([&](TPlugInEngine& e) {
        fetched.set_value(e.GetHttpFile(server.Url("/stall"), Page()));
        skipSeen = e.SkipRequested();
        // Skip only ends what the run makes of it; later requests still go out.
        afterSkip = e.GetHttpFile(server.Url("/next"), folder / "next.html");
        e.ClearSkip();
        afterClear = e.GetHttpFile(server.Url("/stall"), Page());
    });
    ASSERT_TRUE(server.WaitForRequests(1, 60000));
    engine->SkipClick();
    // A second click, as a double click gives, while the run's next request is on its
    // way: the Skip is still set, so it is the same Skip and aborts nothing more.
    ASSERT_TRUE(server.WaitForRequests(2, 60000));
    engine->SkipClick();
    server.Release();
    // Once the run has cleared it, a new Skip aborts again.
    ASSERT_TRUE(server.WaitForRequests(3, 60000));
    engine->SkipClick();
    engine->WaitForRun();

    EXPECT_EQ(fetched.get_future().get(), 0);
    EXPECT_TRUE(skipSeen);
    EXPECT_EQ(afterSkip, 4);
    EXPECT_EQ(folder.ReadFile("next.html"), "next");
    EXPECT_EQ(afterClear, 0);
    EXPECT_FALSE(folder.Exists("page.html"));
    EXPECT_EQ(engine->Progress().PanelCaption(), "来月の文庫スキップ...");
    // The run's status texts: the first request aborted, the next received whole, the
    // last aborted again.
    std::vector<std::string> outcomes;
    for (const auto& e : OfKind(engine->Progress().Take(), PlugInEvent::Kind::StatusText)) {
        if (IsAborted(e.Text) || e.Text.starts_with("Received")) {
            outcomes.push_back(IsAborted(e.Text) ? "aborted" : e.Text);
        }
    }
    EXPECT_EQ(outcomes, (std::vector<std::string>{"aborted", "Received 4 bytes", "aborted"}));
    const std::string log = Log();
    std::size_t clicks = 0;
    for (auto at = log.find("スキップボタン押下\r\n"); at != std::string::npos;
         at = log.find("スキップボタン押下\r\n", at + 1)) {
        ++clicks;
    }
    EXPECT_EQ(clicks, 3u) << "every click is logged";
}

TEST_F(PlugInEngineTest, StopBeforeARequestLeavesTheFileAlone) {
    server.Route("/page", FakeResponse::Text("page"));
    auto engine = Engine();
    engine->StopClick();
    folder.WriteFile("page.html", "kept");
    EXPECT_EQ(engine->GetHttpFile(server.Url("/page"), Page()), 0);
    EXPECT_EQ(folder.ReadFile("page.html"), "kept");
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(PlugInEngineTest, ProxyFromTheSettingsGetsTheAbsoluteAddress) {
    server.Route("http://store.invalid/hst/list.html", FakeResponse::Text("via proxy"));
    WriteIni("[TSetup]\r\nUseProxy_Checked=True\r\nProxyServer_Text=127.0.0.1\r\nProxyPort_Text=" +
             std::to_string(server.Port()) + "\r\n");
    auto engine = Engine(PelboProfile());
    EXPECT_EQ(engine->GetHttpFile("http://store.invalid/hst/list.html", Page()), 9);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "http://store.invalid/hst/list.html");
    EXPECT_EQ(requests[0].Header("Pragma"), std::nullopt);
}

TEST_F(PlugInEngineTest, EnvironmentProxyOnlyWithUseIEProxy) {
    FakeHttpServer store;
    store.Route("/page", FakeResponse::Text("direct"));
    server.Route(store.Url("/page"), FakeResponse::Text("proxied"));
    test::ScopedEnv desktopProxy("http_proxy", ("http://" + server.Address() + "/").c_str());

    // Without the setting libcurl must not take the variable up by itself.
    auto direct = Engine();
    EXPECT_EQ(direct->GetHttpFile(store.Url("/page"), Page()), 6);
    EXPECT_EQ(folder.ReadFile("page.html"), "direct");
    EXPECT_TRUE(server.Requests().empty());

    WriteIni("[TSetup]\r\nUseIEProxy_Checked=True\r\n");
    auto proxied = Engine();
    EXPECT_EQ(proxied->GetHttpFile(store.Url("/page"), Page()), 7);
    EXPECT_EQ(folder.ReadFile("page.html"), "proxied");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].target, store.Url("/page"));
}

TEST_F(PlugInEngineTest, RedirectsAreFollowedUpToFive) {
    for (int i = 0; i < 6; ++i) {
        server.Route("/r" + std::to_string(i),
                     FakeResponse::Redirect(server.Url("/r" + std::to_string(i + 1))));
    }
    server.Route("/r6", FakeResponse::Text("end"));
    auto engine = Engine();

    EXPECT_EQ(engine->GetHttpFile(server.Url("/r1"), Page()), 3);
    EXPECT_EQ(folder.ReadFile("page.html"), "end");
    EXPECT_EQ(server.Requests().size(), 6u);

    EXPECT_EQ(engine->GetHttpFile(server.Url("/r0"), Page()), 0);
    EXPECT_FALSE(folder.Exists("page.html"));
    EXPECT_EQ(server.Requests().size(), 12u);
}

TEST_F(PlugInEngineTest, SizeCapFailsALargerDocument) {
    WriteIni("[Tomoriva]\r\nMaxFileBytes=1000\r\n");
    server.Route("/fits", FakeResponse::Text(std::string(1000, 'a')));
    server.Route("/declared", FakeResponse::Text(std::string(1001, 'a')));
    FakeResponse undeclared = FakeResponse::Text(std::string(1001, 'a'));
    undeclared.contentLength = false;
    server.Route("/undeclared", undeclared);
    auto engine = Engine();

    EXPECT_EQ(engine->GetHttpFile(server.Url("/fits"), Page()), 1000);
    for (const char* target : {"/declared", "/undeclared"}) {
        EXPECT_EQ(engine->GetHttpFile(server.Url(target), Page()), 0) << target;
        EXPECT_FALSE(folder.Exists("page.html")) << target;
    }
}

TEST_F(PlugInEngineTest, CookiesLastOneRequest) {
    FakeResponse login = FakeResponse::Redirect("/list");
    login.headers.push_back({"Set-Cookie", "session=abc; Path=/"});
    server.Route("/login", login);
    server.Route("/list", FakeResponse::Text("list"));

    auto tomoriva = Engine();
    ASSERT_EQ(tomoriva->GetHttpFile(server.Url("/login"), Page()), 4);
    ASSERT_EQ(tomoriva->GetHttpFile(server.Url("/list"), Page()), 4);
    auto pelbo = Engine(PelboProfile());
    ASSERT_EQ(pelbo->GetHttpFile(server.Url("/login"), Page()), 4);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[1].Header("Cookie"), "session=abc");
    EXPECT_EQ(requests[2].Header("Cookie"), std::nullopt);
    EXPECT_EQ(requests[4].Header("Cookie"), std::nullopt);
}

TEST_F(PlugInEngineTest, LocalhostSubdomainsReachTheLoopback) {
    server.Route("/", FakeResponse::Text("top"));
    auto engine = Engine();
    EXPECT_EQ(engine->GetHttpFile(
                  "http://tomo-riva.localhost:" + std::to_string(server.Port()) + "/", Page()),
              3);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Header("Host"),
              "tomo-riva.localhost:" + std::to_string(server.Port()));
}

TEST_F(PlugInEngineTest, PauseHoldsTheRunAtItsNextTestUntilResume) {
    std::promise<void> reached;
    std::atomic<bool> passed{false};
    auto engine = Engine();
    engine->PauseClick();
    engine->StartDownload([&](TPlugInEngine& e) {
        reached.set_value();
        e.ProcessMessages();
        passed = true;
    });
    reached.get_future().wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(passed);

    engine->PlayClick();
    engine->WaitForRun();
    EXPECT_TRUE(passed);

    std::vector<PlugInButtons> shown;
    for (const auto& e : OfKind(engine->Progress().Take(), PlugInEvent::Kind::Buttons)) {
        shown.push_back(e.Buttons);
    }
    const std::vector<PlugInButtons> expected = {
        {true, true, true, false},   // paused: Resume on, Pause off
        {true, true, true, false},   // the run starts while paused
        {false, true, true, true},   // resumed
        {false, false, false, false} // finished
    };
    EXPECT_EQ(shown, expected);
}

TEST_F(PlugInEngineTest, StopDuringAPauseEndsItWithoutEnablingPause) {
    std::promise<void> reached;
    bool stopSeen = false;
    auto engine = Engine();
    engine->StartDownload([&](TPlugInEngine& e) {
        reached.set_value();
        while (!e.StopRequested()) {
            e.Sleep(10);
        }
        stopSeen = true;
    });
    reached.get_future().wait();
    engine->PauseClick();
    engine->StopClick();
    engine->WaitForRun();
    EXPECT_TRUE(stopSeen);

    const auto buttons = OfKind(engine->Progress().Take(), PlugInEvent::Kind::Buttons);
    ASSERT_GE(buttons.size(), 2u);
    for (std::size_t i = buttons.size() - 2; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i].Buttons, (PlugInButtons{false, false, false, false}));
    }
    // Pause after Stop changes nothing.
    engine->PauseClick();
    EXPECT_TRUE(engine->Progress().Take().empty());
}

TEST_F(PlugInEngineTest, SkipEndsAPauseAndTheWaitBetweenRequests) {
    // A wait that only Skip can end in the test's lifetime.
    WriteIni("[Pelbo]\r\nItemWaitMs=2000000000\r\n");
    std::promise<void> waiting;
    bool skipSeen = false;
    auto engine = Engine(PelboProfile());
    engine->StartDownload([&](TPlugInEngine& e) {
        waiting.set_value();
        e.WaitBetweenRequests();
        skipSeen = e.SkipRequested();
    });
    waiting.get_future().wait();
    engine->PauseClick();
    engine->SkipClick();
    engine->WaitForRun();
    EXPECT_TRUE(skipSeen);
}

TEST_F(PlugInEngineTest, StopEndsTheWaitBetweenRequests) {
    WriteIni("[Tomoriva]\r\nPageWaitMs=2000000000\r\n");
    std::promise<void> waiting;
    bool stopSeen = false;
    auto engine = Engine();
    engine->StartDownload([&](TPlugInEngine& e) {
        waiting.set_value();
        e.WaitBetweenRequests();
        stopSeen = e.StopRequested();
    });
    waiting.get_future().wait();
    engine->StopClick();
    engine->WaitForRun();
    EXPECT_TRUE(stopSeen);
}

TEST_F(PlugInEngineTest, RunLogsItsTitleAndPagesAndMakesTheOldFolder) {
    {
        auto engine = Engine();
        engine->ExecDownload([](TPlugInEngine& e) {
            e.LogPage("http://user:secret@tomo-riva.localhost:18080/a.html",
                      PageOutcome::Downloaded);
            e.LogPage("http://tomo-riva.localhost:18080/b.html", PageOutcome::Unchanged);
            e.LogPage("http://tomo-riva.localhost:18080/c.html", PageOutcome::Failed);
        });
        const auto events = engine->Progress().Take();
        EXPECT_FALSE(OfKind(events, PlugInEvent::Kind::MemoClear).empty());
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().kind, PlugInEvent::Kind::RunFinished);
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder / "old"));
    const std::string log = Log();
    EXPECT_EQ(log.rfind("--- START ---\t", 0), 0u) << log;
    EXPECT_NE(log.find("\r\nVersion "), std::string::npos) << log;
    EXPECT_NE(log.find("\r\n*** トモリバDLL ***\r\n"
                       "http://tomo-riva.localhost:18080/a.html ダウンロード\r\n"
                       "http://tomo-riva.localhost:18080/b.html スキップ\r\n"
                       "http://tomo-riva.localhost:18080/c.html 失敗\r\n"
                       "--- END ---\t"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("secret"), std::string::npos);
}

// The plug-in's exit status: a run fails when it read no page of the store, or broke off;
// its reason names the first request that failed, or what broke it off.
TEST_F(PlugInEngineTest, ARunFailsWhenNoPageCameOrItBrokeOff) {
    server.Route("/list.html", FakeResponse::Text("<html></html>"));
    const std::string refused = "http://127.0.0.1:1/list.html";
    const std::string missing = server.Url("/missing.html");
    const std::string found = server.Url("/list.html");
    const struct {
        const char* what;
        PlugInRun run;
        bool failed;
        std::string reason; // a part of it
    } cases[] = {
        {"nothing asked", [](TPlugInEngine&) {}, false, ""},
        {"every request failed",
         [&](TPlugInEngine& e) {
             e.GetHttpFile(missing, Page());
             e.GetHttpFile(refused, Page());
         },
         true, "ストアのページを1つも読めませんでした (" + missing + ": 404 "},
        {"some pages came",
         [&](TPlugInEngine& e) {
             e.GetHttpFile(missing, Page());
             e.GetHttpFile(found, Page());
         },
         false, ""},
        {"stopped before asking",
         [&](TPlugInEngine& e) {
             e.StopClick();
             e.GetHttpFile(refused, Page());
         },
         false, ""},
        {"records not written",
         [&](TPlugInEngine& e) {
             e.GetHttpFile(found, Page());
             std::filesystem::create_directory(e.MasFileName());
             e.AppendRecords({KurofelMasRecord{}});
         },
         true, "KurofelMas.csv"},
    };
    auto engine = Engine();
    for (const auto& c : cases) {
        engine->ExecDownload(c.run);
        EXPECT_EQ(engine->RunFailed(), c.failed) << c.what;
        const std::string reason = engine->FailureReason();
        EXPECT_EQ(reason.empty(), !c.failed) << c.what;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
    }
}

TEST_F(PlugInEngineTest, RunExceptionsPerPlugIn) {
    const auto failing = [](TPlugInEngine&) { throw std::runtime_error("壊れたページ"); };
    {
        auto pelbo = Engine(PelboProfile());
        pelbo->ExecDownload(failing);
        const auto events = pelbo->Progress().Take();
        EXPECT_TRUE(OfKind(events, PlugInEvent::Kind::ExceptionShown).empty());
        const auto captions = OfKind(events, PlugInEvent::Kind::PanelCaption);
        ASSERT_EQ(captions.size(), 1u);
        EXPECT_EQ(captions[0].Text, "Pelboダウンロード");
    }
    {
        auto tomoriva = Engine();
        tomoriva->ExecDownload(failing);
        const auto events = tomoriva->Progress().Take();
        EXPECT_EQ(OfKind(events, PlugInEvent::Kind::ExceptionShown).size(), 1u);
        EXPECT_EQ(LastStatus(events), "壊れたページ");
        const auto hints = OfKind(events, PlugInEvent::Kind::StatusHint);
        ASSERT_EQ(hints.size(), 1u);
        EXPECT_EQ(hints[0].Text, "壊れたページ");
        EXPECT_EQ(OfKind(events, PlugInEvent::Kind::PanelCaption).size(), 0u);
        EXPECT_EQ(OfKind(events, PlugInEvent::Kind::Buttons).back().Buttons,
                  (PlugInButtons{false, false, false, false}));
    }
    const std::string log = Log();
    EXPECT_NE(log.find("\r\n*** Pelbo DLL ***\r\nKurofel.log: Pelbo失敗. (C.ERROR)\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Kurofel.log: 壊れたページ (C.ERROR)"),
              log.rfind("Kurofel.log: 壊れたページ (C.ERROR)"));
    EXPECT_NE(log.find("\r\n*** トモリバDLL ***\r\nKurofel.log: 壊れたページ (C.ERROR)\r\n"),
              std::string::npos)
        << log;
}

TEST_F(PlugInEngineTest, MemoIsClearedBeforeATitleWhenItHoldsMoreThan100Lines) {
    TPlugInProgress progress;
    for (int i = 1; i <= 101; ++i) {
        progress.AddMemoTitle("title " + std::to_string(i));
    }
    auto events = progress.Take();
    EXPECT_EQ(OfKind(events, PlugInEvent::Kind::MemoLine).size(), 101u);
    EXPECT_TRUE(OfKind(events, PlugInEvent::Kind::MemoClear).empty());

    progress.AddMemoTitle("title 102");
    events = progress.Take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, PlugInEvent::Kind::MemoClear);
    EXPECT_EQ(events[1].Text, "title 102");
}

TEST_F(PlugInEngineTest, TempFilesLieInAPrivateFolder) {
    auto engine = Engine();
    const auto file = engine->TempFile("Tomoriva.html");
    EXPECT_EQ(file.filename(), "Tomoriva.html");
    const auto status = std::filesystem::status(file.parent_path());
    EXPECT_EQ(status.permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

TEST_F(PlugInEngineTest, FetchNeverWritesThroughASymbolicLink) {
    server.Route("/page", FakeResponse::Text("page"));
    folder.WriteFile("target.txt", "precious");
    std::filesystem::create_symlink(folder / "target.txt", Page());
    auto engine = Engine();
    EXPECT_THROW(engine->GetHttpFile(server.Url("/page"), Page()), EInOutError);
    EXPECT_EQ(folder.ReadFile("target.txt"), "precious");
}

} // namespace
} // namespace kurofel
