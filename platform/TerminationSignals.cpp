#include "platform/TerminationSignals.h"

#include "platform/Spawn.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kurofel {

namespace {

constexpr double kTermGraceSeconds = 2.0;

// The signal being handled, 0 before one came.
std::atomic<int> endingSignal{0};

double MonotonicSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Whether anything of the group is still there. The leader is collected first: it is this
// process's child, and as an uncollected zombie it would keep the group alive to the end.
bool GroupRemains(pid_t group) {
    int status = 0;
    ::waitpid(group, &status, WNOHANG);
    return ::kill(-group, 0) == 0 || errno != ESRCH;
}

[[noreturn]] void EndWithGroups(int signal) {
    endingSignal.store(signal);
    const std::vector<pid_t> groups = StopSpawning();
    for (const pid_t group : groups) {
        ::kill(-group, SIGTERM);
    }
    const double until = MonotonicSeconds() + kTermGraceSeconds;
    for (const pid_t group : groups) {
        while (GroupRemains(group) && MonotonicSeconds() < until) {
            ::poll(nullptr, 0, 10);
        }
        ::kill(-group, SIGKILL);
    }
    // No exit handlers: the main thread may be anywhere in its work.
    ::_exit(128 + signal);
}

} // namespace

void EndStartedGroupsOnSignal() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) {
        return;
    }
    std::thread([signals] {
        int signal = 0;
        while (sigwait(&signals, &signal) != 0) {
        }
        EndWithGroups(signal);
    }).detach();
}

void AwaitEndBySignal() {
    if (endingSignal.load() == 0) {
        return;
    }
    // The signal thread calls _exit once the groups are gone; this thread has the signals
    // blocked, so nothing wakes it before.
    for (;;) {
        ::pause();
    }
}

} // namespace kurofel
