// Draws the list's cells in the colours of the grid's cell rules: a selected row and the
// current row in the highlight colours, every other cell in its band's background and its
// row's text colour.
#pragma once

#include <QStyledItemDelegate>

class QTableView;

namespace kurofel {

class BookGridModel;

class BookGridDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // `view` shows `model`; both must outlive the delegate.
    BookGridDelegate(const BookGridModel& model, QTableView& view);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    const BookGridModel& model_;
    QTableView& view_;
};

} // namespace kurofel
