// A clock that never goes back, for time limits and intervals: the wall clock may be set back
// while a wait runs. (<chrono> does not build with the CP932 execution character set, so the
// libraries read this one.)
#pragma once

namespace kurofel {

double MonotonicSeconds();
long long MonotonicMs();

} // namespace kurofel
