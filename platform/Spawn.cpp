#include "platform/Spawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>

extern char** environ;

namespace kurofel {

namespace {

// The spawn attributes and file actions, released on every path out.
class SpawnSetup {
public:
    SpawnSetup() {
        attrOk_ = posix_spawnattr_init(&attr_) == 0;
        actionsOk_ = posix_spawn_file_actions_init(&actions_) == 0;
    }
    ~SpawnSetup() {
        if (attrOk_) {
            posix_spawnattr_destroy(&attr_);
        }
        if (actionsOk_) {
            posix_spawn_file_actions_destroy(&actions_);
        }
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // A child must not inherit a blocked or ignored signal (SIGPIPE is ignored by the
    // network code), nor the caller's sockets and files.
    bool Prepare(const SpawnOptions& options) {
        if (!attrOk_ || !actionsOk_) {
            return false;
        }
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        const int flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                          (options.ownProcessGroup ? POSIX_SPAWN_SETPGROUP : 0);
        if (posix_spawnattr_setsigmask(&attr_, &none) != 0 ||
            posix_spawnattr_setsigdefault(&attr_, &all) != 0 ||
            (options.ownProcessGroup && posix_spawnattr_setpgroup(&attr_, 0) != 0) ||
            posix_spawnattr_setflags(&attr_, static_cast<short>(flags)) != 0) {
            return false;
        }
        if (!Redirect(options.input, 0, O_RDONLY) || !Redirect(options.output, 1, O_WRONLY) ||
            !Redirect(options.errors, 2, O_WRONLY)) {
            return false;
        }
        if (posix_spawn_file_actions_addclosefrom_np(&actions_, 3) != 0) {
            return false;
        }
        return options.workDir.empty() ||
               posix_spawn_file_actions_addchdir_np(&actions_, options.workDir.c_str()) == 0;
    }

    const posix_spawnattr_t* Attr() const { return &attr_; }
    const posix_spawn_file_actions_t* Actions() const { return &actions_; }

private:
    bool Redirect(int from, int stream, int nullMode) {
        if (from == kSpawnInherit) {
            return true;
        }
        if (from == kSpawnNull) {
            return posix_spawn_file_actions_addopen(&actions_, stream, "/dev/null", nullMode, 0) ==
                   0;
        }
        return posix_spawn_file_actions_adddup2(&actions_, from, stream) == 0;
    }

    posix_spawnattr_t attr_{};
    posix_spawn_file_actions_t actions_{};
    bool attrOk_ = false;
    bool actionsOk_ = false;
};

// The children that lead a process group of their own, until they are collected; once the
// process ends, no child is started any more.
std::mutex groupsMutex;
std::vector<pid_t> startedGroups;
bool spawningStopped = false;

void ForgetGroup(pid_t pid) {
    const std::lock_guard lock(groupsMutex);
    std::erase(startedGroups, pid);
}

// Waits (or looks, with WNOHANG) until the child has ended without collecting it, so that its
// id leaves the started groups while no other process can have taken it yet. True once it
// has ended or cannot be waited for.
bool AwaitEnd(pid_t pid, int options) {
    siginfo_t info{};
    int rc;
    do {
        info.si_pid = 0;
        rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | options);
    } while (rc != 0 && errno == EINTR);
    return rc != 0 || info.si_pid == pid;
}

int ExitStatusOf(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

} // namespace

pid_t SpawnProcess(const std::vector<std::string>& argv, const std::filesystem::path& workDir) {
    SpawnOptions options;
    options.workDir = workDir;
    return SpawnProcess(argv, options);
}

pid_t SpawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options) {
    if (argv.empty() || argv.front().empty()) {
        return -1;
    }
    std::string program = argv.front();
    const bool searchPath = program.find('/') == std::string::npos;
    if (!searchPath && program.front() != '/') {
        // The child changes folder before it starts the program, so a relative name
        // would otherwise be looked up in the working folder.
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(program, ec);
        if (ec) {
            return -1;
        }
        program = absolute.string();
    }

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    char** envp = environ;
    std::vector<char*> variables;
    if (options.environment) {
        variables.reserve(options.environment->size() + 1);
        for (const auto& variable : *options.environment) {
            variables.push_back(const_cast<char*>(variable.c_str()));
        }
        variables.push_back(nullptr);
        envp = variables.data();
    }

    SpawnSetup setup;
    if (!setup.Prepare(options)) {
        return -1;
    }
    pid_t pid = -1;
    // Held across the start, so that a process that ends meanwhile knows each group it leaves.
    const std::lock_guard lock(groupsMutex);
    if (spawningStopped) {
        return -1;
    }
    const int rc =
        searchPath
            ? posix_spawnp(&pid, program.c_str(), setup.Actions(), setup.Attr(), args.data(), envp)
            : posix_spawn(&pid, program.c_str(), setup.Actions(), setup.Attr(), args.data(), envp);
    if (rc != 0) {
        return -1;
    }
    if (options.ownProcessGroup) {
        startedGroups.push_back(pid);
    }
    return pid;
}

std::optional<int> TryCollectExit(pid_t pid) {
    if (!AwaitEnd(pid, WNOHANG)) {
        return std::nullopt;
    }
    ForgetGroup(pid);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == 0) {
            return std::nullopt;
        }
        if (done == pid) {
            return ExitStatusOf(status);
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

void CollectWhenEnded(pid_t pid) {
    if (pid <= 0) {
        return;
    }
    std::thread([pid] {
        AwaitEnd(pid, 0);
        ForgetGroup(pid);
        int status = 0;
        while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
        }
    }).detach();
}

std::vector<pid_t> StopSpawning() {
    const std::lock_guard lock(groupsMutex);
    spawningStopped = true;
    return startedGroups;
}

} // namespace kurofel
