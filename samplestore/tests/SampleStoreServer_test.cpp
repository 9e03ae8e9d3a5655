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
    const auto clock = kurofel::test::FixedClock::At(2026, 12, 16, 10, 0, 0);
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
    const auto missing = get("tomo-riva.localhost", "/hst/MV/kinkan/comic_old/02_c.html");
    const auto item =
        get("pelbo.localhost", "/contents/rm/item.asp?isbn=" + test::Isbn("479310001"));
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
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1], "GET tomo-riva.localhost:" + std::to_string(port) +
                          " /hst/MV/kinkan/comic_old/02_c.html 404");
}

TEST(SampleStoreServer, BusyPortIsAnError) {
    const Catalogue catalogue;
    SampleStoreServer first(catalogue, SystemClock());
    const int port = first.Bind("127.0.0.1", 0);
    SampleStoreServer second(catalogue, SystemClock());
    EXPECT_THROW(second.Bind("127.0.0.1", port), Exception);
}

} // namespace
} // namespace kurofel::samplestore
