// The tests that decide whether a book row matches the search bar or one of the favourite
// keyword rows. The patterns are compiled once when a command starts and kept for its
// length: a command matches the same few patterns against every book, and the favourites
// alone may outgrow the engine's cache of compiled patterns.
#pragma once

#include "common/DateTime.h"
#include "regexp/AWKStr.h"
#include "regexp/RECompiledPattern.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

class TDataSet;
class TField;
class TVaskMemTable;

// Whether the text holds one of the 16 characters that make a pattern a regular expression.
// Characters are whole CP932 characters: a trail byte that happens to equal "\" or "[" (as
// in the kana for "so" or the kanji for "table") is part of its character, not a special.
bool HasRegexChars(std::string_view text);

// The full-width forms of the special characters turned back into ASCII, character by
// character, so that a typed pattern keeps working after the box went full width.
std::string SpecialCharsToAscii(std::string_view text);

// The category list's items: 0 all (no condition), 1 books without paperbacks and comics,
// 2 paperbacks, 3 comics, 4 all books, 5 CD, 6 DVD, 7 games.
inline constexpr int kCategoryItemCount = 8;
// Whether a book's ISBNC meets the condition of the item; -1 (nothing chosen) and 0 take
// every book.
bool CategoryMatches(int item, int isbnc);

// What the search bar asks for, as one command sees it.
struct SearchCriteria {
    // The ISBN-10 (or other code) that the ISBN box asks for; when not empty nothing else
    // counts.
    std::string isbn;
    // Day numbers; a zero start means no date range.
    TDateTime startDate;
    TDateTime endDate;
    // Full width and trimmed of both kinds of blank.
    std::string publisher;
    int category = -1;
    // Trimmed of both kinds of blank.
    std::string genre;
    // The four pattern boxes as they stand.
    std::string keyword;
    std::string title;
    std::string author;
    std::string series;
};

// The fields a match reads from the row a dataset stands on, looked up once per dataset.
class BookRowFields {
public:
    // The fields of `dataSet`; looked up again when the dataset or its fields changed.
    BookRowFields& Of(TDataSet& dataSet);

    const TField* isbn = nullptr;
    const TField* releaseDate = nullptr;
    const TField* syuname = nullptr;
    const TField* isbnc = nullptr;
    const TField* bunrui2 = nullptr;
    const TField* syoname = nullptr;
    const TField* choname = nullptr;
    const TField* sriname = nullptr;
    const TField* memo = nullptr;

private:
    const TDataSet* bound_ = nullptr;
};

// The keyword, title, author and series patterns, compiled.
class KeywordPatterns {
public:
    // Compiles each non-empty pattern with `awk` (its dictionaries switched as they stand).
    // Raises the engine's ERegExpParser for a pattern it cannot read.
    KeywordPatterns(TAWKStr& awk, std::string_view keyword, std::string_view title,
                    std::string_view author, std::string_view series);

    bool Empty() const { return !keyword_ && !title_ && !author_ && !series_; }
    // MatchKeywords: every pattern that was given matches. The keyword goes over title,
    // author, series and memo, each a line of its own ending in CR LF, so that "^" and "$"
    // match at each field's start and end; the others go over their own field.
    bool Matches(const BookRowFields& fields) const;

private:
    std::optional<TRECompiledPattern> keyword_;
    std::optional<TRECompiledPattern> title_;
    std::optional<TRECompiledPattern> author_;
    std::optional<TRECompiledPattern> series_;
    mutable std::string lines_;
};

// MatchSearch for one command: the criteria with their patterns compiled.
class SearchMatcher {
public:
    // Compiles the patterns unless the ISBN alone decides; raises as KeywordPatterns does.
    SearchMatcher(TAWKStr& awk, SearchCriteria criteria);

    const SearchCriteria& Criteria() const { return criteria_; }
    // Whether the row the dataset stands on meets every criterion.
    bool Matches(TDataSet& row);

private:
    SearchCriteria criteria_;
    std::optional<KeywordPatterns> patterns_;
    BookRowFields fields_;
};

// MatchFavorite for one command: the favourite rows read once from the favourites table.
class FavoriteMatcher {
public:
    // Reads every row of the open favourites table. A row whose four keywords are all empty
    // would take every book and is left out; a row with a pattern that does not compile is
    // left out and reported through `skipped` (its 1-based row number and the error).
    FavoriteMatcher(TAWKStr& awk, TVaskMemTable& favorites,
                    const std::function<void(int row, const std::string& error)>& skipped);

    std::size_t RowCount() const { return rows_.size(); }
    // Whether any favourite takes the book the dataset stands on; `stop` is asked before
    // each favourite, and a true answer ends the walk without a match.
    bool Matches(TDataSet& row, const std::function<bool()>& stop);

private:
    struct Row {
        std::string syuname;
        KeywordPatterns patterns;
    };
    std::vector<Row> rows_;
    BookRowFields fields_;
};

} // namespace kurofel
