/*
 * Builds the main window's QActions from the command table and places each one in menus, the popup
 * menu, radio groups, drop-down menus and the tool bar. Menus come from the menu table and are
 * created once per id, with a parent menu created before its children. The actions are kept in
 * table-row order, so a row found by FindCommand indexes actions_ directly. ApplyStates stores the
 * last command states and enables every action and menu from them together with availability_.
 * SetAvailable changes availability_ and then reapplies those stored states.
 */
#include "mainwindow/ui/MainCommandActions.h"

#include "platform/cp932.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace kurofel {

namespace {

QString FromCp932(const std::string& text) {
    return QString::fromStdString(cp932::ToUtf8(text));
}

// The desktop's icon theme where it has one, else a picture of the style.
QIcon ImageIcon(CommandImage image) {
    // Each picture pairs a freedesktop icon theme name with a style pixmap to use when the theme
    // lacks that name.
    struct Picture {
        const char* theme;
        QStyle::StandardPixmap fallback;
    };
    Picture picture{nullptr, QStyle::SP_CustomBase};
    switch (image) {
    // None returns a null icon, so the action has no picture.
    case CommandImage::None:
        return {};
    case CommandImage::Print:
        picture = {"document-print", QStyle::SP_FileIcon};
        break;
    case CommandImage::Exit:
        picture = {"application-exit", QStyle::SP_DialogCloseButton};
        break;
    case CommandImage::Undo:
        picture = {"edit-undo", QStyle::SP_ArrowBack};
        break;
    case CommandImage::Copy:
        picture = {"edit-copy", QStyle::SP_FileLinkIcon};
        break;
    case CommandImage::SelectAll:
        picture = {"edit-select-all", QStyle::SP_FileDialogListView};
        break;
    case CommandImage::Mark:
        picture = {"bookmark-new", QStyle::SP_DialogApplyButton};
        break;
    case CommandImage::Ordered:
        picture = {"mail-mark-important", QStyle::SP_DialogSaveButton};
        break;
    case CommandImage::Exclude:
        picture = {"edit-delete", QStyle::SP_TrashIcon};
        break;
    case CommandImage::Settings:
        picture = {"preferences-system", QStyle::SP_FileDialogDetailedView};
        break;
    case CommandImage::PurchaseList:
        picture = {"x-office-address-book", QStyle::SP_FileDialogContentsView};
        break;
    case CommandImage::Details:
        picture = {"document-properties", QStyle::SP_FileDialogInfoView};
        break;
    case CommandImage::WebPage:
        picture = {"applications-internet", QStyle::SP_DriveNetIcon};
        break;
    case CommandImage::FavoritesAdd:
        picture = {"list-add", QStyle::SP_FileDialogNewFolder};
        break;
    case CommandImage::FavoritesEdit:
        picture = {"accessories-text-editor", QStyle::SP_FileDialogStart};
        break;
    case CommandImage::FavoritesFind:
        picture = {"emblem-favorite", QStyle::SP_DirLinkIcon};
        break;
    case CommandImage::Update:
        picture = {"view-refresh", QStyle::SP_BrowserReload};
        break;
    // Notify and About share the information pixmap and differ only in their theme name.
    case CommandImage::Notify:
    case CommandImage::About:
        picture = {image == CommandImage::Notify ? "mail-send" : "help-about",
                   QStyle::SP_MessageBoxInformation};
        break;
    case CommandImage::Mail:
        picture = {"mail-message-new", QStyle::SP_MessageBoxInformation};
        break;
    case CommandImage::Calendar:
    case CommandImage::Task:
        picture = {image == CommandImage::Calendar ? "x-office-calendar" : "appointment-new",
                   QStyle::SP_FileDialogDetailedView};
        break;
    case CommandImage::Find:
        picture = {"edit-find", QStyle::SP_FileDialogContentsView};
        break;
    case CommandImage::ShopFind:
        picture = {"system-search", QStyle::SP_DesktopIcon};
        break;
    case CommandImage::AllBooks:
        picture = {"go-home", QStyle::SP_DirHomeIcon};
        break;
    case CommandImage::Cancel:
        picture = {"process-stop", QStyle::SP_BrowserStop};
        break;
    case CommandImage::Clear:
        picture = {"edit-clear", QStyle::SP_DialogResetButton};
        break;
    case CommandImage::Shortcut:
        picture = {"user-desktop", QStyle::SP_DesktopIcon};
        break;
    case CommandImage::Restore:
        picture = {"document-revert", QStyle::SP_ArrowBack};
        break;
    case CommandImage::Help:
        picture = {"help-contents", QStyle::SP_DialogHelpButton};
        break;
    case CommandImage::Shop:
        picture = {"go-jump", QStyle::SP_ArrowRight};
        break;
    case CommandImage::Log:
        picture = {"text-x-generic", QStyle::SP_FileIcon};
        break;
    }
    // QIcon::fromTheme returns the style's picture when the current theme has no icon of that
    // name.
    return QIcon::fromTheme(QString::fromLatin1(picture.theme),
                            QApplication::style()->standardIcon(picture.fallback));
}

} // namespace

MainCommandActions::MainCommandActions(QMainWindow& window, const Handlers& handlers,
                                       std::function<void(const std::function<void()>&)> guard)
    : QObject(&window) {
    const std::vector<CommandEntry>& table = MainCommandTable();
    // Top-level menus are created first, in menu-table order, so the menu bar follows that table
    // rather than the order in which commands first name a menu.
    for (const MenuEntry& menu : MainMenuTable()) {
        if (!menu.parent) {
            MenuFor(menu.id, window);
        }
    }
    popup_ = new QMenu(&window);
    popup_->setObjectName("PopupMenu1");
    toolBar_ = new QToolBar(&window);
    toolBar_->setObjectName("ToolBar1");
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Drop-down menus are created when a command first names them; after the loop, they are
    // attached to the tool button whose command owns them.
    std::map<DropDown, QMenu*> dropDowns;
    // Radio commands are grouped by their first menu. QActionGroup is exclusive by default, so
    // checking one unchecks the others in its group.
    std::map<MenuId, QActionGroup*> radioGroups;

    for (const CommandEntry& command : table) {
        auto* action = new QAction(&window);
        action->setObjectName(command.name);
        action->setText(
            FromCp932(command.menuCaption.empty() ? command.caption : command.menuCaption));
        const std::string& toolCaption =
            command.toolCaption.empty() ? command.caption : command.toolCaption;
        // The tool button shows no "&": its access key would steal the menu's.
        action->setIconText(FromCp932(toolCaption).remove('&'));
        if (!command.hint.empty()) {
            action->setToolTip(FromCp932(command.hint));
            action->setStatusTip(FromCp932(command.hint));
        }
        // `key` is a C string; an empty one means no shortcut.
        if (*command.key != '\0') {
            action->setShortcut(QKeySequence(QString::fromLatin1(command.key)));
        }
        action->setIcon(ImageIcon(command.image));
        // Only Plain commands are not checkable; both check and radio kinds keep a checked state.
        action->setCheckable(command.kind != CommandKind::Plain);
        if (command.kind == CommandKind::Radio && !command.menus.empty()) {
            QActionGroup*& group = radioGroups[command.menus.front()];
            if (group == nullptr) {
                group = new QActionGroup(&window);
            }
            group->addAction(action);
        }
        // A command without an entry in `handlers` is not connected, so triggering it does
        // nothing.
        if (const auto handler = handlers.find(command.name); handler != handlers.end()) {
            // The handler and `guard` are copied into the slot, so every trigger runs `guard` with
            // the handler rather than calling the handler directly.
            const std::function<void()> run = handler->second;
            connect(action, &QAction::triggered, this, [guard, run] { guard(run); });
        }
        for (MenuId menu : command.menus) {
            MenuFor(menu, window)->addAction(action);
        }
        if (command.popup) {
            popup_->addAction(action);
        }
        if (command.inDropDown != DropDown::None) {
            QMenu*& dropDown = dropDowns[command.inDropDown];
            if (dropDown == nullptr) {
                dropDown = new QMenu(&window);
            }
            dropDown->addAction(action);
        }
        // Adding the action to the window as well keeps its shortcut active there, even for a
        // command that sits in no menu.
        window.addAction(action);
        // The push follows table order, so actions_[row] is the action of table row `row`.
        actions_.push_back(action);
    }

    // Only rows with a positive toolBarPlace get a button. For example, rows 0, 1 and 2 with
    // places 3, 1 and 2 are added in the order 1, 2, 0.
    std::vector<std::size_t> buttons;
    for (std::size_t row = 0; row < table.size(); ++row) {
        if (table[row].toolBarPlace > 0) {
            buttons.push_back(row);
        }
    }
    std::sort(buttons.begin(), buttons.end(), [&table](std::size_t a, std::size_t b) {
        return table[a].toolBarPlace < table[b].toolBarPlace;
    });
    for (std::size_t row : buttons) {
        // A separator goes before each command that starts a tool bar group.
        if (table[row].toolBarGroupStart) {
            toolBar_->addSeparator();
        }
        toolBar_->addAction(actions_[row]);
        // The tool button gets the drop-down whose key is the command's ownDropDown; the menu
        // holds every command whose inDropDown has that key.
        const auto dropDown = dropDowns.find(table[row].ownDropDown);
        if (dropDown != dropDowns.end()) {
            auto* button = qobject_cast<QToolButton*>(toolBar_->widgetForAction(actions_[row]));
            button->setMenu(dropDown->second);
            // With MenuButtonPopup, clicking the button runs the command and its arrow opens the
            // menu.
            button->setPopupMode(QToolButton::MenuButtonPopup);
        }
    }
}

// Each id gets a single QMenu, which is cached in menus_.
QMenu* MainCommandActions::MenuFor(MenuId id, QMainWindow& window) {
    if (const auto found = menus_.find(id); found != menus_.end()) {
        return found->second;
    }
    const MenuEntry& entry = MenuOf(id);
    const QString caption = FromCp932(entry.caption);
    // A submenu first creates its parent recursively, so the parent chain exists whenever a
    // command names a nested menu.
    QMenu* menu = entry.parent ? MenuFor(*entry.parent, window)->addMenu(caption)
                               : window.menuBar()->addMenu(caption);
    menu->setObjectName(entry.name);
    // The menu's action carries the same object name, so it can be found among the menu bar's or
    // parent menu's actions.
    menu->menuAction()->setObjectName(entry.name);
    menus_[id] = menu;
    return menu;
}

QAction* MainCommandActions::Action(std::string_view name) const {
    // Returns null for a name that FindCommand does not know.
    const std::optional<std::size_t> row = FindCommand(name);
    return row ? actions_[*row] : nullptr;
}

void MainCommandActions::ApplyStates(const CommandStates& states) {
    // The states are kept so that SetAvailable can reapply them later.
    states_ = states;
    for (std::size_t row = 0; row < actions_.size(); ++row) {
        actions_[row]->setEnabled(CommandEnabled(row, states, availability_));
    }
    for (const auto& [id, menu] : menus_) {
        // A menu without a stateCommand is always enabled; one with a stateCommand follows that
        // command's enabled state.
        const std::optional<Command> command = MenuOf(id).stateCommand;
        menu->menuAction()->setEnabled(!command || states.Enabled(*command));
    }
}

bool MainCommandActions::SetAvailable(std::string_view name, bool available) {
    // When availability_ reports false, nothing is reapplied.
    if (!availability_.SetAvailable(name, available)) {
        return false;
    }
    // The last applied states are reapplied, so only the changed availability alters what is
    // enabled.
    ApplyStates(states_);
    return true;
}

} // namespace kurofel
