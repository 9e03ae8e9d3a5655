/*
 * Renders the first store's pages: the top page, four monthly lists (this month's and next month's
 * paperbacks and comics) split into pages of kRowsPerPage rows, and weekly new-book lists by
 * genre. Every page begins with PageStart's banner and menu. Each list page ends with
 * EditionText(generation), so a new generation changes every list page. Books come from
 * BooksReleased, filtered by kind and store or by genre. The cell order, heading and closing texts
 * are what the list readers rely on. MonthlyListPath and WeeklyListPath build the addresses that
 * the router parses back.
 */
#include "samplestore/TomorivaPages.h"

#include "samplestore/PageText.h"
#include "samplestore/ReleaseCalendar.h"
#include "samplestore/TomorivaGenres.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace kurofel::samplestore {
namespace {

// folder has no slashes and suffix no ".html"; both are filled in by MonthlyListPath and
// PageFileName. nextMonth moves the list from today's month to the following one.
struct MonthlyListInfo {
    MonthlyList list;
    std::string_view folder;
    std::string_view suffix;
    std::string_view name;
    BookKind kind;
    bool nextMonth;
};

constexpr std::array<MonthlyListInfo, 4> kMonthlyLists{{
    {MonthlyList::NextBunko, "bunko", "_b", "来月の文庫", BookKind::Paperback, true},
    {MonthlyList::NextComic, "comic", "_c", "来月のコミック", BookKind::Comic, true},
    {MonthlyList::ThisBunko, "bunko_old", "_b", "今月の文庫", BookKind::Paperback, false},
    {MonthlyList::ThisComic, "comic_old", "_c", "今月のコミック", BookKind::Comic, false},
}};

constexpr std::array<std::string_view, kTomorivaWeeks> kWeekNames{"今週", "先週", "2週前", "3週前"};

// A value that is not in the table falls back to the first entry, the next-month paperbacks.
const MonthlyListInfo& InfoOf(MonthlyList list) {
    for (const auto& info : kMonthlyLists) {
        if (info.list == list) {
            return info;
        }
    }
    return kMonthlyLists.front();
}

std::string PageFileName(const MonthlyListInfo& info, int page) {
    char number[16];
    // Pads to two digits, so page 3 of a paperback list becomes "03_b.html", the shape the router
    // expects.
    std::snprintf(number, sizeof number, "%02d", page);
    return std::string(number) + std::string(info.suffix) + ".html";
}

// Head, banner and menu of every page; the menu names no release month, so the
// first text that does is the list heading.
std::string PageStart(std::string_view title) {
    std::string html = HtmlHead(std::string(title) + "｜トモリバ");
    html += "<BODY BGCOLOR=\"#FFFFFF\">\n<A NAME=\"top\"></A>\n"
            "<TABLE WIDTH=\"100%\" CELLPADDING=\"4\" CELLSPACING=\"0\" BGCOLOR=\"#2E5E8C\"><TR>\n"
            "<TD><A HREF=\"/\"><FONT COLOR=\"#FFFFFF\"><B>トモリバ</B></FONT></A></TD>\n"
            "<TD ALIGN=\"right\"><FONT COLOR=\"#FFFFFF\" SIZE=\"2\">本と出会うオンライン書店</FONT>"
            "</TD>\n</TR></TABLE>\n<P><SMALL>";
    // The menu links page 1 of each monthly list, then this week's list of the first genre in the
    // table.
    for (const auto& info : kMonthlyLists) {
        html += Link(MonthlyListPath(info.list, 1), info.name) + "　|　";
    }
    html += Link(WeeklyListPath(0, kTomorivaGenres.front().number), "今週の書籍");
    html += "</SMALL></P>\n";
    return html;
}

// No currency sign; each caller adds its own.
std::string PriceText(const SampleBook& book) {
    return book.price == 0 ? std::string("未定") : GroupedNumber(static_cast<unsigned>(book.price));
}

// One row of eight cells, ISBN last. A paperback row has the series between
// imprint and title; a comic row has the trim size in the fifth cell, which its
// readers pass over.
std::string MonthlyRow(const SampleBook& book, BookKind kind, TDateTime today) {
    // Only catalogue texts go through cell and so get escaped. Price and release-day texts are
    // built here and added raw.
    const auto cell = [](std::string_view text) { return "<TD>" + EscapeMarkup(text) + "</TD>"; };
    std::string row = "<TR>" + cell(book.publisher) + cell(book.label);
    if (kind == BookKind::Paperback) {
        row += cell(book.series) + cell(book.title) + cell(AuthorsText(book));
    } else {
        row += cell(book.title) + cell(AuthorsText(book)) + cell(book.format);
    }
    row += "<TD ALIGN=\"right\">" + PriceText(book) + "</TD>";
    row += "<TD ALIGN=\"center\">" + ReleaseDayText(book, ReleaseDate(book, today)) + "</TD>";
    row += cell(book.isbn) + "</TR>\n";
    return row;
}

std::string MonthlyHeaderRow(BookKind kind) {
    std::string row = "<TR BGCOLOR=\"#E8EEF4\"><TD>出版社</TD><TD>レーベル</TD>";
    if (kind == BookKind::Paperback) {
        row += "<TD>シリーズ</TD><TD>書名</TD><TD>著者</TD>";
    } else {
        row += "<TD>書名</TD><TD>著者</TD><TD>判型</TD>";
    }
    // The list readers start at the cell that reads ISBNコード.
    row += "<TD>価格</TD><TD>発売日</TD><TD>ISBNコード</TD></TR>\n";
    return row;
}

// The current page is shown bold and unlinked. The others are relative file names, so they resolve
// inside the same folder. For page 2 of 3 the line reads: 1, bold 2, 3, 次へ.
std::string PageLinks(const MonthlyListInfo& info, int page, int pageCount) {
    std::string html = "<P>ページ：";
    for (int i = 1; i <= pageCount; ++i) {
        html += "　";
        html += i == page ? "<B>" + std::to_string(i) + "</B>"
                          : Link(PageFileName(info, i), std::to_string(i));
    }
    // No "next" link on the last page.
    if (page < pageCount) {
        html += "　" + Link(PageFileName(info, page + 1), "次へ");
    }
    return html + "</P>\n";
}

// Switching weeks keeps the chosen genre.
std::string WeekLinks(int week, int genreNumber) {
    std::string html = "<P>";
    for (int w = 0; w < kTomorivaWeeks; ++w) {
        if (w > 0) {
            html += "　|　";
        }
        const std::string name = std::string(kWeekNames[static_cast<std::size_t>(w)]);
        html += w == week ? "<B>" + name + "</B>" : Link(WeeklyListPath(w, genreNumber), name);
    }
    return html + "</P>\n";
}

// Six genres a row: the 22 genres give rows of 6, 6, 6 and 4. The last row is closed by the size
// check, because 21 % 6 is not 5.
std::string GenreTable(int week, int genreNumber) {
    constexpr std::size_t perRow = 6;
    std::string html = "<TABLE BORDER=\"1\" CELLPADDING=\"3\" CELLSPACING=\"0\">\n";
    for (std::size_t i = 0; i < kTomorivaGenres.size(); ++i) {
        const auto& genre = kTomorivaGenres[i];
        if (i % perRow == 0) {
            html += "<TR>";
        }
        html += "<TD>";
        html += genre.number == genreNumber ? "<B>" + std::string(genre.name) + "</B>"
                                            : Link(WeeklyListPath(week, genre.number), genre.name);
        html += "</TD>";
        if (i % perRow == perRow - 1 || i + 1 == kTomorivaGenres.size()) {
            html += "</TR>\n";
        }
    }
    return html + "</TABLE>\n";
}

// One block per book in the order the weekly reader expects its texts: title
// (bold), authors, then publisher, release date, a word, price, a word, ISBN
// and the description, each its own text.
std::string WeeklyBlock(const SampleBook& book, TDateTime today) {
    std::string html = "<TABLE BORDER=\"0\" CELLPADDING=\"2\" CELLSPACING=\"0\" WIDTH=\"100%\">\n";
    html += "<TR><TD><IMG SRC=\"/hst/img/s.gif\" WIDTH=\"9\" HEIGHT=\"9\" ALT=\"\"><STRONG>" +
            EscapeMarkup(book.title) + "</STRONG>　<SMALL>" + EscapeMarkup(AuthorsText(book)) +
            "</SMALL></TD></TR>\n";
    html += "<TR><TD><SMALL>" + EscapeMarkup(book.publisher) + "<BR>\n";
    html += "<B>" + ReleaseMonthDayText(book, ReleaseDate(book, today)) + "</B>発売　定価<B>" +
            PriceText(book) + "</B>" + (book.price == 0 ? "（税込）" : "円（税込）") + "<BR>\n";
    html += "ISBN：" + book.isbn + "</SMALL><BR>\n";
    html += EscapeMarkup(book.description) + "</TD></TR>\n</TABLE>\n<HR>\n";
    return html;
}

// The year is dropped and no zeros are padded: the third of March reads "3月3日".
std::string ShortDate(TDateTime date) {
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(date, year, month, day);
    return std::to_string(month) + "月" + std::to_string(day) + "日";
}

} // namespace

// For example, MonthlyListPath(MonthlyList::ThisComic, 2) gives
// "/hst/MV/kinkan/comic_old/02_c.html".
std::string MonthlyListPath(MonthlyList list, int page) {
    const auto& info = InfoOf(list);
    return "/hst/MV/kinkan/" + std::string(info.folder) + "/" + PageFileName(info, page);
}

// For example, WeeklyListPath(1, 5) gives "/hst/MVNewpub?week=1&genre=5".
std::string WeeklyListPath(int week, int genreNumber) {
    return "/hst/MVNewpub?week=" + std::to_string(week) + "&genre=" + std::to_string(genreNumber);
}

StorePage RenderTomorivaTop() {
    std::string html = PageStart("新刊・近刊情報");
    html += "<H2>新刊・近刊情報</H2>\n<UL>\n";
    for (const auto& info : kMonthlyLists) {
        html += "<LI>" + Link(MonthlyListPath(info.list, 1), info.name) + "\n";
    }
    for (int week = 0; week < kTomorivaWeeks; ++week) {
        html += "<LI>" +
                Link(WeeklyListPath(week, kTomorivaGenres.front().number),
                     std::string(kWeekNames[static_cast<std::size_t>(week)]) + "の書籍") +
                "\n";
    }
    html += "</UL>\n" + HtmlEnd();
    return ShiftJisHtmlPage(html);
}

StorePage RenderMonthlyPage(const Catalogue& catalogue, MonthlyList list, int page, TDateTime today,
                            int generation) {
    const auto& info = InfoOf(list);
    // The list covers one calendar month: today's month, or the month after for the next-month
    // lists.
    auto month = MonthOf(today);
    if (info.nextMonth) {
        month = FollowingMonth(month);
    }
    const auto books = BooksReleased(
        catalogue, today, FirstDayOf(month), LastDayOf(month),
        [&](const SampleBook& book) { return book.Kind() == info.kind && book.OnTomoriva(); });
    const int count = static_cast<int>(books.size());
    // Ceiling division, with at least one page so an empty list still renders page 1. With 20 rows
    // a page, 41 books would make 3 pages.
    const int pageCount = count == 0 ? 1 : (count + kRowsPerPage - 1) / kRowsPerPage;
    // A page outside the range is the 404 that ends a paged list for a reader walking the page
    // numbers.
    if (page < 1 || page > pageCount) {
        return NotFoundPage();
    }

    const std::string_view kindName = info.kind == BookKind::Comic ? "コミック" : "文庫";
    std::string html = PageStart("近刊情報（" + std::string(info.name) + "）");
    // The list readers take the release month from this heading.
    html += "<H2>近刊情報　" + FullWidthNumber(static_cast<unsigned>(month.month)) + "月発売の" +
            std::string(kindName) + "</H2>\n";
    // Zero-based bounds. With 20 rows a page, page 2 of 41 books covers indexes 20 to 39 and is
    // labelled 21～40; page 3 is labelled 41～41.
    const int first = (page - 1) * kRowsPerPage;
    const int last = std::min(count, first + kRowsPerPage);
    html += "<P><SMALL>全" + std::to_string(count) + "点";
    if (count > 0) {
        html += "　" + std::to_string(first + 1) + "～" + std::to_string(last) + "件目";
    }
    html += "</SMALL></P>\n";
    html +=
        "<TABLE BORDER=\"1\" CELLPADDING=\"3\" CELLSPACING=\"0\">\n" + MonthlyHeaderRow(info.kind);
    for (int i = first; i < last; ++i) {
        html += MonthlyRow(*books[static_cast<std::size_t>(i)], info.kind, today);
    }
    html += "</TABLE>\n";
    if (count == 0) {
        html += "<P>該当する商品はありません。</P>\n";
    }
    html += PageLinks(info, page, pageCount);
    html += "<P>" + Link("#top", "ページの先頭へ") + "</P>\n" + EditionText(generation) + HtmlEnd();
    return ShiftJisHtmlPage(html);
}

StorePage RenderWeeklyPage(const Catalogue& catalogue, int week, int genreNumber, TDateTime today,
                           int generation) {
    const auto* genre = FindTomorivaGenre(genreNumber);
    // The router only checks that these are small numbers; the week range and the existence of the
    // genre are enforced here.
    if (week < 0 || week >= kTomorivaWeeks || genre == nullptr) {
        return NotFoundPage();
    }
    const auto monday = WeekStart(today, week);
    // The last day is six days after the week's first day, so the inclusive range holds seven
    // dates.
    const auto sunday = TDateTime(monday.Value + 6);
    const auto books = BooksReleased(catalogue, today, monday, sunday, [&](const SampleBook& book) {
        // Only general books whose genre text equals the table's name exactly; the other kinds
        // belong to the monthly lists.
        return book.Kind() == BookKind::Book && book.genre == genre->name;
    });

    const std::string heading = std::string(kWeekNames[static_cast<std::size_t>(week)]) +
                                "の書籍　" + std::string(genre->name);
    std::string html = PageStart(heading);
    html += "<H2>" + heading + "</H2>\n";
    html += "<P><SMALL>" + ShortDate(monday) + "～" + ShortDate(sunday) + "の新刊　" +
            std::to_string(books.size()) + "点</SMALL></P>\n";
    html += WeekLinks(week, genreNumber) + GenreTable(week, genreNumber) + "<HR>\n";
    for (const auto* book : books) {
        html += WeeklyBlock(*book, today);
    }
    if (books.empty()) {
        html += "<P>該当する新刊はありません。</P>\n";
    }
    // The weekly reader stops reading blocks at the text 書籍TOP.
    html += "<P>" + Link("#top", "TOP↑") + "　" + Link("/", "書籍TOP") + "</P>\n" +
            EditionText(generation) + HtmlEnd();
    return ShiftJisHtmlPage(html);
}

} // namespace kurofel::samplestore
