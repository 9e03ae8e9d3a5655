// The texts the list derives from a book row (category, display date, mark), the display
// filter of excluded books, the grid's columns, the progress count of a fill and the rows a
// Shift-click selects.
#pragma once

#include "common/DateTime.h"
#include "database/ViewMode.h"

#include <array>
#include <string>
#include <string_view>

namespace kurofel {

// The category text of the list from ISBNC: paperback, comic, book (in
// Japanese), "CD", "DVD" or empty.
std::string Bunrui(int isbnc);

// The display date: the word for "undecided" for release date 0, else "m/dd".
std::string ReleaseDateS(TDateTime releaseDate);

// The mark of the star column: a black star ordered; a white circle marked, except in the
// purchase list where every row is marked; a cross excluded; else empty.
std::string OrderMark(int flag, ViewMode viewMode);

// The three choices under the "shown titles" menu.
enum class TitleFilter {
    NoDelete, // mViewNoDelete "titles not deleted": rows without the excluded bit
    Delete,   // mViewDelete "deleted titles": only rows with it
    AllTitle, // mViewAllTitle "all titles": every row
};

bool AcceptDisplayRow(TitleFilter filter, int flag);

// A column of the grid: the display field, its width in pixels (-1: the grid's default) and
// whether its text is centred.
struct GridColumn {
    std::string_view field;
    int width;
    bool centred;
};

inline constexpr std::array<GridColumn, 13> kGridColumns = {{
    {"Syoname", 195, false},
    {"Choname", 100, false},
    {"ReleaseDateS", -1, false},
    {"Price", 47, false},
    {"Sriname", 137, false},
    {"Syuname", 94, false},
    {"Bunrui", 53, true},
    {"Bunrui2", 65, false},
    {"ISBN", -1, false},
    {"Order", 30, false},
    {"NDC", 50, false},
    {"Memo", 200, false},
    {"maintdate", 66, false},
}};

// The progress of a fill in the status line: `count` right-aligned in nine places with ","
// between thousands, then the counter word for items. The separator is fixed, whatever the locale
// says.
std::string CountdownText(int count);

// The rows (positions in the list) a Shift-click selects: from the anchor to the clicked row,
// both included. Without an anchor row only the clicked row.
struct RowRange {
    int first;
    int last;
};
RowRange ShiftClickRows(int anchorRow, int clickedRow);
inline constexpr int kNoAnchorRow = -1;

} // namespace kurofel
