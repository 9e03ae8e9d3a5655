/*
 * Tests of the catalogue reader, each building TSV text through the fixture and either parsing it
 * with ParseCatalogue or loading it from a file with LoadCatalogue. A test then checks the books
 * read or the message of the ECatalogueError thrown. Error tests require the message to name the
 * catalogue line and the offending column value. The last two tests read the bundled catalogue: it
 * must hold enough books of every kind, and on every day over four years each book must fall in
 * the span of the list that shows it.
 */
#include "samplestore/Catalogue.h"

#include "CatalogueFixture.h"
#include "samplestore/ReleaseCalendar.h"
#include "samplestore/TomorivaPages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kurofel::samplestore {
namespace {

using test::FixtureBook;
using test::Isbn;
using test::Tsv;
using test::TsvLine;
using ::testing::HasSubstr;

// Only ECatalogueError is caught; an accepted text yields "(no error)", which fails the HasSubstr
// checks instead of passing silently.
std::string ErrorOf(std::string_view text) {
    try {
        ParseCatalogue(text);
    } catch (const ECatalogueError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(SampleStoreCatalogue, ReadsEveryColumn) {
    FixtureBook comic;
    comic.authors = "甲野一郎／乙山花子";
    comic.series = "見本の物語";
    comic.genre = "耽美";
    comic.days = "-12";
    comic.date = "late";
    comic.shop = "pelbo";
    FixtureBook book;
    book.isbn = Isbn("479310002");
    book.label = "";
    book.category = "00093";
    book.genre = "文芸";
    book.price = "0";
    book.date = "undecided";

    // The text opens with a UTF-8 byte-order mark and ends with a CRLF and a blank line; the
    // reader must skip all three and still find exactly two books.
    const auto catalogue = ParseCatalogue("\xEF\xBB\xBF" + Tsv({comic, book}) + "\r\n\n");
    ASSERT_EQ(catalogue.Books().size(), 2u);
    const auto& first = catalogue.Books()[0];
    EXPECT_EQ(first.isbn, Isbn("479310001"));
    EXPECT_EQ(first.title, "見本の本");
    // The authors column is split at each full-width slash ／.
    EXPECT_THAT(first.authors, ::testing::ElementsAre("甲野一郎", "乙山花子"));
    EXPECT_EQ(first.publisher, "見本書房");
    EXPECT_EQ(first.label, "見本コミックス");
    EXPECT_EQ(first.series, "見本の物語");
    EXPECT_EQ(first.format, "B6判");
    EXPECT_EQ(first.price, 693);
    // The five-digit code is read as a number, so "09979" becomes 9979.
    EXPECT_EQ(first.category, 9979);
    EXPECT_EQ(first.Kind(), BookKind::Comic);
    EXPECT_TRUE(first.IsBoysLove());
    EXPECT_EQ(first.daysFromToday, -12);
    EXPECT_EQ(first.precision, DatePrecision::Late);
    EXPECT_EQ(first.shop, Shop::Pelbo);
    EXPECT_EQ(first.description, "見本の説明。");

    EXPECT_EQ(catalogue.Books()[1].Kind(), BookKind::Book);
    EXPECT_EQ(catalogue.Books()[1].precision, DatePrecision::Undecided);
    EXPECT_EQ(catalogue.Books()[1].shop, Shop::Both);
    // FindByIsbn returns a pointer into Books(), and nullptr for an ISBN not in the catalogue.
    EXPECT_EQ(catalogue.FindByIsbn(Isbn("479310002")), &catalogue.Books()[1]);
    EXPECT_EQ(catalogue.FindByIsbn("4793100000"), nullptr);
}

TEST(SampleStoreCatalogue, CategoryCodeDecidesTheKind) {
    // The kind follows from the category number alone, as KindOfCategory shows for these five
    // codes.
    EXPECT_EQ(KindOfCategory(193), BookKind::Paperback);
    EXPECT_EQ(KindOfCategory(9979), BookKind::Comic);
    EXPECT_EQ(KindOfCategory(79), BookKind::Comic);
    EXPECT_EQ(KindOfCategory(93), BookKind::Book);
    EXPECT_EQ(KindOfCategory(236), BookKind::Book);
}

struct MalformedCase {
    std::string name;
    std::function<void(FixtureBook&)> change;
    std::string message;
};

TEST(SampleStoreCatalogue, RejectsMalformedLinesNamingLineAndColumn) {
    // Each case changes one field of an otherwise valid book; the expected text is just enough of
    // the message to tell which check fired.
    const std::vector<MalformedCase> cases{
        {"wrong check digit", [](FixtureBook& b) { b.isbn = "4793100010"; }, "check digit"},
        {"not group 4", [](FixtureBook& b) { b.isbn = Isbn("079310001"); },
         "not a 10-character ISBN"},
        {"hyphenated", [](FixtureBook& b) { b.isbn = "4-7931-0001-6"; }, "without hyphens"},
        {"empty title", [](FixtureBook& b) { b.title = ""; }, "title is empty"},
        {"empty author name", [](FixtureBook& b) { b.authors = "甲／"; }, "empty name"},
        {"no publisher", [](FixtureBook& b) { b.publisher = ""; }, "publisher is empty"},
        {"comic without label", [](FixtureBook& b) { b.label = ""; }, "label"},
        {"price with comma", [](FixtureBook& b) { b.price = "1,260"; }, "price \"1,260\""},
        {"negative price", [](FixtureBook& b) { b.price = "-5"; }, "price"},
        {"four-digit category", [](FixtureBook& b) { b.category = "9979"; }, "five digits"},
        {"a CD", [](FixtureBook& b) { b.category = "10000"; }, "medium"},
        {"book outside the genres",
         [](FixtureBook& b) {
             // A book category with 漫画 as its genre is refused; the genre of a book must be one
             // the reader accepts for books.
             b.category = "00093";
             b.genre = "漫画";
         },
         "genre \"漫画\""},
        {"comic of a book genre", [](FixtureBook& b) { b.genre = "文芸"; }, "genre of a comic"},
        {"paperback with a genre",
         [](FixtureBook& b) {
             // A paperback may carry no genre, so 耽美 is refused here although a comic may have it.
             b.category = "00193";
             b.genre = "耽美";
         },
         "genre of a paperback"},
        {"days too far", [](FixtureBook& b) { b.days = "4000"; }, "days \"4000\""},
        {"days with plus", [](FixtureBook& b) { b.days = "+3"; }, "days"},
        {"unknown date word", [](FixtureBook& b) { b.date = "soon"; }, "date \"soon\""},
        {"unknown shop", [](FixtureBook& b) { b.shop = "amazon"; },
         "shop \"amazon\" is none of both, tomoriva, pelbo"},
        {"book sold by Pelbo only",
         [](FixtureBook& b) {
             // A book (category 00093) sold by Pelbo alone is refused; books must be sold by
             // Tomoriva.
             b.category = "00093";
             b.genre = "文芸";
             b.shop = "pelbo";
         },
         "shop of a book"},
        {"empty description", [](FixtureBook& b) { b.description = ""; }, "description is empty"},
        {"character CP932 lacks", [](FixtureBook& b) { b.title = "見本\xF0\x9F\x93\x9A"; },
         "title"},
        {"invalid UTF-8", [](FixtureBook& b) { b.authors = "\xE3\x81"; }, "authors"},
        {"control character", [](FixtureBook& b) { b.description = "a\x01z"; },
         "control character"},
    };
    for (const auto& c : cases) {
        FixtureBook good;
        good.isbn = Isbn("479310009");
        FixtureBook bad;
        c.change(bad);
        const auto error = ErrorOf(Tsv({good}) + TsvLine(bad));
        EXPECT_THAT(error, HasSubstr("catalogue line 3: ")) << c.name;
        EXPECT_THAT(error, HasSubstr(c.message)) << c.name;
    }
}

TEST(SampleStoreCatalogue, RejectsBrokenStructure) {
    const auto line = TsvLine(FixtureBook{});
    EXPECT_THAT(ErrorOf(""), HasSubstr("empty"));
    EXPECT_THAT(ErrorOf("isbn\ttitle\n" + line), HasSubstr("line 1: is not the header line"));
    // Three fields against the fourteen columns TsvLine writes.
    EXPECT_THAT(ErrorOf(Tsv({}) + "4793100016\tonly three\tfields\n"),
                HasSubstr("line 2: has 3 fields, expected 14"));
    // The second occurrence is the one refused, and its message names the line of the first.
    EXPECT_THAT(ErrorOf(Tsv({}) + line + line),
                HasSubstr("line 3: isbn " + Isbn("479310001") + " is already on line 2"));

    FixtureBook longBook;
    // The description alone fills the limit, so the other columns push the line past it.
    longBook.description = std::string(kMaxCatalogueLineBytes, 'x');
    EXPECT_THAT(ErrorOf(Tsv({longBook})), HasSubstr("line 2: is longer than 4096 bytes"));
    // The text has no header line, yet the size is what is reported, so the whole-text limit is
    // checked first.
    EXPECT_THAT(ErrorOf(std::string(kMaxCatalogueBytes + 1, '\n')), HasSubstr("larger than"));
}

TEST(SampleStoreCatalogue, LoadsFilesAndNamesTheFileInErrors) {
    // mkdtemp fills in the XXXXXX in place and creates a new folder, returning nullptr on failure.
    char folder[] = "/tmp/samplestore-catalogue-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::filesystem::path dir(folder);
    {
        // Each stream is a temporary, so its file is written and closed by the end of the
        // statement, before LoadCatalogue reads it.
        std::ofstream(dir / "good.tsv", std::ios::binary) << Tsv({FixtureBook{}});
        std::ofstream(dir / "bad.tsv", std::ios::binary) << Tsv({}) << "x\n";
    }
    EXPECT_EQ(LoadCatalogue(dir / "good.tsv").Books().size(), 1u);
    try {
        LoadCatalogue(dir / "bad.tsv");
        ADD_FAILURE() << "no error";
    } catch (const ECatalogueError& e) {
        EXPECT_THAT(e.what(), HasSubstr("bad.tsv: catalogue line 2"));
    }
    // A missing file is also reported as ECatalogueError.
    EXPECT_THROW(LoadCatalogue(dir / "missing.tsv"), ECatalogueError);
    std::filesystem::remove_all(dir);
}

TEST(SampleStoreCatalogue, BundledCatalogueHoldsEveryKindOfList) {
    const auto catalogue = LoadCatalogue(KUROFEL_SAMPLESTORE_SOURCE_CATALOGUE);
    std::size_t comics = 0, boysLove = 0, paperbacks = 0, books = 0;
    for (const auto& book : catalogue.Books()) {
        // Each comparison adds 1 when true and 0 otherwise.
        comics += book.Kind() == BookKind::Comic;
        boysLove += book.IsBoysLove();
        paperbacks += book.Kind() == BookKind::Paperback;
        books += book.Kind() == BookKind::Book;
    }
    EXPECT_GE(catalogue.Books().size(), 300u);
    EXPECT_GE(comics, 60u);
    EXPECT_GE(boysLove, 8u);
    EXPECT_GE(paperbacks, 60u);
    EXPECT_GE(books, 100u);
}

// Whatever the day, both stores' lists together show every bundled book once: a
// book lies within the four weeks of the weekly lists, a comic or paperback within
// this month and next month, and each comic and paperback is sold by one store.
TEST(SampleStoreCatalogue, BundledCatalogueIsListedWholeOnEveryDay) {
    const auto catalogue = LoadCatalogue(KUROFEL_SAMPLESTORE_SOURCE_CATALOGUE);
    for (const auto& book : catalogue.Books()) {
        // A book is sold by Tomoriva alone; a comic or paperback by exactly one of the two stores.
        EXPECT_TRUE(book.Kind() == BookKind::Book ? book.shop == Shop::Tomoriva
                                                  : book.shop != Shop::Both)
            << book.isbn;
    }
    const auto first = EncodeDate(2027, 1, 1);
    // 4 × 366 days from 1 January 2027 takes in four whole years, a leap day included.
    for (int day = 0; day < 4 * 366; ++day) {
        const TDateTime today(first.Value + day);
        const auto thisMonth = MonthOf(today);
        const auto monthStart = FirstDayOf(thisMonth);
        // The span of a monthly list runs from the first of this month to the last of next month:
        // for 20 January 2027 that is 1 January to 28 February.
        const auto monthEnd = LastDayOf(FollowingMonth(thisMonth));
        // Weeks count backwards from 0, this week, so the weekly lists run from the Monday of week
        // 3 to the Sunday of week 0.
        const auto weekStart = WeekStart(today, kTomorivaWeeks - 1);
        const TDateTime weekEnd(WeekStart(today, 0).Value + 6);
        for (const auto& book : catalogue.Books()) {
            const auto date = ReleaseDate(book, today);
            const bool listed = book.Kind() == BookKind::Book
                                    ? date >= weekStart && date <= weekEnd
                                    : date >= monthStart && date <= monthEnd;
            // ASSERT stops at the first unlisted book, so one bad entry does not fail on every one
            // of the 1464 days.
            ASSERT_TRUE(listed) << book.isbn << " on day " << day;
        }
    }
}

} // namespace
} // namespace kurofel::samplestore
