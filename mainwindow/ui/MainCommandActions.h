// The main window's commands as actions, built from the command table: the menu bar, the
// list's pop-up menu and the tool bar with its drop-downs, in the table's order. Handlers are
// bound by command name; the enabled states follow the long-operation state and the
// availability mask.
#pragma once

#include "database/MainCommands.h"
#include "mainwindow/CommandTable.h"

#include <QObject>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;

namespace kurofel {

class MainCommandActions : public QObject {
public:
    using Handlers = std::map<std::string, std::function<void()>, std::less<>>;

    // `guard` runs every handler, so that an exception never passes through the event loop.
    // The actions belong to `window`, whose keys reach them wherever they are offered.
    MainCommandActions(QMainWindow& window, const Handlers& handlers,
                       std::function<void(const std::function<void()>&)> guard);

    QAction* Action(std::string_view name) const;
    QMenu* Popup() const { return popup_; }
    // Not placed anywhere: the window puts it into a band of its control bar.
    QToolBar* ToolBar() const { return toolBar_; }

    // Sets every action's enabled state from `states` and the availability mask.
    void ApplyStates(const CommandStates& states);
    // A command that gains its behaviour later; false for an unknown name.
    bool SetAvailable(std::string_view name, bool available);

private:
    QMenu* MenuFor(MenuId id, QMainWindow& window);

    std::vector<QAction*> actions_;
    std::map<MenuId, QMenu*> menus_;
    QMenu* popup_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    CommandAvailability availability_;
    CommandStates states_;
};

} // namespace kurofel
