// Favourite keyword rows outside the windows: what is copied into them from books and from the
// search bar, how typed keywords are normalised, the rows the list editor shows and its sort,
// and the answers of the two questions asked after a search.
#pragma once

#include "memtable/dataset/DataSet.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

class SearchBar;
class SetupConfig;
class TDataSet;
class TVaskMemTable;

// The favourites table's fields in table order; the list editor's columns follow it.
inline constexpr std::array<const char*, 4> kFavoriteFields = {"Syoname", "Choname", "Sriname",
                                                               "Syuname"};
// The card editor's edits in tab order (title, series, author, publisher), as indexes into
// kFavoriteFields.
inline constexpr std::array<int, 4> kFavoriteCardOrder = {0, 2, 1, 3};

// The texts of the editors and of the questions (CP932).
extern const char* const kFavoEditorCaption;
extern const char* const kFavoAddButton;
extern const char* const kFavoDeleteButton;
extern const char* const kFavoCloseButton;
extern const char* const kFavoListButton;
extern const char* const kFavoCardsButton;
extern const char* const kAddFavoCaption;
extern const char* const kAddFavoQuestion;
extern const char* const kAddFavoDontAsk;
extern const char* const kAutoFavoCaption;
extern const char* const kAutoFavoAlwaysText;
extern const char* const kAutoFavoFromNextText;

struct FavoriteKeywords {
    std::string title;
    std::string author;
    std::string series;
    std::string publisher;
};

// Text taken from a book for a field that the regular-expression engine reads: each of the
// sixteen special characters gets a backslash, so that the keyword matches the book's own
// text, and the result is cut to `width` bytes without splitting an escaped pair or a
// double-byte character.
std::string EscapeRegexChars(std::string_view text, std::size_t width);

// The keywords of the book `book` stands on (a row of the display table).
FavoriteKeywords KeywordsOfBook(const TDataSet& book, const TVaskMemTable& favorites);

// The keywords of the search bar: the any-field box stands in for the title only while the
// title box is empty.
FavoriteKeywords KeywordsFromFind(const SearchBar& bar);
// Whether any of the four keywords holds more than blanks: a favourite without any matches
// every book, or shows as empty.
bool HasKeywords(const FavoriteKeywords& keywords);

// Appends one favourite row and posts it.
void AppendFavorite(TVaskMemTable& favorites, const FavoriteKeywords& keywords);

// A keyword the user typed into an editor: full width and trimmed unless patterns are typed
// as regular expressions. Blanks alone are no keyword in either case: a pattern of blanks
// would be a favourite the user cannot see.
std::string NormalizeTypedKeyword(std::string_view text, bool useRegExp);

// How many bytes field `field` (an index into kFavoriteFields) holds.
std::size_t FavoriteFieldWidth(const TVaskMemTable& favorites, int field);

// Stores typed text into field `field` (an index into kFavoriteFields) of the favourite
// `favorite` and posts it; false when that favourite is gone.
bool StoreTypedKeyword(TVaskMemTable& favorites, const TBookmark& favorite, int field,
                       std::string_view typed, bool useRegExp);

// Appends a favourite that holds the typed text in field `field` alone and posts it, unless
// the text is empty once normalised: a favourite without keywords matches every book. Returns
// what the field holds (empty: nothing was appended); the table stands on the new favourite.
std::string AppendTypedKeyword(TVaskMemTable& favorites, int field, std::string_view typed,
                               bool useRegExp);

// The favourites as the list editor shows them: read in one pass, so that painting never
// moves the table's cursor.
class FavoriteRows {
public:
    using Row = std::array<std::string, kFavoriteFields.size()>;

    // Reads every row of the table in its current order (nothing when it is closed); the
    // current record stays current.
    void Fill(TVaskMemTable& favorites);
    int Count() const { return static_cast<int>(rows_.size()); }
    const Row& At(int row) const { return rows_.at(static_cast<std::size_t>(row)); }
    // The favourite on `row`, which stays its own however the table is sorted.
    const TBookmark& Mark(int row) const { return marks_.at(static_cast<std::size_t>(row)); }
    // The row of favourite `mark`; -1 when it is not among the rows.
    int Find(const TBookmark& mark) const;
    // The row of the table's current record when the rows were read; -1 when none.
    int CurrentRow() const { return currentRow_; }

private:
    std::vector<Row> rows_;
    std::vector<TBookmark> marks_;
    int currentRow_ = -1;
};

// The list editor's sort: a click on a column's title sorts it descending, the next click on
// the same column ascending, and so on.
class FavoriteSort {
public:
    // Nothing happens while a sort runs (false). Otherwise `postPending` writes what the
    // editor holds, then the table is sorted on field `field` (an index into kFavoriteFields).
    bool SortByColumn(TVaskMemTable& favorites, int field,
                      const std::function<void()>& postPending);
    // Empty before the first sort.
    const std::string& GridSortField() const { return gridSortField_; }
    // 1 descending, 2 ascending.
    int GridSortDir() const { return gridSortDir_; }
    bool Sorting() const { return sorting_; }

private:
    std::string gridSortField_;
    int gridSortDir_ = 2;
    bool sorting_ = false;
};

// How the question "add the search to the favourites" was left; the title-bar button counts
// as No and keeps the stored answer.
enum class AddFavoAnswer { Yes, No, Closed };

// What closing the question asks for.
struct AddFavoCloseSteps {
    // Ask whether later searches always add their keywords (the box was ticked).
    bool askAlways = false;
    // Add the keywords of the current search.
    bool addKeywords = false;
};

// Whether Yes is the question's default button.
bool AddFavoDefaultYes(const SetupConfig& setup);
// The answer and the close in one: the settings change as the answer says (Yes is saved at
// once), the ticked box stops the question.
AddFavoCloseSteps CloseAddFavo(SetupConfig& setup, AddFavoAnswer answer, bool dontAskAgain);
// The always-add question's text, and its answer (saved at once).
const char* AutoFavoQuestion(const SetupConfig& setup);
void AnswerAutoFavo(SetupConfig& setup, bool yes);

} // namespace kurofel
