/*
 * Shows the display table in a Qt table view: row count, texts decoded from CP932, alignment,
 * header titles and colours all come from the display table and the grid colour settings. The
 * constructor reads the colour settings and today's date, brings the table's rows up to date and
 * then registers as one of the table's observers; the destructor removes it again, so the display
 * table must outlive the model. A dataset change rereads the rows and ends either in one model
 * reset, when the row update calls back, or in a repaint of every cell; a record change repaints
 * only the current row. Colours serves the delegate with the view's real cell state and the
 * model's own colour roles with an empty one.
 */
#include "mainwindow/ui/BookGridModel.h"

#include "database/MainData.h"
#include "mainwindow/DisplayTable.h"
#include "platform/cp932.h"

#include <QColor>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>

#include <algorithm>

namespace kurofel {

namespace {

QString FromCp932(const std::string& text) {
    return QString::fromStdString(cp932::ToUtf8(text));
}

bool IsColumn(int column) {
    return column >= 0 && column < static_cast<int>(kGridColumns.size());
}

const GridColumn& Column(int column) {
    return kGridColumns[static_cast<std::size_t>(column)];
}

} // namespace

// Red sits in the lowest byte, green in the next and blue in the third; bits above are dropped.
// For example 0x0000FF gives (255, 0, 0) and 0xFF0000 gives (0, 0, 255).
QColor ToQColor(TColor color) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

BookGridModel::BookGridModel(DisplayTable& display, MainData& data, QObject* parent)
    : QAbstractTableModel(parent), display_(display), data_(data) {
    colors_ = GridColorsOf(data_.setup);
    today_ = data_.Today();
    // UpdateRows is called here without a callback, so no reset is begun while the model is built;
    // later updates go through Reread.
    display_.UpdateRows();
    display_.TableDisp.AddObserver(this);
}

BookGridModel::~BookGridModel() {
    display_.TableDisp.RemoveObserver(this);
}

int BookGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : display_.RowCount();
}

int BookGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kGridColumns.size());
}

QVariant BookGridModel::data(const QModelIndex& index, int role) const {
    // Only the column is checked here; the row goes to the display table as it is.
    if (!index.isValid() || !IsColumn(index.column())) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return FromCp932(display_.CellText(index.row(), index.column()));
    case Qt::TextAlignmentRole: {
        const std::string_view field = Column(index.column()).field;
        // A centred column is centred even if it is the Price column; only an uncentred Price is
        // right-aligned, every other column left-aligned.
        if (Column(index.column()).centred) {
            return QVariant::fromValue(Qt::AlignCenter);
        }
        if (field == "Price") {
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        }
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    case Qt::ForegroundRole:
        // An empty CellState is a cell neither selected, current nor focused; the delegate asks
        // again with the view's real state.
        return ToQColor(Colors(index.row(), CellState{}).text);
    case Qt::BackgroundRole: {
        const TColor color = Colors(index.row(), CellState{}).background;
        // clWindow stands for no band colour: an empty QVariant leaves the view's own base
        // background.
        if (color == clWindow) {
            return {};
        }
        return ToQColor(color);
    }
    default:
        return {};
    }
}

QVariant BookGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and sections outside the column list fall back to the base class.
    if (orientation != Qt::Horizontal || !IsColumn(section)) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Qt::DisplayRole) {
        // A column whose field the table lacks gets an empty title.
        const TField* field = display_.TableDisp.FindField(Column(section).field);
        return field == nullptr ? QString() : FromCp932(field->DisplayLabel());
    }
    return {};
}

CellColors BookGridModel::Colors(int row, const CellState& cell) const {
    const DisplayTable::RowFacts facts = display_.Facts(row);
    // The grid scrolls by whole rows, so a row's place in the list stands for its band.
    return GridCellColors(colors_, cell, RowBand(row), facts.flag, facts.releaseDate, today_,
                          data_.state.viewMode, display_.DisplayFilter() == TitleFilter::AllTitle);
}

void BookGridModel::ReloadColors() {
    colors_ = GridColorsOf(data_.setup);
    // With no rows the bottom-right index would be invalid, so the signal is sent only when there
    // is at least one row.
    if (rowCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
}

void BookGridModel::ApplyColumnWidths(QTableView& view) {
    for (int column = 0; column < static_cast<int>(kGridColumns.size()); ++column) {
        const int width = Column(column).width;
        // A width of 0 or less in the column list means the header's default section size.
        view.setColumnWidth(column,
                            width > 0 ? width : view.horizontalHeader()->defaultSectionSize());
    }
}

void BookGridModel::FitColumnWidths(QTableView& view) {
    const QHeaderView& header = *view.horizontalHeader();
    const QFontMetrics titleMetrics(header.font());
    const QFontMetrics cellMetrics(view.font());
    const QStyle& style = *view.style();
    const int headerMargin = style.pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    // The header keeps a square as high as itself beside the title for the sort arrow.
    const int titleRoom = 2 * headerMargin + header.sizeHint().height() + headerMargin;
    // The item view leaves a margin on either side of a cell's text, and one pixel of grid.
    const int cellRoom =
        2 * (style.pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1) + 1;
    for (int column = 0; column < static_cast<int>(kGridColumns.size()); ++column) {
        // Each column takes the widest of its title plus titleRoom and each typical text plus
        // cellRoom; a title 40 pixels wide with a margin of 4 and a header 20 high needs 40 + 8 +
        // 20 + 4 = 72.
        int width = titleMetrics.horizontalAdvance(
                        view.model()->headerData(column, Qt::Horizontal).toString()) +
                    titleRoom;
        for (const std::string& text : TypicalCellTexts(Column(column).field)) {
            width = std::max(width, cellMetrics.horizontalAdvance(FromCp932(text)) + cellRoom);
        }
        // Only widens: a column already wider than needed keeps its width.
        if (width > view.columnWidth(column)) {
            view.setColumnWidth(column, width);
        }
    }
}

void BookGridModel::DataSetChanged() {
    Reread();
}

void BookGridModel::RecordChanged(TField* /*field*/) {
    // Repaints all columns of the display table's current row; with a negative row nothing is
    // emitted.
    const int row = display_.CurrentRow();
    if (row >= 0) {
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
}

void BookGridModel::Reread() {
    // Today is read again on every reread, so colours that weigh a release date against today
    // follow a change of day.
    today_ = data_.Today();
    bool resetting = false;
    // The callback begins the reset from inside UpdateRows; the flag records that it ran, so the
    // matching endResetModel comes once UpdateRows has returned.
    display_.UpdateRows([this, &resetting] {
        beginResetModel();
        resetting = true;
    });
    if (resetting) {
        endResetModel();
    } else if (rowCount() > 0) {
        // Same rows: marks and colours may still have changed (a refresh, another day).
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
}

} // namespace kurofel
