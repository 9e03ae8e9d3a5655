// Tasks as systemd user units: a service that runs the program, ended when it outlasts
// kTaskRunLimitSeconds, and a timer that starts it every day, written to the user's unit
// folder and armed through `systemctl --user`.
#pragma once

#include "common/Clock.h"
#include "settings/TaskBackend.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

class SystemdTaskBackend final : public TaskBackend {
public:
    // The systemctl program comes from KUROFEL_SYSTEMCTL (default "systemctl"), the unit
    // folder from KUROFEL_SYSTEMD_UNIT_DIR (default $XDG_CONFIG_HOME/systemd/user).
    // `clock` decides whether a timer needs its begin date spelled out.
    explicit SystemdTaskBackend(const Clock& clock = SystemClock());

    bool Exists(const std::string& name) override;
    std::optional<TaskSettings> Load(const std::string& name) override;
    // Writes both units, then `daemon-reload` and `enable --now` of the timer (`disable
    // --now` when the task is not enabled). The service itself is never started here.
    void Save(const std::string& name, const TaskSettings& settings) override;

    // True when a user service manager answers (`systemctl --user show-environment`).
    bool Available() const;

    const std::filesystem::path& UnitDir() const { return unitDir_; }
    const std::string& Systemctl() const { return systemctl_; }

    // The units' common name for a task: "kurofel-" and the UTF-8 name escaped as
    // systemd-escape does, e.g. "kurofel-\xe6\x9c\xac..." (no ".service" or ".timer").
    static std::string UnitName(const std::string& name);

    // An ExecStart= value that systemd splits back into exactly `argv`.
    static std::string ExecStartLine(const std::vector<std::string>& argv);
    // The words systemd makes of an ExecStart= value written by ExecStartLine (quotes,
    // C escapes, "%%" and "$$"); nothing for a value it cannot read.
    static std::optional<std::vector<std::string>> SplitExecStart(std::string_view value);
    // An Environment= value that sets exactly `environment`, and its reverse (nothing for a
    // value it cannot read).
    static std::string EnvironmentLine(const TaskEnvironment& environment);
    static std::optional<TaskEnvironment> SplitEnvironment(std::string_view value);

private:
    std::filesystem::path ServiceFile(const std::string& name) const;
    std::filesystem::path TimerFile(const std::string& name) const;
    // True when `systemctl --user` with `arguments` succeeds; else `failure`, when given,
    // says how it ended (TaskCommandFailure).
    bool RunSystemctl(const std::vector<std::string>& arguments,
                      std::string* failure = nullptr) const;

    const Clock& clock_;
    std::string systemctl_;
    std::filesystem::path unitDir_;
};

} // namespace kurofel
