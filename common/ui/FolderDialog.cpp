/*
 * Wraps a widget-based QFileDialog, the Browser, which Execute creates for each run and deletes
 * afterwards. Execute resolves the root folder to a path and adds optional text and status rows to
 * the browser's grid. It then preselects a folder, hooks the navigation signals so the browser
 * stays inside the root and reports each change through SelectionChanged, and places a copy of the
 * custom button. The Browser calls back into the dialog when first shown (position, focus,
 * OnShow), on accept (refusing choices outside the root) and in done (check state, OnClose).
 * browser_, customCopy_ and rootPath_ are meaningful only during Execute.
 */
#include "common/ui/FolderDialog.h"

#include "common/Folders.h"
#include "common/ui/ElidedLabel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace kurofel {

namespace {

// Puts `widget` in a new first row spanning every column, below which the grid's own rows
// move down by one.
void InsertTopRow(QGridLayout& grid, QWidget* widget) {
    struct Cell {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    std::vector<Cell> cells;
    // takeAt(0) shifts the remaining items down, so index 0 is read and taken repeatedly; each
    // position must be read before its item is taken out.
    while (grid.count() > 0) {
        Cell cell{};
        grid.getItemPosition(0, &cell.row, &cell.column, &cell.rowSpan, &cell.columnSpan);
        cell.item = grid.takeAt(0);
        cells.push_back(cell);
    }
    // Copying from the bottom row upward moves each stretch before its row is overwritten: row 1's
    // stretch lands on row 2 only after row 2's own has moved to row 3.
    for (int row = grid.rowCount() - 1; row >= 0; --row) {
        grid.setRowStretch(row + 1, grid.rowStretch(row));
    }
    grid.setRowStretch(0, 0);
    // A column span of -1 stretches the new widget to the grid's last column.
    grid.addWidget(widget, 0, 0, 1, -1);
    for (const Cell& cell : cells) {
        // Each item keeps its column and spans, one row lower: a cell at row 2, column 1 goes back
        // at row 3, column 1.
        grid.addItem(cell.item, cell.row + 1, cell.column, cell.rowSpan, cell.columnSpan);
    }
}

// A new button of the source's kind with the source's properties (position included),
// standing in for it inside the browser.
QAbstractButton* CopyButton(QAbstractButton& source, QWidget* parent) {
    QAbstractButton* copy = nullptr;
    if (qobject_cast<QCheckBox*>(&source) != nullptr) {
        copy = new QCheckBox(parent);
    } else if (qobject_cast<QRadioButton*>(&source) != nullptr) {
        copy = new QRadioButton(parent);
    } else if (qobject_cast<QToolButton*>(&source) != nullptr) {
        copy = new QToolButton(parent);
    } else if (qobject_cast<QCommandLinkButton*>(&source) != nullptr) {
        copy = new QCommandLinkButton(parent);
    } else {
        copy = new QPushButton(parent);
    }
    const QMetaObject* from = source.metaObject();
    const QMetaObject* to = copy->metaObject();
    for (int i = 0; i < from->propertyCount(); ++i) {
        const QMetaProperty property = from->property(i);
        // Only writable, stored and designable properties are copied, and only those that the
        // copy's class also has under the same name.
        if (!property.isWritable() || !property.isStored() || !property.isDesignable()) {
            continue;
        }
        const int at = to->indexOfProperty(property.name());
        if (at >= 0) {
            to->property(at).write(copy, property.read(&source));
        }
    }
    return copy;
}

QPushButton* AcceptButton(QDialogButtonBox& buttons) {
    for (QAbstractButton* button : buttons.buttons()) {
        if (buttons.buttonRole(button) == QDialogButtonBox::AcceptRole) {
            // The first accept-role button decides; the result is null when that button is not a
            // push button or when there is none.
            return qobject_cast<QPushButton*>(button);
        }
    }
    return nullptr;
}

QString CleanPath(const QString& path) {
    // An empty path stays empty instead of becoming the working directory. Other paths become
    // absolute and lose '.', '..', doubled and trailing separators: /home/u/../u/docs/ gives
    // /home/u/docs.
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

// The browser window itself; it hands its moments (shown, OK, closed) to the dialog.
class TFolderDialog::Browser : public QFileDialog {
public:
    Browser(TFolderDialog& dialog, QWidget* owner) : QFileDialog(owner), dialog_(&dialog) {
        // The widget-based dialog is required because the code reaches into its children by object
        // name and into its grid layout.
        setOption(QFileDialog::DontUseNativeDialog);
        setFileMode(QFileDialog::Directory);
        setAcceptMode(QFileDialog::AcceptOpen);
        setOption(QFileDialog::ShowDirsOnly, !dialog.options_.Contains(bfBrowseIncludeFiles));
    }

    QDialogButtonBox* Buttons() const { return findChild<QDialogButtonBox*>("buttonBox"); }
    QLabel* StatusLine() const { return statusLine_; }

    void AddTextLine(const QString& text) {
        auto* grid = qobject_cast<QGridLayout*>(layout());
        // When the layout is not a grid, the text is not shown at all.
        if (grid == nullptr) {
            return;
        }
        auto* label = new QLabel(text, this);
        label->setObjectName("Text");
        label->setWordWrap(true);
        InsertTopRow(*grid, label);
    }

    void AddStatusLine() {
        auto* grid = qobject_cast<QGridLayout*>(layout());
        if (grid == nullptr) {
            return;
        }
        statusLine_ = new ElidedLabel({}, this);
        statusLine_->setObjectName("StatusText");
        grid->addWidget(statusLine_, grid->rowCount(), 0, 1, -1);
    }

    void accept() override {
        if (dialog_ != nullptr) {
            const QStringList chosen = selectedFiles();
            // Every selected path must lie inside the root; otherwise the browser returns to the
            // root and stays open instead of accepting.
            if (!std::all_of(chosen.begin(), chosen.end(),
                             [this](const QString& path) { return dialog_->InsideRoot(path); })) {
                BackToRoot();
                return;
            }
        }
        QFileDialog::accept();
    }

    // Forgets what was typed or selected outside the root, which would otherwise stay part
    // of the choice.
    void BackToRoot() {
        if (!dialog_->InsideRoot(directory().absolutePath())) {
            setDirectory(dialog_->rootPath_);
        }
        // Emptying the name line through the dialog would select the current folder.
        if (auto* name = findChild<QLineEdit*>("fileNameEdit")) {
            const QSignalBlocker blocker(name);
            name->clear();
        }
        if (auto* view = findChild<QAbstractItemView*>("listView")) {
            view->selectionModel()->clear();
        }
    }

    void done(int result) override {
        if (dialog_ != nullptr) {
            // The copy's check state reaches the original only on OK. OnClose runs in both cases,
            // before the base class ends exec().
            if (result == QDialog::Accepted) {
                dialog_->TakeCustomButtonState();
            }
            if (dialog_->OnClose) {
                dialog_->OnClose();
            }
        }
        QFileDialog::done(result);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QFileDialog::showEvent(event);
        // Show events repeat when the window is shown again, so shown_ limits positioning, focus
        // and OnShow to the first one.
        if (shown_ || dialog_ == nullptr) {
            return;
        }
        shown_ = true;
        Position();
        // Whichever of the list or detail views is visible gets the focus.
        for (const char* name : {"listView", "treeView"}) {
            auto* view = findChild<QAbstractItemView*>(name);
            if (view != nullptr && view->isVisibleTo(this)) {
                view->setFocus();
                break;
            }
        }
        if (dialog_->OnShow) {
            dialog_->OnShow();
        }
        // OnShow may destroy the dialog, which clears the guarded pointer, so it is checked again
        // before the starting folder is reported.
        if (dialog_ != nullptr) {
            dialog_->SelectionChanged(directory().absolutePath());
        }
    }

private:
    void Position() {
        const TFolderDialogOptionSet options = dialog_->options_;
        QWidget* owner = parentWidget();
        const QSize size = this->size();
        if (options.Contains(bfScreenCenter)) {
            const QRect area = screen()->availableGeometry();
            // The browser is centred horizontally and placed one third of the way down: a 600×400
            // browser on a 1920×1080 area at the origin goes to (660, 226).
            move(area.left() + (area.width() - size.width()) / 2,
                 area.top() + (area.height() - size.height()) / 3);
        } else if (options.Contains(bfParentCenter)) {
            const QRect area =
                owner != nullptr ? owner->frameGeometry() : screen()->availableGeometry();
            move(area.center() - QPoint(size.width() / 2, size.height() / 2));
        } else {
            const QPoint origin = owner != nullptr ? owner->frameGeometry().topLeft()
                                                   : screen()->availableGeometry().topLeft();
            // left_ and top_ are offsets from the corner of the owner's frame, or from the corner
            // of the screen's available area when there is no owner.
            move(origin + QPoint(dialog_->left_, dialog_->top_));
        }
    }

    // This is a guarded pointer, so the browser sees null once the dialog object is destroyed.
    QPointer<TFolderDialog> dialog_;
    QLabel* statusLine_ = nullptr;
    bool shown_ = false;
};

TFolderDialog::TFolderDialog(QWidget* owner)
    : QObject(owner), owner_(owner), title_("Browse for Folder") {}

TFolderDialog::~TFolderDialog() {
    if (browser_ != nullptr) {
        // Rejecting ends the browser's exec() loop, so a running Execute returns; it then finds
        // self null and touches no members.
        browser_->reject();
    }
}

bool TFolderDialog::Execute() {
    QWidget* owner = owner_ != nullptr ? owner_->window() : QApplication::activeWindow();
    QPointer<TFolderDialog> self(this);
    // Both pointers are guarded because handlers that run inside exec() can destroy either object;
    // after exec() only the objects that survive are used.
    QPointer<Browser> browser = new Browser(*this, owner);
    browser_ = browser;
    // The root is resolved again on each run; an empty path means no restriction.
    rootPath_ = ShellFolderPath(rootFolder_);

    browser->setWindowTitle(title_);
    if (!text_.isEmpty()) {
        browser->AddTextLine(text_);
    }
    if (options_.Contains(bfStatusText)) {
        browser->AddStatusLine();
    }
    if (!rootPath_.isEmpty()) {
        browser->setSidebarUrls({QUrl::fromLocalFile(rootPath_)});
    }
    const QString preselection = CleanPath(directory_);
    // The preselection is used only when it is an existing folder inside the root. Otherwise the
    // browser starts at the root, or at the home folder when there is no root.
    if (!preselection.isEmpty() && QFileInfo(preselection).isDir() && InsideRoot(preselection)) {
        browser->setDirectory(preselection);
    } else {
        browser->setDirectory(rootPath_.isEmpty() ? QDir::homePath() : rootPath_);
    }
    connect(browser, &QFileDialog::currentChanged, this, [this](const QString& path) {
        // An empty path means nothing is highlighted, so the current folder is reported instead.
        SelectionChanged(path.isEmpty() ? browser_->directory().absolutePath() : path);
    });
    connect(browser, &QFileDialog::directoryEntered, this, [this](const QString& path) {
        if (!InsideRoot(path)) {
            browser_->BackToRoot();
            return;
        }
        SelectionChanged(path);
    });
    PlaceCustomButton();

    const bool accepted = browser->exec() == QDialog::Accepted;
    QString chosen;
    if (accepted && browser != nullptr) {
        // value(0) gives an empty string when nothing is selected, and CleanPath keeps it empty.
        chosen = CleanPath(browser->selectedFiles().value(0));
    }
    delete browser;
    if (self == nullptr) {
        return false;
    }
    // The copy was a child of the browser and went with it. The per-run state is cleared, and
    // Directory now holds the chosen folder or nothing.
    customCopy_ = nullptr;
    rootPath_.clear();
    directory_ = accepted ? chosen : QString();
    return accepted;
}

QString TFolderDialog::Title() const {
    return browser_ != nullptr ? browser_->windowTitle() : title_;
}

void TFolderDialog::SetTitle(const QString& title) {
    title_ = title;
    if (browser_ != nullptr) {
        browser_->setWindowTitle(title);
    }
}

void TFolderDialog::SetText(const QString& text) {
    text_ = text;
}

void TFolderDialog::SetDirectory(const QString& directory) {
    directory_ = directory;
    if (browser_ == nullptr) {
        return;
    }
    const QString path = CleanPath(directory);
    // While the browser is open, it moves only to an existing folder inside the root that differs
    // from its current one; otherwise the value is only stored.
    if (!path.isEmpty() && QFileInfo(path).isDir() && InsideRoot(path) &&
        path != CleanPath(browser_->directory().absolutePath())) {
        browser_->setDirectory(path);
        SelectionChanged(path);
    }
}

void TFolderDialog::SetOptions(TFolderDialogOptionSet options) {
    const TFolderDialogSettings settings =
        NormalizeFolderDialogOptions({options_, rootFolder_}, options);
    options_ = settings.Options;
    rootFolder_ = settings.RootFolder;
}

void TFolderDialog::SetCustomButton(QAbstractButton* button) {
    customButton_ = button;
    if (browser_ != nullptr) {
        PlaceCustomButton();
    }
}

void TFolderDialog::PlaceCustomButton() {
    // Any earlier copy is removed first, so the browser holds at most one.
    delete customCopy_;
    if (customButton_ == nullptr) {
        return;
    }
    QDialogButtonBox* buttons = browser_->Buttons();
    QPushButton* ok = buttons != nullptr ? AcceptButton(*buttons) : nullptr;
    QAbstractButton* copy = CopyButton(*customButton_, browser_);
    customCopy_ = copy;
    // The copy runs what a click on the original would run, without touching the
    // original's state; that is taken over only when OK is chosen.
    connect(copy, &QAbstractButton::clicked, customButton_,
            [source = customButton_](bool checked) { emit source->clicked(checked); });
    if (options_.Contains(bfResizeCustomButton) && ok != nullptr) {
        copy->setFixedHeight(ok->sizeHint().height());
    }
    if (options_.Contains(bfAlignCustomButton) && buttons != nullptr) {
        // Aligned copies join the button row. Other copies keep the position copied from the
        // original and are raised above the widgets they overlap.
        buttons->addButton(copy, QDialogButtonBox::ActionRole);
    } else {
        copy->raise();
    }
    if (options_.Contains(bfSyncCustomButton) && ok != nullptr) {
        copy->setEnabled(ok->isEnabled());
        // The filter on OK lets eventFilter mirror each later change in OK's enabled state onto
        // the copy.
        ok->installEventFilter(this);
    }
    copy->show();
}

void TFolderDialog::TakeCustomButtonState() {
    if (customButton_ == nullptr || customCopy_ == nullptr || !customButton_->isCheckable()) {
        return;
    }
    // Blocking signals keeps the original's toggle or state-change handlers from firing.
    // Checkboxes copy the full check state, so a partial check survives.
    const QSignalBlocker blocker(customButton_);
    auto* sourceBox = qobject_cast<QCheckBox*>(customButton_);
    auto* copyBox = qobject_cast<QCheckBox*>(customCopy_);
    if (sourceBox != nullptr && copyBox != nullptr) {
        sourceBox->setCheckState(copyBox->checkState());
    } else {
        customButton_->setChecked(customCopy_->isChecked());
    }
}

bool TFolderDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::EnabledChange && customCopy_ != nullptr &&
        options_.Contains(bfSyncCustomButton)) {
        if (auto* ok = qobject_cast<QWidget*>(watched)) {
            customCopy_->setEnabled(ok->isEnabled());
        }
    }
    return QObject::eventFilter(watched, event);
}

void TFolderDialog::SelectionChanged(const QString& path) {
    // This expects the browser to be open. The status line exists only with bfStatusText, and it
    // shows the native-separator path only with bfShowPathInStatusArea; otherwise it is emptied.
    if (QLabel* status = browser_->StatusLine()) {
        status->setText(options_.Contains(bfShowPathInStatusArea) ? QDir::toNativeSeparators(path)
                                                                  : QString());
    }
    if (OnChange) {
        OnChange(path);
    }
}

bool TFolderDialog::InsideRoot(const QString& path) const {
    if (rootPath_.isEmpty()) {
        return true;
    }
    const QString clean = CleanPath(path);
    // The separator in the prefix test keeps /home/u2 outside a root of /home/u; a root of /
    // contains every path.
    return clean == rootPath_ || rootPath_ == "/" || clean.startsWith(rootPath_ + '/');
}

QString TFolderDialog::ShellFolderPath(TShellFolder folder) {
    auto special = [](SpecialFolder which) {
        return QString::fromStdString(GetSpecialFolder(which));
    };
    QString path;
    switch (folder) {
    case sfoPersonal:
        path = special(SpecialFolder::Personal);
        break;
    case sfoDesktopDirectory:
        path = special(SpecialFolder::DesktopDirectory);
        break;
    case sfoTemplates:
        path = QStandardPaths::writableLocation(QStandardPaths::TemplatesLocation);
        break;
    case sfoAppData:
        path = special(SpecialFolder::AppData);
        break;
    case sfoPrograms:
    case sfoStartMenu:
        // Programs and the start menu share the applications folder.
        path = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        break;
    case sfoStartup:
        path =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart";
        break;
    case sfoFonts:
        path = QStandardPaths::writableLocation(QStandardPaths::FontsLocation);
        break;
    case sfoMyComputer:
        path = "/";
        break;
    default:
        // The namespace root, virtual folders, network and printers: no folder here.
        return {};
    }
    // A folder that does not exist, such as a missing autostart folder, gives an empty path and
    // therefore no root.
    path = CleanPath(path);
    return !path.isEmpty() && QFileInfo(path).isDir() ? path : QString();
}

} // namespace kurofel
