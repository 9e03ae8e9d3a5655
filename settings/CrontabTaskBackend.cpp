/*
 * Keeps each scheduled task as a marked block in the user's crontab, read with crontab -l and
 * written back whole through crontab -. A block holds the settings as commented key=value lines,
 * followed by one daily schedule line that is itself commented out while the task is disabled.
 * Save checks the settings, rebuilds the block and puts it in place of the old one or at the end.
 * Load and Exists find a block by its marks and read the comment lines back, reporting no task
 * when the read fails, while Save throws.
 */
#include "settings/CrontabTaskBackend.h"

#include "common/Exceptions.h"
#include "platform/cp932.h"
#include "settings/TaskCommand.h"

#include <cstdio>
#include <map>

namespace kurofel {

namespace {

// Keys of the setting lines. Load refuses a block that lacks any of these five, so renaming one
// hides every saved task.
constexpr std::string_view kProgramKey = "Program";
constexpr std::string_view kParametersKey = "Parameters";
constexpr std::string_view kFolderKey = "WorkingDirectory";
constexpr std::string_view kBeginKey = "Begin";
constexpr std::string_view kEnabledKey = "Enabled";
// Followed by the variable's name: one setting line per variable.
constexpr std::string_view kEnvironmentKeyPrefix = "Environment.";

// The name is CP932 inside the program and UTF-8 in the crontab.
std::string BeginMark(const std::string& name) {
    return "# BEGIN Kurofel task: " + cp932::ToUtf8(name);
}

std::string EndMark(const std::string& name) {
    return "# END Kurofel task: " + cp932::ToUtf8(name);
}

// Where the block of `name` lies in `crontab`: from the start of its begin mark to just
// after the line break of its end mark.
struct BlockPlace {
    std::size_t begin = std::string::npos;
    std::size_t end = std::string::npos;
};

// Marks are compared as whole lines, so a task whose name begins another task's name is not
// mistaken for it. The first end mark after the begin mark closes the block. A begin mark with no
// end mark leaves end at npos, which ReplaceBlock refuses and Load and Exists treat as no task.
BlockPlace FindBlock(const std::string& crontab, const std::string& name) {
    const std::string beginMark = BeginMark(name);
    const std::string endMark = EndMark(name);
    BlockPlace place;
    std::size_t lineStart = 0;
    while (lineStart < crontab.size()) {
        std::size_t lineEnd = crontab.find('\n', lineStart);
        const std::size_t next = lineEnd == std::string::npos ? crontab.size() : lineEnd + 1;
        // The last line may lack its line break. It still counts, and a block ending there ends at
        // the text's end.
        if (lineEnd == std::string::npos) {
            lineEnd = crontab.size();
        }
        const std::string_view line(crontab.data() + lineStart, lineEnd - lineStart);
        if (place.begin == std::string::npos) {
            if (line == beginMark) {
                place.begin = lineStart;
            }
        } else if (line == endMark) {
            place.end = next;
            return place;
        }
        lineStart = next;
    }
    return place;
}

// The lines between the marks, each without its line break.
std::vector<std::string_view> BlockLines(std::string_view block) {
    std::vector<std::string_view> lines;
    while (!block.empty()) {
        const std::size_t end = block.find('\n');
        lines.push_back(block.substr(0, end));
        block.remove_prefix(end == std::string_view::npos ? block.size() : end + 1);
    }
    return lines;
}

std::string ScheduleLine(const TaskSettings& settings, bool checkBeginDate) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDate(settings.begin, year, month, day);
    DecodeTime(settings.begin, hour, minute, second, msec);
    char fields[96];
    // A daily run at the begin time, so 05:30 gives "30 5 * * * ".
    std::snprintf(fields, sizeof fields, "%d %d * * * ", minute, hour);
    std::string line = fields;
    if (checkBeginDate) {
        // cron has no begin date: the command skips the days before it.
        std::snprintf(fields, sizeof fields,
                      "[ \"$(date +\\%%Y\\%%m\\%%d)\" -ge %04d%02d%02d ] && ", year, month, day);
        line += fields;
    }
    if (!settings.workingDirectory.empty()) {
        line += "cd " + CrontabTaskBackend::ShellWord(settings.workingDirectory.string()) + " && ";
    }
    // Assignments in front of the command are set for that command alone (timeout passes
    // them on).
    for (const auto& [name, value] : settings.environment) {
        line += name + "=" + CrontabTaskBackend::ShellWord(value) + " ";
    }
    // cron starts the next day's run beside a hung one, which would only find the data folder
    // taken: the limit ends the hung run first, as the timer's does.
    line += "timeout -k " + std::to_string(kTaskStopGraceSeconds) + " " +
            std::to_string(kTaskRunLimitSeconds);
    for (const std::string& argument : TaskArguments(settings)) {
        line += ' ';
        line += CrontabTaskBackend::ShellWord(argument);
    }
    return line;
}

// A line break would split the block's lines, breaking both the crontab and Load's reading of it.
void CheckSettings(const std::string& name, const TaskSettings& settings) {
    CheckTaskName(name);
    if (settings.applicationName.empty()) {
        throw Exception("自動実行で起動するプログラムが指定されていません");
    }
    if (HasLineBreak(settings.applicationName.string()) || HasLineBreak(settings.parameters) ||
        HasLineBreak(settings.workingDirectory.string())) {
        throw Exception("crontabの行には改行を入れられません (プログラム、引数、作業フォルダ)");
    }
    CheckTaskEnvironment(settings.environment);
}

} // namespace

// The crontab command comes from ProgramFromEnvironment, with KUROFEL_CRONTAB and the default name
// crontab.
CrontabTaskBackend::CrontabTaskBackend(const Clock& clock)
    : clock_(clock), crontab_(ProgramFromEnvironment("KUROFEL_CRONTAB", "crontab")) {}

// Single quotes make the shell take every character literally. A quote becomes '\'' (close,
// escaped quote, reopen), and a percent sign is escaped outside the quotes, so 50% becomes
// '50'\%''.
std::string CrontabTaskBackend::ShellWord(std::string_view word) {
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else if (c == '%') {
            // Outside the quotes, so that no backslash of the word can pair up with this one.
            quoted += "'\\%'";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string CrontabTaskBackend::BlockText(const std::string& name, const TaskSettings& settings,
                                          bool checkBeginDate) {
    std::string block = BeginMark(name) + "\n";
    const auto setting = [&block](std::string_view key, const std::string& value) {
        block += "# ";
        block += key;
        block += '=';
        block += value;
        block += '\n';
    };
    setting(kProgramKey, settings.applicationName.string());
    // Parameters are CP932 in TaskSettings and written as UTF-8; Load converts them back.
    setting(kParametersKey, cp932::ToUtf8(settings.parameters));
    setting(kFolderKey, settings.workingDirectory.string());
    setting(kBeginKey, BeginText(settings.begin));
    setting(kEnabledKey, settings.enabled ? "yes" : "no");
    for (const auto& [name, value] : settings.environment) {
        setting(std::string(kEnvironmentKeyPrefix) + name, value);
    }
    // A disabled task keeps its schedule line, commented out so cron skips it.
    block += settings.enabled ? "" : "# ";
    block += ScheduleLine(settings, checkBeginDate) + "\n";
    return block + EndMark(name) + "\n";
}

std::string CrontabTaskBackend::ReplaceBlock(const std::string& crontab, const std::string& name,
                                             const std::string& block) {
    const BlockPlace place = FindBlock(crontab, name);
    // With no block yet, the block is appended, first ending the last line if needed so the begin
    // mark starts a line of its own.
    if (place.begin == std::string::npos) {
        std::string result = crontab;
        if (!result.empty() && result.back() != '\n') {
            result += '\n';
        }
        return result + block;
    }
    if (place.end == std::string::npos) {
        throw EInOutError(
            "crontabにタスク " + name +
            " の始まりの印がありますが、終わりの印がありません. crontabを直してください");
    }
    // Text before and after the old block is kept unchanged.
    return crontab.substr(0, place.begin) + block + crontab.substr(place.end);
}

std::string CrontabTaskBackend::ReadCrontab() const {
    const std::vector<std::string> argv{crontab_, "-l"};
    const TaskCommandResult result = RunTaskCommand(argv);
    if (result.started && result.exitCode == 0) {
        return result.output;
    }
    // "no crontab for <user>": exit code 1 and nothing on stdout.
    if (result.started && result.exitCode == 1 && result.output.empty()) {
        return {};
    }
    throw EInOutError("crontabを読み込めませんでした " + TaskCommandFailure(argv, result));
}

bool CrontabTaskBackend::Exists(const std::string& name) {
    // An empty name never matches, and a crontab that cannot be read counts as having no such
    // task.
    if (name.empty()) {
        return false;
    }
    try {
        const BlockPlace place = FindBlock(ReadCrontab(), name);
        return place.end != std::string::npos;
    } catch (const EInOutError&) {
        return false;
    }
}

std::optional<TaskSettings> CrontabTaskBackend::Load(const std::string& name) {
    std::string crontab;
    try {
        crontab = ReadCrontab();
    } catch (const EInOutError&) {
        return std::nullopt;
    }
    const BlockPlace place = FindBlock(crontab, name);
    if (name.empty() || place.end == std::string::npos) {
        return std::nullopt;
    }
    std::map<std::string, std::string, std::less<>> values;
    for (std::string_view line :
         BlockLines(std::string_view(crontab).substr(place.begin, place.end - place.begin))) {
        // Only "# key=value" lines carry settings. The marks and a commented-out schedule line
        // also pass this test, but emplace keeps a key's first value, and their text before the
        // first '=' matches no setting key.
        if (line.substr(0, 2) != "# ") {
            continue;
        }
        line.remove_prefix(2);
        // The split is at the first '=', so a value may itself contain '='.
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos) {
            values.emplace(std::string(line.substr(0, equals)),
                           std::string(line.substr(equals + 1)));
        }
    }
    const auto value = [&values](std::string_view key) -> const std::string* {
        const auto found = values.find(key);
        return found == values.end() ? nullptr : &found->second;
    };
    const std::string* program = value(kProgramKey);
    const std::string* parameters = value(kParametersKey);
    const std::string* folder = value(kFolderKey);
    const std::string* beginText = value(kBeginKey);
    const std::string* enabled = value(kEnabledKey);
    if (program == nullptr || parameters == nullptr || folder == nullptr || beginText == nullptr ||
        enabled == nullptr) {
        return std::nullopt;
    }
    const auto begin = ParseBeginText(*beginText);
    if (!begin) {
        return std::nullopt;
    }
    TaskSettings settings;
    settings.applicationName = *program;
    settings.parameters = cp932::FromUtf8(*parameters);
    settings.workingDirectory = *folder;
    settings.begin = *begin;
    // Only the exact text yes enables the task.
    settings.enabled = *enabled == "yes";
    // The map is sorted, so lower_bound lands on the first Environment. key and the loop walks all
    // of them: Environment.LANG=C gives LANG set to C.
    for (auto at = values.lower_bound(kEnvironmentKeyPrefix);
         at != values.end() && at->first.starts_with(kEnvironmentKeyPrefix); ++at) {
        settings.environment[at->first.substr(kEnvironmentKeyPrefix.size())] = at->second;
    }
    return settings;
}

void CrontabTaskBackend::Save(const std::string& name, const TaskSettings& settings) {
    // The checks come before anything is read or written, so bad settings leave the crontab
    // untouched.
    CheckSettings(name, settings);
    const std::string block =
        BlockText(name, settings, BeginDateMatters(settings.begin, clock_.Now()));
    const std::string crontab = ReplaceBlock(ReadCrontab(), name, block);
    const std::vector<std::string> argv{crontab_, "-"};
    // The whole new crontab goes to crontab - as input, replacing the old one.
    const TaskCommandResult result = RunTaskCommand(argv, crontab);
    if (!result.started || result.exitCode != 0) {
        throw EInOutError("crontabに自動実行を書き込めませんでした " +
                          TaskCommandFailure(argv, result));
    }
}

} // namespace kurofel
