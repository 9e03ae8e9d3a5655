/*
 * Implements the long-operation frame. CommandHold adds its commands to MainState's hold counts
 * when built and removes the same set when destroyed. LongOperation sets the chosen busy flag,
 * replaces the status text and owns a CommandHold, and undoes all of these when it ends.
 */
#include "database/LongOperation.h"

#include <utility>

namespace kurofel {

CommandHold::CommandHold(MainState& state, HeldCommands held)
    : state_(state), held_(std::move(held)) {
    state_.AddHold(held_);
}

CommandHold::~CommandHold() {
    state_.RemoveHold(held_);
}

LongOperation::LongOperation(MainState& state, std::string progressText, OperationFrame frame)
    : state_(state), flag_(frame.flag) {
    // A refused operation leaves started_ false, so the destructor puts back nothing it never
    // took.
    if (Flag() || (frame.refuseWhileExitDisabled && !state_.Enabled(Command::ActionExit))) {
        return;
    }
    started_ = true;
    Flag() = true;
    previousStatus_ = state_.StatusText();
    state_.SetStatusText(std::move(progressText));
    hold_.emplace(state_, std::move(frame.commands));
    state_.cancelRequested = false;
}

LongOperation::~LongOperation() {
    if (!started_) {
        return;
    }
    hold_.reset();
    Flag() = false;
    state_.SetStatusText(resultText_ ? std::move(*resultText_) : std::move(previousStatus_));
}

bool& LongOperation::Flag() {
    return flag_ == BusyFlag::Busy ? state_.busy : state_.busyGrid;
}

} // namespace kurofel
