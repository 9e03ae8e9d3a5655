/*
 * Builds the search boxes into each panel from the table of search controls and ties every widget
 * to the controller's search bar model both ways. Edits flow into the model through the change
 * signals unless showing_ is set, which ShowControl sets while it writes the model back into the
 * widgets. One event filter serves every box and the line edit inside it, turning focus exit,
 * Enter and a few editing keys into the controller's steps, each run through the guard and
 * followed by showing the model again.
 */
#include "mainwindow/ui/SearchPanels.h"

#include "common/DateTime.h"
#include "mainwindow/MainController.h"
#include "platform/cp932.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <string>
#include <utility>

namespace kurofel {

namespace {

// Texts from the control table and the model's histories are CP932 bytes; they become UTF-8 before
// they reach Qt.
QString FromCp932(std::string_view text) {
    return QString::fromStdString(cp932::ToUtf8(text));
}

// How wide each box is at least, so that a typical entry fits without scrolling.
int MinimumWidthOf(SearchControl control) {
    // Pixel widths, used only for editable combo boxes; the category combo box takes none.
    switch (control) {
    case SearchControl::ComboKeyword:
    case SearchControl::ComboSyoname:
        return 140;
    case SearchControl::ComboBunrui:
        return 80;
    default:
        return 110;
    }
}

// The date edit's text, "yyyy/mm/dd" with blanks for what is not typed yet; an empty or
// incomplete date is no date (0).
TDateTime DateOfText(const QString& text) {
    // Example: the blank mask "    /  /  " splits into three blank parts, toInt fails on each, and
    // the result is 0, as for any part still blank.
    const QStringList parts = text.split('/');
    if (parts.size() != 3) {
        return TDateTime(0);
    }
    bool yearOk = false;
    bool monthOk = false;
    bool dayOk = false;
    const int year = parts[0].trimmed().toInt(&yearOk);
    const int month = parts[1].trimmed().toInt(&monthOk);
    const int day = parts[2].trimmed().toInt(&dayOk);
    TDateTime date;
    // TryEncodeDate also rejects a typed date that does not exist, such as month 13, which
    // likewise gives 0.
    if (!yearOk || !monthOk || !dayOk || !TryEncodeDate(year, month, day, date)) {
        return TDateTime(0);
    }
    return date;
}

QString TextOfDate(TDateTime date) {
    if (date.Value == 0) {
        return {};
    }
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(date, year, month, day);
    return QString::asprintf("%04d/%02d/%02d", year, month, day);
}

// The editing keys that a focused box keeps for itself, though the window's commands carry
// them too.
bool IsBoxEditingKey(const QKeyEvent& key) {
    if (key.modifiers() != Qt::ControlModifier) {
        return false;
    }
    switch (key.key()) {
    case Qt::Key_A:
    case Qt::Key_Z:
    case Qt::Key_C:
    case Qt::Key_Delete:
        return true;
    default:
        return false;
    }
}

QLineEdit* EditOf(QObject* watched) {
    if (auto* combo = qobject_cast<QComboBox*>(watched)) {
        return combo->lineEdit();
    }
    return qobject_cast<QLineEdit*>(watched);
}

} // namespace

SearchPanels::SearchPanels(MainController& controller, Guard guard, std::function<void()> focusList,
                           QObject* parent)
    : QObject(parent), controller_(controller), guard_(std::move(guard)),
      focusList_(std::move(focusList)) {}

void SearchPanels::FillPanel(QWidget& panel) {
    auto* layout = new QHBoxLayout(&panel);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(3);
    const QString name = panel.objectName();
    // Controls are added in the table's order, each only into the panel whose object name the
    // table gives it.
    for (const SearchControl control : kSearchControls) {
        const SearchControlInfo& info = InfoOf(control);
        if (name != QLatin1String(info.panel)) {
            continue;
        }
        // The end date shows the range separator in place of its own label, so the two dates read
        // as one range.
        const char* label =
            control == SearchControl::DateEditEnd ? kDateRangeSeparator : info.label;
        if (*label != '\0') {
            auto* caption = new QLabel(FromCp932(label), &panel);
            layout->addWidget(caption);
        }
        QWidget* widget = nullptr;
        if (control == SearchControl::DateEditStart || control == SearchControl::DateEditEnd) {
            widget = AddDateEdit(control, panel);
        } else {
            // Only the category box is a fixed list; every other combo box takes typed text.
            widget = AddCombo(control, panel, MinimumWidthOf(control),
                              control != SearchControl::ComboISBNC);
        }
        if (*info.hint != '\0') {
            widget->setToolTip(FromCp932(info.hint));
        }
        layout->addWidget(widget);
    }
    // The size is fixed only after every control is in, from the layout's hint for all of them.
    panel.setFixedSize(panel.sizeHint());
}

QComboBox* SearchPanels::AddCombo(SearchControl control, QWidget& panel, int minimumWidth,
                                  bool editable) {
    auto* combo = new QComboBox(&panel);
    combo->setObjectName(InfoOf(control).name);
    controls_[control] = combo;
    Watch(*combo, control);
    if (!editable) {
        for (const char* item : kCategoryItems) {
            combo->addItem(FromCp932(item));
        }
        combo->setCurrentIndex(-1);
        connect(combo, &QComboBox::currentIndexChanged, this, [this](int index) {
            // Changes made by ShowControl while it shows the model must not be written back into
            // the model.
            if (!showing_) {
                controller_.searchBar.ComboISBNC = index;
            }
        });
        return combo;
    }
    combo->setEditable(true);
    combo->setMinimumWidth(minimumWidth);
    // The history is the model's; Enter searches or moves on and never adds an item itself.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    combo->setMaxCount(static_cast<int>(kHistoryLength));
    // Keys and focus go to the line edit inside the combo box, so it is watched as the same
    // control as the box.
    Watch(*combo->lineEdit(), control);
    connect(combo, &QComboBox::editTextChanged, this, [this, control](const QString& text) {
        if (!showing_) {
            controller_.searchBar.SetTextFromGui(control, text.toStdString());
        }
    });
    return combo;
}

QLineEdit* SearchPanels::AddDateEdit(SearchControl control, QWidget& panel) {
    auto* edit = new QLineEdit(&panel);
    edit->setObjectName(InfoOf(control).name);
    // Shows the empty date as the blank mask "    /  /  ".
    edit->setInputMask(QStringLiteral("9999/99/99; "));
    // The width of the mask's full digits plus 12 pixels for the frame and margins.
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00")) + 12);
    controls_[control] = edit;
    Watch(*edit, control);
    connect(edit, &QLineEdit::textChanged, this, [this, control](const QString& text) {
        if (showing_) {
            return;
        }
        SearchBar& bar = controller_.searchBar;
        (control == SearchControl::DateEditStart ? bar.DateEditStart : bar.DateEditEnd) =
            DateOfText(text);
    });
    return edit;
}

void SearchPanels::Watch(QObject& object, SearchControl control) {
    watched_[&object] = control;
    object.installEventFilter(this);
}

QWidget* SearchPanels::Control(SearchControl control) const {
    const auto found = controls_.find(control);
    return found != controls_.end() ? found->second : nullptr;
}

void SearchPanels::ShowModel() {
    for (const SearchControl control : kSearchControls) {
        ShowControl(control);
    }
}

void SearchPanels::ShowControl(SearchControl control) {
    QWidget* widget = Control(control);
    if (widget == nullptr) {
        return;
    }
    // Set before any widget is written, so that the change signals this causes leave the model
    // alone.
    showing_ = true;
    const SearchBar& bar = controller_.searchBar;
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        const QString text = TextOfDate(control == SearchControl::DateEditStart ? bar.DateEditStart
                                                                                : bar.DateEditEnd);
        // Compared as dates, so a box already showing the model's date keeps its text and cursor;
        // an empty model date always clears the box, dropping a half-typed date too, as that
        // parses to 0 as well.
        if (DateOfText(edit->text()) != DateOfText(text) || text.isEmpty()) {
            edit->setText(text);
        }
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        if (const HistoryCombo* history = bar.Combo(control)) {
            QStringList items;
            for (const std::string& item : history->items) {
                items << FromCp932(item);
            }
            QStringList shown;
            for (int i = 0; i < combo->count(); ++i) {
                shown << combo->itemText(i);
            }
            const QString text = QString::fromStdString(bar.TextForGui(control));
            // The items are replaced only when they differ, since clearing also resets the edit
            // text, which is set afterwards.
            if (shown != items) {
                combo->clear();
                combo->addItems(items);
            }
            if (combo->currentText() != text) {
                combo->setEditText(text);
            }
        } else {
            // A combo box without a history is the category box, which shows the model's index.
            combo->setCurrentIndex(bar.ComboISBNC);
        }
    }
    showing_ = false;
}

bool SearchPanels::eventFilter(QObject* watched, QEvent* event) {
    const auto found = watched_.find(watched);
    if (found == watched_.end()) {
        return QObject::eventFilter(watched, event);
    }
    const SearchControl control = found->second;
    switch (event->type()) {
    case QEvent::FocusIn:
        controller_.searchBar.SetFocused(control);
        break;
    case QEvent::FocusOut: {
        // A message box or the box's own drop-down takes the focus only for a while; the
        // user has not left the box.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Any other reason, such as Tab or a click elsewhere, runs the exit step.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            Left(control);
        }
        break;
    }
    case QEvent::ShortcutOverride:
        // Accepting the override makes Qt deliver the key to the box as an ordinary key press
        // instead of firing the window's shortcut; the category box, with no line edit, lets the
        // shortcut run.
        if (IsBoxEditingKey(*static_cast<QKeyEvent*>(event)) && EditOf(watched) != nullptr) {
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress: {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        const int key = keyEvent->key();
        // Enter that EnterPressed does not take goes on to the widget's own handling.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            EnterPressed(control, *static_cast<QWidget*>(watched))) {
            return true;
        }
        // Where the platform's key bindings give Ctrl+Delete no meaning in a line edit, it
        // deletes to the end of the word, as elsewhere.
        QLineEdit* edit = EditOf(watched);
        if (edit != nullptr && key == Qt::Key_Delete &&
            keyEvent->modifiers() == Qt::ControlModifier &&
            !keyEvent->matches(QKeySequence::DeleteEndOfWord)) {
            if (!edit->hasSelectedText()) {
                edit->cursorWordForward(true);
            }
            edit->del();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void SearchPanels::Left(SearchControl control) {
    // The step may rewrite this box's text or the other date, which the widgets show below.
    guard_([this, control] { controller_.SearchControlExit(control); });
    SearchBar& bar = controller_.searchBar;
    // Cleared only while the model still marks this control, so a focus already given to another
    // box stays.
    if (bar.Focused() == control) {
        bar.SetFocused(std::nullopt);
    }
    ShowControl(control);
    // Leaving one date edit may set the other.
    if (control == SearchControl::DateEditStart) {
        ShowControl(SearchControl::DateEditEnd);
    } else if (control == SearchControl::DateEditEnd) {
        ShowControl(SearchControl::DateEditStart);
    }
}

bool SearchPanels::EnterPressed(SearchControl control, QWidget& widget) {
    EnterResult result = EnterResult::None;
    // Should the step not complete, result stays None and the key goes on to the widget.
    guard_([&] { result = controller_.SearchControlEnter(control); });
    // The model is shown before the result is acted on, so the widgets are current even when the
    // key passes on.
    ShowModel();
    switch (result) {
    case EnterResult::None:
        return false;
    case EnterResult::NextControl: {
        // The widget's own Tab handling walks the window's focus chain.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(&widget, &tab);
        return true;
    }
    case EnterResult::Search:
        focusList_();
        return true;
    case EnterResult::InvalidIsbn:
        return true;
    }
    return true;
}

} // namespace kurofel
