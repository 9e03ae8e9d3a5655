// The main window's own commands that no other component runs: the settings command's frame,
// the help page, the desktop shortcut of the automatic run.
#pragma once

#include "database/MainState.h"

#include <filesystem>
#include <functional>
#include <string>

namespace kurofel {

// Shown while the settings window is open (CP932).
extern const char* const kSetupOpenText;
// The desktop shortcut's name and description (CP932).
extern const char* const kShortcutName;
extern const char* const kShortcutDescription;

// The settings command: the command set, the command itself and Cancel are disabled and the
// status bar says why while `showSetup` runs modally; `applySettings` follows. The status
// bar is emptied and the commands come back also when either raises, which passes on.
void ActionSetupExecute(MainState& state, const std::function<void()>& showSetup,
                        const std::function<void()>& applySettings);

// The help page in help/ of the folder of the program files (ProgramFilesDir()).
std::filesystem::path HelpPagePath(const std::filesystem::path& programFilesDir);

// Puts the shortcut that starts `program` for an automatic run (with "/auto", in the
// program folder, with the program as its icon, with KUROFEL_HOME when it is set, as the
// daily task has it) into `desktopFolder`; nothing without one.
void MakeAutoRunShortcut(const std::filesystem::path& program,
                         const std::filesystem::path& programDir,
                         const std::filesystem::path& desktopFolder);

} // namespace kurofel
