/*
 * Builds an HTML table page line by line in page_ while a target file is held in file_, and writes
 * the whole text only in CloseHtml. OpenHtml must come first, then WriteRow(0), the data rows and
 * WriteRow(-1), then CloseHtml. WriteRow does nothing when no page is open. The three per-column
 * lists are kept as long as the column count by SetColNum and AdjustColumns, which is what makes
 * indexing them by column safe.
 */
#include "mainwindow/zHtmlTable.h"

#include "common/TrimBlanks.h"
#include "common/zNString.h"
#include "platform/FileReplace.h"

#include <algorithm>
#include <system_error>

namespace kurofel {

namespace {

std::string Scaled(std::string_view number, TzHtmlScale scale) {
    // Blanks around the number are trimmed; for example " 30 " with zPercent gives "30%", and with
    // zPixel gives "30".
    return std::string(TrimBlanks(number)) + (scale == TzHtmlScale::zPercent ? "%" : "");
}

std::string Attribute(std::string_view name, std::string_view value) {
    // The result starts with a space so it can be appended straight after a tag name:
    // Attribute("BORDER", "0") gives ` BORDER="0"`.
    std::string attribute = " ";
    attribute.append(name).append("=\"").append(TrimBlanks(value)).append("\"");
    return attribute;
}

} // namespace

void TzHtmlTable::SetColNum(int colNum) {
    // A negative count is clamped to zero and so empties all three lists.
    colNum_ = std::max(colNum, 0);
    const auto size = static_cast<std::size_t>(colNum_);
    Cells.resize(size);
    NumberFormatLocal.resize(size);
    ColumnWidth.resize(size);
}

bool TzHtmlTable::OpenHtml(const std::filesystem::path& file) {
    file_.reset();
    page_.clear();
    std::error_code error;
    const std::filesystem::path folder = file.parent_path();
    // The error_code overload keeps is_directory from throwing. A bare name such as "a.html" has
    // an empty parent path, which is not a directory, so it is refused.
    if (file.filename().empty() || !std::filesystem::is_directory(folder, error)) {
        return false;
    }
    file_ = file;
    Line("<HTML>");
    Line("<HEAD>");
    Line("<TITLE>" + Title + "</TITLE>");
    Line("<META http-equiv=\"Content-Type\" content=\"text/html; charset=x-sjis\">");
    Line(Header);
    Line("</head>");
    Line("<BODY>");
    return true;
}

void TzHtmlTable::WriteRow(int n) {
    if (!file_) {
        return;
    }
    // This runs first so that Cells, NumberFormatLocal and ColumnWidth have at least colNum_
    // entries before the loops below index them.
    AdjustColumns();
    const auto row = [this](std::string_view text) { Line(NormalizeWidth(text)); };
    const auto columns = static_cast<std::size_t>(colNum_);
    if (n == -1) {
        row("</table>");
        return;
    }
    if (n == 0) {
        row("<TABLE" + Attribute("BORDER", std::to_string(BORDER)) +
            Attribute("CELLSPACING", std::to_string(CELLSPACING)) +
            Attribute("BORDERCOLOR", BORDERCOLOR) +
            Attribute("CELLPADDING", std::to_string(CELLPADDING)) +
            Attribute("WIDTH", Scaled(std::to_string(Width), WidthScale)) + ">");
        row("<tr" + Attribute("bgcolor", bgcolorHeader) + ">");
        for (std::size_t i = 0; i < columns; ++i) {
            const std::string& width = ColumnWidth[i];
            row((width.empty()
                     ? std::string("<th>")
                     : "<th" + Attribute("WIDTH", Scaled(width, ColumnWidthScale)) + ">") +
                Cells[i] + "</th>");
        }
        row("</tr>");
        return;
    }
    // Even numbers take bgcolorOdd and odd ones bgcolorEve. Since -3 % 2 is -1, negative numbers
    // other than -1 also get bgcolorEve.
    row("<tr" + Attribute("bgcolor", n % 2 == 0 ? bgcolorOdd : bgcolorEve) + ">");
    for (std::size_t i = 0; i < columns; ++i) {
        row("<td>" + NumberFormatLocal[i] + Cells[i] + "</td>");
    }
    row("</tr>");
}

bool TzHtmlTable::CloseHtml() {
    if (!file_) {
        return false;
    }
    Line("</BODY>");
    Line("</html>");
    const std::filesystem::path file = *file_;
    // The page counts as closed before the write is tried, so a failed write still ends it and a
    // later CloseHtml returns false.
    file_.reset();
    // Mode 0600 limits the file to its owner.
    const bool written = ReplaceFile(file, page_, 0600, ops_).Ok();
    page_.clear();
    return written;
}

void TzHtmlTable::ClearCells() {
    // Taking the smaller of the two counts keeps fill_n inside Cells if the list was shrunk
    // directly.
    const std::size_t count = std::min(Cells.size(), static_cast<std::size_t>(colNum_));
    std::fill_n(Cells.begin(), count, std::string());
}

void TzHtmlTable::AdjustColumns() {
    // For example, with colNum_ 2 and three Cells, every list grows to 3 entries.
    const std::size_t widest = std::max({static_cast<std::size_t>(colNum_), Cells.size(),
                                         NumberFormatLocal.size(), ColumnWidth.size()});
    SetColNum(static_cast<int>(widest));
}

void TzHtmlTable::Line(std::string_view text) {
    page_.append(text);
    page_.append("\r\n");
}

} // namespace kurofel
