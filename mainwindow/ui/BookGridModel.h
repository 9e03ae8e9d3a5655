// The grid's model of the display table: the list's columns with their titles and widths, the
// display texts, and each row's text colour and band background. It follows the table as one
// of its views, so a fill (which holds the table's notifications back) ends in one reset.
#pragma once

#include "mainwindow/GridColors.h"
#include "memtable/dataset/DataSetObserver.h"

#include <QAbstractTableModel>
#include <QColor>

class QTableView;

namespace kurofel {

class DisplayTable;
class MainData;

// A colour of the settings as Qt takes it.
QColor ToQColor(TColor color);

class BookGridModel : public QAbstractTableModel, private TDataSetObserver {
    Q_OBJECT

public:
    BookGridModel(DisplayTable& display, MainData& data, QObject* parent = nullptr);
    ~BookGridModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The colours of the cells of `row` as the grid's state leaves them (selection, current
    // cell, focus); the model's own colour roles are those of a cell in none of these states.
    CellColors Colors(int row, const CellState& cell) const;

    // Reads the row colours from the settings again (after the settings dialog).
    void ReloadColors();
    // Gives the view the columns' widths.
    static void ApplyColumnWidths(QTableView& view);
    // Widens each of the view's columns, where needed, to show its title beside the sort
    // arrow and the texts the column typically shows, in the view's present font; the widths
    // above are made for fonts narrower than most. Never narrows a column.
    static void FitColumnWidths(QTableView& view);

private:
    void DataSetChanged() override;
    void RecordChanged(TField* field) override;
    void Reread();

    DisplayTable& display_;
    MainData& data_;
    GridColorSettings colors_;
    TDateTime today_;
};

} // namespace kurofel
