/*
 * Tests of the Pelbo pages: the CP932 list pages, walked as a list reader walks them after the
 * comment that opens the loop, and the UTF-8 XML item document. Catalogues come from the fixture
 * with release days counted from a fixed today, 16 December 2026, so which titles fall in this
 * month and next month is known in advance. Item documents are cut into tags and texts by
 * PageItems and paired up as element name and text to check their values.
 */
#include "samplestore/PelboPages.h"

#include "CatalogueFixture.h"
#include "PageItems.h"
#include "platform/cp932.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace kurofel::samplestore {
namespace {

using test::FixtureBook;
using test::Isbn;
using test::PageItems;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const TDateTime kToday = EncodeDate(2026, 12, 16);

// The title carries the nine digits so every book differs; days is the offset from kToday.
FixtureBook Title(std::string nine, std::string publisher, std::string label, int days) {
    FixtureBook b;
    b.isbn = Isbn(nine);
    b.title = "本" + nine;
    b.publisher = std::move(publisher);
    b.label = std::move(label);
    b.days = std::to_string(days);
    return b;
}

std::string Href(std::string_view nine) {
    return PelboItemPath(Isbn(nine));
}

// What the list reader looks at after the comment that opens the list: the
// heading texts (with 【 or ★) and the targets of the links.
std::vector<std::string> ListWalk(const StorePage& page) {
    const auto items = PageItems(cp932::ToUtf8(page.body));
    // If the opening comment is missing, find_if gives end and the walk comes back empty, failing
    // every list check.
    auto at = std::find_if(items.begin(), items.end(), [](const test::PageItem& item) {
        return item.isTag && item.text == "!-- ここからLOOP処理 --";
    });
    std::vector<std::string> walk;
    for (; at != items.end(); ++at) {
        // Texts holding 【, ★ or 】 are kept as headings; only tags starting exactly with A HREF="
        // count as links, and substr takes the target up to the closing quote.
        if (!at->isTag &&
            (at->text.find("【") != std::string::npos || at->text.find("★") != std::string::npos ||
             at->text.find("】") != std::string::npos)) {
            walk.push_back(at->text);
        } else if (at->isTag && at->text.starts_with("A HREF=\"")) {
            walk.push_back(at->text.substr(8, at->text.find('"', 8) - 8));
        }
    }
    return walk;
}

TEST(SampleStorePelbo, ListGroupsTitlesUnderPublisherAndImprintHeadings) {
    auto boysLove = Title("479310005", "乙書房", "乙ラブコミックス", 3);
    boysLove.genre = "耽美";
    auto paperback = Title("479310006", "甲書房", "甲文庫", 3);
    paperback.category = "00193";
    // From 16 December, -15 is the first day and 46 the last day of the two-month span; 47 and -16
    // fall just outside it.
    const auto catalogue = test::FixtureCatalogue({
        Title("479310001", "乙書房", "乙コミックス", 20),
        Title("479310002", "甲書房", "甲コミックス", 2),
        Title("479310003", "甲書房", "甲コミックスDX", -15), // 1 December
        Title("479310004", "甲書房", "甲コミックス", 46),    // 31 January
        Title("479310007", "甲書房", "甲コミックス", 47),    // February: not listed
        Title("479310008", "甲書房", "甲コミックス", -16),   // November: not listed
        boysLove,
        paperback,
    });

    const auto comics = RenderPelboList(catalogue, PelboList::Comic, kToday);
    EXPECT_EQ(comics.status, 200);
    EXPECT_EQ(comics.contentType, "text/html; charset=Shift_JIS");
    // Each title yields two links to its item page, and the list ends with the back-to-top and
    // contents links; the 耽美 comic and the paperback appear only in their own lists below.
    EXPECT_THAT(ListWalk(comics),
                ElementsAre("【乙書房】", "★乙コミックス", Href("479310001"), Href("479310001"),
                            "【甲書房】", "★甲コミックス", Href("479310002"), Href("479310002"),
                            Href("479310004"), Href("479310004"), "★甲コミックスDX",
                            Href("479310003"), Href("479310003"), "#top", "/contents/index.asp"));
    EXPECT_THAT(ListWalk(RenderPelboList(catalogue, PelboList::BoysLove, kToday)),
                ElementsAre("【乙書房】", "★乙ラブコミックス", Href("479310005"), Href("479310005"),
                            "#top", "/contents/index.asp"));
    EXPECT_THAT(ListWalk(RenderPelboList(catalogue, PelboList::Bunko, kToday)),
                ElementsAre("【甲書房】", "★甲文庫", Href("479310006"), Href("479310006"), "#top",
                            "/contents/index.asp"));
}

TEST(SampleStorePelbo, ListTextsStandOnLinesWithoutMarkup) {
    auto book = Title("479310001", "甲書房", "甲コミックス", 2);
    book.title = "見本の物語 3";
    book.price = "1260";
    const auto page = cp932::ToUtf8(
        RenderPelboList(test::FixtureCatalogue({book}), PelboList::Comic, kToday).body);
    // Surrounding newlines prove each text stands alone on its line: day 2 from 16 December gives
    // 12月18日, and price 1260 is written with a thousands comma after a backslash.
    for (const std::string line :
         {"【甲書房】", "★甲コミックス", "見本の物語 3", "見本太郎", "12月18日", "\\1,260"}) {
        EXPECT_THAT(page, HasSubstr("\n" + line + "\n")) << line;
    }
}

// Element name -> the texts found directly inside it.
std::multimap<std::string, std::string> Elements(const std::vector<test::PageItem>& items) {
    // Only a tag followed directly by a text is recorded; keys are the raw tag text, so a tag with
    // attributes never matches a bare name.
    std::multimap<std::string, std::string> elements;
    for (std::size_t i = 0; i + 1 < items.size(); ++i) {
        if (items[i].isTag && !items[i + 1].isTag) {
            elements.emplace(items[i].text, items[i + 1].text);
        }
    }
    return elements;
}

std::vector<std::string> ValuesOf(const std::multimap<std::string, std::string>& elements,
                                  const std::string& name) {
    std::vector<std::string> values;
    const auto [from, to] = elements.equal_range(name);
    for (auto it = from; it != to; ++it) {
        values.push_back(it->second);
    }
    return values;
}

TEST(SampleStorePelbo, ItemDocumentIsUtf8XmlWithTheElementsTheReaderKnows) {
    auto book = Title("479310001", "甲書房", "甲コミックス", 2);
    // The title holds &, < and > to check escaping: the raw body carries entities, and PageItems
    // decodes them back.
    book.title = "R&D <特別編>";
    book.authors = "甲野一郎／乙山花子";
    book.price = "1260";
    auto early = Title("479310002", "甲書房", "甲コミックス", 20);
    early.date = "early";
    auto undecided = Title("479310003", "甲書房", "甲コミックス", 20);
    undecided.date = "undecided";
    undecided.price = "0";
    const auto catalogue = test::FixtureCatalogue({book, early, undecided});

    const auto page = RenderPelboItem(catalogue, Isbn("479310001"), kToday);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/xml; charset=UTF-8");
    EXPECT_TRUE(page.body.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
    EXPECT_THAT(page.body, HasSubstr("<PRODUCTNAME>R&amp;D &lt;特別編&gt;</PRODUCTNAME>"));

    // No CP932 conversion here, as the item document is already UTF-8.
    const auto items = PageItems(page.body);
    static const std::set<std::string> known{
        "?xml",      "CATALOG", "REQUEST",     "ARGS",         "ARG",
        "DETAILS",   "BIBID",   "ISBN",        "PRODUCTNAME",  "PRODUCTSERIESNAME",
        "AUTHORS",   "AUTHOR",  "RELEASEDATE", "MANUFACTURER", "AVAILABILITY",
        "LISTPRICE", "OURPRICE"};
    for (const auto& item : items) {
        if (item.isTag) {
            // A leading slash of a closing tag and everything from the first space are dropped, so
            // the declaration reduces to ?xml and only names are checked.
            auto name = item.text.substr(item.text.front() == '/' ? 1 : 0);
            name = name.substr(0, name.find(' '));
            EXPECT_TRUE(known.contains(name)) << item.text;
        }
    }
    const auto elements = Elements(items);
    EXPECT_THAT(ValuesOf(elements, "ISBN"), ElementsAre(Isbn("479310001")));
    EXPECT_THAT(ValuesOf(elements, "PRODUCTNAME"), ElementsAre("R&D <特別編>"));
    EXPECT_THAT(ValuesOf(elements, "PRODUCTSERIESNAME"), ElementsAre("甲コミックス"));
    EXPECT_THAT(ValuesOf(elements, "AUTHOR"), ElementsAre("甲野一郎", "乙山花子"));
    EXPECT_THAT(ValuesOf(elements, "RELEASEDATE"), ElementsAre("2026/12/18"));
    EXPECT_THAT(ValuesOf(elements, "MANUFACTURER"), ElementsAre("甲書房"));
    EXPECT_THAT(ValuesOf(elements, "LISTPRICE"), ElementsAre("\\1,260"));
    EXPECT_THAT(ValuesOf(elements, "AVAILABILITY"), ElementsAre("予約受付中"));

    const auto earlyElements =
        Elements(PageItems(RenderPelboItem(catalogue, Isbn("479310002"), kToday).body));
    // With date "early", day 20 from 16 December lands in January 2027, shown as year, month and
    // 上旬 instead of a day.
    EXPECT_THAT(ValuesOf(earlyElements, "RELEASEDATE"), ElementsAre("2027年1月上旬"));
    const auto undecidedElements =
        Elements(PageItems(RenderPelboItem(catalogue, Isbn("479310003"), kToday).body));
    // An undecided date and a price of 0 leave no text under RELEASEDATE or LISTPRICE.
    EXPECT_THAT(ValuesOf(undecidedElements, "RELEASEDATE"), IsEmpty());
    EXPECT_THAT(ValuesOf(undecidedElements, "LISTPRICE"), IsEmpty());

    EXPECT_EQ(RenderPelboItem(catalogue, "4793100000", kToday).status, 404);
}

} // namespace
} // namespace kurofel::samplestore
