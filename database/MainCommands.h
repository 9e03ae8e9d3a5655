// The main window's commands whose enabled state the long-operation protocol controls, and a
// set of their states.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>

namespace kurofel {

enum class Command {
    ActionExit,
    ActionDelete,
    ActionFindFavo,
    ActionDispFavo,
    ActionDispBook,
    ActionSetFavo,
    ActionAutoInfo,
    ActionDLL,
    ActionSendFavo,
    ActionEditFavo,
    ActionFind,
    ActionALLView,
    ActionClear,
    mInfo,
    mFind1,
    ActionOrder,
    mUndo,
    ActionCancel,
    // The menu items of the append and narrowing searches, which those searches take while
    // they run.
    mAppendFind,
    mMoreFind,
    ActionSetup,
};

inline constexpr std::size_t kCommandCount = static_cast<std::size_t>(Command::ActionSetup) + 1;

// The command set: what an operation that takes the whole window disables (ActionCancel then
// goes the other way). The order toggle belongs to it, and mUndo goes with it too (MainState),
// so that neither changes the book table while a fill or an update walks it; mUndo is left
// out of the list since it is also off whenever there is nothing to undo.
inline constexpr std::array<Command, 16> kCommandSet = {
    Command::ActionExit,     Command::ActionDelete,   Command::ActionFindFavo,
    Command::ActionDispFavo, Command::ActionDispBook, Command::ActionSetFavo,
    Command::ActionAutoInfo, Command::ActionDLL,      Command::ActionSendFavo,
    Command::ActionEditFavo, Command::ActionFind,     Command::ActionALLView,
    Command::ActionClear,    Command::mInfo,          Command::mFind1,
    Command::ActionOrder,
};

class CommandStates {
public:
    bool Enabled(Command command) const { return enabled_[Index(command)]; }
    void Set(Command command, bool enabled) { enabled_[Index(command)] = enabled; }
    bool operator==(const CommandStates&) const = default;

private:
    static std::size_t Index(Command command) { return static_cast<std::size_t>(command); }

    std::bitset<kCommandCount> enabled_;
};

} // namespace kurofel
