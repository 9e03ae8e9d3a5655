// The local wall clock, injectable so that dates ("today", log times) and the pacing of
// progress texts are deterministic in tests.
#pragma once

#include "common/DateTime.h"

namespace kurofel {

class Clock {
public:
    virtual ~Clock() = default;
    // Local date and time now.
    virtual TDateTime Now() const = 0;
    // Seconds on a clock that never goes back, for intervals. The default reads Now(), so a
    // test clock that only moves Now() moves this too.
    virtual double SteadySeconds() const { return Now().Value * 86400.0; }
};

// The real local clock.
const Clock& SystemClock();

} // namespace kurofel
