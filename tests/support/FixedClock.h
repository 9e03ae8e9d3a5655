// A clock that stands still until a test moves it, or that moves on by a step at every
// reading.
#pragma once

#include "common/Clock.h"
#include "common/DateTime.h"

namespace kurofel::test {

class FixedClock final : public Clock {
public:
    explicit FixedClock(TDateTime now = EncodeDate(2026, 12, 14)) : now_(now) {}
    // Local date and time, e.g. FixedClock::At(2003, 10, 15, 12, 34, 56).
    static FixedClock At(int year, int month, int day, int hour = 0, int minute = 0,
                         int second = 0) {
        return FixedClock(TDateTime(EncodeDate(year, month, day).Value +
                                    EncodeTime(hour, minute, second, 0).Value));
    }

    TDateTime Now() const override {
        now_.Value += step_ / 86400.0;
        return now_;
    }
    void Set(TDateTime now) { now_ = now; }
    void AdvanceSeconds(double seconds) { now_.Value += seconds / 86400.0; }
    // From now on each reading first moves the clock on by `seconds`: time passes between
    // any two readings, as when every step of a loop is slow.
    void AdvanceOnEachReading(double seconds) { step_ = seconds; }

private:
    mutable TDateTime now_;
    double step_ = 0;
};

} // namespace kurofel::test
