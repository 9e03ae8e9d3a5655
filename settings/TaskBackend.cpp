/*
 * Rules shared by every scheduler: turning a task's program and CP932 parameters into an argument
 * vector and back, deciding whether a begin date must be stored, writing and parsing the begin
 * text, and checking names and environment. The systemd backend uses all of these in Save and
 * Load.
 */
#include "settings/TaskBackend.h"

#include "common/CommandLine.h"
#include "common/Exceptions.h"
#include "platform/cp932.h"

#include <cmath>
#include <cstdio>

namespace kurofel {

namespace {

constexpr double kMinutesPerDay = 24 * 60;

} // namespace

std::vector<std::string> TaskArguments(const TaskSettings& settings) {
    // The program path is taken as it stands; only the parameters are converted from CP932 to
    // UTF-8 before they are split.
    std::vector<std::string> argv{settings.applicationName.string()};
    for (std::string& argument : SplitArguments(cp932::ToUtf8(settings.parameters))) {
        argv.push_back(std::move(argument));
    }
    return argv;
}

std::string TaskParameters(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) {
            line += ' ';
        }
        // An empty argument becomes "" so that it survives the split back.
        if (argument.empty() || argument.find_first_of(" \t") != std::string::npos) {
            line += '"' + argument + '"';
        } else {
            line += argument;
        }
    }
    return cp932::FromUtf8(line);
}

bool BeginDateMatters(TDateTime begin, TDateTime now) {
    // Whole minutes: the schedulers start on the minute.
    const double beginMinute = std::round(begin.Value * kMinutesPerDay);
    const double nowMinute = std::floor(now.Value * kMinutesPerDay);
    // Uses floor rather than fmod, so a negative minute count still gives a time of day between 0
    // and 1439.
    const double timeOfDay =
        beginMinute - std::floor(beginMinute / kMinutesPerDay) * kMinutesPerDay;
    // Example: now is day D at 10:00 and begin is 08:00. The first nextStart, D at 08:00, is
    // before now, so it moves to D+1 at 08:00. A begin on D at 08:00 returns false; a begin on D+3
    // at 08:00 returns true.
    double nextStart = std::floor(nowMinute / kMinutesPerDay) * kMinutesPerDay + timeOfDay;
    // When nextStart equals nowMinute, the start in the current minute still counts as next.
    if (nextStart < nowMinute) {
        nextStart += kMinutesPerDay;
    }
    return beginMinute > nextStart;
}

std::string BeginText(TDateTime begin) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDate(begin, year, month, day);
    DecodeTime(begin, hour, minute, second, msec);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", year, month, day, hour, minute);
    return text;
}

std::optional<TDateTime> ParseBeginText(std::string_view text) {
    // Exactly the form BeginText writes.
    constexpr std::string_view kPattern = "dddd-dd-dd dd:dd";
    // Length and layout are checked first, so the `number` lambda only ever reads digits.
    if (text.size() != kPattern.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kPattern[i] == 'd' ? !digit : text[i] != kPattern[i]) {
            return std::nullopt;
        }
    }
    const auto number = [text](std::size_t at, std::size_t length) {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) {
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    TDateTime date, time;
    // TryEncodeDate and TryEncodeTime refuse values out of range, such as month 13 or hour 24,
    // that the layout check lets through.
    if (!TryEncodeDate(number(0, 4), number(5, 2), number(8, 2), date) ||
        !TryEncodeTime(number(11, 2), number(14, 2), 0, 0, time)) {
        return std::nullopt;
    }
    return TDateTime(date.Value + time.Value);
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

void CheckTaskName(const std::string& name) {
    if (name.empty() || HasLineBreak(name)) {
        throw Exception("自動実行のタスク名は空でない1行にしてください");
    }
}

void CheckTaskEnvironment(const TaskEnvironment& environment) {
    const auto isLetter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    for (const auto& [name, value] : environment) {
        // Example: "_A1" passes, while "1A" and "A-B" throw.
        bool plainName = !name.empty() && isLetter(name.front());
        for (char c : name) {
            plainName = plainName && (isLetter(c) || (c >= '0' && c <= '9'));
        }
        if (!plainName) {
            throw Exception("環境変数名 \"" + name + "\" は自動実行に設定できません");
        }
        // A control character would end or split the scheduler's line; no path needs one.
        for (char c : value) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                throw Exception("環境変数 " + name + " の値に制御文字は使えません");
            }
        }
    }
}

} // namespace kurofel
