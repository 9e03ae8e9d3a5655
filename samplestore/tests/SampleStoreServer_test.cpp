/*
 * Tests that run the server on a loopback port in a background thread and talk to it through an
 * httplib client. Each test binds port 0, starts Run on a thread, sends its requests, then calls
 * Stop and joins before checking the answers, so no check races the server. The store that answers
 * is chosen by the Host header of each request.
 */
#include "samplestore/SampleStoreServer.h"

#include "CatalogueFixture.h"
#include "platform/cp932.h"
#include "tests/support/FixedClock.h"

#include <httplib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace kurofel::samplestore {
namespace {

using ::testing::HasSubstr;

TEST(SampleStoreServer, AnswersBothStoresOnOnePortByHost) {
    const auto catalogue = test::FixtureCatalogue({test::FixtureBook{}});
    // With the clock at 16 December 2026, the fixture book (days 0) is on page 1 of this month's
    // comic list.
    const auto clock = kurofel::test::FixedClock::At(2026, 12, 16, 10, 0, 0);
    // The log callback runs on the server's threads, so the vector is guarded by a mutex.
    std::mutex logMutex;
    std::vector<std::string> log;
    SampleStoreServer server(catalogue, clock, [&](std::string_view line) {
        const std::lock_guard lock(logMutex);
        log.emplace_back(line);
    });
    const int port = server.Bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    std::thread running([&] { server.Run(); });

    httplib::Client client("127.0.0.1", port);
    const auto get = [&](const std::string& host, const std::string& target) {
        return client.Get(target.c_str(), {{"Host", host + ":" + std::to_string(port)}});
    };

    const auto list = get("tomo-riva.localhost", "/hst/MV/kinkan/comic_old/01_c.html");
    // The catalogue holds one book, so page 2 lies beyond the last and answers 404.
    const auto missing = get("tomo-riva.localhost", "/hst/MV/kinkan/comic_old/02_c.html");
    const auto item =
        get("pelbo.localhost", "/contents/rm/item.asp?isbn=" + test::Isbn("479310001"));
    // A host that is neither store answers 404.
    const auto otherHost = get("localhost", "/");
    server.Stop();
    running.join();

    ASSERT_TRUE(list);
    EXPECT_EQ(list->status, 200);
    EXPECT_EQ(list->get_header_value("Content-Type"), "text/html; charset=Shift_JIS");
    EXPECT_THAT(list->body, HasSubstr(cp932::FromUtf8("近刊情報　１２月発売のコミック")));
    EXPECT_THAT(list->body, HasSubstr(cp932::FromUtf8("見本の本")));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->status, 200);
    EXPECT_EQ(item->get_header_value("Content-Type"), "text/xml; charset=UTF-8");
    EXPECT_THAT(item->body, HasSubstr("<PRODUCTNAME>見本の本</PRODUCTNAME>"));
    ASSERT_TRUE(otherHost);
    EXPECT_EQ(otherHost->status, 404);

    const std::lock_guard lock(logMutex);
    // A request's line is logged after its answer has gone out, so the next request may be
    // logged first.
    ASSERT_EQ(log.size(), 4u);
    // Contains, not an exact order, because of the late logging noted above.
    EXPECT_THAT(log, ::testing::Contains("GET tomo-riva.localhost:" + std::to_string(port) +
                                         " /hst/MV/kinkan/comic_old/02_c.html 404"));
}

TEST(SampleStoreServer, AnAnswerToBreakOffStopsHalfwayOnce) {
    const auto catalogue = test::FixtureCatalogue({test::FixtureBook{}});
    const auto clock = kurofel::test::FixedClock::At(2026, 12, 16, 10, 0, 0);
    SampleStoreServer server(catalogue, clock);
    const std::string target = "/contents/rm/item.asp?isbn=" + test::Isbn("479310001");
    // Registered before Bind and Run, so the first request for the target is the one cut.
    server.BreakOffOnce(target);
    const int port = server.Bind("127.0.0.1", 0);
    std::thread running([&] { server.Run(); });

    httplib::Client client("127.0.0.1", port);
    const httplib::Headers host{{"Host", "pelbo.localhost:" + std::to_string(port)}};
    const auto cut = client.Get(target.c_str(), host);
    const auto whole = client.Get(target.c_str(), host);
    server.Stop();
    running.join();

    ASSERT_TRUE(cut);
    ASSERT_TRUE(whole);
    EXPECT_EQ(cut->status, 200);
    // With neither length header, the client reads the cut body until the connection closes.
    EXPECT_FALSE(cut->has_header("Content-Length"));
    EXPECT_FALSE(cut->has_header("Transfer-Encoding"));
    // The cut answer holds the first half of the whole body, the size halved by integer division.
    EXPECT_EQ(cut->body, whole->body.substr(0, whole->body.size() / 2));
    EXPECT_THAT(whole->body, HasSubstr("</CATALOG>"));
}

TEST(SampleStoreServer, BusyPortIsAnError) {
    const Catalogue catalogue;
    SampleStoreServer first(catalogue, SystemClock());
    const int port = first.Bind("127.0.0.1", 0);
    SampleStoreServer second(catalogue, SystemClock());
    // The first server is bound but never run; binding its port again must throw.
    EXPECT_THROW(second.Bind("127.0.0.1", port), Exception);
}

} // namespace
} // namespace kurofel::samplestore
