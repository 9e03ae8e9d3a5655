/*
 * Tests the stores' keyword and ISBN search, first by calling SearchBooks on a two-book catalogue
 * and then through a running SampleStoreServer over HTTP. Each store searches only the books it
 * sells, and keywords always travel as CP932 bytes, as the main program sends them.
 */
#include "samplestore/SearchPages.h"

#include "CatalogueFixture.h"
#include "platform/cp932.h"
#include "samplestore/SampleStoreServer.h"
#include "samplestore/StoreRouter.h"
#include "tests/support/FixedClock.h"

#include <httplib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace kurofel::samplestore {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A comic both stores sell, a book only the first store sells.
Catalogue TwoBooks() {
    // Left at the fixture's defaults; the cases below find it by 見本, 太郎 and コミックス.
    test::FixtureBook comic;
    test::FixtureBook book;
    book.isbn = test::Isbn("479310002");
    book.title = "魔法の庭";
    book.authors = "山田花子";
    book.publisher = "庭園社";
    book.label = "";
    book.category = "00095";
    book.genre = "文芸";
    // Sold by the first store only, so no Pelbo case finds it.
    book.shop = "tomoriva";
    return test::FixtureCatalogue({comic, book});
}

TEST(SearchPages, FindByIsbnOrByEveryWordOfTheKeyword) {
    const Catalogue catalogue = TwoBooks();
    const std::string comic = test::Isbn("479310001");
    const std::string book = test::Isbn("479310002");
    // Each case gives one store and an ISBN, a keyword or both. A given ISBN wins over the
    // keyword, as the hyphenated case shows: 見本 alone would find the comic, yet only the book
    // comes back.
    const struct {
        SearchStore store;
        std::string isbn;
        std::string keyword; // UTF-8, sent as CP932
        std::vector<std::string> found;
    } cases[] = {
        {SearchStore::Tomoriva, book, "", {book}},
        {SearchStore::Tomoriva, "4-7931-0002-" + book.substr(9), "見本", {book}},
        {SearchStore::Pelbo, book, "", {}},
        {SearchStore::Pelbo, comic, "", {comic}},
        {SearchStore::Tomoriva, "", "見本 太郎", {comic}},
        {SearchStore::Tomoriva, "", "庭　花子", {book}},
        {SearchStore::Tomoriva, "", "見本 花子", {}},
        {SearchStore::Pelbo, "", "庭", {}},
        {SearchStore::Pelbo, "", "コミックス", {comic}},
        {SearchStore::Tomoriva, "", "見本+太郎", {comic}},
        {SearchStore::Tomoriva, "", " + ", {}},
    };
    // Every word must match the same book, so 見本 花子 finds nothing. A full-width blank and a "+"
    // also split words, and a keyword made only of blanks and "+" finds nothing rather than
    // everything.
    for (const auto& c : cases) {
        std::vector<std::string> found;
        for (const SampleBook* hit :
             SearchBooks(catalogue, c.store, c.isbn, cp932::FromUtf8(c.keyword))) {
            found.push_back(hit->isbn);
        }
        EXPECT_EQ(found, c.found) << c.isbn << " / " << c.keyword;
    }
}

TEST(SearchPages, BothStoresAnswerTheShopAddressesOverHttp) {
    const Catalogue catalogue = TwoBooks();
    const auto clock = kurofel::test::FixedClock::At(2026, 12, 16, 10, 0, 0);
    SampleStoreServer server(catalogue, clock, [](std::string_view) {});
    // Port 0 lets the system pick a free port, and Bind returns the one it got.
    const int port = server.Bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    std::thread running([&] { server.Run(); });
    httplib::Client client("127.0.0.1", port);
    // Every request goes to one address, and the Host header with the chosen port selects the
    // store.
    const auto get = [&](std::string_view host, const std::string& target) {
        return client.Get(target.c_str(),
                          {{"Host", std::string(host) + ":" + std::to_string(port)}});
    };
    // The keywords as the main program sends them: CP932 bytes, percent-encoded, "+" for a blank.
    const auto byKeyword = get(kTomorivaHost, "/hst/MVdispatch?free=%96%82%96@+%8ER%93c");
    const auto byIsbn = get(kPelboHost, "/cgi-bin/srch/srch_result_book.cgi?aid=&srch=2&pbrg=2"
                                        "&idx=3&dp=10&isbn=" +
                                            test::Isbn("479310001"));
    // Pelbo does not sell the book, so this search must answer 200 with a zero count, not an
    // error.
    const auto nothing =
        get(kPelboHost, "/cgi-bin/srch/srch_result_book.cgi?aid=&idx=3&srch=1&kywd=%96%82%96@");
    // Stop and join before any ASSERT can return early, because destroying a std::thread that is
    // still joinable ends the program.
    server.Stop();
    running.join();

    ASSERT_TRUE(byKeyword);
    EXPECT_EQ(byKeyword->status, 200);
    EXPECT_EQ(byKeyword->get_header_value("Content-Type"), "text/html; charset=Shift_JIS");
    EXPECT_THAT(byKeyword->body, HasSubstr(cp932::FromUtf8("魔法の庭")));
    EXPECT_THAT(byKeyword->body, HasSubstr(cp932::FromUtf8("「魔法 山田」: 1件")));
    ASSERT_TRUE(byIsbn);
    EXPECT_THAT(byIsbn->body, HasSubstr(cp932::FromUtf8("見本の本")));
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->status, 200);
    EXPECT_THAT(nothing->body, HasSubstr(cp932::FromUtf8(": 0件")));
    EXPECT_THAT(nothing->body, Not(HasSubstr(cp932::FromUtf8("魔法の庭"))));
}

} // namespace
} // namespace kurofel::samplestore
