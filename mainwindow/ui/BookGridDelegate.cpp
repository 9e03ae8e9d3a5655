#include "mainwindow/ui/BookGridDelegate.h"

#include "mainwindow/ui/BookGridModel.h"

#include <QItemSelectionModel>
#include <QTableView>

namespace kurofel {

BookGridDelegate::BookGridDelegate(const BookGridModel& model, QTableView& view)
    : QStyledItemDelegate(&view), model_(model), view_(view) {}

void BookGridDelegate::initStyleOption(QStyleOptionViewItem* option,
                                       const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    CellState cell;
    const QItemSelectionModel* selection = view_.selectionModel();
    cell.rowInSelection = selection != nullptr && selection->isRowSelected(index.row(), {});
    // The grid moves by rows, so its current cell is the whole current row.
    cell.cellSelected = view_.currentIndex().row() == index.row();
    cell.focused = view_.hasFocus();
    const CellColors colors = model_.Colors(index.row(), cell);

    // The highlight is the system's, also while the window is not the active one; the style's
    // own selection drawing is left out so that a highlighted background can carry the row's
    // text colour.
    const QPalette& palette = view_.palette();
    option->state &= ~QStyle::State_Selected;
    if (colors.highlightBackground) {
        option->backgroundBrush = palette.brush(QPalette::Active, QPalette::Highlight);
    } else if (colors.background != clWindow) {
        option->backgroundBrush = ToQColor(colors.background);
    }
    const QColor text = colors.highlightText
                            ? palette.color(QPalette::Active, QPalette::HighlightedText)
                            : ToQColor(colors.text);
    option->palette.setColor(QPalette::Text, text);
    option->palette.setColor(QPalette::HighlightedText, text);
}

} // namespace kurofel
