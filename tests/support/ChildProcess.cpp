/*
 * Starts a child with SpawnProcess, with optional pipes for stdin and for stdout and stderr
 * together, a changed environment, and an optional input file. Reads go through `pending_`:
 * ReadMore appends raw chunks, ReadLine takes lines out of it, and ReadAll drains it. Running and
 * Wait collect the exit status once and keep it in `ended_` and `status_`, and Signal relies on
 * them. The destructor closes stdin, stops a child that still runs, waits for it, and then closes
 * the output pipe.
 */
#include "tests/support/ChildProcess.h"

#include "platform/Fd.h"
#include "platform/MonotonicClock.h"
#include "platform/Spawn.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace kurofel::test {

namespace {

// The milliseconds poll may wait before `deadline`, at least 0.
int MillisecondsUntil(double deadline) {
    // One millisecond is added so poll does not wake just short of the deadline, and the result is
    // capped at INT_MAX. For example, 2.3 ms left gives 3.
    const double left = (deadline - MonotonicSeconds()) * 1000.0;
    return left <= 0 ? 0 : static_cast<int>(std::min(left + 1.0, static_cast<double>(INT_MAX)));
}

std::string NameOf(std::string_view variable) {
    // The text up to the first '='. A string with no '=' is taken whole.
    return std::string(variable.substr(0, variable.find('=')));
}

std::vector<std::string> ChildEnvironment(const ChildOptions& options) {
    // The names from `set` are dropped from the inherited environment too, so each of them
    // replaces the inherited variable. For example, set "PATH=/x" removes the caller's PATH and
    // then appends PATH=/x.
    std::vector<std::string> dropped = options.unset;
    for (const std::string& variable : options.set) {
        dropped.push_back(NameOf(variable));
    }
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::find(dropped.begin(), dropped.end(), NameOf(*entry)) == dropped.end()) {
            environment.emplace_back(*entry);
        }
    }
    environment.insert(environment.end(), options.set.begin(), options.set.end());
    return environment;
}

// The descriptor is reset to -1, so a second call, such as the destructor's after CloseInput, does
// nothing.
void ClosePipe(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, ChildOptions options)
    : stopSignal_(options.stopSignal) {
    SpawnOptions spawn;
    spawn.workDir = options.workDir;
    // The environment list is only built when something is changed.
    if (!options.unset.empty() || !options.set.empty()) {
        spawn.environment = ChildEnvironment(options);
    }

    // The caller's ends are close-on-exec, so no other child holds them open; the child's
    // ends are closed here once it has its own copies.
    int inputEnds[2] = {-1, -1};
    int outputEnds[2] = {-1, -1};
    // An input file takes precedence over `input`, so no stdin pipe is made for it.
    const bool inputPipe = options.inputFile.empty() && options.input == ChildStream::Pipe;
    // stdout and stderr share the one pipe, and both point at its write end.
    const bool outputPipe =
        options.output == ChildStream::Pipe || options.errors == ChildStream::Pipe;
    // If the output pipe fails, the input pipe's ends are closed before the throw. A failed pipe2
    // leaves its own array at -1.
    if ((inputPipe && ::pipe2(inputEnds, O_CLOEXEC) != 0) ||
        (outputPipe && ::pipe2(outputEnds, O_CLOEXEC) != 0)) {
        ClosePipe(inputEnds[0]);
        ClosePipe(inputEnds[1]);
        throw std::runtime_error("pipe");
    }
    toChild_ = inputEnds[1];
    fromChild_ = outputEnds[0];
    const Fd childInput(inputEnds[0]);
    const Fd childOutput(outputEnds[1]);
    // A failed open leaves -1. The spawn below is then skipped, and the constructor throws.
    const Fd inputFile(
        options.inputFile.empty() ? -1 : ::open(options.inputFile.c_str(), O_RDONLY | O_CLOEXEC));
    if (!options.inputFile.empty()) {
        spawn.input = inputFile.Get();
    } else if (inputPipe) {
        spawn.input = childInput.Get();
    } else if (options.input == ChildStream::Discard) {
        spawn.input = kSpawnNull;
    }
    // Pipe and Discard choose a target; Inherit breaks out of the switch and gets kSpawnInherit.
    const auto target = [&](ChildStream stream) {
        switch (stream) {
        case ChildStream::Pipe:
            return childOutput.Get();
        case ChildStream::Discard:
            return kSpawnNull;
        case ChildStream::Inherit:
            break;
        }
        return kSpawnInherit;
    };
    spawn.output = target(options.output);
    spawn.errors = target(options.errors);

    pid_ = options.inputFile.empty() || inputFile.Get() >= 0 ? SpawnProcess(argv, spawn) : -1;
    // Any pid of 0 or below counts as a failed start. Both of the caller's pipe ends are closed,
    // so the object holds nothing when it throws.
    if (pid_ <= 0) {
        ClosePipe(toChild_);
        ClosePipe(fromChild_);
        throw std::runtime_error("cannot start " + (argv.empty() ? std::string() : argv.front()));
    }
}

ChildProcess::~ChildProcess() {
    // Closing stdin first lets a child that reads until end of input stop by itself before any
    // signal is sent.
    CloseInput();
    if (Running()) {
        Signal(stopSignal_);
        // Wait uses its default limit and kills the child if that limit passes.
        Wait();
    }
    ClosePipe(fromChild_);
}

// One successful read is enough to return true. Interrupted poll and read calls are retried, a
// timeout or an error returns false, and a read of 0 bytes (end of output) returns false.
bool ChildProcess::ReadMore(double deadline) {
    if (fromChild_ < 0) {
        return false;
    }
    for (;;) {
        pollfd ready{fromChild_, POLLIN, 0};
        const int polled = ::poll(&ready, 1, MillisecondsUntil(deadline));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t got = ::read(fromChild_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
}

std::string ChildProcess::ReadLine(int seconds) {
    // The deadline is fixed once, so many short reads together still cannot pass `seconds`.
    const double deadline = MonotonicSeconds() + seconds;
    std::size_t end;
    while ((end = pending_.find('\n')) == std::string::npos) {
        if (!ReadMore(deadline)) {
            // On end of output or on timeout, the partial text is returned and `pending_` is
            // emptied. At the end of output this may be an empty string.
            return std::exchange(pending_, {});
        }
    }
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    return line;
}

std::string ChildProcess::ReadAll(int seconds) {
    const double deadline = MonotonicSeconds() + seconds;
    while (ReadMore(deadline)) {
    }
    // Text already held in `pending_` from earlier ReadLine calls is included.
    return std::exchange(pending_, {});
}

bool ChildProcess::Write(std::string_view bytes) {
    // True only when the input pipe is open and WriteAll returns 0.
    return toChild_ >= 0 && WriteAll(toChild_, bytes) == 0;
}

void ChildProcess::CloseInput() {
    ClosePipe(toChild_);
}

void ChildProcess::Signal(int signal) const {
    // Once collected, the number may already belong to another process.
    if (!ended_) {
        ::kill(pid_, signal);
    }
}

bool ChildProcess::Running() {
    if (!ended_ && pid_ > 0) {
        // Once the status has been collected it is cached, because the pid can only be collected
        // once.
        if (const auto status = TryCollectExit(pid_)) {
            ended_ = true;
            status_ = *status;
        }
    }
    return !ended_;
}

int ChildProcess::Wait(int seconds) {
    const double deadline = MonotonicSeconds() + seconds;
    // A descriptor that becomes readable when the child ends, so the wait wakes at once;
    // without one (an old kernel) it looks again every few milliseconds.
    Fd ended(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    while (Running()) {
        const int wait = MillisecondsUntil(deadline);
        // When the time is up, the child is killed and collected with a blocking waitpid, and -1
        // is returned instead of its real status.
        if (wait == 0) {
            Kill();
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            ended_ = true;
            status_ = -1;
            break;
        }
        pollfd ready{ended.Get(), POLLIN, 0};
        ::poll(&ready, 1, ended.Get() >= 0 ? wait : std::min(wait, 5));
    }
    return status_;
}

// The time spent reading comes out of the same budget. For example, if 1500 ms are left, Wait gets
// (1500+999)/1000 = 2 seconds; with none left it gets 0 and kills a child that still runs. If the
// start fails, the result is -1 and the output is empty.
ChildResult RunChild(const std::vector<std::string>& argv, ChildOptions options, int seconds) {
    ChildResult result;
    try {
        const double deadline = MonotonicSeconds() + seconds;
        ChildProcess child(argv, std::move(options));
        result.output = child.ReadAll(seconds);
        result.exitCode = child.Wait((MillisecondsUntil(deadline) + 999) / 1000);
    } catch (const std::runtime_error&) {
        result.exitCode = -1;
    }
    return result;
}

bool ProcessHasEnded(pid_t pid) {
    // A missing stat file means the process is gone, so it counts as ended.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    // The state follows the name, which is in parentheses and may hold anything.
    const std::size_t name = line.rfind(") ");
    return name != std::string::npos && name + 2 < line.size() &&
           (line[name + 2] == 'Z' || line[name + 2] == 'X');
}

} // namespace kurofel::test
