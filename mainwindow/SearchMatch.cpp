/*
 * Decides whether a book row matches the search bar or any favourite row. KeywordPatterns compiles
 * up to four patterns once. SearchMatcher keeps one command's criteria and tests the ISBN alone,
 * or else dates, publisher, category, genre and then the patterns. FavoriteMatcher keeps a
 * publisher and a KeywordPatterns for each usable favourite row, and the first favourite that
 * takes the book decides. Both cache their field pointers per dataset in BookRowFields, and the
 * CP932 helpers step over whole characters through CharLength.
 */
#include "mainwindow/SearchMatch.h"

#include "common/Cp932Find.h"
#include "database/BookTables.h"
#include "memtable/records/VaskMemTable.h"
#include "platform/cp932.h"

#include <array>
#include <utility>

namespace kurofel {

namespace {

// The 16 single-byte characters HasRegexChars looks for.
constexpr std::string_view kRegexChars = "[]{}()^$*.-|?+/\\";

struct FullWidthSpecial {
    std::string_view full;
    char ascii;
};

// Each full-width special with its ASCII form; the full-width yen sign maps to the backslash.
constexpr std::array<FullWidthSpecial, 16> kFullWidthSpecials = {{
    {"［", '['},
    {"］", ']'},
    {"｛", '{'},
    {"｝", '}'},
    {"（", '('},
    {"）", ')'},
    {"．", '.'},
    {"＾", '^'},
    {"＊", '*'},
    {"＄", '$'},
    {"￥", '\\'},
    {"－", '-'},
    {"｜", '|'},
    {"＋", '+'},
    {"？", '?'},
    {"／", '/'},
}};

// The length of the character at `i`: 2 for a lead byte with its trail, else 1.
std::size_t CharLength(std::string_view text, std::size_t i) {
    // A lead byte in the last position counts as one byte, so neither loop reads past the end.
    return cp932::IsLeadByte(text[i]) && i + 1 < text.size() ? 2 : 1;
}

// Only Match's result above zero counts as found; the start and length it reports are dropped.
bool Found(const TRECompiledPattern& pattern, std::string_view text) {
    int start = 0;
    int length = 0;
    return pattern.Match(text, start, length) > 0;
}

// An empty box gives no pattern and so no condition. SetRegExp is where a pattern that cannot be
// read raises.
std::optional<TRECompiledPattern> Compile(TAWKStr& awk, std::string_view pattern) {
    if (pattern.empty()) {
        return std::nullopt;
    }
    awk.SetRegExp(pattern);
    return awk.CompiledPattern();
}

} // namespace

bool HasRegexChars(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) {
        // Only a one-byte character is tested, so a trail byte equal to "\\" or "[" never counts.
        if (CharLength(text, i) == 1 && kRegexChars.find(text[i]) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

std::string SpecialCharsToAscii(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = CharLength(text, i);
        const std::string_view character = text.substr(i, length);
        // An ascii of 0 means no special matched, and the whole character is copied unchanged.
        char ascii = 0;
        for (const FullWidthSpecial& special : kFullWidthSpecials) {
            if (character == special.full) {
                ascii = special.ascii;
                break;
            }
        }
        if (ascii != 0) {
            out += ascii;
        } else {
            out += character;
        }
        i += length;
    }
    return out;
}

bool CategoryMatches(int item, int isbnc) {
    // Any item outside 1..7, including -1 and 0, takes every book.
    if (item <= 0 || item >= kCategoryItemCount) {
        return true;
    }
    // Example: digits "01079" give medium '0', not a paperback (digits[2] is '0') and a comic
    // ("79" at 3), so items 3 and 4 match and item 1 does not.
    const std::string digits = CategoryDigits(isbnc);
    const char medium = digits[0];
    const bool paperback = digits.size() >= 3 && digits[2] == '1';
    const bool comic = digits.size() >= 5 && digits.compare(3, 2, "79") == 0;
    switch (item) {
    case 1:
        return medium == '0' && !paperback && !comic;
    case 2:
        return medium == '0' && paperback;
    case 3:
        return medium == '0' && comic;
    case 4:
        return medium == '0';
    case 5:
        return medium == '1';
    case 6:
        return medium == '2';
    // Only item 7 reaches here, since items outside 1..6 and 7 returned above.
    default:
        return medium == '4';
    }
}

BookRowFields& BookRowFields::Of(TDataSet& dataSet) {
    // A table may make its fields anew when it opens again; one look-up tells.
    if (bound_ == &dataSet && dataSet.FindField("Syoname") == syoname) {
        return *this;
    }
    isbn = &dataSet.FieldByName("ISBN");
    releaseDate = &dataSet.FieldByName("ReleaseDate");
    syuname = &dataSet.FieldByName("Syuname");
    isbnc = &dataSet.FieldByName("ISBNC");
    bunrui2 = &dataSet.FieldByName("Bunrui2");
    syoname = &dataSet.FieldByName("Syoname");
    choname = &dataSet.FieldByName("Choname");
    sriname = &dataSet.FieldByName("Sriname");
    memo = &dataSet.FieldByName("Memo");
    bound_ = &dataSet;
    return *this;
}

KeywordPatterns::KeywordPatterns(TAWKStr& awk, std::string_view keyword, std::string_view title,
                                 std::string_view author, std::string_view series)
    : keyword_(Compile(awk, keyword)), title_(Compile(awk, title)), author_(Compile(awk, author)),
      series_(Compile(awk, series)) {}

// Example: title "A", author "B", an empty series and memo "M" give "A\r\nB\r\n\r\nM\r\n". lines_
// keeps its capacity from row to row.
bool KeywordPatterns::Matches(const BookRowFields& fields) const {
    if (keyword_) {
        lines_.clear();
        for (const TField* field : {fields.syoname, fields.choname, fields.sriname, fields.memo}) {
            lines_ += field->AsString();
            lines_ += "\r\n";
        }
        if (!Found(*keyword_, lines_)) {
            return false;
        }
    }
    const std::pair<const std::optional<TRECompiledPattern>*, const TField*> single[] = {
        {&title_, fields.syoname}, {&author_, fields.choname}, {&series_, fields.sriname}};
    for (const auto& [pattern, field] : single) {
        if (*pattern && !Found(**pattern, field->AsString())) {
            return false;
        }
    }
    return true;
}

SearchMatcher::SearchMatcher(TAWKStr& awk, SearchCriteria criteria)
    : criteria_(std::move(criteria)) {
    // With an ISBN, patterns_ stays empty; Matches returns before it would dereference it.
    if (criteria_.isbn.empty()) {
        patterns_.emplace(awk, criteria_.keyword, criteria_.title, criteria_.author,
                          criteria_.series);
    }
}

bool SearchMatcher::Matches(TDataSet& row) {
    const BookRowFields& fields = fields_.Of(row);
    // Exact text equality; the ISBN is compared as Snapshot gave it.
    if (!criteria_.isbn.empty()) {
        return fields.isbn->AsString() == criteria_.isbn;
    }
    // The range is tested only with a nonzero start. Example: start 45000, end 45010 and release
    // 45011 reject the book.
    if (criteria_.startDate.Value != 0) {
        const double release = fields.releaseDate->AsDateTime().Value;
        if (release < criteria_.startDate.Value || release > criteria_.endDate.Value) {
            return false;
        }
    }
    // Publisher and genre are CP932 substring searches, not patterns.
    if (!criteria_.publisher.empty() &&
        FindCp932(fields.syuname->AsString(), criteria_.publisher) == std::string::npos) {
        return false;
    }
    if (!CategoryMatches(criteria_.category, fields.isbnc->AsInteger())) {
        return false;
    }
    if (!criteria_.genre.empty() &&
        FindCp932(fields.bunrui2->AsString(), criteria_.genre) == std::string::npos) {
        return false;
    }
    return patterns_->Matches(fields);
}

FavoriteMatcher::FavoriteMatcher(
    TAWKStr& awk, TVaskMemTable& favorites,
    const std::function<void(int row, const std::string& error)>& skipped) {
    const TField& syoname = favorites.FieldByName("Syoname");
    const TField& choname = favorites.FieldByName("Choname");
    const TField& sriname = favorites.FieldByName("Sriname");
    const TField& syuname = favorites.FieldByName("Syuname");
    int rowNumber = 0;
    for (favorites.First(); !favorites.Eof(); favorites.Next()) {
        ++rowNumber;
        const std::string title = syoname.AsString();
        const std::string author = choname.AsString();
        const std::string series = sriname.AsString();
        std::string publisher = syuname.AsString();
        // A row with only a publisher is kept; its empty patterns then take every book of that
        // publisher.
        if (title.empty() && author.empty() && series.empty() && publisher.empty()) {
            continue;
        }
        // A row whose construction raises a std::exception is dropped and reported. rowNumber also
        // counts skipped empty rows, so it stays the table position.
        try {
            rows_.push_back(
                Row{std::move(publisher), KeywordPatterns(awk, "", title, author, series)});
        } catch (const std::exception& error) {
            skipped(rowNumber, error.what());
        }
    }
}

bool FavoriteMatcher::Matches(TDataSet& row, const std::function<bool()>& stop) {
    // With no favourites, nothing matches, and the fields are not even bound.
    if (rows_.empty()) {
        return false;
    }
    const BookRowFields& fields = fields_.Of(row);
    const std::string publisher = fields.syuname->AsString();
    for (const Row& favorite : rows_) {
        if (stop()) {
            return false;
        }
        // The publisher filter runs before the pattern test, and a favourite without a publisher
        // skips it.
        if (!favorite.syuname.empty() &&
            FindCp932(publisher, favorite.syuname) == std::string::npos) {
            continue;
        }
        if (favorite.patterns.Matches(fields)) {
            return true;
        }
    }
    return false;
}

} // namespace kurofel
