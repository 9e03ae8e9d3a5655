#include "platform/TerminationSignals.h"

#include "platform/MonotonicClock.h"
#include "platform/Spawn.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace kurofel {

namespace {

constexpr double kTermGraceSeconds = 2.0;

// The signal being handled, 0 before one came.
std::atomic<int> endingSignal{0};

[[noreturn]] void EndWithGroups(int signal) {
    endingSignal.store(signal);
    // From here the leaders stay uncollected, so their groups keep their numbers until the
    // end; the threads that wait for them still learn how they ended.
    StopSpawning();
    SignalStartedGroups(SIGTERM);
    const double until = MonotonicSeconds() + kTermGraceSeconds;
    while (StartedGroupLeadersRun() && MonotonicSeconds() < until) {
        ::poll(nullptr, 0, 10);
    }
    // What a leader left behind in its group, or a leader that would not end.
    SignalStartedGroups(SIGKILL);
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
