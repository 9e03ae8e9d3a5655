// The frame of every long operation of the main window: one operation at a time per busy
// flag, the commands it takes, its status text and a fresh cancel flag, all put back at its
// end even when an exception passes.
#pragma once

#include "database/MainCommands.h"
#include "database/MainState.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kurofel {

// What a running operation takes from the commands.
struct HeldCommands {
    // The whole command set: its commands are disabled and ActionCancel enabled.
    bool commandSet = true;
    // Further commands disabled; an operation that leaves the set alone names its own here.
    std::vector<Command> commands;
    // Whether ActionCancel is enabled while it runs.
    bool cancellable = true;
};

// Holds commands for its lifetime. Holds add up: a command comes back only when no running
// operation holds it any more, so an inner operation ending never re-enables what an outer
// one (an update run, say) still holds.
class CommandHold {
public:
    CommandHold(MainState& state, HeldCommands held);
    ~CommandHold();
    CommandHold(const CommandHold&) = delete;
    CommandHold& operator=(const CommandHold&) = delete;

private:
    MainState& state_;
    HeldCommands held_;
};

enum class BusyFlag { Busy, BusyGrid };

struct OperationFrame {
    BusyFlag flag = BusyFlag::Busy;
    HeldCommands commands;
    // Refuse also while ActionExit is disabled: another operation holds the command set, or
    // the window is closing.
    bool refuseWhileExitDisabled = false;
};

class LongOperation {
public:
    // Starts the operation unless its busy flag is set (or ActionExit is disabled, when the
    // frame says so): sets the flag, shows `progressText` (CP932), takes the commands and
    // clears cancelRequested. A refused operation changes nothing and shows nothing.
    LongOperation(MainState& state, std::string progressText, OperationFrame frame = {});
    ~LongOperation();
    LongOperation(const LongOperation&) = delete;
    LongOperation& operator=(const LongOperation&) = delete;

    bool Started() const { return started_; }
    // The status text at the end. Without one, the text from before the operation returns.
    void SetResultText(std::string text) { resultText_ = std::move(text); }

private:
    bool& Flag();

    MainState& state_;
    BusyFlag flag_;
    bool started_ = false;
    std::string previousStatus_;
    std::optional<std::string> resultText_;
    std::optional<CommandHold> hold_;
};

} // namespace kurofel
