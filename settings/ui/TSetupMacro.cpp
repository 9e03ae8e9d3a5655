/*
 * A top-level window for editing five notification templates stored in a `MacroConfig`: one mail
 * body, plus a subject and a body each for appointments and tasks. Each control writes its value
 * into `macro_` as soon as it changes. A list of macro names is the source of insertions: a drag
 * is dropped onto a template, or a double click appends the selected name to whichever template
 * was last clicked or dropped on. The event filter on the subject edits and on the memo viewports
 * records that target and takes the drops. `ShowFrom` reloads the stored values and placement
 * while the window is hidden, and every close writes placement and values back through `Save`.
 */
#include "settings/ui/TSetupMacro.h"

#include "settings/MacroConfig.h"
#include "settings/SetupConfig.h"
#include "settings/ui/MemoText.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <array>

namespace kurofel {

namespace {

// The names in list order; a chosen name is inserted into a template as "%" followed by the name.
constexpr std::array<const char*, 10> kMacroNames = {
    "タイトル", "著者名",     "出版社名", "シリーズ名", "発売日",
    "価格",     "ISBNコード", "メモ",     "分類",       "URL"};

// The macro list drags the selected name with its own data type, so that no other
// program's drop target takes it for text.
class MacroList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    QStringList mimeTypes() const override { return {kMacroMimeType}; }
    // Only the first selected item is carried, and an empty selection gives no drag data at all.
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override {
        if (items.isEmpty()) {
            return nullptr;
        }
        auto* data = new QMimeData;
        data->setData(kMacroMimeType, items.front()->text().toUtf8());
        return data;
    }
};

// Any data without the macro type gives an empty string, and the callers read empty as "not a
// macro drop", so an empty name is never inserted.
QString DroppedMacro(const QMimeData* data) {
    if (data == nullptr || !data->hasFormat(kMacroMimeType)) {
        return {};
    }
    return QString::fromUtf8(data->data(kMacroMimeType));
}

} // namespace

// Passing Qt::Window keeps the editor a separate top-level window even though it has a parent; the
// constructor ends with `LoadControls`, so the controls start with the stored values.
TSetupMacro::TSetupMacro(MacroConfig& macro, const SetupConfig& setup, QWidget* parent)
    : QWidget(parent, Qt::Window), macro_(macro), setup_(setup) {
    setObjectName("SetupMacro");
    setWindowTitle("通知の表示形式の設定");
    setMinimumSize(451, 382);
    resize(451, 382);

    listBox_ = new MacroList;
    listBox_->setObjectName("ListBox1");
    listBox_->setToolTip("ダブルクリックするか、ドラッグ＆ドロップしてください.");
    for (const char* name : kMacroNames) {
        listBox_->addItem(name);
    }
    listBox_->setDragEnabled(true);
    // DragOnly: the list hands names out but never takes a drop itself.
    listBox_->setDragDropMode(QAbstractItemView::DragOnly);
    connect(listBox_, &QListWidget::itemDoubleClicked, this, [this] { ListBox1DblClick(); });

    // The filter goes on the viewport because a QPlainTextEdit receives its mouse and drop events
    // there. `textChanged` also fires for `setPlainText`, so `loading_` keeps `LoadControls` from
    // writing the loaded text straight back.
    const auto memo = [this](const char* name, const char* key) {
        auto* edit = new QPlainTextEdit;
        edit->setObjectName(name);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit->viewport()->installEventFilter(this);
        connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, key] {
            if (!loading_) {
                macro_.SetLines(key, MemoLines(*edit));
            }
        });
        return edit;
    };
    // `textEdited` fires only for typing, not for `setText`, so no `loading_` check is needed
    // here; for the same reason `InsertMacro` stores a subject itself.
    const auto subject = [this](const char* name, const char* key) {
        auto* edit = new QLineEdit;
        edit->setObjectName(name);
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textEdited, this,
                [this, key](const QString& text) { macro_.SetText(key, TypedCp932(text)); });
        return edit;
    };
    mailBody_ = memo("MacroMailBody", "MacroMailBody_Lines");
    appointmentSubject_ = subject("MacroAppointmentSubject", "MacroAppointmentSubject_Text");
    appointmentBody_ = memo("MacroAppointmentBody", "MacroAppointmentBody_Lines");
    taskSubject_ = subject("MacroTaskSubject", "MacroTaskSubject_Text");
    taskBody_ = memo("MacroTaskBody", "MacroTaskBody_Lines");
    appointmentBody_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    taskBody_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Room for four lines plus 12 pixels; with a line spacing of 16 this gives 16 * 4 + 12 = 76
    // pixels for each of the two shorter memos.
    const int shortMemo = appointmentBody_->fontMetrics().lineSpacing() * 4 + 12;
    appointmentBody_->setFixedHeight(shortMemo);
    taskBody_->setFixedHeight(shortMemo);

    auto* buttonReset = new QPushButton("取り消し");
    buttonReset->setObjectName("ButtonReset");
    connect(buttonReset, &QPushButton::clicked, this, [this] { ButtonResetClick(); });
    auto* buttonClose = new QPushButton("閉じる");
    buttonClose->setObjectName("ButtonClose");
    connect(buttonClose, &QPushButton::clicked, this, [this] { ButtonCloseClick(); });

    // The list is as wide as its longest name; the templates take the rest of the window.
    listBox_->setFixedWidth(listBox_->sizeHintForColumn(0) + 2 * listBox_->frameWidth() +
                            listBox_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel("マクロコマンド"));
    left->addWidget(listBox_);
    auto* right = new QGridLayout;
    right->addWidget(new QLabel("メール本文設定"), 0, 0);
    right->addWidget(mailBody_, 1, 0, 1, 2);
    right->addWidget(new QLabel("予定タイトル設定"), 2, 0);
    right->addWidget(appointmentSubject_, 2, 1);
    right->addWidget(new QLabel("予定本文設定"), 3, 0, Qt::AlignTop);
    right->addWidget(appointmentBody_, 3, 1);
    right->addWidget(new QLabel("仕事タイトル設定"), 4, 0);
    right->addWidget(taskSubject_, 4, 1);
    right->addWidget(new QLabel("仕事本文設定"), 5, 0, Qt::AlignTop);
    right->addWidget(taskBody_, 5, 1);
    // Only row 1 stretches, so extra height goes to the mail body; the other two memos have fixed
    // heights.
    right->setRowStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(buttonReset);
    buttons->addWidget(buttonClose);
    right->addLayout(buttons, 6, 0, 1, 2);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    // The stretch factor of 1 gives all extra width to the templates, beside a list of fixed
    // width.
    layout->addLayout(right, 1);

    LoadControls();
}

// `loading_` stays set while the memos are filled, so their `textChanged` handlers skip
// `SetLines`.
void TSetupMacro::LoadControls() {
    loading_ = true;
    mailBody_->setPlainText(MemoText(macro_.MacroMailBody()));
    appointmentSubject_->setText(FromCp932(macro_.MacroAppointmentSubject()));
    appointmentBody_->setPlainText(MemoText(macro_.MacroAppointmentBody()));
    taskSubject_->setText(FromCp932(macro_.MacroTaskSubject()));
    taskBody_->setPlainText(MemoText(macro_.MacroTaskBody()));
    loading_ = false;
}

// A hidden window reloads the section, the controls and the placement first. An already visible
// one is only raised, and its edits are not lost, because every edit is already in `macro_`.
void TSetupMacro::ShowFrom(QWidget* owner) {
    if (owner != nullptr && parentWidget() != owner) {
        // A window of the modal dialog is not blocked by it.
        setParent(owner, Qt::Window);
    }
    if (!isVisible()) {
        macro_.Load();
        LoadControls();
        ApplyPlacement(owner);
    }
    show();
    raise();
    activateWindow();
}

void TSetupMacro::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormActivate();
}

// `activated_` makes this run on the first show only, so the font is set once for the window's
// lifetime.
void TSetupMacro::FormActivate() {
    if (activated_) {
        return;
    }
    activated_ = true;
    setFont(SettingsWindowFont(setup_, font()));
}

// normPos holds left, top, right + 1, bottom + 1, so 1 is taken off for QRect's inclusive corners.
// For example, {100, 50, 551, 432} gives (100, 50) to (550, 431), a 451 x 382 window. The stored
// size is never used below the minimum size.
void TSetupMacro::ApplyPlacement(QWidget* owner) {
    const auto& pos = macro_.Placement().normPos;
    const QRect stored(QPoint(pos[0], pos[1]), QPoint(pos[2] - 1, pos[3] - 1));
    // A first start writes an empty rectangle; that places nothing.
    if (stored.width() > 0 && stored.height() > 0) {
        resize(stored.size().expandedTo(minimumSize()));
        move(stored.topLeft());
        return;
    }
    // Without a stored rectangle the window is centred on its owner, else on its screen's free
    // area; with neither, it stays where it is.
    const QRect area = owner != nullptr      ? owner->frameGeometry()
                       : screen() != nullptr ? screen()->availableGeometry()
                                             : QRect();
    if (area.isValid()) {
        QRect frame = frameGeometry();
        frame.moveCenter(area.center());
        move(frame.topLeft());
    }
}

// `normalGeometry` keeps a maximised window's un-maximised rectangle, and `geometry()` is used
// when it is invalid. Corners are written exclusive, so a window at (100, 50) sized 451 x 382 is
// stored as {100, 50, 551, 432}.
void TSetupMacro::StorePlacement() {
    WindowPlacement placement = macro_.Placement();
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    placement.normPos = {normal.left(), normal.top(), normal.right() + 1, normal.bottom() + 1};
    // 1 shows the window normally, 3 maximised.
    placement.showCmd = isMaximized() ? 3 : 1;
    macro_.SetPlacement(placement);
}

// The placement goes into `macro_` first, so a single `macro_.Save()` writes it together with the
// templates.
void TSetupMacro::Save() {
    StorePlacement();
    macro_.Save();
}

// A subject is stored under its objectName plus "_Text", which matches the keys given in the
// constructor. A memo gets a new last line through `setPlainText`, and its `textChanged` handler
// stores it. Any other target is ignored and does not become `lastTarget_`.
void TSetupMacro::InsertMacro(QWidget* target, const QString& name) {
    const QString text = "%" + name;
    if (target == appointmentSubject_ || target == taskSubject_) {
        // The static_cast holds only because the two subject controls are QLineEdits.
        auto* edit = static_cast<QLineEdit*>(target);
        edit->setText(edit->text() + text);
        macro_.SetText(edit->objectName().toStdString() + "_Text", TypedCp932(edit->text()));
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(target)) {
        std::vector<std::string> lines = MemoLines(*memo);
        lines.push_back(TypedCp932(text));
        memo->setPlainText(MemoText(lines));
    } else {
        return;
    }
    lastTarget_ = target;
}

// Nothing happens until a template has been clicked or dropped on. `lastTarget_` is a QPointer, so
// it reads null again once its widget is gone.
void TSetupMacro::ListBox1DblClick() {
    QListWidgetItem* item = listBox_->currentItem();
    if (item == nullptr || lastTarget_ == nullptr) {
        return;
    }
    InsertMacro(lastTarget_, item->text());
}

// Memo events are matched by their viewport, since that is where the filter was installed; subject
// edits are matched directly.
QWidget* TSetupMacro::TemplateOf(QObject* watched) const {
    for (QPlainTextEdit* memo : {mailBody_, appointmentBody_, taskBody_}) {
        if (watched == memo->viewport()) {
            return memo;
        }
    }
    for (QLineEdit* edit : {appointmentSubject_, taskSubject_}) {
        if (watched == edit) {
            return edit;
        }
    }
    return nullptr;
}

// Clicks only record the target and then pass on, so normal editing goes on. A drag is taken only
// when it carries the macro type, and returning true keeps the edit's own text drop handling away
// from it. Drops of any other kind get default handling.
bool TSetupMacro::eventFilter(QObject* watched, QEvent* event) {
    QWidget* target = TemplateOf(watched);
    if (target == nullptr) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        lastTarget_ = target;
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // One cast covers both cases, because QDragEnterEvent derives from QDragMoveEvent.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!DroppedMacro(drag->mimeData()).isEmpty()) {
            drag->acceptProposedAction();
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QString name = DroppedMacro(drop->mimeData());
        if (!name.isEmpty()) {
            InsertMacro(target, name);
            drop->acceptProposedAction();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// `close()` reaches `closeEvent`, which saves once more.
void TSetupMacro::ButtonCloseClick() {
    Save();
    close();
}

// Reloading throws away every edit made since the last save, since each edit was already written
// into `macro_`. The close that follows then saves the reloaded values together with the current
// placement.
void TSetupMacro::ButtonResetClick() {
    macro_.Load();
    LoadControls();
    close();
}

// Every way of closing, the title bar included, saves the placement and the templates.
void TSetupMacro::closeEvent(QCloseEvent* event) {
    Save();
    QWidget::closeEvent(event);
}

} // namespace kurofel
