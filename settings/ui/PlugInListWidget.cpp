/*
 * Shows a PlugInList as checkable rows whose row number is the plug-in's index. Every check and
 * move is forwarded to the list, and a row moves on screen only when the list reports that the
 * move succeeded, so both stay in the same order. The filling_ flag stops itemChanged from writing
 * back while rows are built or moved. The Up, Down and Setup buttons are enabled from the current
 * selection.
 */
#include "settings/ui/PlugInListWidget.h"

#include "platform/cp932.h"
#include "settings/PlugInLauncher.h"
#include "settings/PlugInList.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kurofel {

namespace {

// The button is parented to the widget and gets an object name and a tooltip.
QPushButton* MakeButton(const QString& objectName, const QString& caption, const QString& hint,
                        QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(objectName);
    button->setToolTip(hint);
    return button;
}

} // namespace

PlugInListWidget::PlugInListWidget(PlugInList& plugIns, QWidget* parent)
    : QWidget(parent), plugIns_(plugIns), list_(new QListWidget(this)),
      buttonUp_(MakeButton("ButtonUp", "↑", "プラグインの実行順を変えます.", this)),
      buttonDown_(MakeButton("ButtonDown", "↓", "プラグインの実行順を変えます.", this)),
      buttonSetup_(MakeButton("ButtonSetup", "設定(&T)", "プラグインの設定画面を開きます.", this)) {
    list_->setObjectName("PlugInList");
    list_->setToolTip("plug-Inフォルダーに入っているプラグインの一覧です.");
    list_->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(buttonUp_);
    buttons->addWidget(buttonDown_);
    buttons->addStretch();
    buttons->addWidget(buttonSetup_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);

    // A change of selection only re-evaluates which buttons are enabled.
    connect(list_, &QListWidget::itemSelectionChanged, this, &PlugInListWidget::PlugInListClick);
    connect(list_, &QListWidget::itemChanged, this, &PlugInListWidget::ItemChanged);
    connect(buttonUp_, &QPushButton::clicked, this, &PlugInListWidget::ButtonUpClick);
    connect(buttonDown_, &QPushButton::clicked, this, &PlugInListWidget::ButtonDownClick);
    connect(buttonSetup_, &QPushButton::clicked, this, &PlugInListWidget::ButtonSetupClick);
    // Fills the rows from whatever the list holds at construction.
    Reload();
}

void PlugInListWidget::Reload() {
    // setCheckState on the new items raises itemChanged; while filling_ is set that signal is not
    // written back as a user check.
    filling_ = true;
    list_->clear();
    // Row i is built from index i, and the other methods rely on that match.
    for (std::size_t i = 0; i < plugIns_.Count(); ++i) {
        auto* item = new QListWidgetItem(
            QString::fromStdString(cp932::ToUtf8(plugIns_.DisplayText(i))), list_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(plugIns_.Checked(i) ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
    UpdateButtons();
}

int PlugInListWidget::SelectedIndex() const {
    const auto selected = list_->selectedItems();
    // The list allows single selection, so at most one item is selected and its row is the plug-in
    // index.
    return selected.isEmpty() ? -1 : list_->row(selected.front());
}

void PlugInListWidget::PlugInListClick() {
    UpdateButtons();
}

void PlugInListWidget::ButtonUpClick() {
    const int row = SelectedIndex();
    // No selection (-1) or the top row (0) leaves everything as it is.
    if (row > 0) {
        MoveSelected(row, row - 1);
    }
}

void PlugInListWidget::ButtonDownClick() {
    const int row = SelectedIndex();
    // With 3 rows, row 2 has no row below it, so Down does nothing.
    if (row >= 0 && row + 1 < list_->count()) {
        MoveSelected(row, row + 1);
    }
}

void PlugInListWidget::ButtonSetupClick() {
    const int row = SelectedIndex();
    if (row >= 0) {
        // A plug-in that cannot be started is not reported, as with every start.
        StartPlugIn(plugIns_.PlugInNames().at(static_cast<std::size_t>(row)), {"/c"});
    }
}

void PlugInListWidget::ItemChanged(QListWidgetItem* item) {
    // Checks made during Reload or a move are not the user's and are not forwarded.
    if (!filling_) {
        plugIns_.SetChecked(static_cast<std::size_t>(list_->row(item)),
                            item->checkState() == Qt::Checked);
    }
}

void PlugInListWidget::MoveSelected(int from, int to) {
    // The list is asked first; when it refuses, the rows stay as they are so the two orders do not
    // drift apart.
    const bool moved = from < to ? plugIns_.MoveDown(static_cast<std::size_t>(from))
                                 : plugIns_.MoveUp(static_cast<std::size_t>(from));
    if (!moved) {
        return;
    }
    // The item is detached and reinserted under filling_, so any itemChanged raised meanwhile is
    // ignored.
    filling_ = true;
    QListWidgetItem* item = list_->takeItem(from);
    list_->insertItem(to, item);
    filling_ = false;
    // Re-selects the moved item; for example, after moving row 2 up, row 1 is selected and both
    // arrows are re-evaluated.
    list_->setCurrentItem(item);
    UpdateButtons();
}

void PlugInListWidget::UpdateButtons() {
    const int row = SelectedIndex();
    // With 3 rows and row 2 selected, Setup and Up are enabled and Down is not.
    buttonSetup_->setEnabled(row >= 0);
    buttonUp_->setEnabled(row > 0);
    buttonDown_->setEnabled(row >= 0 && row + 1 < list_->count());
}

} // namespace kurofel
