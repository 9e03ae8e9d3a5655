// The daily automatic update as a scheduled task: the program starts itself every day with
// "/auto". One operation serves every caller: it opens the task's properties when the task
// exists, else it creates the task first and then opens them for review.
#pragma once

#include "common/Clock.h"
#include "settings/TaskBackend.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kurofel {

// The task's property dialog: shows `settings` of the task `name` and returns the edited
// settings, or nothing when the user cancels.
using TaskEditor = std::function<std::optional<TaskSettings>(const std::string& name,
                                                             const TaskSettings& settings)>;

// The first start of a daily task asked for at `start` (a date part of 0 means a time of
// day): whole days are added while `now` is later. A start of 0 or less stays as it is.
TDateTime FirstStart(TDateTime start, TDateTime now);

// Opens the properties of the task `name` in `editor` and stores what the user confirms.
// When there is no such task it is made first: `programPath` with `parameters` and
// `environment`, the program's folder as working folder and a daily start at the time of
// `start`, beginning at FirstStart(start, now). A task that cannot be stored raises the
// backend's error; a task that exists but cannot be read ends the operation without the
// dialog.
void EditOrCreateTask(TaskBackend& backend, const TaskEditor& editor, const std::string& name,
                      const std::filesystem::path& programPath, const std::string& parameters,
                      const TaskEnvironment& environment, TDateTime start,
                      const Clock& clock = SystemClock());

// What the scheduled run must share with the program that sets the task up: the program
// folder that KUROFEL_HOME names (made absolute) when it is set. The runtime folder is not
// among it: the run chooses the one the desktop's instance uses by itself (RuntimeDir).
TaskEnvironment UpdateTaskEnvironment();

// The call of the settings dialog, the main window and the start-up question: the task
// named for updating the book release news, running `programPath` (the running program) with
// "/auto" at 16:00, with UpdateTaskEnvironment().
void EditOrCreateUpdateTask(TaskBackend& backend, const TaskEditor& editor,
                            const std::filesystem::path& programPath,
                            const Clock& clock = SystemClock());

// The systemd user timer when a user service manager answers, else the crontab block.
std::unique_ptr<TaskBackend> MakeTaskBackend(const Clock& clock = SystemClock());

// The message (CP932) for the user when the daily task could not be set up: that it could
// not, what to do, and `reason` (the scheduler's own words, CP932) after it.
std::string DailyTaskFailureText(std::string_view reason);

// EditOrCreateUpdateTask with MakeTaskBackend's scheduler, for a user at the window: nothing
// when it went well (or the user cancelled), else DailyTaskFailureText of what failed. The
// task is left as the failing step left it, and its properties show it so next time.
std::optional<std::string> SetUpUpdateTask(const TaskEditor& editor,
                                           const std::filesystem::path& programPath);

} // namespace kurofel
