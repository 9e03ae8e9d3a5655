// The favourites list editor: every favourite as a row of a grid, sorted by a click on a
// column's title, with buttons to add, delete, close and switch to the cards.
#pragma once

#include "mainwindow/Favorites.h"
#include "mainwindow/ui/FavoriteEditorContext.h"

#include <QTableView>
#include <QWidget>

namespace kurofel {

class FavoriteTableModel;

// The list editor's grid: Enter moves on (appending a row after the last), Esc drops what is
// typed, and an edit in progress can be stored from outside.
class FavoriteGrid : public QTableView {
    Q_OBJECT

public:
    using QTableView::QTableView;
    // Stores the text of an open cell editor and closes it.
    void CommitEdit();

signals:
    void AppendRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class TFormFavo2 : public QWidget {
    Q_OBJECT

public:
    explicit TFormFavo2(FavoriteEditorContext context);
    ~TFormFavo2() override;

    // Writes what is typed but not yet stored.
    void PostEdit();
    // Goes to the favourite the table stands on (the one just added).
    void GotoTableRecord();
    const FavoriteSort& Sort() const { return sort_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Guarded(const std::function<void()>& handler);
    void FormActivate();
    void SortByColumn(int column);
    // A new row, stored once something is typed into it.
    void AppendRow();
    // The new row goes when the current row moved off it and left it empty.
    void DropEmptyNewRow();
    void DeleteRow();
    void ShowSortMarker();
    void FollowTableSort();
    void SaveLayout();
    // The grid's cursor across a new reading of the table: on the same favourite, or on the
    // same row when that favourite is gone.
    void RememberPlace();
    void RestorePlace();

    FavoriteEditorContext context_;
    FavoriteTableModel* model_ = nullptr;
    FavoriteGrid* grid_ = nullptr;
    FavoriteSort sort_;
    struct Place {
        TBookmark mark;
        int row = -1;
        int column = 0;
    } place_;
    bool activated_ = false;
};

} // namespace kurofel
