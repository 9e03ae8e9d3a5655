#include "settings/DailyTask.h"

#include "platform/ProgramDir.h"
#include "settings/CrontabTaskBackend.h"
#include "settings/SystemdTaskBackend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kurofel {

namespace {

// Shows the stored task and stores it again when the user confirms the dialog; false when
// the task cannot be read.
bool EditTask(TaskBackend& backend, const TaskEditor& editor, const std::string& name) {
    const std::optional<TaskSettings> current = backend.Load(name);
    if (!current) {
        return false;
    }
    if (editor) {
        if (const std::optional<TaskSettings> edited = editor(name, *current)) {
            backend.Save(name, *edited);
        }
    }
    return true;
}

} // namespace

TDateTime FirstStart(TDateTime start, TDateTime now) {
    if (start.Value <= 0) {
        return start;
    }
    // The fewest whole days that bring the start to now or later. A time of day counts from
    // 1899, so the days are estimated at once; each candidate is start + days computed
    // afresh, so that rounding cannot pile up and "now equals the start" stays today.
    double days = std::max(0.0, std::floor(now.Value - start.Value));
    while (days > 0 && !(now.Value > start.Value + (days - 1))) {
        --days;
    }
    while (now.Value > start.Value + days) {
        ++days;
    }
    return TDateTime(start.Value + days);
}

void EditOrCreateTask(TaskBackend& backend, const TaskEditor& editor, const std::string& name,
                      const std::filesystem::path& programPath, const std::string& parameters,
                      const TaskEnvironment& environment, TDateTime start, const Clock& clock) {
    if (backend.Exists(name)) {
        EditTask(backend, editor, name);
        return;
    }
    TaskSettings settings;
    settings.applicationName = programPath;
    settings.parameters = parameters;
    settings.environment = environment;
    if (programPath.has_parent_path()) {
        settings.workingDirectory = programPath.parent_path() / "";
    }
    settings.begin = FirstStart(start, clock.Now());
    settings.enabled = true;
    backend.Save(name, settings);
    EditTask(backend, editor, name);
}

TaskEnvironment UpdateTaskEnvironment() {
    TaskEnvironment environment;
    // The scheduled run starts in another folder than this program may have: a relative
    // KUROFEL_HOME would name another folder there.
    if (const char* home = std::getenv("KUROFEL_HOME"); home != nullptr && *home != '\0') {
        environment["KUROFEL_HOME"] = ProgramDir().string();
    }
    // The desktop's XDG_RUNTIME_DIR is not carried: it is gone once the user logs out, and the
    // run finds the desktop's runtime folder without it.
    return environment;
}

void EditOrCreateUpdateTask(TaskBackend& backend, const TaskEditor& editor,
                            const std::filesystem::path& programPath, const Clock& clock) {
    EditOrCreateTask(backend, editor, "本の発売情報の更新", programPath, "/auto",
                     UpdateTaskEnvironment(), EncodeTime(16, 0, 0, 0), clock);
}

std::string DailyTaskFailureText(std::string_view reason) {
    return "毎日の自動実行を設定できませんでした. systemdのユーザーサービス (systemctl --user) "
           "かcrontabが使えることを確かめてから、もう一度設定してください. 原因: " +
           std::string(reason);
}

std::optional<std::string> SetUpUpdateTask(const TaskEditor& editor,
                                           const std::filesystem::path& programPath) {
    try {
        const std::unique_ptr<TaskBackend> backend = MakeTaskBackend();
        EditOrCreateUpdateTask(*backend, editor, programPath);
    } catch (const std::exception& error) {
        return DailyTaskFailureText(error.what());
    }
    return std::nullopt;
}

std::unique_ptr<TaskBackend> MakeTaskBackend(const Clock& clock) {
    auto systemd = std::make_unique<SystemdTaskBackend>(clock);
    if (systemd->Available()) {
        return systemd;
    }
    return std::make_unique<CrontabTaskBackend>(clock);
}

} // namespace kurofel
