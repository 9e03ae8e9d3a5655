/*
 * Reads CLOCK_MONOTONIC, either as fractional seconds or as whole milliseconds with the
 * nanoseconds truncated.
 */
#include "platform/MonotonicClock.h"

#include <ctime>

namespace kurofel {

double MonotonicSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

long long MonotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // E.g. 2 s and 999999999 ns give 2999 ms.
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace kurofel
