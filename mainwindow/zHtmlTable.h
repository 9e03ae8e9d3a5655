// A writer of one HTML page holding one table, driven cell by cell: the page head, a header
// row, data rows in two alternating colours and the page end, Shift-JIS with CR LF line ends.
// The page is collected in memory and put in place whole when it is closed, so that a reader
// never sees half a page.
#pragma once

#include "platform/FileOps.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kurofel {

// The unit of a width: zPercent writes the number followed by "%", zPixel the number alone.
enum class TzHtmlScale { zPercent, zPixel };

class TzHtmlTable {
public:
    explicit TzHtmlTable(FileOps& ops = SystemFileOps()) : ops_(ops) {}

    // The number of columns; setting it cuts or pads Cells, NumberFormatLocal and ColumnWidth
    // to that many entries.
    int ColNum() const { return colNum_; }
    void SetColNum(int colNum);

    // The row being built, raw HTML (callers escape their values).
    std::vector<std::string> Cells;
    // Per column, written inside each data cell before its content (alignment markup).
    std::vector<std::string> NumberFormatLocal;
    // Per column, the header cell's width as a number in text; empty for none.
    std::vector<std::string> ColumnWidth;
    TzHtmlScale ColumnWidthScale = TzHtmlScale::zPercent;
    int Width = 100;
    TzHtmlScale WidthScale = TzHtmlScale::zPercent;
    std::string Title;
    // One raw line of the page head.
    std::string Header;
    int BORDER = 0;
    int CELLSPACING = 2;
    std::string BORDERCOLOR = "#ffffff";
    int CELLPADDING = 2;
    std::string bgcolorHeader = "#eeeeee";
    // Data rows with an even number, and with an odd one.
    std::string bgcolorOdd = "#e0ffe0";
    std::string bgcolorEve = "#ffffff";

    // Starts a page for `file` with its head; a page still open is dropped. False when `file`
    // has no folder to go into.
    bool OpenHtml(const std::filesystem::path& file);
    // 0: the table start and the header row from Cells; -1: the table end; any other number:
    // a data row from Cells in the colour of that number. Every line passes NormalizeWidth.
    // Nothing without an open page.
    void WriteRow(int n);
    // Ends the page and writes it into its file (private to the user); false when the file
    // could not be written, or no page was open.
    bool CloseHtml();
    // Empties the first ColNum cells.
    void ClearCells();
    // ColNum becomes the largest of itself and the three lists' sizes, and the lists are
    // padded to it.
    void AdjustColumns();

private:
    void Line(std::string_view text);

    FileOps& ops_;
    int colNum_ = 0;
    std::optional<std::filesystem::path> file_;
    std::string page_;
};

} // namespace kurofel
