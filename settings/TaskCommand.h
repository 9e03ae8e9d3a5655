// Running the schedulers' command-line tools (systemctl, crontab): an argv array, never a
// shell, with optional bytes on stdin and the bytes they print on stdout.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

// A crontab or a systemctl answer is a few kilobytes; more is not read.
inline constexpr std::size_t kMaxTaskCommandOutput = 1024 * 1024;
// A tool gives its reason for a failure in a line or two; what follows is not kept.
inline constexpr std::size_t kMaxTaskCommandErrors = 4096;

struct TaskCommandResult {
    bool started = false; // false: the program could not be started
    int exitCode = -1;    // exit code, 128 + signal; -1 also when the output was too long
    std::string output;   // what it wrote to stdout (empty when it was too long)
    std::string errors;   // the first kMaxTaskCommandErrors bytes it wrote to stderr, as written
};

// Runs argv[0] (a name without a slash is searched on PATH) and waits for its end. `input`
// becomes its stdin (nothing: /dev/null). Its stderr is kept in the result, never passed on:
// a scheduler's run mails whatever the program prints.
TaskCommandResult RunTaskCommand(const std::vector<std::string>& argv,
                                 std::optional<std::string_view> input = std::nullopt);

// What a run that failed leaves for the user after the text that says what failed (CP932):
// the command line, how it ended and, when it said why on stderr, its words as one trimmed
// line cut to a few hundred bytes, e.g. "(systemctl --user daemon-reload: 終了コード 1: Failed
// to connect to bus: No such file or directory)".
std::string TaskCommandFailure(const std::vector<std::string>& argv,
                               const TaskCommandResult& result);

// The program named by the environment variable `variable`, else `fallback`.
std::string ProgramFromEnvironment(const char* variable, const char* fallback);

} // namespace kurofel
