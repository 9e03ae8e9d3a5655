/*
 * Builds the search result pages of both demo stores. SearchBooks has two paths. When the ISBN
 * still holds characters after hyphens and blanks are removed, it looks up that one book and keeps
 * it only if the store sells it. Otherwise it turns the CP932 keyword into UTF-8 words and keeps,
 * in catalogue order, each book the store sells whose joined texts contain every word.
 * RenderSearchPage runs the same search, writes the hits as a UTF-8 table and hands it to
 * ShiftJisHtmlPage for conversion to CP932.
 */
#include "samplestore/SearchPages.h"

#include "platform/cp932.h"
#include "samplestore/PageText.h"
#include "samplestore/ReleaseCalendar.h"

#include <algorithm>
#include <string>

namespace kurofel::samplestore {
namespace {

// The ideographic space separates words as well as the ASCII blank.
constexpr std::string_view kWideSpace = "\u3000";

// The query arrives with its "%" escapes decoded but its "+" left as it came; in a form's
// value that is a blank, and CP932 never uses the byte inside a character.
std::string FormText(std::string_view cp932) {
    std::string text(cp932);
    std::replace(text.begin(), text.end(), '+', ' ');
    // The conversion comes after the replacement, so the words that come out are UTF-8 and compare
    // directly with the catalogue texts.
    return cp932::ToUtf8(text);
}

std::vector<std::string> Words(std::string_view utf8) {
    // Every wide space counts as a blank.
    std::string text;
    std::size_t from = 0;
    for (std::size_t at = utf8.find(kWideSpace); at != std::string_view::npos;
         at = utf8.find(kWideSpace, from)) {
        text.append(utf8.substr(from, at - from)).push_back(' ');
        from = at + kWideSpace.size();
    }
    text.append(utf8.substr(from));
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < text.size()) {
        // At the last word find_first_of gives npos; min clamps it to the size, so the tail is
        // kept and start moves past the end.
        const std::size_t end = std::min(text.find_first_of(" \t\r\n", start), text.size());
        // Runs of blanks give empty slices, which are skipped, so no word is ever empty.
        if (end > start) {
            words.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return words;
}

// Drops only hyphens and blanks and keeps every other character unchecked: "4-06-123456-7" becomes
// "4061234567".
std::string PlainIsbn(std::string_view isbn) {
    std::string plain;
    for (const char c : isbn) {
        if (c != '-' && c != ' ') {
            plain += c;
        }
    }
    return plain;
}

bool Sells(const SampleBook& book, SearchStore store) {
    return store == SearchStore::Tomoriva ? book.OnTomoriva() : book.OnPelbo();
}

bool HoldsEveryWord(const SampleBook& book, const std::vector<std::string>& words) {
    // Fields are joined with newlines. Words never contain a newline, because Words splits on it,
    // so no word can match across two fields. Matching is a plain byte search and is
    // case-sensitive.
    std::string text = book.title + "\n" + book.series + "\n" + book.label + "\n" + book.publisher;
    for (const auto& author : book.authors) {
        text += "\n" + author;
    }
    return std::all_of(words.begin(), words.end(), [&text](const std::string& word) {
        return text.find(word) != std::string::npos;
    });
}

std::string StoreName(SearchStore store) {
    return store == SearchStore::Tomoriva ? "トモリバ" : "Pelbo";
}

} // namespace

std::vector<const SampleBook*> SearchBooks(const Catalogue& catalogue, SearchStore store,
                                           std::string_view isbn, std::string_view keywordCp932) {
    std::vector<const SampleBook*> found;
    const std::string plainIsbn = PlainIsbn(isbn);
    // A non-empty ISBN decides alone: the keyword is never tried, and a miss gives an empty list.
    if (!plainIsbn.empty()) {
        const SampleBook* book = catalogue.FindByIsbn(plainIsbn);
        if (book != nullptr && Sells(*book, store)) {
            found.push_back(book);
        }
        return found;
    }
    const std::vector<std::string> words = Words(FormText(keywordCp932));
    // An empty or all-blank keyword returns nothing rather than every book, because all_of would
    // accept any book for no words.
    if (words.empty()) {
        return found;
    }
    for (const SampleBook& book : catalogue.Books()) {
        if (Sells(book, store) && HoldsEveryWord(book, words)) {
            found.push_back(&book);
        }
    }
    return found;
}

StorePage RenderSearchPage(const Catalogue& catalogue, SearchStore store, std::string_view isbn,
                           std::string_view keywordCp932, TDateTime today) {
    const auto books = SearchBooks(catalogue, store, isbn, keywordCp932);
    // The page repeats what was asked: the plain ISBN, or the decoded keyword with "+" already
    // turned into blanks.
    const std::string asked =
        PlainIsbn(isbn).empty() ? FormText(keywordCp932) : "ISBN " + PlainIsbn(isbn);
    std::string html = HtmlHead(StoreName(store) + "｜検索結果");
    html += "<BODY>\n<H1>" + EscapeMarkup(StoreName(store)) + " 検索結果</H1>\n";
    html += "<P>「" + EscapeMarkup(asked) + "」: " + std::to_string(books.size()) + "件</P>\n";
    // The count line is always written; the table only when something was found.
    if (!books.empty()) {
        html += "<TABLE BORDER=\"1\">\n<TR><TH>書名</TH><TH>著者</TH><TH>出版社</TH>"
                "<TH>発売日</TH><TH>価格</TH><TH>ISBN</TH></TR>\n";
        for (const SampleBook* book : books) {
            const TDateTime date = ReleaseDate(*book, today);
            html += "<TR><TD>" + EscapeMarkup(book->title) + "</TD><TD>" +
                    EscapeMarkup(AuthorsText(*book)) + "</TD><TD>" + EscapeMarkup(book->publisher) +
                    "</TD><TD>" + EscapeMarkup(ReleaseMonthDayText(*book, date)) + "</TD><TD>" +
                    (book->price == 0 ? std::string("未定")
                                      : GroupedNumber(static_cast<unsigned>(book->price)) + "円") +
                    "</TD><TD>" + EscapeMarkup(book->isbn) + "</TD></TR>\n";
        }
        html += "</TABLE>\n";
    }
    html += HtmlEnd();
    return ShiftJisHtmlPage(html);
}

} // namespace kurofel::samplestore
