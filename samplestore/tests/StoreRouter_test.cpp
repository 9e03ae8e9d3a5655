/*
 * Tests RouteStoreRequest, which turns a Host header, a path and query parameters into a StorePage
 * for a given day. The first test walks a table of addresses and checks each page's status and a
 * line of text the page must contain. The second checks that list pages show only their own
 * store's books and carry a generation line that follows the generation argument.
 */
#include "samplestore/StoreRouter.h"

#include "CatalogueFixture.h"
#include "platform/cp932.h"
#include "samplestore/PelboPages.h"
#include "samplestore/TomorivaPages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kurofel::samplestore {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// One request and what it must give back. An empty expectText means only the status is checked.
struct RouteCase {
    std::string host;
    std::string path;
    QueryParams params;
    int status;
    std::string expectText; // UTF-8; looked for in the page read as UTF-8
};

TEST(SampleStoreRouter, HostPicksTheStoreAndPathThePage) {
    const auto catalogue = test::FixtureCatalogue({test::FixtureBook{}});
    // Six in the evening of 16 December, since the fraction of a TDateTime is the time of day. The
    // pages still pick December as this month.
    const auto today = TDateTime(EncodeDate(2026, 12, 16).Value + 0.75);
    const std::string isbn = test::Isbn("479310001");
    // Host matching ignores letter case and any port, but the whole name must match: an IP
    // address, an empty host or a longer name answers 404. At Tomoriva the _old folders hold this
    // month (December) and the others next month (January). A page number needs two digits, its
    // suffix must fit the folder, and page 02 of a one-page list does not exist. MVNewpub needs a
    // valid week and genre, and Pelbo's item.asp needs an ISBN that is in the catalogue.
    const std::vector<RouteCase> cases{
        {"tomo-riva.localhost:18080", "/", {}, 200, "新刊・近刊情報"},
        {"Tomo-Riva.LOCALHOST",
         "/hst/MV/kinkan/comic_old/01_c.html",
         {},
         200,
         "１２月発売のコミック"},
        {"tomo-riva.localhost:9", "/hst/MV/kinkan/comic/01_c.html", {}, 200, "１月発売のコミック"},
        {"tomo-riva.localhost", "/hst/MV/kinkan/bunko/01_b.html", {}, 200, "１月発売の文庫"},
        {"tomo-riva.localhost", "/hst/MV/kinkan/bunko_old/01_b.html", {}, 200, "１２月発売の文庫"},
        {"tomo-riva.localhost", "/hst/MV/kinkan/comic_old/02_c.html", {}, 404, ""},
        {"tomo-riva.localhost", "/hst/MV/kinkan/comic_old/01_b.html", {}, 404, ""},
        {"tomo-riva.localhost", "/hst/MV/kinkan/comic_old/1_c.html", {}, 404, ""},
        {"tomo-riva.localhost", "/hst/MV/kinkan/comic_old/0x_c.html", {}, 404, ""},
        {"tomo-riva.localhost", "/hst/MV/kinkan/manga/01_c.html", {}, 404, ""},
        {"tomo-riva.localhost",
         "/hst/MVNewpub",
         {{"week", "2"}, {"genre", "23"}},
         200,
         "2週前の書籍　児童書"},
        {"tomo-riva.localhost", "/hst/MVNewpub", {{"week", "0"}}, 404, ""},
        {"tomo-riva.localhost", "/hst/MVNewpub", {{"week", "x"}, {"genre", "1"}}, 404, ""},
        {"tomo-riva.localhost", "/hst/MVNewpub", {{"week", "0"}, {"genre", "8"}}, 404, ""},
        {"tomo-riva.localhost", "/contents/rm/comic.asp", {}, 404, ""},
        {"pelbo.localhost:18080", "/", {}, 200, "新刊予定"},
        {"pelbo.localhost", "/contents/index.asp", {}, 200, "新刊予定"},
        {"pelbo.localhost", "/contents/rm/comic.asp", {}, 200, "新刊予定　コミック"},
        {"pelbo.localhost", "/contents/rm/bunko.asp", {}, 200, "新刊予定　文庫"},
        {"pelbo.localhost", "/contents/rm/bl.asp", {}, 200, "新刊予定　耽美"},
        {"pelbo.localhost", "/contents/rm/item.asp", {{"isbn", isbn}}, 200, "<ISBN>" + isbn},
        {"pelbo.localhost", "/contents/rm/item.asp", {{"isbn", "4000000000"}}, 404, ""},
        {"pelbo.localhost", "/contents/rm/item.asp", {}, 404, ""},
        {"pelbo.localhost", "/hst/MV/kinkan/comic/01_c.html", {}, 404, ""},
        {"127.0.0.1:18080", "/", {}, 404, ""},
        {"", "/", {}, 404, ""},
        {"tomo-riva.localhost.example", "/", {}, 404, ""},
    };
    for (const auto& c : cases) {
        const auto page = RouteStoreRequest(catalogue, c.host, c.path, c.params, today);
        EXPECT_EQ(page.status, c.status) << c.host << c.path;
        if (!c.expectText.empty()) {
            // item.asp answers UTF-8 XML. The other pages are CP932 and are converted before the
            // search.
            const auto text = page.contentType == kUtf8Xml ? page.body : cp932::ToUtf8(page.body);
            EXPECT_THAT(text, HasSubstr(c.expectText)) << c.host << c.path;
        }
    }
}

// Each list shows only the books its store sells, and every list page names the
// store's generation on a text line of its own, which both plug-ins' unchanged-page
// tests see.
TEST(SampleStoreRouter, ListsShowTheirStoresBooksAndTheGeneration) {
    test::FixtureBook tomoriva;
    tomoriva.shop = "tomoriva";
    test::FixtureBook pelbo;
    pelbo.isbn = test::Isbn("479310002");
    pelbo.shop = "pelbo";
    const auto catalogue = test::FixtureCatalogue({tomoriva, pelbo});
    const auto today = EncodeDate(2026, 12, 16);
    const QueryParams books{{"week", "0"}, {"genre", "1"}};
    const std::vector<std::pair<std::string, std::string>> lists{
        {"tomo-riva.localhost", "/hst/MV/kinkan/comic_old/01_c.html"},
        {"tomo-riva.localhost", "/hst/MVNewpub"},
        {"pelbo.localhost", "/contents/rm/comic.asp"},
    };
    for (const auto& [host, path] : lists) {
        // Only the weekly page takes the week and genre parameters.
        const auto& params = path == "/hst/MVNewpub" ? books : QueryParams{};
        const auto first =
            cp932::ToUtf8(RouteStoreRequest(catalogue, host, path, params, today).body);
        // Generation 1 gives the same page as leaving the argument out.
        const auto again =
            cp932::ToUtf8(RouteStoreRequest(catalogue, host, path, params, today, 1).body);
        const auto next =
            cp932::ToUtf8(RouteStoreRequest(catalogue, host, path, params, today, 2).body);
        EXPECT_EQ(again, first) << path;
        EXPECT_THAT(first, HasSubstr("\n掲載情報　第1版\n")) << path;
        EXPECT_THAT(next, HasSubstr("\n掲載情報　第2版\n")) << path;
    }
    // Both pages list this month's comics, and each must hold only the book whose shop is its own
    // store.
    const auto tomorivaComics = cp932::ToUtf8(
        RouteStoreRequest(catalogue, "tomo-riva.localhost", lists[0].second, {}, today).body);
    const auto pelboComics = cp932::ToUtf8(
        RouteStoreRequest(catalogue, "pelbo.localhost", lists[2].second, {}, today).body);
    EXPECT_THAT(tomorivaComics, HasSubstr(tomoriva.isbn));
    EXPECT_THAT(tomorivaComics, Not(HasSubstr(pelbo.isbn)));
    EXPECT_THAT(pelboComics, HasSubstr(pelbo.isbn));
    EXPECT_THAT(pelboComics, Not(HasSubstr(tomoriva.isbn)));
}

} // namespace
} // namespace kurofel::samplestore
