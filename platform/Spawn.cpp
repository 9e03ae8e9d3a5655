#include "platform/Spawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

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
        const int firstClosed = options.passOn >= 0 ? 4 : 3;
        if ((options.passOn >= 0 && !Redirect(options.passOn, 3, O_RDWR)) ||
            posix_spawn_file_actions_addclosefrom_np(&actions_, firstClosed) != 0) {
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
// process ends, no child is started any more. Collecting a child and signalling the groups
// both happen under the lock, so no group is signalled once its leader has been collected.
// They are never destroyed: a detached collector (CollectWhenEnded) may still wake up while the
// process exits and runs the destructors of its globals.
struct StartedGroups {
    std::mutex mutex;
    std::vector<pid_t> leaders;
    bool stopped = false;
};
StartedGroups& groups = *new StartedGroups;
std::mutex& groupsMutex = groups.mutex;
std::vector<pid_t>& startedGroups = groups.leaders;
bool& spawningStopped = groups.stopped;

// How the child ended, seen without collecting it; nothing while it runs.
std::optional<ChildEnd> EndedStatus(pid_t pid, int options) {
    siginfo_t info{};
    int rc;
    do {
        info.si_pid = 0;
        rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | options);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        return ChildEnd{};
    }
    if (info.si_pid != pid) {
        return std::nullopt;
    }
    if (info.si_code == CLD_EXITED) {
        return ChildEnd{info.si_status, 0};
    }
    return ChildEnd{128 + info.si_status, info.si_status};
}

// Collects an ended child. A group leader stays uncollected once the process is ending, so
// that its group can still be signalled safely until the process is gone.
void Collect(pid_t pid) {
    const std::lock_guard lock(groupsMutex);
    const bool leader =
        std::find(startedGroups.begin(), startedGroups.end(), pid) != startedGroups.end();
    if (leader && spawningStopped) {
        return;
    }
    std::erase(startedGroups, pid);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == -1 && errno == EINTR) {
    }
}

// What the child of ForkAndExec does between fork and exec, prepared by the parent: only
// async-signal-safe calls may run there, since other threads may hold any lock at the fork.
struct ChildPlan {
    std::vector<std::string> candidates; // the program's paths to try, in order
    char* const* args = nullptr;
    char* const* envp = nullptr;
    const char* workDir = nullptr;
    const SpawnOptions* options = nullptr;
    pid_t parent = -1;
    int report = -1; // close-on-exec pipe: carries errno when the program did not start
};

[[noreturn]] void FailInChild(const ChildPlan& plan, int error) {
    [[maybe_unused]] const ssize_t ignored = ::write(plan.report, &error, sizeof error);
    ::_exit(127);
}

void RedirectInChild(const ChildPlan& plan, int from, int stream, int nullMode) {
    if (from == kSpawnInherit) {
        return;
    }
    if (from == kSpawnNull) {
        const int null = ::open("/dev/null", nullMode);
        if (null < 0) {
            FailInChild(plan, errno);
        }
        if (null != stream) {
            if (::dup2(null, stream) < 0) {
                FailInChild(plan, errno);
            }
            ::close(null);
        }
        return;
    }
    // dup2 onto itself keeps close-on-exec; the child's own stream must lose it.
    if (from == stream ? ::fcntl(stream, F_SETFD, 0) < 0 : ::dup2(from, stream) < 0) {
        FailInChild(plan, errno);
    }
}

// Nothing beyond the descriptors below `first` reaches the program.
void CloseOnExecFrom(int first) {
    if (::close_range(static_cast<unsigned>(first), ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
        return;
    }
    rlimit limit{};
    const int top = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                        ? static_cast<int>(limit.rlim_cur)
                        : 65536;
    for (int fd = first; fd < top; ++fd) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

[[noreturn]] void RunChild(const ChildPlan& plan) {
    // The parent is the thread that forked: the caller waits for the child, so it outlives it
    // unless the process dies, and then the child goes with it.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        FailInChild(plan, errno);
    }
    // The parent may have died before the request was made; nobody is left to report to.
    if (::getppid() != plan.parent) {
        ::_exit(127);
    }
    if (plan.options->ownProcessGroup && ::setpgid(0, 0) != 0) {
        FailInChild(plan, errno);
    }
    // Default handling for every signal, then none blocked (the caller blocks the ending
    // signals, the network code ignores SIGPIPE).
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) {
            ::sigaction(signal, &byDefault, nullptr);
        }
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    RedirectInChild(plan, plan.options->input, 0, O_RDONLY);
    RedirectInChild(plan, plan.options->output, 1, O_WRONLY);
    RedirectInChild(plan, plan.options->errors, 2, O_WRONLY);
    RedirectInChild(plan, plan.options->passOn, 3, O_RDWR);
    CloseOnExecFrom(plan.options->passOn >= 0 ? 4 : 3);
    if (plan.workDir != nullptr && ::chdir(plan.workDir) != 0) {
        FailInChild(plan, errno);
    }
    int error = ENOENT;
    for (const std::string& candidate : plan.candidates) {
        ::execve(candidate.c_str(), plan.args, plan.envp);
        // As a PATH search does: a file found but not executable is said over a later miss.
        if (error != EACCES) {
            error = errno;
        }
    }
    FailInChild(plan, error);
}

// The places a PATH search tries, in order, worked out before the fork.
std::vector<std::string> PathCandidates(const std::string& program) {
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/bin:/usr/bin";
    std::vector<std::string> candidates;
    std::size_t from = 0;
    for (;;) {
        const std::size_t colon = folders.find(':', from);
        std::string folder = folders.substr(from, colon - from);
        candidates.push_back((folder.empty() ? std::string(".") : folder) + "/" + program);
        if (colon == std::string::npos) {
            return candidates;
        }
        from = colon + 1;
    }
}

// fork and exec for a child that asks to die with its parent, which posix_spawn cannot do.
// -1 when it could not be started; a child whose program did not start is collected here.
pid_t ForkAndExec(ChildPlan& plan) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return -1;
    }
    // Above the standard streams and the descriptor passed on, so that no redirection in
    // the child replaces it.
    if (report[1] < 4) {
        const int moved = ::fcntl(report[1], F_DUPFD_CLOEXEC, 4);
        ::close(report[1]);
        if (moved < 0) {
            ::close(report[0]);
            return -1;
        }
        report[1] = moved;
    }
    plan.report = report[1];
    plan.parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        RunChild(plan);
    }
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return -1;
    }
    int error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got > 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) == -1 && errno == EINTR) {
        }
        errno = error;
        return -1;
    }
    return pid;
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
    ChildPlan plan;
    if (options.endWithCaller) {
        plan.candidates = searchPath ? PathCandidates(program) : std::vector<std::string>{program};
        plan.args = args.data();
        plan.envp = envp;
        plan.workDir = options.workDir.empty() ? nullptr : options.workDir.c_str();
        plan.options = &options;
    } else if (!setup.Prepare(options)) {
        return -1;
    }
    pid_t pid = -1;
    // Held across the start, so that a process that ends meanwhile knows each group it leaves.
    const std::lock_guard lock(groupsMutex);
    if (spawningStopped) {
        return -1;
    }
    if (options.endWithCaller) {
        pid = ForkAndExec(plan);
    } else if ((searchPath ? posix_spawnp(&pid, program.c_str(), setup.Actions(), setup.Attr(),
                                          args.data(), envp)
                           : posix_spawn(&pid, program.c_str(), setup.Actions(), setup.Attr(),
                                         args.data(), envp)) != 0) {
        return -1;
    }
    if (pid < 0) {
        return -1;
    }
    if (options.ownProcessGroup) {
        startedGroups.push_back(pid);
    }
    return pid;
}

std::optional<ChildEnd> TryCollectEnd(pid_t pid) {
    const std::optional<ChildEnd> end = EndedStatus(pid, WNOHANG);
    if (end && end->exitCode >= 0) {
        Collect(pid);
    }
    return end;
}

std::optional<int> TryCollectExit(pid_t pid) {
    const std::optional<ChildEnd> end = TryCollectEnd(pid);
    return end ? std::optional<int>(end->exitCode) : std::nullopt;
}

void CollectWhenEnded(pid_t pid) {
    if (pid <= 0) {
        return;
    }
    std::thread([pid] {
        if (EndedStatus(pid, 0).value_or(ChildEnd{}).exitCode >= 0) {
            Collect(pid);
        }
    }).detach();
}

void StopSpawning() {
    const std::lock_guard lock(groupsMutex);
    spawningStopped = true;
}

bool SpawningStopped() {
    const std::lock_guard lock(groupsMutex);
    return spawningStopped;
}

void SignalStartedGroups(int signal) {
    const std::lock_guard lock(groupsMutex);
    for (const pid_t group : startedGroups) {
        ::kill(-group, signal);
    }
}

bool StartedGroupLeadersRun() {
    const std::lock_guard lock(groupsMutex);
    return std::any_of(startedGroups.begin(), startedGroups.end(),
                       [](pid_t group) { return !EndedStatus(group, WNOHANG).has_value(); });
}

} // namespace kurofel
