/*
 * A card editor over the favourites table. A FavoriteTableModel holds the rows, and BuildCards
 * makes one frame of labelled line edits per row inside a scroll area. The cards are made again on
 * every model reset, layout change, insertion or removal. Before each such change RememberPlace
 * bookmarks the current card and the focused edit, and BuildCards puts them back afterwards. Typed
 * text is stored when editing finishes, on Enter, and through PostEdit before adding, deleting or
 * closing. One event filter on the scroll area and on every edit tracks the current card, drives
 * keyboard moves, and queues the removal of an empty new card.
 */
#include "mainwindow/ui/TFormFavo.h"

#include "common/HelpPages.h"
#include "common/RunProgram.h"
#include "mainwindow/Favorites.h"
#include "mainwindow/ui/FavoriteTableModel.h"
#include "mainwindow/ui/FavoriteUi.h"
#include "mainwindow/ui/KeywordEditLimit.h"
#include "mainwindow/ui/ListFont.h"
#include "memtable/records/VaskMemTable.h"
#include "platform/ProgramDir.h"
#include "platform/cp932.h"
#include "settings/SetupConfig.h"
#include "settings/ui/FormPlacement.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace kurofel {

namespace {

constexpr std::string_view kFormKey = "TFormFavo";
constexpr int kCardHeight = 83;
constexpr int kVisibleCards = 3;
constexpr int kCardWidth = 400;
constexpr int kMaxFontPoints = 12;
// Also the stride of edits_: field position i of card r is edits_[r * kEditsPerCard + i].
constexpr int kEditsPerCard = static_cast<int>(kFavoriteCardOrder.size());

// BuildCards sets these properties on each edit; an edit without them reads as 0.
int RowOf(const QLineEdit& edit) {
    return edit.property("favoriteRow").toInt();
}

int FieldOf(const QLineEdit& edit) {
    return edit.property("favoriteField").toInt();
}

} // namespace

TFormFavo::TFormFavo(FavoriteEditorContext context)
    : QWidget(nullptr, Qt::Window), context_(std::move(context)) {
    setObjectName("FormFavo");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(FavoriteText(kFavoEditorCaption));

    model_ = new FavoriteTableModel(context_.favorites, context_.setup, this);
    cards_ = new QScrollArea(this);
    cards_->setObjectName("DBCtrlGrid1");
    cards_->setWidgetResizable(true);
    cards_->setFocusPolicy(Qt::StrongFocus);
    cards_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area fits exactly kVisibleCards cards. With a frame width of 1 the height is 3 * 83 + 2
    // = 251, and the width is 400 plus the scroll bar's width plus 2.
    cards_->setFixedSize(kCardWidth + cards_->verticalScrollBar()->sizeHint().width() +
                             2 * cards_->frameWidth(),
                         kVisibleCards * kCardHeight + 2 * cards_->frameWidth());
    cards_->installEventFilter(this);
    // Each "about to" signal is paired with its "done" signal below. The place is remembered
    // before the rows change and used after the cards are remade, so every pair must stay matched.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { RememberPlace(); });
    connect(model_, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { RememberPlace(); });
    connect(model_, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { RememberPlace(); });
    connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { RememberPlace(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { BuildCards(); });
    connect(model_, &QAbstractItemModel::layoutChanged, this, [this] { BuildCards(); });
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { BuildCards(); });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { BuildCards(); });

    QHBoxLayout* buttons = MakeFavoriteButtons(
        *this, context_, "ButtonList", kFavoListButton, [this] { AppendRow(); },
        [this] { DeleteRow(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cards_);
    layout->addLayout(buttons);
    // SetFixedSize lets the window take exactly the size of the scroll area and the buttons.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    BuildCards();
    RestoreFormPlacement(*this, context_.registry, kFormKey);
}

TFormFavo::~TFormFavo() {
    // The window going takes the focus from its edit, which would then store into a window
    // that is no more; what was typed has been posted by the close or by the main window.
    for (QLineEdit* edit : edits_) {
        // Blocked signals mean losing the focus sends no editingFinished, so Commit never runs
        // against a window that is being destroyed.
        edit->blockSignals(true);
    }
}

void TFormFavo::Guarded(const std::function<void()>& handler) {
    RunFavoriteHandler(context_, handler);
}

// The current card is bookmarked only when there is one. focusRow is reset first, so when no edit
// has the focus, nothing is refocused.
void TFormFavo::RememberPlace() {
    if (current_ >= 0) {
        place_.current = model_->Mark(current_);
        place_.currentRow = current_;
    }
    place_.focusRow = -1;
    for (QLineEdit* edit : edits_) {
        if (edit == focusWidget()) {
            place_.focus = model_->Mark(RowOf(*edit));
            place_.focusRow = RowOf(*edit);
            place_.focusField = FieldOf(*edit);
        }
    }
}

// A row of -1 stays -1. A bookmark still in the model gives its new row. Otherwise the old row is
// clamped to the last: deleting row 5 of 6 gives min(5, 4) = 4. In an empty model the result is
// -1.
int TFormFavo::PlaceRow(const TBookmark& mark, int row) const {
    if (row < 0) {
        return -1;
    }
    const int now = model_->RowOf(mark);
    return now >= 0 ? now : std::min(row, model_->rowCount() - 1);
}

void TFormFavo::BuildCards() {
    // The focus stays in its field of its favourite when the cards are made again (every
    // change of the table makes them again).
    const int focusRow = PlaceRow(place_.focus, place_.focusRow);
    // The focus row is taken before the old edits go. Resetting it stops a later rebuild without
    // RememberPlace from moving the focus again.
    place_.focusRow = -1;
    // The old cards may hold the focus or be inside one of their own handlers: they go
    // later, and say nothing more.
    for (QLineEdit* edit : edits_) {
        edit->blockSignals(true);
        edit->removeEventFilter(this);
    }
    edits_.clear();
    // The list has no parent until setWidget hands it to the scroll area.
    auto* list = new QWidget;
    list->setObjectName("CardList");
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const bool useRegExp = context_.setup.Checked("UseRegExp_Checked");
    for (int row = 0; row < model_->rowCount(); ++row) {
        auto* card = new QFrame(list);
        card->setObjectName(QStringLiteral("Card%1").arg(row));
        card->setFrameShape(QFrame::StyledPanel);
        card->setFixedHeight(kCardHeight);
        auto* grid = new QGridLayout(card);
        grid->setContentsMargins(4, 2, 4, 2);
        grid->setVerticalSpacing(1);
        for (int i = 0; i < kEditsPerCard; ++i) {
            // kFavoriteCardOrder chooses the field for each position, so the order on a card can
            // differ from the model's column order.
            const int field = kFavoriteCardOrder[static_cast<std::size_t>(i)];
            const QString fieldName = kFavoriteFields[static_cast<std::size_t>(field)];
            auto* label = new QLabel(
                model_->headerData(field, Qt::Horizontal, Qt::DisplayRole).toString(), card);
            auto* edit = new QLineEdit(card);
            edit->setObjectName("DBEdit" + fieldName);
            edit->setProperty("favoriteRow", row);
            edit->setProperty("favoriteField", field);
            edit->setText(FavoriteText(model_->Text(row, field)));
            // The edit takes no more than its field holds, by the field's width in the favourites
            // table.
            LimitKeywordEdit(*edit, FavoriteFieldWidth(context_.favorites, field), context_.setup);
            // When regular expressions are in use, the input method is switched off.
            edit->setAttribute(Qt::WA_InputMethodEnabled, !useRegExp);
            edit->installEventFilter(this);
            connect(edit, &QLineEdit::editingFinished, this,
                    [this, edit] { Guarded([this, edit] { Commit(edit); }); });
            label->setBuddy(edit);
            grid->addWidget(label, i, 0);
            grid->addWidget(edit, i, 1);
            edits_.push_back(edit);
        }
        column->addWidget(card);
    }
    column->addStretch(1);
    // The old list is hidden and deleted later, so a handler of one of its edits that caused this
    // rebuild can still return into a live widget.
    if (QWidget* old = cards_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    cards_->setWidget(list);
    // After the first show, the new list takes the capped font that FormActivate put on cards_.
    if (activated_) {
        list->setFont(cards_->font());
    }
    // The current card is restored even when no edit had the focus.
    current_ = PlaceRow(place_.current, place_.currentRow);
    if (focusRow >= 0) {
        for (QLineEdit* edit : edits_) {
            // The focus returns only to the edit with both the same favourite row and the same
            // field.
            if (RowOf(*edit) == focusRow && FieldOf(*edit) == place_.focusField) {
                edit->setFocus();
            }
        }
    }
}

void TFormFavo::GotoTableRecord() {
    OpenFavorites(context_);
    model_->Reload();
    // TableRow is the model's row for the table's current record; a negative value leaves the
    // cards where they are.
    const int row = model_->TableRow();
    if (row >= 0) {
        current_ = row;
        GotoCard(row);
    }
}

void TFormFavo::Commit(QLineEdit* edit) {
    const QModelIndex index = model_->index(RowOf(*edit), FieldOf(*edit));
    // A favourite that sorted elsewhere got new cards, which show what it holds.
    if (model_->StoreTypedText(index, *edit) &&
        std::find(edits_.begin(), edits_.end(), edit) != edits_.end()) {
        const QString stored = FavoriteText(model_->Text(index.row(), index.column()));
        if (edit->text() != stored) {
            SetKeywordEditText(*edit, stored);
        }
    }
}

// Commits every edit in turn, each through StoreTypedText.
void TFormFavo::PostEdit() {
    for (QLineEdit* edit : edits_) {
        Commit(edit);
    }
}

// With a null edit, only a pending change of the table is cancelled. With an edit, the edit's text
// is reverted only if it was modified.
void TFormFavo::CancelEdit(QLineEdit* edit) {
    if (edit != nullptr && edit->isModified()) {
        SetKeywordEditText(*edit, FavoriteText(model_->Text(RowOf(*edit), FieldOf(*edit))));
        edit->setModified(false);
    }
    TVaskMemTable& favorites = context_.favorites;
    // Cancel is called only while the table is in edit or insert state.
    if (favorites.State() == dsEdit || favorites.State() == dsInsert) {
        favorites.Cancel();
    }
}

void TFormFavo::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // activated_ makes the font setup and the opening of the table happen on the first show only.
    if (!activated_) {
        activated_ = true;
        Guarded([this] { FormActivate(); });
    }
}

void TFormFavo::FormActivate() {
    const QString family = ListFontFamily(context_.setup);
    QFont capped = font();
    if (!family.isEmpty()) {
        capped.setFamily(family);
    }
    // The setup's size is capped at kMaxFontPoints: 14 gives 12, and 10 stays 10.
    capped.setPointSize(std::min(context_.setup.FontSizePoints(), kMaxFontPoints));
    setFont(capped);
    cards_->setFont(capped);
    OpenFavorites(context_);
    model_->Reload();
}

void TFormFavo::closeEvent(QCloseEvent* event) {
    // The typed text reaches the table before the placement is saved and the window deletes
    // itself.
    Guarded([this] { PostEdit(); });
    Guarded([this] { SaveFormPlacement(*this, context_.registry, kFormKey); });
    QWidget::closeEvent(event);
}

bool TFormFavo::eventFilter(QObject* watched, QEvent* event) {
    // When an edit gets the focus, its row becomes the current card and its card is scrolled into
    // view.
    if (event->type() == QEvent::FocusIn) {
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
            current_ = RowOf(*edit);
            cards_->ensureWidgetVisible(edit->parentWidget(), 0, 0);
            if (!model_->IsNewRow(current_)) {
                // Another card: a new one left empty goes, once this focus change is over
                // (it takes the cards with it).
                QMetaObject::invokeMethod(
                    this, [this] { DropEmptyNewCard(); }, Qt::QueuedConnection);
            }
        }
    }
    // Only key presses go on to the key handlers; every other event falls through to the base
    // class.
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    bool handled = false;
    Guarded([&] {
        if (watched == cards_) {
            handled = CardListKey(key);
        } else if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
            handled = EditKey(edit, key);
        }
    });
    // Unhandled keys go on to the base filter, and from there to the widget.
    return handled || QWidget::eventFilter(watched, event);
}

// Keys pressed on the scroll area itself: Enter moves to the next card, Escape cancels a pending
// change of the table, and P opens the help page.
bool TFormFavo::CardListKey(int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        GotoCard(current_ + 1);
        return true;
    case Qt::Key_Escape:
        CancelEdit(nullptr);
        return true;
    case Qt::Key_P:
        OpenHelp();
        return true;
    default:
        return false;
    }
}

// Escape reverts the edit. Enter stores it, then moves to the next field of the card or to the
// next card. Other keys go to the edit.
bool TFormFavo::EditKey(QLineEdit* edit, int key) {
    if (key == Qt::Key_Escape) {
        CancelEdit(edit);
        return true;
    }
    if (key != Qt::Key_Return && key != Qt::Key_Enter) {
        return false;
    }
    const auto place = std::find(edits_.begin(), edits_.end(), edit);
    if (place == edits_.end()) {
        return false;
    }
    // The position inside a card: with four edits per card, index 6 gives position 2, the third
    // field.
    const auto position = static_cast<int>(place - edits_.begin()) % kEditsPerCard;
    int row = RowOf(*edit);
    Commit(edit);
    // If storing remade the cards, `edit` is gone from edits_, and the row comes from current_,
    // which BuildCards restored.
    if (std::find(edits_.begin(), edits_.end(), edit) == edits_.end()) {
        // The stored favourite sorted elsewhere and the cards were made again; the current
        // card went with it.
        row = current_;
    }
    if (row < 0) {
        return true;
    }
    if (position + 1 < kEditsPerCard) {
        // The index is computed from the row, because edits_ may be new. Row 2 at position 1 gives
        // 2 * 4 + 1 + 1 = 10.
        edits_[static_cast<std::size_t>(row * kEditsPerCard + position + 1)]->setFocus();
    } else {
        GotoCard(row + 1);
    }
    return true;
}

void TFormFavo::GotoCard(int row) {
    const int last = model_->rowCount() - 1;
    // With 3 cards, GotoCard(3) makes last 2. An empty card 2 takes the focus; otherwise a new
    // card is added.
    if (row > last) {
        // A last card still empty is where the typing goes; no other is added after it.
        if (last >= 0 && model_->RowEmpty(last)) {
            row = last;
        } else {
            AppendRow();
            return;
        }
    }
    if (row >= 0) {
        // Row -1 moves nothing. Any other row focuses the first edit of its card.
        edits_[static_cast<std::size_t>(row * kEditsPerCard)]->setFocus();
    }
}

void TFormFavo::AppendRow() {
    // Typed text is stored first, because the new row makes the cards again.
    PostEdit();
    OpenFavorites(context_);
    GotoCard(model_->AppendNewRow());
}

void TFormFavo::DropEmptyNewCard() {
    const int row = model_->rowCount() - 1;
    // Only the last row can be the new one. It is dropped only while it is not the current card.
    if (model_->IsNewRow(row) && current_ != row) {
        model_->DropNewRow();
    }
}

void TFormFavo::DeleteRow() {
    PostEdit();
    const int row = current_;
    // A new card that was never stored is just dropped from the model. A stored favourite goes
    // through DeleteFavorite; when that returns false, nothing changes and the focus stays where
    // it is.
    if (model_->IsNewRow(row)) {
        model_->DropNewRow();
    } else if (DeleteFavorite(context_, model_->Mark(row))) {
        model_->Reload();
    } else {
        return;
    }
    if (model_->rowCount() > 0) {
        // The focus keeps its row number, clamped to the last card: deleting card 3 of 4 gives
        // min(3, 2) = 2.
        GotoCard(std::min(row, model_->rowCount() - 1));
    }
}

void TFormFavo::OpenHelp() {
    // The help page is opened from the program's folder.
    ShellOpen((ProgramFilesDir() / kFavoritesHelpPage).string());
}

} // namespace kurofel
