/*
 * Tests the shop address helpers and the use counters that order the shop menu. Sites start from
 * DefaultShopSites or from the settings file. A shop whose base stays empty gets no address, no
 * caption of its own host and no menu place. UrlEncode feeds MakeShopURL's keyword searches, which
 * take over when the ISBN cannot be used. Counters live per caption under etc in the registry and
 * are read within 0 to 999999. Each use adds one to its shop and scales the others by 0.9 with
 * rounding, and the menu sorts by count with ties in shop order.
 */
#include "mainwindow/ShopPages.h"

#include "settings/RegistryStore.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kurofel::test {
namespace {

TEST(UrlEncode, KeepsTheSafeSetAndEncodesEveryOtherByte) {
    // Letters, digits and @*._-$!'() pass through, and a blank becomes +. Every other byte,
    // multibyte text and control bytes included, becomes % plus two uppercase hex digits.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"Az09@*._-$!'()", "Az09@*._-$!'()"},
        {"a b  c", "a+b++c"},
        {"/?&=%+~#:", "%2F%3F%26%3D%25%2B%7E%23%3A"},
        {"日本語", "%93%FA%96%7B%8C%EA"},
        {"ソ表", "%83%5C%95%5C"},
        {Hex("00 0D 0A FF"), "%00%0D%0A%FF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlEncode(c.in), c.out) << ShowBytes(c.in);
    }
}

// The default sites with a host for each of the shops that have none of their own.
ShopSites AllShopSites() {
    // Shops 1 and 3 keep their default local sites. The loop fills the others, whose base index is
    // the shop number minus one.
    ShopSites sites = DefaultShopSites();
    for (const int shop : {2, 4, 5, 6, 7}) {
        sites.base[static_cast<std::size_t>(shop - 1)] =
            "http://shop" + std::to_string(shop) + ".example";
    }
    return sites;
}

TEST(MakeShopURL, BuildsEachShopsSearchByIsbnOrKeyword) {
    const ShopSites sites = AllShopSites();
    const std::string pelbo = "http://pelbo.localhost:18080";
    const std::string tomoriva = "http://tomo-riva.localhost:18080";
    // The ISBN loses blanks and hyphens, and a 978 code is turned into its ten-digit form; shop 5
    // gets the hyphenated form instead. A code that is neither ten digits nor a 978 thirteen-digit
    // code, such as the 979 or nine-digit ones, falls back to the title search.
    const struct {
        std::string isbn;
        std::string keyword;
        int shop;
        std::string url;
    } cases[] = {
        // An ISBN-10 with hyphens and the 978 form of the same book.
        {"4-06-123456-0", "本", 1,
         pelbo +
             "/cgi-bin/srch/srch_result_book.cgi?aid=&srch=2&pbrg=2&idx=3&dp=10&isbn=4061234560"},
        {"9784061234567", "本", 1,
         pelbo +
             "/cgi-bin/srch/srch_result_book.cgi?aid=&srch=2&pbrg=2&idx=3&dp=10&isbn=4061234560"},
        {" 978-4-06-123456-7 ", "本", 2, "http://shop2.example/exec/obidos/ASIN/4061234560/"},
        {"4061234560", "本", 3, tomoriva + "/hst/MVdispatch?isbn_cd=4061234560"},
        {"4061234560", "本", 4, "http://shop4.example/guest/cgi-bin/wshosea.cgi?W-ISBN=4061234560"},
        {"4061234560", "本", 5, "http://shop5.example/books/search_result/?code=4-06-123456-0"},
        {"4061234560", "本", 6, "http://shop6.example/book/product.jsp?sku=B4061234560"},
        {"4061234560", "本", 7, "http://shop7.example/Btitles?KEY=4061234560"},
        // A 13-digit code outside 978 and an empty ISBN search by title; only shop 1 keeps the
        // title's blanks.
        {"9791234567896", " 本 ", 1,
         pelbo + "/cgi-bin/srch/srch_result_book.cgi?aid=&idx=3&srch=1&kywd=+%96%7B+"},
        {"", " 本 ", 2,
         "http://shop2.example/exec/obidos/external-search?mode=books-jp&keyword=%96%7B&tag="
         "&encoding-string-jp=%93%FA%96%7B%8C%EA"},
        {"", "a b", 3, tomoriva + "/hst/MVdispatch?free=a+b"},
        {"", "本", 4, "http://shop4.example/guest/cgi-bin/wshosea.cgi?KEYWORD=%96%7B"},
        {"", "本", 5,
         "http://shop5.example/books/search_result/"
         "?fromKeywordSearch=true&kword_in=%96%7B&ctgy=books&oop=on"},
        {"406123456", "本", 6, "http://shop6.example/book/findresults.jsp?f_title1=%96%7B"},
        {"", "本", 7, "http://shop7.example/Btitles?KEY=%96%7B"},
        // No shop: nothing by ISBN, shop 1's plain keyword search.
        {"4061234560", "本", 8, ""},
        {"", " 本", 0, pelbo + "/cgi-bin/srch/srch_result_book.cgi?aid=&srch=1&kywd=+%96%7B"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeShopURL(c.isbn, c.keyword, c.shop, sites), c.url)
            << "shop " << c.shop << " isbn '" << c.isbn << "'";
    }
}

TEST(ReadShopSites, TakesThePlugInStoresAndTheHostsOfSectionShops) {
    TempProgramFolder folder;
    folder.WriteFile("Kurofel.ini", "[Pelbo]\r\nBaseURL=http://127.0.0.1:5000/\r\n"
                                    "[Tomoriva]\r\nBaseURL=file:///etc/passwd\r\n"
                                    "[Shops]\r\nHost2=books.test:8080\r\nHost4=evil/path?x\r\n"
                                    "Host5=\r\nHost7=seven.test\r\n");
    const ShopSites sites = ReadShopSites(folder.Path());
    // The base loses its trailing slash. A refused file address leaves shop 3's default in place,
    // while a refused or empty host leaves its shop with no site.
    EXPECT_EQ(sites.base[0], "http://127.0.0.1:5000");
    EXPECT_EQ(sites.base[1], "http://books.test:8080");
    EXPECT_EQ(sites.base[2], "http://tomo-riva.localhost:18080") << "no web store address";
    EXPECT_EQ(sites.base[3], "") << "no plain host";
    EXPECT_EQ(sites.base[4], "");
    EXPECT_EQ(sites.base[5], "") << "not named";
    EXPECT_EQ(sites.base[6], "http://seven.test");
    // Shop 2's caption is its host without the scheme, shops 1 and 3 keep fixed names, and a
    // number past the last shop gets an empty caption.
    EXPECT_EQ(ShopCaption(2, sites), "books.test:8080");
    EXPECT_EQ(ShopCaption(1, sites), "Pelbo");
    EXPECT_EQ(ShopCaption(3, sites), "有隣堂");
    EXPECT_EQ(ShopCaption(8, sites), "");
    // The second shop's searches start from the host read here.
    EXPECT_EQ(MakeShopURL("", "x", 2, sites).rfind("http://books.test:8080/exec/", 0), 0u);
}

TEST(ShopOffered, AShopWithoutASiteIsOfferedNowhere) {
    TempProgramFolder folder;
    folder.WriteFile("Kurofel.ini", "[Shops]\r\nHost6=six.test\r\n");
    const ShopSites sites = ReadShopSites(folder.Path());
    RegistryStore registry(folder / "registry.ini");
    // The most used shop has lost its site since.
    registry.WriteInteger("etc", ShopCaption(7, sites), 50);
    std::vector<int> menu;
    for (const ShopMenuItem& item : MakeShopMenu(registry, sites)) {
        menu.push_back(item.shop);
    }
    // Shop 7 is left out despite holding the only count, because it has no site. Shops 1 and 3
    // keep default sites, and 6 has its host.
    EXPECT_EQ(menu, (std::vector<int>{1, 3, 6}));
    for (int shop = 1; shop <= kShopCount; ++shop) {
        const bool offered = shop == 1 || shop == 3 || shop == 6;
        EXPECT_EQ(ShopOffered(shop, sites), offered) << shop;
        for (const std::string isbn : {"4061234560", ""}) {
            // A shop that is not offered yields an empty address, whether searched by ISBN or by
            // keyword.
            EXPECT_EQ(MakeShopURL(isbn, "本", shop, sites).empty(), !offered)
                << "shop " << shop << " isbn '" << isbn << "'";
        }
    }
    EXPECT_EQ(ShopCaption(2, sites), "") << "the second shop is named after its host";
}

class ShopCounters : public ::testing::Test {
protected:
    // Captions come from AllShopSites, so every shop has one and shopList index i belongs to shop
    // i+1.
    ShopCounters() : registry(folder / "registry.ini") {
        for (int shop = 1; shop <= kShopCount; ++shop) {
            shopList.push_back(ShopCaption(shop, sites));
        }
    }
    std::vector<int> Counts() const {
        std::vector<int> counts;
        for (const std::string& caption : shopList) {
            counts.push_back(GetShopUseCount(registry, caption));
        }
        return counts;
    }
    std::vector<int> MenuShops() const {
        std::vector<int> shops;
        for (const ShopMenuItem& item : MakeShopMenu(registry, sites)) {
            // Each menu caption must equal ShopCaption for its shop.
            EXPECT_EQ(item.caption, ShopCaption(item.shop, sites));
            shops.push_back(item.shop);
        }
        return shops;
    }

    TempProgramFolder folder;
    ShopSites sites = AllShopSites();
    RegistryStore registry;
    std::vector<std::string> shopList;
};

TEST_F(ShopCounters, AUseRaisesItsShopAndDecaysTheOthers) {
    registry.WriteInteger("etc", shopList[0], 10);
    registry.WriteInteger("etc", shopList[1], 3);
    registry.WriteInteger("etc", shopList[2], 0);
    registry.WriteInteger("etc", shopList[3], 5);
    // Shop 2 goes from 3 to 4 and shop 1 from 10 to 9. Shop 4 goes from 5 to 4.5, which rounds
    // back to 5, and zero stays zero.
    CountShopUse(registry, shopList, shopList[1]);
    EXPECT_EQ(Counts(), (std::vector<int>{9, 4, 0, 5, 0, 0, 0}));
    // A caption the menu does not hold gains no counter; the others decay all the same.
    CountShopUse(registry, shopList, "nowhere");
    // Shop 1 goes from 9 to 8.1, which rounds to 8, and shop 2 from 4 to 3.6, which rounds to 4.
    EXPECT_EQ(Counts(), (std::vector<int>{8, 4, 0, 5, 0, 0, 0}));
    EXPECT_FALSE(registry.ValueExists("etc", "nowhere"));
}

TEST_F(ShopCounters, CountsStayWithinTheirRange) {
    registry.WriteInteger("etc", shopList[0], 999999);
    registry.WriteInteger("etc", shopList[1], -40);
    registry.WriteInteger("etc", shopList[2], 5000000);
    registry.WriteString("etc", shopList[3], "many");
    // Reads clamp to 0 through 999999, and text that is no number reads as 0.
    EXPECT_EQ(Counts(), (std::vector<int>{999999, 0, 999999, 0, 0, 0, 0}));
    CountShopUse(registry, shopList, shopList[0]);
    CountShopUse(registry, shopList, shopList[3]);
    // Shop 1 is raised yet still reads 999999, then decays to 899999 when shop 4 is used. Shop 3
    // decays twice, 999999 to 899999 to 809999. Shop 4 rises from 0 to 1.
    EXPECT_EQ(Counts(), (std::vector<int>{899999, 0, 809999, 1, 0, 0, 0}));
}

TEST_F(ShopCounters, TheMenuPutsTheMostUsedFirstAndTiesInShopOrder) {
    EXPECT_EQ(MenuShops(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    registry.WriteInteger("etc", shopList[4], 7);
    registry.WriteInteger("etc", shopList[2], 7);
    registry.WriteInteger("etc", shopList[5], 2);
    registry.WriteInteger("etc", shopList[6], 12000000);
    // Shop 7 holds the largest count. Shops 3 and 5 tie at 7 and keep shop order, then shop 6
    // follows at 2, then the unused shops in order.
    EXPECT_EQ(MenuShops(), (std::vector<int>{7, 3, 5, 6, 1, 2, 4}));
}

} // namespace
} // namespace kurofel::test
