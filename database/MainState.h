// The state that the main window shares with the update, the import, the searches, the flag
// commands and the notifications, and the window's enabled commands derived from it. Values
// that only the window itself uses (its sort order, its first activation, its grid's rubber
// band, ...) are in mainwindow/MainWindowState.h.
#pragma once

#include "common/Clock.h"
#include "common/DateTime.h"
#include "database/MainCommands.h"
#include "database/ViewMode.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kurofel {

struct HeldCommands;
class CommandHold;

// The window's side of the state: what it has to show.
class MainStateObserver {
public:
    virtual ~MainStateObserver() = default;
    // `text` is CP932.
    virtual void StatusTextChanged(const std::string& text) = 0;
    virtual void CommandStatesChanged(const CommandStates& states) = 0;
};

class MainState {
public:
    // `clock` paces the progress texts.
    explicit MainState(const Clock& clock = SystemClock());
    MainState(const MainState&) = delete;
    MainState& operator=(const MainState&) = delete;

    // Polled by every long loop after each record.
    bool cancelRequested = false;
    bool busy = false;
    // A grid operation runs: sort, flag toggle, page opening.
    bool busyGrid = false;
    ViewMode viewMode = ViewMode::SearchResult;
    // An update run is under way; ViewMode::UpdateRunning alone does not tell, since a view
    // may change it.
    bool updateRunning = false;
    // An update asks whether to connect before it begins; requests that want an update wait
    // for the answer.
    bool updateAsking = false;
    // The notifications' mail: sending it has ended (sent or timed out), and its text.
    bool mailDone = false;
    std::vector<std::string> MailBody;
    // The day of the program's start, replaced by the day each update run starts.
    TDateTime LastRunDate;
    // mUndo: enabled by an exclusion, disabled by the undo and whenever the RowIDs of
    // UndoList stop naming the books they named (an import renumbers them).
    void SetUndoAvailable(bool available);
    bool UndoAvailable() const { return undoAvailable_; }
    // The last check of the log for errors.
    TDateTime ExecuteDate;
    // Expected number of book rows: the base of a fill's progress countdown.
    int NextRowID = 0;
    // Set by the disk-space guard so that the window may close during an operation.
    bool allowCloseWhileBusy = false;
    // Automatic run: no questions, no message boxes. Never cleared.
    bool autoMode = false;
    // The day on which the last completed update started; 0 = never.
    TDateTime DownLordDate;
    // Plug-in file names in list order.
    std::vector<std::string> PlugInNames;

    // The observer gets the current status text and commands at once, then every change.
    void SetObserver(MainStateObserver* observer);

    // The text last set, whether or not it has been shown yet.
    const std::string& StatusText() const { return statusText_; }
    // Shown at once: a start or result text, or any text outside a loop.
    void SetStatusText(std::string text);
    // A long loop's count after a record. Shown only when kProgressInterval has passed since
    // the last text shown: a redraw per record costs more than the record. The loop's result
    // text, set through SetStatusText, always shows.
    void SetProgressText(std::string text);
    static constexpr double kProgressInterval = 0.25; // seconds
    // Whether SetProgressText would show a text now: a loop whose text has not changed since
    // its last call need not make it again until then.
    bool ProgressDue() const;
    // After each record of a long loop: lets the window's pending events run (YieldMessages)
    // when kEventInterval has passed since they last ran here. A pass of the event loop per
    // record costs more than the record, and a Cancel or a close is still seen at once.
    void YieldAfterRecord();
    static constexpr double kEventInterval = 0.02; // seconds

    // The enabled commands, derived from the commands that the running operations hold.
    CommandStates Commands() const;
    bool Enabled(Command command) const { return Commands().Enabled(command); }

    // The Cancel command.
    void ActionCancelExecute();
    // Whether the window may close now. Asking cancels what runs, so that a refused close
    // succeeds once the running loop has ended.
    bool FormCloseQuery();

private:
    friend class CommandHold;
    void AddHold(const HeldCommands& held);
    void RemoveHold(const HeldCommands& held);
    void PublishCommands();
    void ShowStatusText();

    const Clock& clock_;
    MainStateObserver* observer_ = nullptr;
    std::string statusText_;
    // When a text was last shown; none at first, so that the first progress text shows.
    std::optional<double> statusShownAt_;
    std::optional<double> eventsRunAt_;
    bool undoAvailable_ = false;
    int commandSetHolds_ = 0;
    int cancellableHolds_ = 0;
    std::array<int, kCommandCount> commandHolds_{};
    CommandStates published_;
};

} // namespace kurofel
