// The favourites table as an item model for the favourites editors: the rows read in one pass
// whenever the table changes, typed text normalised and stored at once, the row colours of
// the settings. A row the user adds is shown after the stored ones and stored only once
// something is typed into it; left empty it is dropped, so no favourite without keywords is
// written (it would match every book). A sorted table puts a stored favourite where its
// keywords sort: the rows move with it, so an editor's cursor stays on its favourite.
#pragma once

#include "mainwindow/Favorites.h"
#include "memtable/dataset/DataSetObserver.h"

#include <QAbstractTableModel>

class QLineEdit;

namespace kurofel {

class SetupConfig;
class TVaskMemTable;

class FavoriteTableModel : public QAbstractTableModel, private TDataSetObserver {
    Q_OBJECT

public:
    FavoriteTableModel(TVaskMemTable& favorites, const SetupConfig& setup,
                       QObject* parent = nullptr);
    ~FavoriteTableModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Text typed into a cell (UTF-8) goes into the table and is posted.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // What the user typed into `edit`, an editor of cell `index`, goes into the table. An
    // edit nobody typed into writes nothing: the normalisation of typed text would rewrite
    // the keyword as it is stored (a pattern's "\+" or "|" made full width). True when the
    // cell was written.
    bool StoreTypedText(const QModelIndex& index, QLineEdit& edit);

    TVaskMemTable& Table() { return favorites_; }
    // Reads the rows again; a new row nobody typed into stays after them.
    void Reload();
    // The stored text of a cell (CP932).
    const std::string& Text(int row, int field) const;
    // Whether the four keywords of `row` are all empty.
    bool RowEmpty(int row) const;

    // The favourite on `row`; empty for the new row.
    TBookmark Mark(int row) const;
    // Where the favourite `mark` is now; an empty mark stands for the new row, or for the
    // favourite it became when it was stored. -1 when it is gone.
    int RowOf(const TBookmark& mark) const;
    // The row of the table's current record at the last reading; -1 when none.
    int TableRow() const { return rows_.CurrentRow(); }

    // Shows a new, empty row after the stored ones, or keeps the one already shown; returns
    // its row.
    int AppendNewRow();
    bool IsNewRow(int row) const { return newRow_ && row == rows_.Count(); }
    // The new row goes when it is left empty.
    void DropNewRow();

private:
    void DataSetChanged() override;
    void StateChanged() override;
    void ScheduleReload();
    // Reads the rows again after the editor stored `stored`, from row `row`: the rows that
    // moved take their views' cursors and open cell editors with them.
    void ReadAfterStore(int row, const TBookmark& stored);

    TVaskMemTable& favorites_;
    const SetupConfig& setup_;
    FavoriteRows rows_;
    // Set while the model itself moves or writes the table: its own notifications are not
    // news to it.
    bool busy_ = false;
    bool reloadPending_ = false;
    // A new row is shown.
    bool newRow_ = false;
    // The favourite the last new row became.
    TBookmark storedNewRow_;
};

} // namespace kurofel
