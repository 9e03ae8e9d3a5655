// Every command of the main window as one table: what each is called and shows, its key, and
// where it is offered (main menu, the list's pop-up menu, the tool bar and its drop-downs). The
// window builds its menus and tool bar from the table in its order and binds handlers by name;
// the enabled state of a command follows the long-operation state and an availability mask
// for the commands whose behaviour is not there yet.
#pragma once

#include "database/MainCommands.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

// The main menus and their submenus, in the order the menu bar shows the main menus.
enum class MenuId {
    File,
    Edit,
    View,
    ViewTitles, // under View: which titles the list shows
    Favorites,
    Database,
    DatabaseNotify, // under Database: mInfo
    DatabaseFind,   // under Database: mFind1
    Help,
};

struct MenuEntry {
    MenuId id;
    const char* name;
    // CP932, with its "&" access key.
    std::string caption;
    // The menu it sits in; none for a main menu.
    std::optional<MenuId> parent;
    // The command-set member that enables the submenu, if any.
    std::optional<Command> stateCommand;
};

// The drop-down menus of tool buttons.
enum class DropDown { None, Notify, Search, Shop };

// What a tool button or menu item shows; the window picks a picture for each.
enum class CommandImage {
    None,
    Print,
    Exit,
    Undo,
    Copy,
    SelectAll,
    Mark,
    Ordered,
    Exclude,
    Settings,
    PurchaseList,
    Details,
    WebPage,
    FavoritesAdd,
    FavoritesEdit,
    FavoritesFind,
    Update,
    Notify,
    Mail,
    Calendar,
    Find,
    ShopFind,
    AllBooks,
    Cancel,
    Clear,
    Shortcut,
    Task,
    Restore,
    Help,
    About,
    Shop,
    Log,
};

enum class CommandKind {
    Plain,
    Check, // carries a check mark
    Radio, // one of a group of exclusive choices in its menu
};

struct CommandEntry {
    const char* name;
    // CP932. The caption of the command and its tool button, with its "&" access key.
    std::string caption;
    // CP932. Where the menus and the pop-up give the command a longer caption; empty when
    // they use `caption`.
    std::string menuCaption;
    // CP932. The tool button's caption where it differs from `caption`.
    std::string toolCaption;
    // CP932. The tip shown while the pointer rests on the command.
    std::string hint;
    // Portable text such as "Ctrl+F3"; empty when the command has none.
    const char* key;
    CommandImage image;
    CommandKind kind;
    std::vector<MenuId> menus;
    bool popup;
    // The place on the tool bar, counted from 1; 0 when the command is not there.
    int toolBarPlace;
    // A separator goes before the tool button: it starts a group.
    bool toolBarGroupStart;
    // The drop-down menu the command sits in, and the one its own tool button opens.
    DropDown inDropDown;
    DropDown ownDropDown;
    // The member of the long-operation protocol's commands whose state the command follows.
    std::optional<Command> stateCommand;
    // Whether the command does something in this build.
    bool available;
};

// The table in the order of the menus; built once.
const std::vector<CommandEntry>& MainCommandTable();
// The main menus and submenus, main menus in the menu bar's order.
const std::vector<MenuEntry>& MainMenuTable();

// The row of the command `name`; nothing for an unknown name.
std::optional<std::size_t> FindCommand(std::string_view name);
const MenuEntry& MenuOf(MenuId id);

// Which commands may be enabled at all: a command whose behaviour is not built stays
// disabled whatever the long-operation state says. Starts as the table says.
class CommandAvailability {
public:
    CommandAvailability();
    bool Available(std::size_t row) const { return available_.at(row); }
    // False for an unknown name.
    bool SetAvailable(std::string_view name, bool available);

private:
    std::vector<bool> available_;
};

// The enabled state of table row `row`: available, and enabled by the state where the
// command follows one.
bool CommandEnabled(std::size_t row, const CommandStates& states,
                    const CommandAvailability& availability);

} // namespace kurofel
