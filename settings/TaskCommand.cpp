#include "settings/TaskCommand.h"

#include "common/TrimBlanks.h"
#include "platform/Fd.h"
#include "platform/Spawn.h"
#include "platform/cp932.h"
#include "settings/IntegerText.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace kurofel {

namespace {

// The child's stdin and stdout are anonymous memory files rather than pipes: nothing can
// block while the child runs, and writing its input raises no SIGPIPE when it quits early.
int MemoryFile() {
    return ::memfd_create("kurofel-task", MFD_CLOEXEC);
}

// The file from its start, at most `limit` bytes of it; false on a read error or when it is
// longer.
bool ReadBack(int fd, std::size_t limit, std::string& bytes) {
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        return false;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, limit + 1 - bytes.size()));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (bytes.size() > limit) {
            bytes.resize(limit);
            return false;
        }
    }
}

// A message box and a log line show the start of what a tool said.
constexpr std::size_t kShownErrorBytes = 300;

// A tool's stderr (UTF-8) as one line of CP932: its lines trimmed and joined by " / ", other
// control bytes as blanks, cut to kShownErrorBytes.
std::string ShownErrors(std::string_view errors) {
    std::string line;
    while (!errors.empty()) {
        const std::size_t end = errors.find_first_of("\r\n");
        const std::string_view part = TrimBlanks(errors.substr(0, end));
        errors.remove_prefix(end == std::string_view::npos ? errors.size() : end + 1);
        if (part.empty()) {
            continue;
        }
        if (!line.empty()) {
            line += " / ";
        }
        line += part;
    }
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = ' ';
        }
    }
    line = cp932::FromUtf8(line);
    return line.size() <= kShownErrorBytes ? line : cp932::CutBytes(line, kShownErrorBytes) + "...";
}

int WaitForExit(pid_t pid) {
    for (;;) {
        if (const auto status = TryCollectExit(pid)) {
            return *status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

TaskCommandResult RunTaskCommand(const std::vector<std::string>& argv,
                                 std::optional<std::string_view> input) {
    TaskCommandResult result;
    if (argv.empty() || argv.front().empty()) {
        return result;
    }
    Fd inputFile(input ? MemoryFile() : -1);
    Fd outputFile(MemoryFile());
    Fd errorFile(MemoryFile());
    if (outputFile.Get() < 0 || errorFile.Get() < 0 || (input && inputFile.Get() < 0)) {
        return result;
    }
    if (input &&
        (WriteAll(inputFile.Get(), *input) != 0 || ::lseek(inputFile.Get(), 0, SEEK_SET) != 0)) {
        return result;
    }

    // The child gets the given stdin, stdout and stderr, and no other open file of ours.
    SpawnOptions options;
    options.input = input ? inputFile.Get() : kSpawnNull;
    options.output = outputFile.Get();
    options.errors = errorFile.Get();
    const pid_t pid = SpawnProcess(argv, options);
    if (pid < 0) {
        return result;
    }
    result.started = true;
    result.exitCode = WaitForExit(pid);
    if (!ReadBack(outputFile.Get(), kMaxTaskCommandOutput, result.output)) {
        result.output.clear();
        result.exitCode = -1;
    }
    // Cut off or not, what it said is kept as far as it was read.
    ReadBack(errorFile.Get(), kMaxTaskCommandErrors, result.errors);
    return result;
}

std::string TaskCommandFailure(const std::vector<std::string>& argv,
                               const TaskCommandResult& result) {
    // The program by its name, and a unit name's "\xHH" escapes as the text they stand for.
    std::string line;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string word =
            i == 0 ? std::filesystem::path(argv[i]).filename().string() : argv[i];
        std::string bytes;
        for (std::size_t k = 0; k < word.size(); ++k) {
            if (word[k] == '\\' && k + 3 < word.size() && word[k + 1] == 'x' &&
                HexDigitValue(word[k + 2]) >= 0 && HexDigitValue(word[k + 3]) >= 0) {
                bytes +=
                    static_cast<char>(HexDigitValue(word[k + 2]) * 16 + HexDigitValue(word[k + 3]));
                k += 3;
            } else {
                bytes += word[k];
            }
        }
        if (!line.empty()) {
            line += ' ';
        }
        line += cp932::FromUtf8(bytes);
    }
    std::string status;
    if (!result.started) {
        status = "起動できません";
    } else if (result.exitCode < 0) {
        status = "出力が大きすぎるか読み込めません";
    } else {
        status = "終了コード " + std::to_string(result.exitCode);
    }
    if (const std::string said = ShownErrors(result.errors); !said.empty()) {
        status += ": " + said;
    }
    return "(" + line + ": " + status + ")";
}

std::string ProgramFromEnvironment(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0' ? std::string(value) : std::string(fallback);
}

} // namespace kurofel
