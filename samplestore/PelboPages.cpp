/*
 * Renders Pelbo's pages from the catalogue: a top page, three list pages and one XML item document
 * per ISBN. kPelboLists fixes the order, file names and names of the lists, which the navigation
 * bar, the top page and the paths all use. RenderPelboList takes the books that BooksReleased
 * finds for this and next month on one list, regroups them by publisher and imprint, and writes
 * headings and ItemRow rows between the loop markers. Each row links to the path that
 * RenderPelboItem answers. The lists come back as Shift_JIS HTML pages and the item as a UTF-8 XML
 * page.
 */
#include "samplestore/PelboPages.h"

#include "samplestore/PageText.h"
#include "samplestore/ReleaseCalendar.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <tuple>
#include <utility>

namespace kurofel::samplestore {
namespace {

struct PelboListInfo {
    PelboList list;
    std::string_view file;
    std::string_view name;
};

constexpr std::array<PelboListInfo, 3> kPelboLists{{
    {PelboList::Comic, "comic.asp", "コミック"},
    {PelboList::Bunko, "bunko.asp", "文庫"},
    {PelboList::BoysLove, "bl.asp", "耽美"},
}};

// Finds the table entry for a list; if none matches it returns the first entry, so callers always
// get a file and a name.
const PelboListInfo& InfoOf(PelboList list) {
    for (const auto& info : kPelboLists) {
        if (info.list == list) {
            return info;
        }
    }
    return kPelboLists.front();
}

// A book lands on at most one list: Pelbo must sell it, comics are split by the boys'-love genre
// and paperbacks go to Bunko; the Book kind matches no case.
bool IsOnList(const SampleBook& book, PelboList list) {
    if (!book.OnPelbo()) {
        return false;
    }
    switch (list) {
    case PelboList::Comic:
        return book.Kind() == BookKind::Comic && !book.IsBoysLove();
    case PelboList::Bunko:
        return book.Kind() == BookKind::Paperback;
    case PelboList::BoysLove:
        return book.Kind() == BookKind::Comic && book.IsBoysLove();
    }
    return false;
}

std::string PageStart(std::string_view title) {
    std::string html = HtmlHead("Pelbo｜" + std::string(title));
    html +=
        "<BODY BGCOLOR=\"#FFFFF4\">\n<A NAME=\"top\"></A>\n"
        "<TABLE WIDTH=\"100%\" CELLPADDING=\"4\" CELLSPACING=\"0\" BGCOLOR=\"#7A2E2E\"><TR><TD>"
        "<A HREF=\"/contents/index.asp\"><FONT COLOR=\"#FFFFFF\"><B>Pelbo</B></FONT></A>"
        "<FONT COLOR=\"#FFFFFF\" SIZE=\"2\">　コミック・文庫の新刊予約</FONT></TD></TR></TABLE>\n"
        "<P><SMALL>";
    // Links to every list in table order, with a bar between full-width spaces separating them.
    for (std::size_t i = 0; i < kPelboLists.size(); ++i) {
        if (i > 0) {
            html += "　|　";
        }
        html += Link(PelboListPath(kPelboLists[i].list), std::string(kPelboLists[i].name) + "新刊");
    }
    html += "</SMALL></P>\n";
    return html;
}

// 0 gives the undecided word; otherwise a backslash precedes the grouped number, e.g. 1260 gives
// \1,260.
std::string YenText(int price) {
    if (price == 0) {
        return "未定";
    }
    std::string text = "\\";
    return text.append(GroupedNumber(static_cast<unsigned>(price)));
}

// Texts stand on lines of their own: the store's readers tell a changed list
// from an unchanged one by the lines that hold no markup.
std::string ItemRow(const SampleBook& book, TDateTime today) {
    const auto item = PelboItemPath(book.isbn);
    std::string row = "<TR>\n<TD><A HREF=\"" + EscapeMarkup(item) + "\">\n";
    row += EscapeMarkup(book.title) + "\n</A></TD>\n<TD>\n";
    row += EscapeMarkup(AuthorsText(book)) + "\n</TD>\n<TD>\n";
    row += ReleaseMonthDayText(book, ReleaseDate(book, today)) + "\n</TD>\n<TD ALIGN=\"right\">\n";
    row += YenText(book.price) + "\n</TD>\n<TD>" + Link(item, "[詳細]") + "</TD>\n</TR>\n";
    return row;
}

// The text is escaped but the element name is not, and each element ends its own line.
std::string XmlElement(std::string_view name, std::string_view text) {
    std::string xml = "<";
    xml.append(name).append(">").append(EscapeMarkup(text));
    return xml.append("</").append(name).append(">\n");
}

// Undecided gives an empty date. Early, middle or late month gives the year and month with their
// marks, then the ten-day word. An exact day gives zero-padded year/month/day, ten characters that
// fit the 16-byte buffer.
std::string XmlReleaseDate(const SampleBook& book, TDateTime date) {
    if (book.precision == DatePrecision::Undecided) {
        return {};
    }
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(date, year, month, day);
    if (book.precision != DatePrecision::Day) {
        return std::to_string(year) + "年" + std::to_string(month) + "月" +
               ReleaseDayText(book, date);
    }
    char text[16];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", year, month, day);
    return text;
}

} // namespace

std::string PelboListPath(PelboList list) {
    return "/contents/rm/" + std::string(InfoOf(list).file);
}

std::string PelboItemPath(std::string_view isbn) {
    return "/contents/rm/item.asp?isbn=" + std::string(isbn);
}

StorePage RenderPelboTop() {
    std::string html = PageStart("トップ");
    html += "<H3>新刊予定</H3>\n<UL>\n";
    for (const auto& info : kPelboLists) {
        html +=
            "<LI>" + Link(PelboListPath(info.list), std::string(info.name) + "の新刊予定") + "\n";
    }
    html += "</UL>\n" + HtmlEnd();
    return ShiftJisHtmlPage(html);
}

// The window runs from the first of this month to the last of next month, so titles already out
// this month, with negative offsets, still show.
StorePage RenderPelboList(const Catalogue& catalogue, PelboList list, TDateTime today,
                          int generation) {
    const auto& info = InfoOf(list);
    const auto thisMonth = MonthOf(today);
    const auto nextMonth = FollowingMonth(thisMonth);
    auto books = BooksReleased(catalogue, today, FirstDayOf(thisMonth), LastDayOf(nextMonth),
                               [&](const SampleBook& book) { return IsOnList(book, list); });
    // Grouped under their publisher, then their imprint, each group in release order.
    std::stable_sort(books.begin(), books.end(), [](const SampleBook* a, const SampleBook* b) {
        return std::tie(a->publisher, a->label) < std::tie(b->publisher, b->label);
    });

    std::string html = PageStart(std::string(info.name) + "新刊予定");
    html += "<H3>新刊予定　" + std::string(info.name) + "</H3>\n";
    html += "<P><SMALL>\n" + std::to_string(thisMonth.month) + "月・" +
            std::to_string(nextMonth.month) + "月発売予定　" + std::to_string(books.size()) +
            "点\n</SMALL></P>\n";
    // The list reader starts at this comment; from here on, 【publisher】 and
    // ★imprint texts are headings and every other link leads to an item.
    html += "<!-- ここからLOOP処理 -->\n";
    // previous drives the grouping. A new publisher opens a 【publisher】 heading and a ★imprint
    // heading, a new imprint only the latter, and each change first closes the previous table.
    const SampleBook* previous = nullptr;
    for (const auto* book : books) {
        const bool newPublisher = previous == nullptr || previous->publisher != book->publisher;
        if (newPublisher || previous->label != book->label) {
            if (previous != nullptr) {
                html += "</TABLE>\n";
            }
            if (newPublisher) {
                html += "<P><FONT COLOR=\"#7A2E2E\"><B>\n【" + EscapeMarkup(book->publisher) +
                        "】\n</B></FONT></P>\n";
            }
            html += "<P><B>\n★" + EscapeMarkup(book->label) + "\n</B></P>\n";
            html += "<TABLE BORDER=\"0\" CELLPADDING=\"2\" CELLSPACING=\"0\">\n";
        }
        html += ItemRow(*book, today);
        previous = book;
    }
    // A non-empty list still has its last table open; an empty one gets a no-releases sentence
    // instead.
    if (previous != nullptr) {
        html += "</TABLE>\n";
    } else {
        html += "<P>現在予定されている新刊はありません。</P>\n";
    }
    html += "<!-- ここまでLOOP処理 -->\n" + EditionText(generation);
    html += "<P>" + Link("#top", "ページの先頭へ") + "　" +
            Link("/contents/index.asp", "トップへ") + "</P>\n" + HtmlEnd();
    return ShiftJisHtmlPage(html);
}

// Answers any catalogue ISBN, whether or not the book appears on a Pelbo list; only an unknown
// ISBN gives NotFoundPage.
StorePage RenderPelboItem(const Catalogue& catalogue, std::string_view isbn, TDateTime today) {
    const auto* book = catalogue.FindByIsbn(isbn);
    if (book == nullptr) {
        return NotFoundPage();
    }
    const auto date = ReleaseDate(*book, today);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CATALOG>\n<REQUEST>\n<ARGS>\n";
    xml += "<ARG NAME=\"isbn\" VALUE=\"" + book->isbn + "\"/>\n</ARGS>\n</REQUEST>\n<DETAILS>\n";
    // The record id is PB plus the first nine ISBN characters, the ISBN without its check digit.
    xml += XmlElement("BIBID", "PB" + book->isbn.substr(0, 9));
    xml += XmlElement("ISBN", book->isbn);
    xml += XmlElement("PRODUCTNAME", book->title);
    xml += XmlElement("PRODUCTSERIESNAME", book->label);
    xml += "<AUTHORS>\n";
    for (const auto& author : book->authors) {
        xml += XmlElement("AUTHOR", author);
    }
    xml += "</AUTHORS>\n";
    xml += XmlElement("RELEASEDATE", XmlReleaseDate(*book, date));
    xml += XmlElement("MANUFACTURER", book->publisher);
    // A release after today's date is open for reservation; one on or before today is in stock.
    xml += XmlElement("AVAILABILITY", date > DateOf(today) ? "予約受付中" : "在庫あり");
    // An unannounced price leaves both price elements empty rather than holding the undecided
    // word.
    const auto price = book->price == 0 ? std::string() : YenText(book->price);
    xml += XmlElement("LISTPRICE", price);
    xml += XmlElement("OURPRICE", price);
    xml += "</DETAILS>\n</CATALOG>\n";
    return Utf8XmlPage(std::move(xml));
}

} // namespace kurofel::samplestore
