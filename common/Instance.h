// One running instance per name: an exclusive lock on "<runtime dir>/<name>.lock" that the
// process keeps until it ends or releases it. The main program uses "kurofel", the plug-ins
// "KurofelPlugIn".
#pragma once

#include <string_view>

namespace kurofel {

// Pauses a random 0 to pauseRangeMs - 1 milliseconds, so that instances started together do
// not test at the same instant, then tries to take the lock. True when this process took it
// and keeps it; false when another process (or this one, by an earlier call) holds it, or when
// the lock file cannot be made. A process keeps at most one lock: a new one replaces it.
bool IsFirstInstance(std::string_view name, int pauseRangeMs = 1000);

// Gives the kept lock up, if there is one.
void ReleaseAppMutex();

} // namespace kurofel
