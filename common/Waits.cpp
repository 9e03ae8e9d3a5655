#include "common/Waits.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <sched.h>
#include <thread>
#include <utility>

namespace kurofel {

namespace {

std::mutex pumpMutex;
std::function<void()> messagePump;

} // namespace

void SetMessagePump(std::function<void()> pump) {
    std::lock_guard lock(pumpMutex);
    messagePump = std::move(pump);
}

void ProcessMessages() {
    std::function<void()> pump;
    {
        // A copy, so that a handler inside the pump may replace the hook safely.
        std::lock_guard lock(pumpMutex);
        pump = messagePump;
    }
    if (pump) {
        pump();
    }
}

void WaitMinutes(double minutes) {
    const double seconds = minutes * 60.0;
    const auto start = std::chrono::steady_clock::now();
    // Elapsed time is compared as a double so that no end point can overflow the clock.
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() <
           seconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ProcessMessages();
    }
}

void WaitSeconds(double seconds) {
    const double rounds = std::trunc(seconds * 100.0);
    for (double round = 0; round < rounds; round += 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ProcessMessages();
    }
}

void YieldMessages() {
    sched_yield();
    ProcessMessages();
}

int PauseMs(const char* variable, int normalMs) {
    const char* text = std::getenv(variable);
    if (text == nullptr || *text < '0' || *text > '9') {
        return normalMs;
    }
    char* end = nullptr;
    errno = 0;
    const long shorter = std::strtol(text, &end, 10);
    return *end == '\0' && errno == 0 && shorter < normalMs ? static_cast<int>(shorter) : normalMs;
}

} // namespace kurofel
