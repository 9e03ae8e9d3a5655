#include "common/Clock.h"

#include "platform/MonotonicClock.h"

#include <ctime>

namespace kurofel {
namespace {

class LocalClock final : public Clock {
public:
    TDateTime Now() const override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        std::tm tm{};
        localtime_r(&ts.tv_sec, &tm);
        const auto ms = static_cast<int>(ts.tv_nsec / 1000000);
        TDateTime date;
        TDateTime time;
        TryEncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, date);
        TryEncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec, ms, time);
        return TDateTime(date.Value + time.Value);
    }

    // The wall clock may be set back; an interval measured across that must not grow.
    double SteadySeconds() const override { return MonotonicSeconds(); }
};

} // namespace

const Clock& SystemClock() {
    static const LocalClock clock;
    return clock;
}

} // namespace kurofel
