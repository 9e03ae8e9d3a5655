// The list's flag commands (exclude, mark, order: each flips one bit of the selected books in
// the list and in the book table), the undo of exclusions, the copy of rows as clipboard text
// and the check marks of the memo pane and the status bar.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kurofel {

class DisplayTable;
class MainData;
struct MainWindowState;

// Status texts after the count of toggled rows.
extern const char* const kDeleteToggledText;
extern const char* const kMarkToggledText;
extern const char* const kOrderToggledText;

enum class FlagToggle { Delete, Mark, Order };

// The check marks of ActionDispMemo and ActionDispStatusBar; the window shows the memo pane
// and the status bar as they say, and keeps them with its stored values.
struct PaneChecks {
    bool memo = true;
    bool statusBar = true;
};

class FlagCommands {
public:
    FlagCommands(MainData& data, DisplayTable& display, MainWindowState& window);
    FlagCommands(const FlagCommands&) = delete;
    FlagCommands& operator=(const FlagCommands&) = delete;

    // Flips the toggle's bit of the books of `selectedRows` (grid rows, taken in ascending
    // order whatever order they come in), or of the current row when there is no selection,
    // and writes the book table when done. False when refused: a loading command, a grid
    // operation or an update runs, or the command is disabled.
    bool Toggle(FlagToggle toggle, std::vector<int> selectedRows);
    // Flips the excluded bit back for every book in UndoList, empties it and disables mUndo.
    // True when it ran and the current view should be reloaded to show the restored rows.
    bool UndoExclude();
    // UndoList names books by RowID; once the RowIDs are renumbered it would name others.
    void ForgetUndo();
    // The clipboard text, UTF-8: the column titles in `columnOrder` (indexes into
    // kGridColumns, in the order the grid shows them), then one line per selected row in
    // ascending order, or the current row without a selection. Columns are separated by TAB,
    // lines end in CR LF. Nothing while a long operation or an update runs.
    std::optional<std::string> CopyRows(std::vector<int> selectedRows,
                                        const std::vector<int>& columnOrder);

private:
    bool Refused(bool commandEnabled) const;
    // The per-row toggle on the display table's current row.
    void ToggleRow(int bit, bool exclusion);
    // Makes the book of the display row current in the book table; false when it is gone.
    bool LocateBook(int rowId, const std::string& isbn, const std::string& title);
    std::string CopyLine(int row, const std::vector<int>& columnOrder);

    MainData& data_;
    DisplayTable& display_;
    MainWindowState& window_;
};

} // namespace kurofel
