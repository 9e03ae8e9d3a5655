// The scheduler that starts a program once a day: what a task holds, the interface every
// scheduler implements (systemd user timer, crontab block) and the rules they share.
#pragma once

#include "common/DateTime.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

// Variables a task's program is started with on top of what the scheduler gives it: name
// and value, both UTF-8.
using TaskEnvironment = std::map<std::string, std::string>;

// One scheduled task: a program with its arguments, environment and working folder, started
// every day at the time of `begin`, from the date of `begin` on.
struct TaskSettings {
    std::filesystem::path applicationName;
    // CP932 text; split at blanks, a double-quoted run staying one argument.
    std::string parameters;
    std::filesystem::path workingDirectory; // empty: the scheduler's default
    TaskEnvironment environment;
    TDateTime begin; // first start: date and time of day (minutes)
    bool enabled = true;

    bool operator==(const TaskSettings&) const = default;
};

// How long one start of a task may run before its scheduler ends it (SIGTERM, then SIGKILL
// kTaskStopGraceSeconds later): while a hung run lasts, the timer starts the task no more, and
// cron's next start only finds the data folder taken. A sound automatic run takes minutes, a
// large one perhaps an hour (the plug-ins' polite waits between pages, three minutes for the
// plug-in lock, ten for an update held in a running window, a time-out for each wait on a
// server or on sendmail); six hours leave it room to spare and end a hung one long before the
// next day's start.
inline constexpr int kTaskRunLimitSeconds = 6 * 60 * 60;
inline constexpr int kTaskStopGraceSeconds = 90;

// A scheduler holding tasks by name (CP932 text).
class TaskBackend {
public:
    virtual ~TaskBackend() = default;

    // True when a task of this name is stored; false also when the scheduler cannot be asked.
    virtual bool Exists(const std::string& name) = 0;

    // The stored settings; nothing when the task is missing or is not in the form Save writes.
    virtual std::optional<TaskSettings> Load(const std::string& name) = 0;

    // Stores the task, creating or replacing it, and arms its daily start (or disarms it
    // when it is not enabled). Settings a scheduler cannot hold (a line break, a program
    // it cannot start) raise Exception; a step that fails raises EInOutError.
    virtual void Save(const std::string& name, const TaskSettings& settings) = 0;
};

// The argument vector of a task: the program (native path) followed by its parameters,
// split at blanks with double-quoted runs kept together, converted to UTF-8.
std::vector<std::string> TaskArguments(const TaskSettings& settings);

// Parameters text (CP932) for the arguments after the program (UTF-8), the reverse of the
// split above: arguments holding blanks or nothing are double-quoted.
std::string TaskParameters(const std::vector<std::string>& arguments);

// True when a plain daily start at the time of `begin` would first fire before `begin`,
// counted from `now`: the scheduler must then hold the begin date as well.
bool BeginDateMatters(TDateTime begin, TDateTime now);

// "yyyy-mm-dd hh:nn", the form both schedulers keep the begin date in, and its reverse
// (nothing for any other text).
std::string BeginText(TDateTime begin);
std::optional<TDateTime> ParseBeginText(std::string_view text);

// True when a text holds a line break, which no scheduler line can carry.
bool HasLineBreak(std::string_view text);

// Raises Exception unless `name` is a task name of one line, not empty.
void CheckTaskName(const std::string& name);

// Raises Exception unless every variable of `environment` can be carried by a scheduler
// line: a name of ASCII letters, digits and "_" that does not start with a digit, and a
// value without control characters.
void CheckTaskEnvironment(const TaskEnvironment& environment);

} // namespace kurofel
