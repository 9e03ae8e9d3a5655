/*
 * Builds the small HTML and text pieces that the store pages share: a Shift_JIS page head and end,
 * links, the edition line, grouped and full-width numbers, the joined authors and the release-day
 * wording. The release-day wording picks a number or a ten-day word from the book's DatePrecision.
 */
#include "samplestore/PageText.h"

namespace kurofel::samplestore {
namespace {

// Gives the word for early, middle or late month or undecided; Day has no word and yields an empty
// view.
std::string_view TenDayWord(DatePrecision precision) {
    switch (precision) {
    case DatePrecision::Early:
        return "上旬";
    case DatePrecision::Middle:
        return "中旬";
    case DatePrecision::Late:
        return "下旬";
    case DatePrecision::Undecided:
        return "未定";
    case DatePrecision::Day:
        break;
    }
    return {};
}

} // namespace

std::string EditionText(int generation) {
    return "<P><SMALL>\n掲載情報　第" + std::to_string(generation) + "版\n</SMALL></P>\n";
}

std::string Link(std::string_view href, std::string_view html) {
    return "<A HREF=\"" + EscapeMarkup(href) + "\">" + std::string(html) + "</A>";
}

std::string HtmlHead(std::string_view title) {
    return "<HTML>\n<HEAD>\n"
           "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=Shift_JIS\">\n"
           "<TITLE>" +
           EscapeMarkup(title) + "</TITLE>\n</HEAD>\n";
}

std::string HtmlEnd() {
    return "</BODY>\n</HTML>\n";
}

// Inserts a comma before each digit whose count of following digits is a multiple of three. E.g.
// 1234567 gets commas before the 2 and the 5, giving 1,234,567.
std::string GroupedNumber(unsigned value) {
    const auto digits = std::to_string(value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return out;
}

std::string FullWidthNumber(unsigned value) {
    static constexpr std::string_view digits[] = {"０", "１", "２", "３", "４",
                                                  "５", "６", "７", "８", "９"};
    std::string out;
    for (const char c : std::to_string(value)) {
        // Each ASCII digit indexes the table by c - '0'; to_string of an unsigned yields only
        // digits.
        out += digits[c - '0'];
    }
    return out;
}

std::string ReleaseDayText(const SampleBook& book, TDateTime releaseDate) {
    if (book.precision != DatePrecision::Day) {
        return std::string(TenDayWord(book.precision));
    }
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(releaseDate, year, month, day);
    return std::to_string(day);
}

std::string ReleaseMonthDayText(const SampleBook& book, TDateTime releaseDate) {
    // Undecided gives only its word. Otherwise the month is followed by the day number and 日, or
    // by the ten-day word with no day mark, e.g. 12月15日 or 12月上旬.
    if (book.precision == DatePrecision::Undecided) {
        return std::string(TenDayWord(book.precision));
    }
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(releaseDate, year, month, day);
    return std::to_string(month) + "月" + ReleaseDayText(book, releaseDate) +
           (book.precision == DatePrecision::Day ? "日" : "");
}

std::string AuthorsText(const SampleBook& book) {
    std::string out;
    for (const auto& author : book.authors) {
        if (!out.empty()) {
            out += "／";
        }
        out += author;
    }
    return out;
}

} // namespace kurofel::samplestore
