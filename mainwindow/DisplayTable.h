// The display table behind the main window's list: each view is a copy of the wanted book
// rows with a display date, a category text and a mark derived on the way. Fills, narrowing,
// sorting by column, the display filter of excluded books, the view mode and the rows as the
// grid shows them.
#pragma once

#include "mainwindow/DisplayRules.h"
#include "mainwindow/GridColors.h"
#include "mainwindow/MainWindowState.h"
#include "memtable/records/VaskMemTable.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kurofel {

class MainData;
class WaitWindow;

// Defines the display table's fields (labels, display formats, the calculated mark "Order")
// on a closed, non-persistent table.
void DefineTableDisp(TVaskMemTable& table);
// The scratch table of the narrowing: the display table's 17 stored fields.
void DefineTableSub(TVaskMemTable& table);

// The widest texts of each kind that the display field `field` shows, in the display table's
// own formats (dates, prices, categories, marks, codes), for sizing the field's column. Empty
// for fields of free text (titles, names, genre, memo), whose texts have no typical width.
std::vector<std::string> TypicalCellTexts(std::string_view field);

class DisplayTable {
public:
    // A test of the book row the dataset stands on.
    using RowPredicate = std::function<bool(TDataSet&)>;

    // The sort order lives in `window`, which persists it.
    DisplayTable(MainData& data, MainWindowState& window);
    DisplayTable(const DisplayTable&) = delete;
    DisplayTable& operator=(const DisplayTable&) = delete;

    TVaskMemTable TableDisp;
    TVaskMemTable TableSub;

    // The search bar's and the favourites' tests (views 0 and 1); unset, they take no row.
    RowPredicate MatchSearch;
    RowPredicate MatchFavorite;
    // The wait window of the running command; without one a fill copies nothing.
    void SetWaitWindow(const WaitWindow* wait) { wait_ = wait; }

    // Fills the display table from the book table by the view mode; without `append` it is
    // emptied first. Returns the number of rows it added.
    int FillDisplay(bool append);
    // Keeps only the shown rows that match the view's test.
    void NarrowDisplay();

    // Stores the mode and has the window show it.
    void SetViewMode(ViewMode mode);
    // Sorts by the grid column with index `column`, or by the stored SortField when -1.
    void SortBy(int column);

    TitleFilter DisplayFilter() const { return filter_; }
    // mViewTitleClick: the choice under the "shown titles" menu.
    void SetDisplayFilter(TitleFilter filter);
    // Recomputes marks and filter (FormPaint, FormDeactivate), when the table is open.
    void RefreshDisplay();
    // TimerRepaintTimer: the same while no operation runs.
    void TimerRepaint();

    // ---- the rows as the grid shows them ----
    // Re-reads which rows show and in what order; true when that changed, in which case
    // `beforeChange` runs first, while the old rows are still in place.
    bool UpdateRows(const std::function<void()>& beforeChange = {});
    int RowCount() const { return static_cast<int>(rows_.size()); }
    // The display text of a grid column's field; empty for a row that is gone.
    std::string CellText(int row, int column);
    struct RowFacts {
        int flag = 0;
        TDateTime releaseDate;
    };
    RowFacts Facts(int row);
    // The grid row of the current record; -1 when it does not show.
    int CurrentRow();
    // False when the row is gone, and the current row stays where it was.
    bool GotoRow(int row);
    // A click on a row makes it current. Without Shift it becomes the anchor of the next
    // Shift-click; with Shift the rows from the anchor to it are the selection.
    RowRange ClickRow(int row, bool shift);
    // The current row becomes the anchor of the next Shift-click (after a flag command).
    void AnchorAtCurrentRow();

    // The window's side: shows the mode (tool button, check mark, colours), switches the grid
    // on and off around a fill, clears the grid's selection after a sort.
    std::function<void(ViewMode mode, const ViewModeColors& colors)> OnViewModeShown;
    std::function<void(bool enabled)> OnGridEnabled;
    std::function<void()> OnClearSelection;

private:
    // What a fill remembers to put back at its end, and what it has done so far.
    struct FillRun {
        std::string statusText;
        bool bookFiltered = false;
        bool dispFiltered = false;
        // Book rows walked, and display rows added.
        int visited = 0;
        int added = 0;
    };
    // The phases of FillDisplay. Opening fails quietly when the book table does not load.
    bool OpenForFill();
    // Empties the display table, or collects the RowIDs it shows when appending.
    std::unordered_set<int> StartFill(const FillRun& run, bool append);
    void CopyBooks(FillRun& run, bool append, const std::unordered_set<int>& shown);
    // Also after an error: the texts, the grid and the filters as they were.
    void EndFill(const FillRun& run);

    bool WaitWindowAllows() const;
    bool TakesRow(ViewMode viewMode, TDataSet& row, int flag) const;
    // Makes the first row released today, else on one of the seven days before, current.
    void PlaceCursorOnRecentRelease();
    void GridEnabled(bool enabled);
    void ApplyDisplayFilter();
    int RowOf(const TBookmark& bookmark) const;

    MainData& data_;
    MainWindowState& window_;
    const WaitWindow* wait_ = nullptr;
    TitleFilter filter_ = TitleFilter::NoDelete;
    // Row that was current after the last sort or click without Shift.
    TBookmark selectAnchor_;
    std::vector<TBookmark> rows_;
};

} // namespace kurofel
