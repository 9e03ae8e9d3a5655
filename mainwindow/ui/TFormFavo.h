// The favourites card editor: each favourite as a card of four labelled edits in a scrolling
// list, three cards in sight, with buttons to add, delete, close and switch to the list.
#pragma once

#include "mainwindow/ui/FavoriteEditorContext.h"
#include "memtable/dataset/DataSet.h"

#include <QWidget>

#include <vector>

class QLineEdit;
class QScrollArea;

namespace kurofel {

class FavoriteTableModel;

class TFormFavo : public QWidget {
    Q_OBJECT

public:
    explicit TFormFavo(FavoriteEditorContext context);
    ~TFormFavo() override;

    // Writes what is typed but not yet stored.
    void PostEdit();
    // Goes to the card of the favourite the table stands on (the one just added).
    void GotoTableRecord();
    // The favourite whose card last had the focus (from 0); -1 before any.
    int CurrentCard() const { return current_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Guarded(const std::function<void()>& handler);
    void FormActivate();
    // The current card and the focused edit before the cards are made again: the same
    // favourites afterwards, wherever they moved (the same row when one is gone).
    void RememberPlace();
    int PlaceRow(const TBookmark& mark, int row) const;
    void BuildCards();
    void Commit(QLineEdit* edit);
    // Drops what is typed in `edit`, and a pending change of the table.
    void CancelEdit(QLineEdit* edit);
    bool CardListKey(int key);
    bool EditKey(QLineEdit* edit, int key);
    // Puts the focus into card `row`'s title; past the last card, into a new card, or into
    // the last one when that is still empty.
    void GotoCard(int row);
    // A new card, stored once something is typed into it.
    void AppendRow();
    // The new card goes when the focus went to another card and left it empty.
    void DropEmptyNewCard();
    void DeleteRow();
    void OpenHelp();

    FavoriteEditorContext context_;
    FavoriteTableModel* model_ = nullptr;
    QScrollArea* cards_ = nullptr;
    // The edits of every card, in tab order card by card.
    std::vector<QLineEdit*> edits_;
    int current_ = -1;
    struct Place {
        TBookmark current;
        int currentRow = -1;
        TBookmark focus;
        int focusRow = -1;
        int focusField = 0;
    } place_;
    bool activated_ = false;
};

} // namespace kurofel
