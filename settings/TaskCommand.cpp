#include "settings/TaskCommand.h"

#include "platform/Spawn.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kurofel {

namespace {

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// The child's stdin and stdout are anonymous memory files rather than pipes: nothing can
// block while the child runs, and writing its input raises no SIGPIPE when it quits early.
int MemoryFile() {
    return ::memfd_create("kurofel-task", MFD_CLOEXEC);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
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

class SpawnActions {
public:
    SpawnActions() {
        attrOk_ = ::posix_spawnattr_init(&attr_) == 0;
        actionsOk_ = ::posix_spawn_file_actions_init(&actions_) == 0;
    }
    ~SpawnActions() {
        if (attrOk_) {
            ::posix_spawnattr_destroy(&attr_);
        }
        if (actionsOk_) {
            ::posix_spawn_file_actions_destroy(&actions_);
        }
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    // The child gets default signal handling (the network code ignores SIGPIPE), the
    // given stdin and stdout and no other open file of ours.
    bool Prepare(int input, int output, bool quiet) {
        if (!attrOk_ || !actionsOk_) {
            return false;
        }
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        bool ok =
            ::posix_spawnattr_setsigmask(&attr_, &none) == 0 &&
            ::posix_spawnattr_setsigdefault(&attr_, &all) == 0 &&
            ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
        ok = ok && (input >= 0 ? ::posix_spawn_file_actions_adddup2(&actions_, input, 0)
                               : ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null",
                                                                    O_RDONLY, 0)) == 0;
        ok = ok && ::posix_spawn_file_actions_adddup2(&actions_, output, 1) == 0;
        if (quiet) {
            ok = ok &&
                 ::posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0) == 0;
        }
        return ok && ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0;
    }

    const posix_spawnattr_t* Attr() const { return &attr_; }
    const posix_spawn_file_actions_t* Actions() const { return &actions_; }

private:
    posix_spawnattr_t attr_{};
    posix_spawn_file_actions_t actions_{};
    bool attrOk_ = false;
    bool actionsOk_ = false;
};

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
        (!WriteAll(inputFile.Get(), *input) || ::lseek(inputFile.Get(), 0, SEEK_SET) != 0)) {
        return result;
    }

    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    SpawnActions actions;
    if (!actions.Prepare(inputFile.Get(), outputFile.Get(), quiet)) {
        return result;
    }
    pid_t pid = -1;
    const bool searchPath = argv.front().find('/') == std::string::npos;
    const int rc =
        searchPath
            ? ::posix_spawnp(&pid, args[0], actions.Actions(), actions.Attr(), args.data(), environ)
            : ::posix_spawn(&pid, args[0], actions.Actions(), actions.Attr(), args.data(), environ);
    if (rc != 0) {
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
