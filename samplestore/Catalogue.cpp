/*
 * Turns catalogue text into a Catalogue of SampleBook records. ParseCatalogue checks the size,
 * strips a UTF-8 byte-order mark, demands the header on the first line and skips blank lines. It
 * hands each other line to ParseBook, which splits the 14 tab-separated fields, checks them in a
 * fixed order and fills a SampleBook. Duplicate ISBNs are caught while parsing, so the error can
 * name both lines, and again in the Catalogue constructor, which builds the ISBN-to-index map that
 * FindByIsbn uses. LoadCatalogue reads a file and passes its bytes to ParseCatalogue; every
 * failure is an ECatalogueError, and the first bad line stops the parse.
 */
#include "samplestore/Catalogue.h"

#include "common/Isbn.h"
#include "platform/cp932.h"
#include "samplestore/TomorivaGenres.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <utility>

namespace kurofel::samplestore {
namespace {

// Split on the full-width slash as a whole multi-byte sequence, so an authors column like A／B
// gives two names.
constexpr std::string_view kAuthorSeparator = "／";
constexpr std::string_view kBoysLoveGenre = "耽美";
// Must equal the number of columns in kCatalogueHeader and the size of the names table in
// ParseBook.
constexpr std::size_t kFieldCount = 14;
// Upper bounds for a price in yen and for the release offset in either direction, about ten years
// of days.
constexpr int kMaxPrice = 999999;
constexpr int kMaxDays = 3650;

// Pairs a column word with the enum value it stands for; ReadWord searches these tables in order.
template <typename Value> struct Word {
    std::string_view word;
    Value value;
};
constexpr std::array<Word<DatePrecision>, 5> kDateWords{{
    {"day", DatePrecision::Day},
    {"early", DatePrecision::Early},
    {"middle", DatePrecision::Middle},
    {"late", DatePrecision::Late},
    {"undecided", DatePrecision::Undecided},
}};
constexpr std::array<Word<Shop>, 3> kShopWords{{
    {"both", Shop::Both},
    {"tomoriva", Shop::Tomoriva},
    {"pelbo", Shop::Pelbo},
}};

[[noreturn]] void Fail(std::size_t lineNumber, const std::string& what) {
    throw ECatalogueError("catalogue line " + std::to_string(lineNumber) + ": " + what);
}

// Cuts text at every occurrence of separator and keeps empty pieces: an empty text gives one empty
// part, and a, two tabs, b gives three parts with an empty middle, which is how an empty column is
// seen.
std::vector<std::string_view> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        // Skip past the whole separator, which may be several bytes long, as the full-width slash
        // is.
        start = at + separator.size();
    }
}

// The value of a column that holds one of a few words; the error lists the words.
template <typename Value, std::size_t N>
Value ReadWord(std::size_t lineNumber, std::string_view column, std::string_view text,
               const std::array<Word<Value>, N>& words) {
    // Collects the words seen so far, used only for the error text; when no word matches, it holds
    // them all, e.g. "day, early, middle, late, undecided".
    std::string known;
    for (const auto& word : words) {
        if (text == word.word) {
            return word.value;
        }
        known += (known.empty() ? "" : ", ") + std::string(word.word);
    }
    Fail(lineNumber, std::string(column) + " \"" + std::string(text) + "\" is none of " + known);
}

// True only when the whole text is a decimal integer within min..max: "12a" and "" fail, "-5"
// passes when min allows it, and a number too big for int fails through from_chars' error. value
// may already be written when false comes back for a range miss.
bool ReadWholeNumber(std::string_view text, int min, int max, int& value) {
    if (text.empty() || text.front() == '+') {
        return false;
    }
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end && value >= min && value <= max;
}

// Every text must reach the first store's pages unchanged, so it has to be
// one that CP932 holds; invalid UTF-8 fails the same round trip.
void CheckText(std::size_t lineNumber, std::string_view column, std::string_view text) {
    // Bytes below 0x20 and DEL are refused; a carriage return inside a field is caught here, since
    // the line reader strips only a trailing one.
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            Fail(lineNumber, std::string(column) + " holds a control character");
        }
    }
    if (cp932::ToUtf8(cp932::FromUtf8(text)) != text) {
        Fail(lineNumber, std::string(column) + " \"" + std::string(text) +
                             "\" is not UTF-8 text that CP932 can hold");
    }
}

void CheckIsbn(std::size_t lineNumber, std::string_view isbn) {
    // Accepts ten characters, all digits except that the last may be X; digits is false for any
    // other length, so isbn.front() below is never reached on an empty ISBN.
    bool digits = isbn.size() == 10;
    for (std::size_t i = 0; digits && i < isbn.size(); ++i) {
        digits = (isbn[i] >= '0' && isbn[i] <= '9') || (i == 9 && isbn[i] == 'X');
    }
    if (!digits || isbn.front() != '4') {
        Fail(lineNumber, "isbn \"" + std::string(isbn) +
                             "\" is not a 10-character ISBN of group 4 without hyphens");
    }
    // The check digit is tested only after the shape is right, so the error can quote the expected
    // digit.
    if (!IsValidIsbn(isbn)) {
        Fail(lineNumber, "isbn \"" + std::string(isbn) + "\" has a wrong check digit (expected " +
                             IsbnCheckDigit(isbn) + ")");
    }
}

// Every column's text is checked for control bytes and CP932 first, so an encoding error is
// reported before any other error on the line. Label, genre and shop checks come after the
// category, because Kind() derives from it.
SampleBook ParseBook(std::size_t lineNumber, std::string_view line) {
    const auto fields = Split(line, "\t");
    if (fields.size() != kFieldCount) {
        Fail(lineNumber, "has " + std::to_string(fields.size()) + " fields, expected " +
                             std::to_string(kFieldCount));
    }
    static constexpr std::array<std::string_view, kFieldCount> names{
        "isbn",  "title",    "authors", "publisher", "label", "series", "format",
        "price", "category", "genre",   "days",      "date",  "shop",   "description"};
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        CheckText(lineNumber, names[i], fields[i]);
    }

    SampleBook book;
    book.isbn = fields[0];
    CheckIsbn(lineNumber, book.isbn);

    book.title = fields[1];
    if (book.title.empty()) {
        Fail(lineNumber, "title is empty");
    }
    // An empty authors column means no authors; otherwise every slash-separated name must be
    // non-empty, so a doubled or trailing slash fails.
    if (!fields[2].empty()) {
        for (const auto author : Split(fields[2], kAuthorSeparator)) {
            if (author.empty()) {
                Fail(lineNumber, "authors holds an empty name");
            }
            book.authors.emplace_back(author);
        }
    }
    book.publisher = fields[3];
    if (book.publisher.empty()) {
        Fail(lineNumber, "publisher is empty");
    }
    book.label = fields[4];
    book.series = fields[5];
    book.format = fields[6];

    // 0 is accepted and stands for a price not yet announced.
    if (!ReadWholeNumber(fields[7], 0, kMaxPrice, book.price)) {
        Fail(lineNumber, "price \"" + std::string(fields[7]) +
                             "\" is not a whole number of yen (0-" + std::to_string(kMaxPrice) +
                             ")");
    }
    // The length test keeps the five-digit form, so "979" fails even though it parses; "-1234" has
    // five characters but fails the range.
    if (fields[8].size() != 5 || !ReadWholeNumber(fields[8], 0, 99999, book.category)) {
        Fail(lineNumber, "category \"" + std::string(fields[8]) + "\" is not five digits");
    }
    // E.g. 10979 fails here, while 00979 passes and is later classified by KindOfCategory.
    if (book.category / 10000 != 0) {
        Fail(lineNumber, "category \"" + std::string(fields[8]) +
                             "\" is not a book (its first digit, the medium, must be 0)");
    }

    // Books may leave the label empty; comics and paperbacks may not.
    if (book.label.empty() && book.Kind() != BookKind::Book) {
        Fail(lineNumber, "label (the imprint) of a comic or paperback is empty");
    }
    book.genre = fields[9];
    // A book needs a genre that the Tomoriva genre table finds; a comic may carry only the
    // boys'-love genre or none; a paperback carries none.
    switch (book.Kind()) {
    case BookKind::Book:
        if (FindTomorivaGenre(book.genre) == nullptr) {
            Fail(lineNumber, "genre \"" + book.genre + "\" is none of the weekly-list genres");
        }
        break;
    case BookKind::Comic:
        if (!book.genre.empty() && book.genre != kBoysLoveGenre) {
            Fail(lineNumber,
                 "genre of a comic must be empty or \"" + std::string(kBoysLoveGenre) + "\"");
        }
        break;
    case BookKind::Paperback:
        if (!book.genre.empty()) {
            Fail(lineNumber, "genre of a paperback must be empty");
        }
        break;
    }

    // A negative offset puts the release in the past, e.g. -3 is three days before today.
    if (!ReadWholeNumber(fields[10], -kMaxDays, kMaxDays, book.daysFromToday)) {
        Fail(lineNumber, "days \"" + std::string(fields[10]) + "\" is not a whole number from -" +
                             std::to_string(kMaxDays) + " to " + std::to_string(kMaxDays));
    }
    book.precision = ReadWord(lineNumber, "date", fields[11], kDateWords);
    book.shop = ReadWord(lineNumber, "shop", fields[12], kShopWords);
    // Checked only once both category and shop are read, since the rule joins them.
    if (book.Kind() == BookKind::Book && !book.OnTomoriva()) {
        Fail(lineNumber, "shop of a book must be tomoriva or both (Pelbo lists no books)");
    }
    book.description = fields[13];
    if (book.description.empty()) {
        Fail(lineNumber, "description is empty");
    }
    return book;
}

} // namespace

// A code ending in 79 is a comic, e.g. 00979; otherwise a hundreds digit of 1 makes a paperback,
// e.g. 00193; anything else, e.g. 00095, is a book. The comic test comes first, so 00179 counts as
// a comic.
BookKind KindOfCategory(int category) {
    if (category % 100 == 79) {
        return BookKind::Comic;
    }
    if (category / 100 % 10 == 1) {
        return BookKind::Paperback;
    }
    return BookKind::Book;
}

BookKind SampleBook::Kind() const {
    return KindOfCategory(category);
}

// Compares with the same constant the parser allows in a comic's genre, so for parsed records only
// comics can pass.
bool SampleBook::IsBoysLove() const {
    return genre == kBoysLoveGenre;
}

// byIsbn_ maps each ISBN to its index in books_; both are filled only here, so the indexes stay in
// step. A duplicate throws without a line number, unlike ParseCatalogue's own check.
Catalogue::Catalogue(std::vector<SampleBook> books) : books_(std::move(books)) {
    for (std::size_t i = 0; i < books_.size(); ++i) {
        if (!byIsbn_.emplace(books_[i].isbn, i).second) {
            throw ECatalogueError("catalogue holds the isbn " + books_[i].isbn + " twice");
        }
    }
}

const SampleBook* Catalogue::FindByIsbn(std::string_view isbn) const {
    // The returned pointer aims into books_ and lives as long as this Catalogue.
    const auto found = byIsbn_.find(std::string(isbn));
    return found == byIsbn_.end() ? nullptr : &books_[found->second];
}

Catalogue ParseCatalogue(std::string_view text) {
    // Checked on the raw size, before the BOM is removed; LoadCatalogue reads one byte past the
    // limit so that a larger file reaches this test.
    if (text.size() > kMaxCatalogueBytes) {
        throw ECatalogueError("catalogue is larger than " + std::to_string(kMaxCatalogueBytes) +
                              " bytes");
    }
    // A UTF-8 byte-order mark is skipped so that the header comparison still matches.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    std::vector<SampleBook> books;
    std::unordered_map<std::string, std::size_t> firstLineOfIsbn;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        // For a last line without a newline, find gives npos and min clamps it to the text size.
        // start then passes the end and stops the loop, so a trailing newline adds no empty line.
        const auto end = std::min(text.find('\n', start), text.size());
        auto line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        // Accepts CRLF files by dropping one carriage return at the end of each line.
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.size() > kMaxCatalogueLineBytes) {
            Fail(lineNumber, "is longer than " + std::to_string(kMaxCatalogueLineBytes) + " bytes");
        }
        if (lineNumber == 1) {
            if (line != kCatalogueHeader) {
                Fail(lineNumber, "is not the header line (" + std::string(kCatalogueHeader) + ")");
            }
            continue;
        }
        if (line.empty()) {
            continue;
        }
        // Checked before parsing, so exactly kMaxCatalogueBooks books are allowed and the next
        // non-blank line fails.
        if (books.size() == kMaxCatalogueBooks) {
            Fail(lineNumber, "more than " + std::to_string(kMaxCatalogueBooks) + " books");
        }
        auto book = ParseBook(lineNumber, line);
        // The map keeps the first line of each ISBN, so a repeat can report both line numbers.
        const auto [first, isNew] = firstLineOfIsbn.emplace(book.isbn, lineNumber);
        if (!isNew) {
            Fail(lineNumber,
                 "isbn " + book.isbn + " is already on line " + std::to_string(first->second));
        }
        books.push_back(std::move(book));
    }
    // Zero lines happen only when the text is empty after the BOM.
    if (lineNumber == 0) {
        throw ECatalogueError("catalogue is empty (no header line)");
    }
    return Catalogue(std::move(books));
}

Catalogue LoadCatalogue(const std::filesystem::path& file) {
    // Binary mode passes carriage returns and the BOM through unchanged for ParseCatalogue to
    // handle.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw ECatalogueError("cannot open the catalogue " + file.string());
    }
    // A file shorter than this buffer sets eof and fail but not bad, so only a real read error
    // throws; gcount then trims the buffer to the bytes read.
    std::string text(kMaxCatalogueBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) {
        throw ECatalogueError("cannot read the catalogue " + file.string());
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    try {
        return ParseCatalogue(text);
    } catch (const ECatalogueError& e) {
        throw ECatalogueError(file.string() + ": " + e.what());
    }
}

} // namespace kurofel::samplestore
