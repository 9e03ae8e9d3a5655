// The local wall clock, injectable so that dates ("today", log times) are
// deterministic in tests.
#pragma once

#include "common/DateTime.h"

namespace kurofel {

class Clock {
public:
    virtual ~Clock() = default;
    // Local date and time now.
    virtual TDateTime Now() const = 0;
};

// The real local clock.
const Clock& SystemClock();

} // namespace kurofel
