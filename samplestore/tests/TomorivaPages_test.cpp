/*
 * Tests the Tomoriva page renderers: the monthly comic and paperback lists with their paging and
 * addresses, and the weekly lists by week and genre. Pages are read back by converting the CP932
 * body to UTF-8 and splitting it with PageItems into tags and texts, so the checks look at cell
 * and block texts rather than exact markup. Every test renders against kToday, and fixture books
 * set their release day as an offset in days from it.
 */
#include "samplestore/TomorivaPages.h"

#include "CatalogueFixture.h"
#include "PageItems.h"
#include "platform/cp932.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace kurofel::samplestore {
namespace {

using test::FixtureBook;
using test::Isbn;
using test::PageItems;
using test::Tag;
using test::Text;
using test::TextsOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// A Wednesday: this week runs from Monday 14 to Sunday 20 December, next
// month is January 2027.
const TDateTime kToday = EncodeDate(2026, 12, 16);

std::string Utf8Body(const StorePage& page) {
    return cp932::ToUtf8(page.body);
}

// The rows of the list table after the cell that reads ISBNコード: the texts of
// each row's cells, one entry per cell.
std::vector<std::vector<std::string>> ListRows(const StorePage& page) {
    // PageItems yields a flat sequence in which each item is either a tag, whose text is the tag's
    // inside such as TD or /TR, or a run of text.
    const auto items = PageItems(Utf8Body(page));
    auto at = std::find(items.begin(), items.end(), Text("ISBNコード"));
    std::vector<std::vector<std::string>> rows;
    if (at == items.end()) {
        return rows;
    }
    std::vector<std::string> row;
    std::string* cell = nullptr;
    for (++at; at != items.end(); ++at) {
        // A TD with attributes counts too. Each one opens a new cell that the texts after it are
        // appended to.
        if (at->isTag && (at->text == "TD" || at->text.starts_with("TD "))) {
            row.emplace_back();
            cell = &row.back();
        } else if (at->isTag && at->text == "/TR") {
            // The first /TR closes the header row itself, whose cells came before the start, so
            // that empty row is skipped.
            if (!row.empty()) {
                rows.push_back(row);
            }
            row.clear();
            // Text between rows belongs to no cell and is dropped until the next TD.
            cell = nullptr;
        } else if (!at->isTag && cell != nullptr) {
            *cell += at->text;
        }
    }
    return rows;
}

// days is the release day as an offset from kToday: 5 gives 21 December and 16 gives 1 January.
FixtureBook Comic(std::string nine, std::string title, int days) {
    FixtureBook b;
    b.isbn = Isbn(nine);
    b.title = std::move(title);
    b.days = std::to_string(days);
    return b;
}

TEST(SampleStoreTomoriva, MonthlyComicPageIsCp932WithHeadingAndEightCellRows) {
    auto early = Comic("479310001", "見本の物語 3", 5); // 21 December
    // A date of early shows 上旬 in place of the day, although the book's day is the 21st.
    early.date = "early";
    early.authors = "甲野一郎／乙山花子";
    early.price = "1260";
    auto exact = Comic("479310002", "見本の物語 4", 2); // 18 December
    exact.format = "A5判";
    auto undecided = Comic("479310003", "R&D <特別編>", 10);
    undecided.date = "undecided";
    undecided.price = "0";
    const auto nextMonth = Comic("479310004", "来月の本", 16); // 1 January
    const auto catalogue = test::FixtureCatalogue({early, exact, undecided, nextMonth});

    const auto page = RenderMonthlyPage(catalogue, MonthlyList::ThisComic, 1, kToday);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/html; charset=Shift_JIS");
    EXPECT_THAT(page.body, HasSubstr(cp932::FromUtf8("<H2>近刊情報　１２月発売のコミック</H2>")));
    // The UTF-8 bytes of the heading must not occur, which shows the body really is CP932.
    EXPECT_THAT(page.body, Not(HasSubstr("近刊情報")));
    // Markup characters in titles are escaped in the HTML, while ListRows reads them back
    // unescaped in the rows below.
    EXPECT_THAT(page.body, HasSubstr("R&amp;D &lt;"));

    // Each row has eight cells: publisher, label, title, authors, format, price, date and ISBN. A
    // price gets a thousands separator (1260 becomes 1,260), an exact date shows its day, and a
    // price of 0 or an undecided date shows 未定. Rows do not keep catalogue order, since the 18
    // December book comes first.
    EXPECT_THAT(
        ListRows(page),
        ElementsAre(ElementsAre("見本書房", "見本コミックス", "見本の物語 4", "見本太郎", "A5判",
                                "693", "18", Isbn("479310002")),
                    ElementsAre("見本書房", "見本コミックス", "見本の物語 3", "甲野一郎／乙山花子",
                                "B6判", "1,260", "上旬", Isbn("479310001")),
                    ElementsAre("見本書房", "見本コミックス", "R&D <特別編>", "見本太郎", "B6判",
                                "未定", "未定", Isbn("479310003"))));

    const auto next = RenderMonthlyPage(catalogue, MonthlyList::NextComic, 1, kToday);
    EXPECT_THAT(Utf8Body(next), HasSubstr("近刊情報　１月発売のコミック"));
    ASSERT_EQ(ListRows(next).size(), 1u);
    EXPECT_EQ(ListRows(next)[0][2], "来月の本");
}

TEST(SampleStoreTomoriva, PaperbackRowsCarryImprintAndSeriesBeforeTheTitle) {
    FixtureBook paperback;
    // This category puts the book on the paperback lists, and the default category keeps the comic
    // off them.
    paperback.category = "00193";
    paperback.label = "見本文庫";
    paperback.series = "見本事件帖";
    paperback.title = "霧の手紙";
    paperback.days = "-15"; // 1 December
    paperback.date = "middle";
    FixtureBook comic;
    comic.isbn = Isbn("479310002");
    const auto catalogue = test::FixtureCatalogue({paperback, comic});

    const auto page = RenderMonthlyPage(catalogue, MonthlyList::ThisBunko, 1, kToday);
    EXPECT_THAT(Utf8Body(page), HasSubstr("近刊情報　１２月発売の文庫"));
    // Paperback rows have no format cell; the label and the series come before the title instead.
    EXPECT_THAT(ListRows(page),
                ElementsAre(ElementsAre("見本書房", "見本文庫", "見本事件帖", "霧の手紙",
                                        "見本太郎", "693", "中旬", Isbn("479310001"))));
    // A 1 December book belongs to this month only, so next month's paperback list is empty.
    EXPECT_TRUE(ListRows(RenderMonthlyPage(catalogue, MonthlyList::NextBunko, 1, kToday)).empty());
}

TEST(SampleStoreTomoriva, PagesHoldTwentyRowsAndAMissingPageAnswers404) {
    std::vector<FixtureBook> books;
    for (int i = 0; i < kRowsPerPage + 1; ++i) {
        books.push_back(
            Comic("4793100" + std::to_string(10 + i), "巻" + std::to_string(i), -i % 10));
    }
    const auto catalogue = test::FixtureCatalogue(books);

    const auto first = RenderMonthlyPage(catalogue, MonthlyList::ThisComic, 1, kToday);
    const auto second = RenderMonthlyPage(catalogue, MonthlyList::ThisComic, 2, kToday);
    EXPECT_EQ(ListRows(first).size(), static_cast<std::size_t>(kRowsPerPage));
    EXPECT_EQ(ListRows(second).size(), 1u);
    EXPECT_THAT(Utf8Body(first), HasSubstr("<A HREF=\"02_c.html\">次へ</A>"));
    EXPECT_EQ(RenderMonthlyPage(catalogue, MonthlyList::ThisComic, 3, kToday).status, 404);
    // Pages count from 1, so page 0 and any page past the last answer 404.
    EXPECT_EQ(RenderMonthlyPage(catalogue, MonthlyList::ThisComic, 0, kToday).status, 404);

    // An empty list still has its first page, naming the month, and ends there.
    const auto empty = RenderMonthlyPage(catalogue, MonthlyList::NextComic, 1, kToday);
    EXPECT_EQ(empty.status, 200);
    EXPECT_THAT(Utf8Body(empty), HasSubstr("１月発売"));
    EXPECT_TRUE(ListRows(empty).empty());
    EXPECT_EQ(RenderMonthlyPage(catalogue, MonthlyList::NextComic, 2, kToday).status, 404);
}

TEST(SampleStoreTomoriva, ListAddressesFollowTheStoreScheme) {
    // Next month's lists live in bunko and comic, and this month's in the _old folders. The page
    // number has two digits, and the suffix names the kind of list.
    EXPECT_EQ(MonthlyListPath(MonthlyList::NextBunko, 1), "/hst/MV/kinkan/bunko/01_b.html");
    EXPECT_EQ(MonthlyListPath(MonthlyList::NextComic, 10), "/hst/MV/kinkan/comic/10_c.html");
    EXPECT_EQ(MonthlyListPath(MonthlyList::ThisBunko, 2), "/hst/MV/kinkan/bunko_old/02_b.html");
    EXPECT_EQ(MonthlyListPath(MonthlyList::ThisComic, 3), "/hst/MV/kinkan/comic_old/03_c.html");
    EXPECT_EQ(WeeklyListPath(3, 23), "/hst/MVNewpub?week=3&genre=23");
}

FixtureBook Book(std::string nine, std::string genre, int days) {
    FixtureBook b;
    b.isbn = Isbn(nine);
    b.category = "00093";
    b.label = "";
    b.genre = std::move(genre);
    b.days = std::to_string(days);
    b.title = "本" + nine;
    return b;
}

TEST(SampleStoreTomoriva, WeeklyBlocksGiveTheirTextsInReadingOrder) {
    auto book = Book("479310001", "文芸", 1);
    book.title = "霧の手紙";
    book.authors = "甲野一郎／乙山花子";
    book.price = "1650";
    book.description = "静かな長編。";
    auto later = Book("479310002", "文芸", 3);
    later.date = "late";
    later.price = "0";
    // later is given first, yet the page shows the 17 December book before it.
    const auto catalogue = test::FixtureCatalogue({later, book});

    const auto page = RenderWeeklyPage(catalogue, 0, 1, kToday);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/html; charset=Shift_JIS");
    const auto items = PageItems(Utf8Body(page));
    std::vector<std::size_t> blocks;
    // Each block starts at the spacer image. The last block ends where the 書籍TOP link text begins.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].isTag && items[i].text.starts_with("IMG ") &&
            items[i].text.find("SRC=\"/hst/img/s.gif\"") != std::string::npos) {
            blocks.push_back(i);
        }
    }
    const auto end = static_cast<std::size_t>(
        std::find(items.begin(), items.end(), Text("書籍TOP")) - items.begin());
    ASSERT_EQ(blocks.size(), 2u);
    ASSERT_LT(blocks[1], end);

    // A block reads title, authors, publisher, date, price and ISBN, then the description. An
    // exact date shows month and day, a late one 12月下旬, and a zero price 未定 without 円. The TOP↑
    // link follows only the last block.
    EXPECT_THAT(TextsOf(items, blocks[0], blocks[1]),
                ElementsAre("霧の手紙", "甲野一郎／乙山花子", "見本書房", "12月17日", "発売　定価",
                            "1,650", "円（税込）", "ISBN：" + Isbn("479310001"), "静かな長編。"));
    EXPECT_THAT(TextsOf(items, blocks[1], end),
                ElementsAre("本479310002", "見本太郎", "見本書房", "12月下旬", "発売　定価", "未定",
                            "（税込）", "ISBN：" + Isbn("479310002"), "見本の説明。", "TOP↑"));
    // The title is the only STRONG text and the authors sit in a SMALL of their own.
    EXPECT_EQ(items[blocks[0] + 1], Tag("STRONG"));
    EXPECT_EQ(items[blocks[0] + 3], Tag("/STRONG"));
    EXPECT_EQ(items[blocks[0] + 4], Tag("SMALL"));
    EXPECT_EQ(items[blocks[0] + 6], Tag("/SMALL"));
    // Every block opens its own table.
    EXPECT_EQ(std::count_if(
                  items.begin() + static_cast<long>(blocks[0]) - 3,
                  items.begin() + static_cast<long>(blocks[0]),
                  [](const auto& item) { return item.isTag && item.text.starts_with("TABLE"); }),
              1);
}

TEST(SampleStoreTomoriva, WeeklyListsHoldTheirWeekAndGenreOnly) {
    const auto catalogue = test::FixtureCatalogue({
        Book("479310001", "文芸", -2),   // Monday 14: this week
        Book("479310002", "文芸", 4),    // Sunday 20: this week
        Book("479310003", "文芸", 5),    // Monday 21: next week, on no list
        Book("479310004", "文芸", -3),   // Sunday 13: last week
        Book("479310005", "文芸", -23),  // Monday 23 November: three weeks ago
        Book("479310006", "児童書", -2), // another genre
    });
    // Collects the text after each STRONG tag, which is a block's title. The i + 2 bound keeps
    // items[i + 1] in range.
    const auto titles = [&](int week, int genre) {
        const auto items = PageItems(Utf8Body(RenderWeeklyPage(catalogue, week, genre, kToday)));
        std::vector<std::string> found;
        for (std::size_t i = 0; i + 2 < items.size(); ++i) {
            if (items[i] == Tag("STRONG")) {
                found.push_back(items[i + 1].text);
            }
        }
        return found;
    };
    // Week 0 is this Monday-to-Sunday week and each higher number goes one week further back.
    // Genre 1 is 文芸 and 23 is 児童書.
    EXPECT_THAT(titles(0, 1), ElementsAre("本479310001", "本479310002"));
    EXPECT_THAT(titles(1, 1), ElementsAre("本479310004"));
    EXPECT_THAT(titles(2, 1), ElementsAre());
    EXPECT_THAT(titles(3, 1), ElementsAre("本479310005"));
    EXPECT_THAT(titles(0, 23), ElementsAre("本479310006"));

    const auto page = Utf8Body(RenderWeeklyPage(catalogue, 1, 23, kToday));
    EXPECT_THAT(page, HasSubstr("<H2>先週の書籍　児童書</H2>"));
    // The genre table links all 22 genres of the week shown, the current one in bold.
    EXPECT_THAT(page, HasSubstr("<A HREF=\"/hst/MVNewpub?week=1&amp;genre=22\">学習参考書</A>"));
    EXPECT_THAT(page, HasSubstr("<B>児童書</B>"));
    // Genre numbers have gaps, and 8 is not one of them, which is why genre 8 answers 404 below.
    EXPECT_THAT(page, Not(HasSubstr("genre=8\"")));

    for (const auto& [week, genre] :
         std::vector<std::pair<int, int>>{{4, 1}, {-1, 1}, {0, 8}, {0, 24}, {0, 0}}) {
        EXPECT_EQ(RenderWeeklyPage(catalogue, week, genre, kToday).status, 404)
            << week << "/" << genre;
    }
}

} // namespace
} // namespace kurofel::samplestore
