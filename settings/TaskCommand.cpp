#include "settings/TaskCommand.h"

#include "platform/Fd.h"
#include "platform/Spawn.h"

#include <cerrno>
#include <cstdlib>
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

// The whole file from its start; false on a read error or when it exceeds the limit.
bool ReadBack(int fd, std::string& bytes) {
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        return false;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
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
        if (bytes.size() > kMaxTaskCommandOutput) {
            return false;
        }
    }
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
                                 std::optional<std::string_view> input, bool quiet) {
    TaskCommandResult result;
    if (argv.empty() || argv.front().empty()) {
        return result;
    }
    Fd inputFile(input ? MemoryFile() : -1);
    Fd outputFile(MemoryFile());
    if (outputFile.Get() < 0 || (input && inputFile.Get() < 0)) {
        return result;
    }
    if (input &&
        (WriteAll(inputFile.Get(), *input) != 0 || ::lseek(inputFile.Get(), 0, SEEK_SET) != 0)) {
        return result;
    }

    // The child gets the given stdin and stdout, and no other open file of ours.
    SpawnOptions options;
    options.input = input ? inputFile.Get() : kSpawnNull;
    options.output = outputFile.Get();
    options.errors = quiet ? kSpawnNull : kSpawnInherit;
    const pid_t pid = SpawnProcess(argv, options);
    if (pid < 0) {
        return result;
    }
    result.started = true;
    result.exitCode = WaitForExit(pid);
    if (!ReadBack(outputFile.Get(), result.output)) {
        result.output.clear();
        result.exitCode = -1;
    }
    return result;
}

std::string ProgramFromEnvironment(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0' ? std::string(value) : std::string(fallback);
}

} // namespace kurofel
