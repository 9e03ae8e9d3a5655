// The main window of Kurofel: the list, the status bar and the menus, the receiving side of
// the hand-over from a second start, and the first activation's start-up.
#pragma once

#include "database/MainCommands.h"
#include "database/MainState.h"
#include "platform/HandOver.h"

#include <QMainWindow>
#include <QPointer>

#include <exception>
#include <functional>
#include <map>
#include <string>
#include <utility>

class QAction;
class QLabel;
class QSocketNotifier;
class QTableView;

namespace kurofel {

class TAboutForm;

class TForm1 : public QMainWindow, private MainStateObserver {
    Q_OBJECT

public:
    // `startedWithArgument`: the program was started with a non-empty first argument, and
    // the window closes when its first activation has run.
    explicit TForm1(bool startedWithArgument, QWidget* parent = nullptr);
    ~TForm1() override;

    MainState& State() { return state_; }

    // The update run: false when it refused to start. Called by an automatic start and by a
    // "download" request of a second start.
    void SetUpdateEntry(std::function<bool()> entry) { updateEntry_ = std::move(entry); }

    // Serves the requests that reach `server` on this thread, also inside the message pumping
    // of a running operation; a server that does not listen brings none. `server` must
    // outlive the window.
    void AttachHandOver(HandOverServer& server);

    // Keeps `action` (a command, or a submenu's menu action) enabled exactly while the state
    // enables `command`.
    void BindCommand(Command command, QAction* action);

    // Runs on every activation; the first one runs the start-up.
    void FormActivate();
    // A request from a second start; the reply goes back once this has returned.
    HandOverReply WMCopyData(const HandOverMessage& message);
    void mAboutClick();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void StatusTextChanged(const std::string& text) override;
    void CommandStatesChanged(const CommandStates& states) override;
    void ServeHandOver();
    void ShowException(const std::exception& error);

    MainState state_;
    const bool startedWithArgument_;
    std::function<bool()> updateEntry_;
    HandOverServer* handOver_ = nullptr;
    QSocketNotifier* handOverNotifier_ = nullptr;
    QTableView* grid_ = nullptr;
    QLabel* statusPanel_ = nullptr;
    std::map<Command, QPointer<QAction>> boundActions_;
    QPointer<TAboutForm> aboutForm_;
    bool activationQueued_ = false;
};

} // namespace kurofel
