#include "mainwindow/ui/BookGridModel.h"

#include "database/MainData.h"
#include "mainwindow/DisplayTable.h"
#include "platform/cp932.h"

#include <QColor>
#include <QHeaderView>
#include <QTableView>

namespace kurofel {

namespace {

QString FromCp932(const std::string& text) {
    return QString::fromStdString(cp932::ToUtf8(text));
}

QColor ToQColor(TColor color) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

bool IsColumn(int column) {
    return column >= 0 && column < static_cast<int>(kGridColumns.size());
}

const GridColumn& Column(int column) {
    return kGridColumns[static_cast<std::size_t>(column)];
}

} // namespace

BookGridModel::BookGridModel(DisplayTable& display, MainData& data, QObject* parent)
    : QAbstractTableModel(parent), display_(display), data_(data) {
    colors_ = GridColorsOf(data_.setup);
    today_ = data_.Today();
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
    if (!index.isValid() || !IsColumn(index.column())) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return FromCp932(display_.CellText(index.row(), index.column()));
    case Qt::TextAlignmentRole: {
        const std::string_view field = Column(index.column()).field;
        if (Column(index.column()).centred) {
            return QVariant::fromValue(Qt::AlignCenter);
        }
        if (field == "Price") {
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        }
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    case Qt::ForegroundRole: {
        const DisplayTable::RowFacts facts = display_.Facts(index.row());
        return ToQColor(RowTextColor(colors_, facts.flag, facts.releaseDate, today_,
                                     data_.state.viewMode,
                                     display_.DisplayFilter() == TitleFilter::AllTitle));
    }
    case Qt::BackgroundRole: {
        // The grid scrolls by whole rows, so a row's place in the list stands for its band.
        const bool evenBand = RowBand(index.row()) % 2 == 0;
        const TColor color = evenBand ? colors_.oddColor : colors_.eveColor;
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
    if (orientation != Qt::Horizontal || !IsColumn(section)) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Qt::DisplayRole) {
        const TField* field = display_.TableDisp.FindField(Column(section).field);
        return field == nullptr ? QString() : FromCp932(field->DisplayLabel());
    }
    return {};
}

void BookGridModel::ReloadColors() {
    colors_ = GridColorsOf(data_.setup);
    if (rowCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
}

void BookGridModel::ApplyColumnWidths(QTableView& view) {
    for (int column = 0; column < static_cast<int>(kGridColumns.size()); ++column) {
        const int width = Column(column).width;
        view.setColumnWidth(column,
                            width > 0 ? width : view.horizontalHeader()->defaultSectionSize());
    }
}

void BookGridModel::DataSetChanged() {
    Reread();
}

void BookGridModel::RecordChanged(TField* /*field*/) {
    const int row = display_.CurrentRow();
    if (row >= 0) {
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
}

void BookGridModel::Reread() {
    today_ = data_.Today();
    bool resetting = false;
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
