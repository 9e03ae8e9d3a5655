/*
 * Carries out the list's flag commands on two tables at once: the display table the grid shows and
 * the book table TableMas. Toggle picks a bit, command and status text through KindOf, sorts and
 * trims the selected grid rows, then runs ToggleRow on each inside a LongOperation. ToggleRow
 * finds the matching book through LocateBook and flips the same bit in both tables. Exclusions
 * also add the book's RowID to the window's UndoList, which UndoExclude replays and clears.
 * CopyRows builds tab-separated text from the display table through CopyLine, setting the busy
 * flag and disabling the grid for the copy.
 */
#include "mainwindow/FlagCommands.h"

#include "common/EndStep.h"
#include "database/BookTables.h"
#include "database/DiskSpace.h"
#include "database/LongOperation.h"
#include "database/MainData.h"
#include "mainwindow/DisplayRules.h"
#include "mainwindow/DisplayTable.h"
#include "memtable/dataset/DateTimeText.h"
#include "platform/cp932.h"

#include <algorithm>
#include <charconv>

namespace kurofel {

// These follow the row count in the operation's status text, as Toggle builds it.
const char* const kDeleteToggledText = "件削除/復活しました. ";
const char* const kMarkToggledText = "件マークしました. ";
const char* const kOrderToggledText = "件処理しました. ";

namespace {

// Says what one toggle changes: the bit flipped in the Flag field, the command whose enabled state
// gates it, and its status text.
struct ToggleKind {
    int bit;
    Command command;
    const char* text;
    // Whether the list is refreshed afterwards, so that the display filter hides or shows
    // the toggled rows at once.
    bool refresh;
};

// Order leaves the switch through break and reaches the last return, so any value other than
// Delete or Mark gets Order's kind. Of the three, only Mark leaves the list unrefreshed.
ToggleKind KindOf(FlagToggle toggle) {
    switch (toggle) {
    case FlagToggle::Delete:
        return {FlagDelete, Command::ActionDelete, kDeleteToggledText, true};
    case FlagToggle::Mark:
        return {FlagMark, Command::ActionSetFavo, kMarkToggledText, false};
    case FlagToggle::Order:
        break;
    }
    return {FlagOrder, Command::ActionOrder, kOrderToggledText, true};
}

// Grid rows in ascending order, each once, those outside the list dropped.
std::vector<int> AscendingRows(std::vector<int> rows, int rowCount) {
    // For example, rows {5, 2, 5, -1} with rowCount 4 become {2}: sorting gives {-1, 2, 5, 5},
    // unique drops the second 5, and -1 and 5 lie outside 0..3.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [rowCount](int row) { return row < 0 || row >= rowCount; }),
               rows.end());
    return rows;
}

// A pasted row must stay one row with the same columns.
std::string OneCell(std::string text) {
    // Tabs and line breaks inside a value become spaces, so they cannot split the TAB/CR LF
    // layout.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return text;
}

// Gives 0 unless the whole entry parses as an int: "12" gives 12, while "12x", "" and out-of-range
// numbers give 0.
int RowIdOfEntry(const std::string& entry) {
    int value = 0;
    const auto [end, error] = std::from_chars(entry.data(), entry.data() + entry.size(), value);
    return error == std::errc() && end == entry.data() + entry.size() ? value : 0;
}

} // namespace

FlagCommands::FlagCommands(MainData& data, DisplayTable& display, MainWindowState& window)
    : data_(data), display_(display), window_(window) {}

// Any busy flag refuses the command even when it is enabled, so flag changes never overlap a long
// operation or an update.
bool FlagCommands::Refused(bool commandEnabled) const {
    const MainState& state = data_.state;
    return !commandEnabled || state.busy || state.busyGrid || state.updateRunning;
}

bool FlagCommands::Toggle(FlagToggle toggle, std::vector<int> selectedRows) {
    const ToggleKind kind = KindOf(toggle);
    MainState& state = data_.state;
    if (Refused(state.Enabled(kind.command))) {
        return false;
    }
    // A full disk has asked the window to close; the toggle still runs, as the user asked.
    CheckDiskSpace(data_);
    TVaskMemTable& disp = display_.TableDisp;
    const std::vector<int> rows = AscendingRows(std::move(selectedRows), display_.RowCount());
    // With no selection the current row is toggled, but only when the table has records.
    if (!disp.Active() || (rows.empty() && disp.RecordCount() == 0)) {
        return false;
    }
    // Three selected rows give "3" followed by the text; with no selection the count is 1, for the
    // current row.
    const std::string text = std::to_string(rows.empty() ? 1 : rows.size()) + kind.text;
    OperationFrame frame;
    frame.flag = BusyFlag::BusyGrid;
    // Nothing in the loop can be cancelled.
    frame.commands = HeldCommands{true, {}, false};
    LongOperation operation(state, text, frame);
    // If the long operation cannot start, nothing has been touched and the toggle reports failure.
    if (!operation.Started()) {
        return false;
    }
    operation.SetResultText(text);
    TVaskMemTable& book = data_.tables.TableMas;
    // The second step always follows the loop; it re-enables the display's controls and closes the
    // book table.
    RunThenEnd(
        [&] {
            if (!book.Active()) {
                book.Open();
            }
            disp.DisableControls();
            if (rows.empty()) {
                ToggleRow(kind.bit, toggle == FlagToggle::Delete);
            } else {
                for (const int row : rows) {
                    // A row that cannot be reached is skipped, but the loop still yields after it.
                    if (display_.GotoRow(row)) {
                        ToggleRow(kind.bit, toggle == FlagToggle::Delete);
                    }
                    state.YieldAfterRecord();
                }
            }
            if (display_.OnClearSelection) {
                display_.OnClearSelection();
            }
            if (kind.refresh) {
                // Refreshing once after all rows are flipped lets the display filter hide or show
                // every toggled row together.
                display_.RefreshDisplay();
            }
            display_.AnchorAtCurrentRow();
        },
        [&] {
            disp.EnableControls();
            // Closing writes the book file, so that a toggle survives a crash of the program.
            if (book.Active()) {
                book.Close();
            }
        });
    return true;
}

bool FlagCommands::LocateBook(int rowId, const std::string& isbn, const std::string& title) {
    TVaskMemTable& book = data_.tables.TableMas;
    // A RowID names the book it named only until the next import renumbers the table; the
    // row's own ISBN and title tell whether it still does.
    if (book.Locate("RowID", Variant(rowId), 0) && book.FieldByName("ISBN").AsString() == isbn &&
        book.FieldByName("SyoName").AsString() == title) {
        return true;
    }
    if (!isbn.empty() && book.Locate("ISBN", Variant(isbn), 0)) {
        return true;
    }
    return !title.empty() && book.Locate("SyoName", Variant(title), 0);
}

void FlagCommands::ToggleRow(int bit, bool exclusion) {
    TVaskMemTable& disp = display_.TableDisp;
    TVaskMemTable& book = data_.tables.TableMas;
    // This starts as the display's RowID and is replaced by the book table's RowID when the book
    // is found. UndoList then names the book table row that UndoExclude looks up.
    int rowId = disp.FieldByName("RowID").AsInteger();
    if (LocateBook(rowId, disp.FieldByName("ISBN").AsString(),
                   disp.FieldByName("Syoname").AsString())) {
        TField& flag = book.FieldByName("Flag");
        book.Edit();
        // XOR flips only this bit, so a second toggle restores the value and UndoExclude can undo
        // an exclusion the same way.
        flag.SetAsInteger(flag.AsInteger() ^ bit);
        book.Post();
        rowId = book.FieldByName("RowID").AsInteger();
    }
    TField& flag = disp.FieldByName("Flag");
    disp.Edit();
    flag.SetAsInteger(flag.AsInteger() ^ bit);
    disp.Post();
    // Only exclusions are recorded for undo; marks and orders are not.
    if (exclusion) {
        window_.UndoList.push_back(std::to_string(rowId));
        data_.state.SetUndoAvailable(true);
    }
}

bool FlagCommands::UndoExclude() {
    MainState& state = data_.state;
    if (Refused(state.Enabled(Command::mUndo))) {
        return false;
    }
    CheckDiskSpace(data_);
    // Undo is disabled before the loop runs. The list is emptied in the end step, so each
    // exclusion is undone at most once.
    state.SetUndoAvailable(false);
    TVaskMemTable& book = data_.tables.TableMas;
    RunThenEnd(
        [&] {
            if (!book.Active()) {
                book.Open();
            }
            TField& flag = book.FieldByName("Flag");
            for (const std::string& entry : window_.UndoList) {
                // If the book table has closed, the remaining entries are dropped, because the end
                // step clears the list anyway.
                if (!book.Active()) {
                    break;
                }
                // An entry that does not parse is looked up as RowID 0.
                if (book.Locate("RowID", Variant(RowIdOfEntry(entry)), 0)) {
                    book.Edit();
                    flag.SetAsInteger(flag.AsInteger() ^ FlagDelete);
                    book.Post();
                }
            }
        },
        [&] {
            window_.UndoList.clear();
            if (book.Active()) {
                book.Close();
            }
        });
    // With the AllTitle filter the excluded rows were already on screen, so only other filters
    // need a reload to show the restored books.
    return display_.DisplayFilter() != TitleFilter::AllTitle;
}

void FlagCommands::ForgetUndo() {
    window_.UndoList.clear();
    data_.state.SetUndoAvailable(false);
}

std::string FlagCommands::CopyLine(int row, const std::vector<int>& columnOrder) {
    std::string line;
    for (std::size_t i = 0; i < columnOrder.size(); ++i) {
        const int column = columnOrder[i];
        std::string value;
        // The release date column is formatted from the row's date rather than from its cell text.
        if (kGridColumns[static_cast<std::size_t>(column)].field == "ReleaseDateS") {
            const TDateTime date = display_.Facts(row).releaseDate;
            // The list's own word for an undecided date, not the day the zero date stands for.
            value = date.Value == 0 ? ReleaseDateS(date) : FormatDateTime("yyyy/mm/dd", date);
        } else {
            value = display_.CellText(row, column);
        }
        if (i > 0) {
            line += '\t';
        }
        line += OneCell(std::move(value));
    }
    return line + "\r\n";
}

std::optional<std::string> FlagCommands::CopyRows(std::vector<int> selectedRows,
                                                  const std::vector<int>& columnOrder) {
    MainState& state = data_.state;
    TVaskMemTable& disp = display_.TableDisp;
    if (!disp.Active() || state.busy || state.updateRunning) {
        return std::nullopt;
    }
    std::vector<int> columns;
    for (const int column : columnOrder) {
        // Column indexes outside kGridColumns are dropped before any lookup, so the title line and
        // every row use the same valid columns.
        if (column >= 0 && column < static_cast<int>(kGridColumns.size())) {
            columns.push_back(column);
        }
    }
    std::vector<int> rows = AscendingRows(std::move(selectedRows), display_.RowCount());
    // With no selection and no current row, the text holds only the title line.
    if (rows.empty() && display_.CurrentRow() >= 0) {
        rows.push_back(display_.CurrentRow());
    }
    // Unlike Toggle, this sets the busy flag directly instead of using a LongOperation; the end
    // step clears it and re-enables the grid.
    state.busy = true;
    if (display_.OnGridEnabled) {
        display_.OnGridEnabled(false);
    }
    disp.DisableControls();
    std::string text;
    RunThenEnd(
        [&] {
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const std::string_view field =
                    kGridColumns[static_cast<std::size_t>(columns[i])].field;
                if (i > 0) {
                    text += '\t';
                }
                // The title line uses each field's display label, not its field name.
                text += OneCell(disp.FieldByName(field).DisplayLabel());
            }
            text += "\r\n";
            for (const int row : rows) {
                text += CopyLine(row, columns);
                state.YieldAfterRecord();
            }
        },
        [&] {
            if (display_.OnGridEnabled) {
                display_.OnGridEnabled(true);
            }
            state.busy = false;
            disp.EnableControls();
        });
    // The text is built in CP932 and converted to UTF-8 only once it is complete.
    return cp932::ToUtf8(text);
}

} // namespace kurofel
