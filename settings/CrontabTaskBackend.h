// Tasks as a marked block in the user's crontab, for systems without a systemd user
// manager. Only the block of the task is ever changed; every other byte of the crontab
// is written back as it was read.
#pragma once

#include "common/Clock.h"
#include "settings/TaskBackend.h"

#include <optional>
#include <string>
#include <string_view>

namespace kurofel {

class CrontabTaskBackend final : public TaskBackend {
public:
    // The crontab program comes from KUROFEL_CRONTAB (default "crontab"). `clock` decides
    // whether the command needs a check of the begin date.
    explicit CrontabTaskBackend(const Clock& clock = SystemClock());

    bool Exists(const std::string& name) override;
    std::optional<TaskSettings> Load(const std::string& name) override;
    // Reads the crontab (`crontab -l`), puts the task's block in place of the old one (or
    // at the end) and installs the result (`crontab -` with the text on stdin).
    void Save(const std::string& name, const TaskSettings& settings) override;

    const std::string& CrontabProgram() const { return crontab_; }

    // The task's block: its marks, its settings as comment lines and the schedule line,
    // which runs the program under `timeout` for at most kTaskRunLimitSeconds. A disabled
    // task keeps the schedule line commented out.
    static std::string BlockText(const std::string& name, const TaskSettings& settings,
                                 bool checkBeginDate);

    // One word for cron's /bin/sh: single-quoted, with each "%" written as \% outside the
    // quotes, since cron turns a bare "%" into a line break.
    static std::string ShellWord(std::string_view word);

    // `crontab` with the block of `name` replaced by `block`, or with `block` added at the
    // end; raises EInOutError when the crontab holds a begin mark without its end mark.
    static std::string ReplaceBlock(const std::string& crontab, const std::string& name,
                                    const std::string& block);

private:
    // The user's crontab; empty when there is none. Raises EInOutError when it cannot be read.
    std::string ReadCrontab() const;

    const Clock& clock_;
    std::string crontab_;
};

} // namespace kurofel
