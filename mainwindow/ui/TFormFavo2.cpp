/*
 * A list editor over the same favourites model as the cards. A FavoriteGrid shows the rows; its
 * delegate limits what a cell takes and stores what was typed. Header clicks sort the table
 * through FavoriteSort, and Enter on the last row adds a new one. Around each model reset the
 * current cell is bookmarked and then restored, and the sort arrow is cleared when the table comes
 * back unsorted. Column widths and the window placement are read from the registry at
 * construction, and written together on close after any open editor is committed.
 */
#include "mainwindow/ui/TFormFavo2.h"

#include "mainwindow/ui/FavoriteTableModel.h"
#include "mainwindow/ui/FavoriteUi.h"
#include "mainwindow/ui/KeywordEditLimit.h"
#include "mainwindow/ui/ListFont.h"
#include "memtable/records/VaskMemTable.h"
#include "platform/cp932.h"
#include "settings/SetupConfig.h"
#include "settings/ui/FormPlacement.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <algorithm>

namespace kurofel {

namespace {

constexpr std::string_view kFormKey = "TFormFavo2";
constexpr int kMinimumWidth = 340;
constexpr int kMinimumHeight = 150;
constexpr int kMaxWindowFontPoints = 12;
// A stored width is used only when it lies between 1 and 99999; any other value leaves the default
// width.
constexpr int kMaxStoredWidth = 100000;

// Column 0 gives "RxDBGrid1." followed by the first field name. at() throws for a column past
// kFavoriteFields.
std::string ColumnKey(int column) {
    return std::string("RxDBGrid1.") + kFavoriteFields.at(static_cast<std::size_t>(column));
}

// A cell editor takes no more than its field holds, and writes its text only when the user
// typed into it; Qt commits an editor whenever it is left, a title is clicked or the window
// closes.
class FavoriteCellDelegate : public QStyledItemDelegate {
public:
    // The delegate keeps references only, so the table and the setup must outlive it.
    FavoriteCellDelegate(const TVaskMemTable& favorites, const SetupConfig& setup, QObject* parent)
        : QStyledItemDelegate(parent), favorites_(favorites), setup_(setup) {}

    // The editor is the base delegate's editor, limited to the field's width whenever it is a
    // QLineEdit.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            LimitKeywordEdit(*edit, FavoriteFieldWidth(favorites_, index.column()), setup_);
        }
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            // SetKeywordEditText loads the text, not a plain setText.
            SetKeywordEditText(*edit, index.data(Qt::EditRole).toString());
        } else {
            QStyledItemDelegate::setEditorData(editor, index);
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        auto* edit = qobject_cast<QLineEdit*>(editor);
        auto* favorites = qobject_cast<FavoriteTableModel*>(model);
        if (edit != nullptr && favorites != nullptr) {
            // A QLineEdit on a FavoriteTableModel stores through StoreTypedText; any other pair
            // takes the default path.
            favorites->StoreTypedText(index, *edit);
        } else {
            QStyledItemDelegate::setModelData(editor, model, index);
        }
    }

private:
    const TVaskMemTable& favorites_;
    const SetupConfig& setup_;
};

} // namespace

// Does nothing unless a cell is being edited. NoHint closes the editor without moving the current
// cell.
void FavoriteGrid::CommitEdit() {
    if (state() != QAbstractItemView::EditingState) {
        return;
    }
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void FavoriteGrid::keyPressEvent(QKeyEvent* event) {
    // This applies only when no cell is being edited; during editing, Enter goes to the view and
    // commits the editor. The move keeps the column, using 0 when there is no current cell. Past
    // the last row, the grid asks for a new row.
    if (state() != QAbstractItemView::EditingState &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        const int next = currentIndex().row() + 1;
        if (next < model()->rowCount()) {
            setCurrentIndex(model()->index(next, std::max(0, currentIndex().column())));
        } else {
            emit AppendRequested();
        }
        return;
    }
    QTableView::keyPressEvent(event);
}

TFormFavo2::TFormFavo2(FavoriteEditorContext context)
    : QWidget(nullptr, Qt::Window), context_(std::move(context)) {
    setObjectName("FormFavo2");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(FavoriteText(kFavoEditorCaption));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    // This size is a default; the stored placement restored below may replace it.
    resize(420, 300);

    model_ = new FavoriteTableModel(context_.favorites, context_.setup, this);
    grid_ = new FavoriteGrid(this);
    grid_->setObjectName("RxDBGrid1");
    grid_->setModel(model_);
    grid_->setItemDelegate(new FavoriteCellDelegate(context_.favorites, context_.setup, grid_));
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Editing starts on any key, on a double click, or on the platform's edit key.
    grid_->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                           QAbstractItemView::EditKeyPressed);
    grid_->horizontalHeader()->setSectionsClickable(true);
    grid_->horizontalHeader()->setSortIndicatorShown(false);
    grid_->horizontalHeader()->setStretchLastSection(true);
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { Guarded([this, column] { SortByColumn(column); }); });
    connect(grid_, &FavoriteGrid::AppendRequested, this, [this] {
        Guarded([this] {
            // Enter on a last row still empty adds no other after it.
            const int last = model_->rowCount() - 1;
            // An empty table (last is -1) always gets a row. Otherwise a row is added only if the
            // last one holds something.
            if (last < 0 || !model_->RowEmpty(last)) {
                AppendRow();
            }
        });
    });
    // Connected after the grid's own handlers, which drop its cursor on a reset.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { RememberPlace(); });
    // The place is restored first; FollowTableSort then checks whether the reopened table lost its
    // sort.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        RestorePlace();
        FollowTableSort();
    });
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Moving onto a row that is not the new one queues DropEmptyNewRow, which runs
                // after the move is over.
                if (!model_->IsNewRow(current.row())) {
                    // Another row: a new one left empty goes, once the move is over.
                    QMetaObject::invokeMethod(
                        this, [this] { DropEmptyNewRow(); }, Qt::QueuedConnection);
                }
            });

    QHBoxLayout* buttons = MakeFavoriteButtons(
        *this, context_, "ButtonSimple", kFavoCardsButton, [this] { AppendRow(); },
        [this] { DeleteRow(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);

    RestoreFormPlacement(*this, context_.registry, kFormKey);
    // The model's columns map one to one onto kFavoriteFields through ColumnKey.
    for (int column = 0; column < model_->columnCount(); ++column) {
        const auto width = ReadStoredInteger(context_.registry, kFormKey, ColumnKey(column));
        if (width && *width > 0 && *width < kMaxStoredWidth) {
            grid_->setColumnWidth(column, *width);
        }
    }
}

TFormFavo2::~TFormFavo2() = default;

void TFormFavo2::Guarded(const std::function<void()>& handler) {
    RunFavoriteHandler(context_, handler);
}

// Commits only a cell editor that is open; with no editor this does nothing.
void TFormFavo2::PostEdit() {
    grid_->CommitEdit();
}

void TFormFavo2::GotoTableRecord() {
    OpenFavorites(context_);
    model_->Reload();
    const int row = model_->TableRow();
    if (row >= 0) {
        // The grid goes to the table's row and keeps the column of the current cell.
        grid_->setCurrentIndex(model_->index(row, std::max(0, grid_->currentIndex().column())));
    }
}

void TFormFavo2::RememberPlace() {
    const QModelIndex current = grid_->currentIndex();
    // With no valid current cell, place_ keeps what it held before.
    if (current.isValid()) {
        place_ = {model_->Mark(current.row()), current.row(), current.column()};
    }
}

void TFormFavo2::RestorePlace() {
    // Skipped when nothing was remembered or the model is empty. Otherwise the bookmark gives the
    // row, or the old row clamped: old row 7 in 5 rows gives 4.
    if (place_.row < 0 || model_->rowCount() == 0) {
        return;
    }
    int row = model_->RowOf(place_.mark);
    if (row < 0) {
        row = std::min(place_.row, model_->rowCount() - 1);
    }
    grid_->setCurrentIndex(model_->index(row, place_.column));
}

void TFormFavo2::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!activated_) {
        activated_ = true;
        Guarded([this] { FormActivate(); });
    }
}

void TFormFavo2::FormActivate() {
    const QString family = ListFontFamily(context_.setup);
    const int points = context_.setup.FontSizePoints();
    QFont gridFont = grid_->font();
    QFont windowFont = font();
    if (!family.isEmpty()) {
        gridFont.setFamily(family);
        windowFont.setFamily(family);
    }
    gridFont.setPointSize(points);
    // The grid takes the full setup size, while the window's own font is capped: 16 gives 16 in
    // the grid and 12 in the window.
    windowFont.setPointSize(std::min(points, kMaxWindowFontPoints));
    setFont(windowFont);
    grid_->setFont(gridFont);
    // Patterns typed as regular expressions need no input method.
    grid_->setAttribute(Qt::WA_InputMethodEnabled, !context_.setup.Checked("UseRegExp_Checked"));
    // The table is opened and reloaded only after the fonts are set.
    OpenFavorites(context_);
    model_->Reload();
}

void TFormFavo2::closeEvent(QCloseEvent* event) {
    // The open editor is committed before the layout is saved and the window deletes itself.
    Guarded([this] { PostEdit(); });
    Guarded([this] { SaveLayout(); });
    QWidget::closeEvent(event);
}

// The placement and all column widths are collected into one set of changes, and the registry
// applies them together.
void TFormFavo2::SaveLayout() {
    RegistryChanges changes;
    AddFormPlacement(*this, changes, kFormKey);
    for (int column = 0; column < model_->columnCount(); ++column) {
        WriteStoredInteger(changes, kFormKey, ColumnKey(column), grid_->columnWidth(column));
    }
    context_.registry.Apply(changes);
}

void TFormFavo2::SortByColumn(int column) {
    // While the table is not open, a header click does nothing.
    if (!context_.favorites.Active()) {
        return;
    }
    // PostEdit is passed in so FavoriteSort can commit an open editor itself. The reload and the
    // arrow follow only when the sort reports success.
    if (sort_.SortByColumn(context_.favorites, column, [this] { PostEdit(); })) {
        model_->Reload();
        ShowSortMarker();
    }
}

void TFormFavo2::ShowSortMarker() {
    QHeaderView* header = grid_->horizontalHeader();
    // The arrow is shown only when the sort field names a known column; otherwise it is hidden.
    const auto found = std::find(kFavoriteFields.begin(), kFavoriteFields.end(),
                                 std::string_view(sort_.GridSortField()));
    if (found == kFavoriteFields.end()) {
        header->setSortIndicatorShown(false);
        return;
    }
    header->setSortIndicatorShown(true);
    // The header points its arrow down for Qt's ascending order; the descending sort
    // (GridSortDir 1) shows it down, as the main list does.
    header->setSortIndicator(static_cast<int>(found - kFavoriteFields.begin()),
                             sort_.GridSortDir() == 1 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TFormFavo2::FollowTableSort() {
    // A table opened again is in the order of its file: the arrow goes with the sort, and
    // the next click on a title sorts afresh.
    if (!sort_.GridSortField().empty() && !sort_.Sorting() &&
        context_.favorites.SortIndex() == nullptr) {
        // A fresh FavoriteSort clears the remembered field, so ShowSortMarker hides the arrow.
        sort_ = FavoriteSort();
        ShowSortMarker();
    }
}

void TFormFavo2::AppendRow() {
    PostEdit();
    OpenFavorites(context_);
    // AppendNewRow returns the new row's index; its first column becomes current, and the grid
    // takes the focus.
    grid_->setCurrentIndex(model_->index(model_->AppendNewRow(), 0));
    grid_->setFocus();
}

void TFormFavo2::DropEmptyNewRow() {
    const int row = model_->rowCount() - 1;
    // Only the last row can be the new one. It is dropped only while it is not the current row.
    if (model_->IsNewRow(row) && grid_->currentIndex().row() != row) {
        model_->DropNewRow();
    }
}

void TFormFavo2::DeleteRow() {
    PostEdit();
    const int row = grid_->currentIndex().row();
    // With no current cell the row is -1. A new row is just dropped; a stored one is deleted
    // through DeleteFavorite, and when that returns false nothing moves.
    if (model_->IsNewRow(row)) {
        model_->DropNewRow();
    } else if (DeleteFavorite(context_, model_->Mark(row))) {
        model_->Reload();
    } else {
        return;
    }
    if (model_->rowCount() > 0) {
        // The current cell keeps its row, clamped to the last, in column 0: deleting row 4 of 5
        // gives min(4, 3) = 3.
        grid_->setCurrentIndex(model_->index(std::min(row, model_->rowCount() - 1), 0));
    }
}

} // namespace kurofel
