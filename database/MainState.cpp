/*
 * Keeps the main window's shared status text and command holds and passes their changes to an
 * observer. Long operations add and remove holds through CommandHold. Commands works out the
 * enabled set from the hold counts, and PublishCommands tells the observer only when that set has
 * changed. The steady clock paces status redraws and event passes.
 */
#include "database/MainState.h"

#include "common/Waits.h"
#include "database/LongOperation.h"

#include <utility>

namespace kurofel {

// published_ starts as the set with no holds, so a later PublishCommands notifies only on a real
// difference.
MainState::MainState(const Clock& clock) : clock_(clock), published_(Commands()) {}

void MainState::SetObserver(MainStateObserver* observer) {
    observer_ = observer;
    if (observer_ != nullptr) {
        observer_->CommandStatesChanged(published_);
        observer_->StatusTextChanged(statusText_);
    }
}

void MainState::SetStatusText(std::string text) {
    statusText_ = std::move(text);
    ShowStatusText();
}

void MainState::SetProgressText(std::string text) {
    statusText_ = std::move(text);
    if (ProgressDue()) {
        ShowStatusText();
    }
}

bool MainState::ProgressDue() const {
    return !statusShownAt_ || clock_.SteadySeconds() - *statusShownAt_ >= kProgressInterval;
}

void MainState::YieldAfterRecord() {
    if (!eventsRunAt_ || clock_.SteadySeconds() - *eventsRunAt_ >= kEventInterval) {
        YieldMessages();
        // Taken after the events, so that a slow pass is not followed at once by another.
        eventsRunAt_ = clock_.SteadySeconds();
    }
}

void MainState::ShowStatusText() {
    statusShownAt_ = clock_.SteadySeconds();
    if (observer_ != nullptr) {
        observer_->StatusTextChanged(statusText_);
    }
}

CommandStates MainState::Commands() const {
    CommandStates states;
    for (std::size_t i = 0; i < kCommandCount; ++i) {
        states.Set(static_cast<Command>(i), commandHolds_[i] == 0);
    }
    // An update holds the set and a search inside it holds only mAppendFind; when the search ends
    // the counts drop to 1 and 0, and the set stays disabled.
    if (commandSetHolds_ > 0) {
        for (Command command : kCommandSet) {
            states.Set(command, false);
        }
    }
    if (commandSetHolds_ > 0 || !undoAvailable_) {
        states.Set(Command::mUndo, false);
    }
    // Cancel is there exactly while something that can be cancelled runs, whichever
    // operation started last or ended first.
    const auto cancel = static_cast<std::size_t>(Command::ActionCancel);
    // ActionCancel is not in kCommandSet, so a set hold never disables it; only an operation that
    // names it in its commands does.
    states.Set(Command::ActionCancel, cancellableHolds_ > 0 && commandHolds_[cancel] == 0);
    return states;
}

void MainState::SetUndoAvailable(bool available) {
    undoAvailable_ = available;
    PublishCommands();
}

void MainState::ActionCancelExecute() {
    cancelRequested = true;
    SetStatusText("中止...");
}

bool MainState::FormCloseQuery() {
    cancelRequested = true;
    // Refuses while either busy flag is set, unless the disk-space guard allowed closing;
    // cancelRequested stays set either way.
    return !(busy || busyGrid) || allowCloseWhileBusy;
}

void MainState::AddHold(const HeldCommands& held) {
    commandSetHolds_ += held.commandSet ? 1 : 0;
    cancellableHolds_ += held.cancellable ? 1 : 0;
    for (Command command : held.commands) {
        ++commandHolds_[static_cast<std::size_t>(command)];
    }
    PublishCommands();
}

void MainState::RemoveHold(const HeldCommands& held) {
    // Must get the same HeldCommands that AddHold got, or the counts drift and commands stay
    // disabled or come back too early.
    commandSetHolds_ -= held.commandSet ? 1 : 0;
    cancellableHolds_ -= held.cancellable ? 1 : 0;
    for (Command command : held.commands) {
        --commandHolds_[static_cast<std::size_t>(command)];
    }
    PublishCommands();
}

void MainState::PublishCommands() {
    const CommandStates now = Commands();
    if (now == published_) {
        return;
    }
    published_ = now;
    if (observer_ != nullptr) {
        observer_->CommandStatesChanged(published_);
    }
}

} // namespace kurofel
