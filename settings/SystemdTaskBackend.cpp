/*
 * Stores each task as two systemd user units, a service that runs the program and a timer that
 * starts it daily, and reads them back. Save checks the settings first, then writes both files
 * into the unit folder, then runs `systemctl --user daemon-reload` and enables or disables the
 * timer. Load parses both files back, taking the begin from the timer's X-Kurofel-Begin key rather
 * than its OnCalendar lines. The quoting helpers (DoublePercent, QuoteWord) and their readers
 * (UndoublePercent, SplitWords) must stay exact inverses, since Load refuses any value it cannot
 * split back.
 */
#include "settings/SystemdTaskBackend.h"

#include "common/Exceptions.h"
#include "common/Folders.h"
#include "common/SystemErrorText.h"
#include "common/TrimBlanks.h"
#include "platform/cp932.h"
#include "settings/IntegerText.h"
#include "settings/LockedFileUpdate.h"
#include "settings/TaskCommand.h"

#include <cstdio>
#include <map>
#include <system_error>

namespace kurofel {

namespace {

// The newest year a systemd calendar event can name.
constexpr int kLastCalendarYear = 2199;

bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

bool HasControl(std::string_view text) {
    for (char c : text) {
        if (IsControl(c)) {
            return true;
        }
    }
    return false;
}

// "%" starts a specifier in every setting that takes them.
std::string DoublePercent(std::string_view value) {
    std::string out;
    for (char c : value) {
        out += c;
        if (c == '%') {
            out += '%';
        }
    }
    return out;
}

// Reverses DoublePercent: "a%%b" gives "a%b"; a lone "%" or a trailing "%" gives nothing, so a
// value with real specifiers is refused instead of being misread.
std::optional<std::string> UndoublePercent(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%') {
            if (i + 1 >= value.size() || value[i + 1] != '%') {
                return std::nullopt; // a specifier only the service manager can resolve
            }
            ++i;
        }
        out += value[i];
    }
    return out;
}

// One C escape of systemd.syntax(7): `i` stands on the backslash and ends on the escape's
// last character. Unicode escapes are not taken: Save never writes them.
bool Unescape(std::string_view text, std::size_t& i, std::string& out) {
    static constexpr std::string_view kNames = "abfnrtvs\\\"'";
    static constexpr std::string_view kValues = "\a\b\f\n\r\t\v \\\"'";
    // On return `i` is left on the last character taken, so the caller's loop increment steps past
    // the escape.
    if (++i >= text.size()) {
        return false;
    }
    const char c = text[i];
    if (const std::size_t at = kNames.find(c); at != std::string_view::npos) {
        out += kValues[at];
        return true;
    }
    // "\xHH" or three octal digits; NUL is refused as systemd refuses it.
    const bool hex = c == 'x';
    if (!hex && (c < '0' || c > '7')) {
        return false;
    }
    const std::size_t first = hex ? i + 1 : i;
    const std::size_t count = hex ? 2 : 3;
    const int base = hex ? 16 : 8;
    // Example: "\x41" takes the two digits after 'x' and gives 65; "\101" takes three octal digits
    // and gives 65 too.
    if (first + count > text.size()) {
        return false;
    }
    int value = 0;
    for (std::size_t k = first; k < first + count; ++k) {
        const int digit = HexDigitValue(text[k]);
        // A digit not below the base is refused, so an 8 or 9 fails an octal escape.
        if (digit < 0 || digit >= base) {
            return false;
        }
        value = value * base + digit;
    }
    // Rejects "\000" and octal values above one byte, such as "\777" (511).
    if (value == 0 || value > 0xFF) {
        return false;
    }
    out += static_cast<char>(value);
    i = first + count - 1;
    return true;
}

// One word as the unit file's settings split words: double-quoted whole, with C escapes for
// what the quotes cannot hold and "%%" for a "%".
std::string QuoteWord(std::string_view word) {
    std::string quoted = "\"";
    for (char c : word) {
        if (c == '\\' || c == '"') {
            quoted += '\\';
            quoted += c;
        } else if (c == '%') {
            quoted += "%%";
        } else if (IsControl(c)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

// The words of a setting written with QuoteWord (quotes, C escapes, "%%"); nothing for a
// value the service manager would read differently. `execPrefix`: the first word may carry
// the ":" of ExecStart=.
std::optional<std::vector<std::string>> SplitWords(std::string_view value, bool execPrefix) {
    // Specifiers are resolved on the whole line before it is split into words.
    const auto line = UndoublePercent(value);
    if (!line) {
        return std::nullopt;
    }
    std::string_view text = *line;
    std::vector<std::string> words;
    std::size_t i = 0;
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (true) {
        while (i < text.size() && isBlank(text[i])) {
            ++i;
        }
        if (i >= text.size()) {
            break;
        }
        std::string word;
        // The ":" is dropped only before the first word and ahead of any quote, matching the ":"
        // that ExecStartLine puts first.
        if (execPrefix && words.empty() && text[i] == ':') {
            ++i;
        }
        const char quote = text[i] == '"' || text[i] == '\'' ? text[i] : '\0';
        if (quote != '\0') {
            ++i;
        }
        bool closed = quote == '\0';
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (quote != '\0' && c == quote) {
                closed = true;
                ++i;
                break;
            }
            if (quote == '\0' && isBlank(c)) {
                break;
            }
            // Escapes are taken inside and outside quotes alike.
            if (c == '\\') {
                if (!Unescape(text, i, word)) {
                    return std::nullopt;
                }
            } else {
                word += c;
            }
        }
        // An unclosed quote fails, as does a quoted word with text glued after it, such as "a"b.
        // An empty or blank value gives an empty list.
        if (!closed || (i < text.size() && !isBlank(text[i]))) {
            return std::nullopt;
        }
        words.push_back(std::move(word));
    }
    return words;
}

// Whether `text` is valid UTF-8: the service manager ignores a variable whose value is not.
bool IsUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t code = 0;
        // Example: "\xC3\xA9" has lead C3 (length 2, code 3), then (3 << 6) | 0x29 = 0xE9, which
        // is at least 0x80 and is accepted.
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond Unicode.
        constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // kSmallest is indexed by length: "\xE0\x80\x80" decodes to 0, below 0x800, so it is
        // refused as overlong.
        if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            return false;
        }
        i += length;
    }
    return true;
}

// A unit file as sections of keys; a key given several times keeps its last value.
using UnitFile = std::map<std::string, std::map<std::string, std::string>>;

// Lines are trimmed; blank lines, comments and lines without "=" are skipped. Keys seen before any
// section header land in the "" section.
UnitFile ParseUnitFile(std::string_view text) {
    UnitFile unit;
    std::string section;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = TrimBlanks(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#' || line.front() == ';') {
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            section = std::string(line.substr(1, line.size() - 2));
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos) {
            unit[section][std::string(TrimBlanks(line.substr(0, equals)))] =
                std::string(TrimBlanks(line.substr(equals + 1)));
        }
    }
    return unit;
}

// Null when the section or the key is absent; the pointer is valid only while `unit` lives.
const std::string* Value(const UnitFile& unit, const std::string& section, const std::string& key) {
    const auto s = unit.find(section);
    if (s == unit.end()) {
        return nullptr;
    }
    const auto k = s->second.find(key);
    return k == s->second.end() ? nullptr : &k->second;
}

// The calendar events of a daily start at the time of `begin`: every day, or, when the
// begin date still matters, from that date on (the rest of its month, the rest of its year,
// the years after), as systemd has no "not before" for a timer.
std::vector<std::string> CalendarEvents(TDateTime begin, bool fromBeginDate) {
    // Example for year Y, month 5, day 20 at 07:30: "Y-05-20..31 07:30:00", "Y-06..12-* 07:30:00"
    // and "(Y+1)/1-*-* 07:30:00". The seconds are always written as 00.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDate(begin, year, month, day);
    DecodeTime(begin, hour, minute, second, msec);
    char time[16];
    std::snprintf(time, sizeof time, " %02d:%02d:00", hour, minute);
    if (!fromBeginDate) {
        return {std::string("*-*-*") + time};
    }
    std::vector<std::string> events;
    char date[48];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d..31", year, month, day);
    events.push_back(date + std::string(time));
    // In December the rest of the year is empty, so the second event is left out.
    if (month < 12) {
        std::snprintf(date, sizeof date, "%04d-%02d..12-*", year, month + 1);
        events.push_back(date + std::string(time));
    }
    // At kLastCalendarYear no later year can be written, so the third event is left out.
    if (year < kLastCalendarYear) {
        std::snprintf(date, sizeof date, "%04d/1-*-*", year + 1);
        events.push_back(date + std::string(time));
    }
    return events;
}

// Everything is checked before Save writes any file, so refused settings leave the stored units as
// they were.
void CheckSettings(const std::string& name, const TaskSettings& settings) {
    const std::string program = settings.applicationName.string();
    const std::string folder = settings.workingDirectory.string();
    CheckTaskName(name);
    // The service manager refuses to start a program whose path holds a quote or a
    // backslash, however it is quoted.
    if (program.empty() || HasControl(program) ||
        program.find_first_of("\"'\\") != std::string::npos) {
        throw Exception("このプログラムは自動実行で起動できません (名前が空か、引用符、"
                        "円記号または制御文字を含んでいます): " +
                        cp932::FromUtf8(program));
    }
    if (HasLineBreak(settings.parameters)) {
        throw Exception("自動実行の引数に改行は使えません");
    }
    CheckTaskEnvironment(settings.environment);
    for (const auto& [variable, value] : settings.environment) {
        if (!IsUtf8(value)) {
            throw Exception("環境変数 " + variable +
                            " の値がUTF-8ではないため、自動実行に設定できません");
        }
    }
    // The value is taken as it stands: the unit file trims blanks and joins a line ending
    // in a backslash with the next.
    if (!folder.empty() && (folder.front() != '/' || HasControl(folder) || folder.back() == ' ' ||
                            folder.back() == '\\')) {
        throw Exception("この作業フォルダは自動実行に使えません (絶対パスでないか、空白"
                        "または円記号で終わっています): " +
                        cp932::FromUtf8(folder));
    }
    // Keeps the begin year within what CalendarEvents can write.
    int year = 0, month = 0, day = 0;
    DecodeDate(settings.begin, year, month, day);
    if (year > kLastCalendarYear) {
        throw Exception("自動実行の開始日は" + std::to_string(kLastCalendarYear) +
                        "年までにしてください");
    }
}

std::string ServiceText(const std::string& description, const TaskSettings& settings) {
    // `description` is expected to be already percent-doubled (Save does this); Type=exec makes
    // the start count as failed when the program cannot be executed.
    std::string text = "[Unit]\nDescription=" + description + "\n\n[Service]\nType=exec\n";
    if (!settings.environment.empty()) {
        text += "Environment=" + SystemdTaskBackend::EnvironmentLine(settings.environment) + "\n";
    }
    if (!settings.workingDirectory.empty()) {
        text += "WorkingDirectory=" + DoublePercent(settings.workingDirectory.string()) + "\n";
    }
    text += "ExecStart=" + SystemdTaskBackend::ExecStartLine(TaskArguments(settings)) + "\n";
    // The service manager ends a run after kTaskRunLimitSeconds and kills it kTaskStopGraceSeconds
    // after asking it to stop.
    text += "RuntimeMaxSec=" + std::to_string(kTaskRunLimitSeconds) + "\n";
    text += "TimeoutStopSec=" + std::to_string(kTaskStopGraceSeconds) + "\n";
    return text;
}

std::string TimerText(const std::string& description, const TaskSettings& settings,
                      bool fromBeginDate) {
    std::string text = "[Unit]\nDescription=" + description + "\n\n[Timer]\n";
    for (const std::string& event : CalendarEvents(settings.begin, fromBeginDate)) {
        text += "OnCalendar=" + event + "\n";
    }
    // A start missed while the user manager was not running is not made up later.
    text += "Persistent=false\n";
    // The begin date as the task was given it, for reading the task back: the calendar
    // events above leave it out once it no longer matters.
    text += "X-Kurofel-Begin=" + BeginText(settings.begin) + "\n";
    text += "\n[Install]\nWantedBy=timers.target\n";
    return text;
}

// The file's old content is ignored and replaced whole, under the lock UpdateLockedFile takes.
void WriteUnit(const std::filesystem::path& file, const std::string& text) {
    UpdateLockedFile(file, [&text](const std::string&) { return text; });
}

// Returns an empty path when neither the environment variable nor the AppData folder gives one;
// Exists and Load then report nothing, and Save throws.
std::filesystem::path DefaultUnitDir() {
    const std::string unitDir = ProgramFromEnvironment("KUROFEL_SYSTEMD_UNIT_DIR", "");
    if (!unitDir.empty()) {
        return unitDir;
    }
    const std::string config = GetSpecialFolder(SpecialFolder::AppData);
    return config.empty() ? std::filesystem::path()
                          : std::filesystem::path(config) / "systemd/user";
}

} // namespace

SystemdTaskBackend::SystemdTaskBackend(const Clock& clock)
    : clock_(clock), systemctl_(ProgramFromEnvironment("KUROFEL_SYSTEMCTL", "systemctl")),
      unitDir_(DefaultUnitDir()) {}

// Bytes other than ASCII letters, digits, ":", "_" and "." become "\xHH", and "/" becomes "-"; for
// example "a b" gives "kurofel-a\x20b".
std::string SystemdTaskBackend::UnitName(const std::string& name) {
    std::string unit = "kurofel-";
    for (unsigned char c : cp932::ToUtf8(name)) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == ':' || c == '_' || c == '.') {
            unit += static_cast<char>(c);
        } else if (c == '/') {
            unit += '-';
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            unit += escaped;
        }
    }
    return unit;
}

// Example: {"/bin/echo", "50%"} gives :"/bin/echo" "50%%".
std::string SystemdTaskBackend::ExecStartLine(const std::vector<std::string>& argv) {
    // ":" turns off the service manager's "$VAR" expansion, so no argument can be changed
    // by the environment; every word is quoted whole, as the syntax wants it.
    std::string line = ":";
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (i > 0) {
            line += ' ';
        }
        line += QuoteWord(argv[i]);
    }
    return line;
}

std::optional<std::vector<std::string>> SystemdTaskBackend::SplitExecStart(std::string_view value) {
    auto words = SplitWords(value, true);
    if (!words || words->empty()) {
        return std::nullopt;
    }
    return words;
}

// Example: {A: "x y"} gives "A=x y" with its quotes. The variables come out sorted by name, as the
// map holds them.
std::string SystemdTaskBackend::EnvironmentLine(const TaskEnvironment& environment) {
    // Each assignment is one quoted word; "$" means nothing in this setting.
    std::string line;
    for (const auto& [name, value] : environment) {
        if (!line.empty()) {
            line += ' ';
        }
        line += QuoteWord(name + "=" + value);
    }
    return line;
}

std::optional<TaskEnvironment> SystemdTaskBackend::SplitEnvironment(std::string_view value) {
    const auto words = SplitWords(value, false);
    if (!words) {
        return std::nullopt;
    }
    TaskEnvironment environment;
    for (const std::string& word : *words) {
        const std::size_t equals = word.find('=');
        // A word with no "=", or one starting with it, is refused; a repeated name keeps its last
        // value.
        if (equals == std::string::npos || equals == 0) {
            return std::nullopt;
        }
        environment[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return environment;
}

std::filesystem::path SystemdTaskBackend::ServiceFile(const std::string& name) const {
    return unitDir_ / (UnitName(name) + ".service");
}

std::filesystem::path SystemdTaskBackend::TimerFile(const std::string& name) const {
    return unitDir_ / (UnitName(name) + ".timer");
}

bool SystemdTaskBackend::RunSystemctl(const std::vector<std::string>& arguments,
                                      std::string* failure) const {
    // Every call goes to the per-user manager, and the arguments are passed as a vector, not
    // through a shell.
    std::vector<std::string> argv{systemctl_, "--user"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const TaskCommandResult result = RunTaskCommand(argv);
    const bool done = result.started && result.exitCode == 0;
    if (!done && failure != nullptr) {
        *failure = TaskCommandFailure(argv, result);
    }
    return done;
}

bool SystemdTaskBackend::Available() const {
    return RunSystemctl({"show-environment"});
}

// Filesystem errors land in `ec` and count as the file not being there; either unit alone is
// enough to count.
bool SystemdTaskBackend::Exists(const std::string& name) {
    std::error_code ec;
    return !unitDir_.empty() && !name.empty() &&
           (std::filesystem::exists(ServiceFile(name), ec) ||
            std::filesystem::exists(TimerFile(name), ec));
}

std::optional<TaskSettings> SystemdTaskBackend::Load(const std::string& name) {
    if (unitDir_.empty() || name.empty()) {
        return std::nullopt;
    }
    // Both units must be readable; a task with only one of them exists for Exists but does not
    // load.
    const auto serviceText = ReadSmallFile(ServiceFile(name));
    const auto timerText = ReadSmallFile(TimerFile(name));
    if (!serviceText || !timerText) {
        return std::nullopt;
    }
    const UnitFile service = ParseUnitFile(*serviceText);
    const UnitFile timer = ParseUnitFile(*timerText);
    const std::string* execStart = Value(service, "Service", "ExecStart");
    const std::string* begin = Value(timer, "Timer", "X-Kurofel-Begin");
    if (execStart == nullptr || begin == nullptr) {
        return std::nullopt;
    }
    const auto argv = SplitExecStart(*execStart);
    const auto beginTime = ParseBeginText(*begin);
    if (!argv || !beginTime) {
        return std::nullopt;
    }
    TaskSettings settings;
    settings.applicationName = argv->front();
    // The parameters text is rebuilt from the split words, so its quoting can differ from the text
    // that was saved while giving the same arguments.
    settings.parameters = TaskParameters(std::vector<std::string>(argv->begin() + 1, argv->end()));
    if (const std::string* environment = Value(service, "Service", "Environment")) {
        auto variables = SplitEnvironment(*environment);
        if (!variables) {
            return std::nullopt;
        }
        settings.environment = std::move(*variables);
    }
    if (const std::string* folder = Value(service, "Service", "WorkingDirectory")) {
        const auto path = UndoublePercent(*folder);
        if (!path) {
            return std::nullopt;
        }
        settings.workingDirectory = *path;
    }
    settings.begin = *beginTime;
    // Any failure of is-enabled, including systemctl not starting, reads as disabled.
    settings.enabled = RunSystemctl({"is-enabled", UnitName(name) + ".timer"});
    return settings;
}

void SystemdTaskBackend::Save(const std::string& name, const TaskSettings& settings) {
    CheckSettings(name, settings);
    if (unitDir_.empty()) {
        throw EInOutError(
            "自動実行のタイマーを置くフォルダがわかりません (HOMEが設定されていません)");
    }
    std::error_code ec;
    std::filesystem::create_directories(unitDir_, ec);
    if (ec) {
        throw EInOutError("フォルダ " + cp932::FromUtf8(unitDir_.string()) +
                          " を作成できません: " + SystemErrorText(ec.value()));
    }
    // Percent-doubled because Description= resolves specifiers too.
    const std::string description = DoublePercent(cp932::ToUtf8(name));
    // The service is written before the timer, and both before daemon-reload, so the manager loads
    // the pair together; a failure after this point leaves the new files on disk.
    WriteUnit(ServiceFile(name), ServiceText(description, settings));
    WriteUnit(TimerFile(name),
              TimerText(description, settings, BeginDateMatters(settings.begin, clock_.Now())));

    const std::string timer = UnitName(name) + ".timer";
    std::string failure;
    // Needed before enable, otherwise the manager would still act on the old unit files.
    if (!RunSystemctl({"daemon-reload"}, &failure)) {
        throw EInOutError("systemdに自動実行のタイマーを読み込ませられませんでした " + failure);
    }
    const char* verb = settings.enabled ? "enable" : "disable";
    // "--now" also starts or stops the timer at once; the service itself is left to the timer.
    if (!RunSystemctl({verb, "--now", timer}, &failure)) {
        throw EInOutError(std::string(settings.enabled
                                          ? "自動実行のタイマーを有効にできませんでした "
                                          : "自動実行のタイマーを無効にできませんでした ") +
                          failure);
    }
}

} // namespace kurofel
