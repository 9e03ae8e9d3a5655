// One running instance per name: an exclusive lock on "<runtime dir>/<name>.lock" that the
// process keeps until it ends or releases it. The main program uses "kurofel", the plug-ins
// "KurofelPlugIn".
#pragma once

#include "platform/FileLockProbe.h"

#include <string>
#include <string_view>

namespace kurofel {

// The lock that lets one plug-in run at a time, and that the import holds while it reads
// what the plug-ins wrote.
inline constexpr std::string_view kPlugInMutexName = "KurofelPlugIn";

// The exit status of a plug-in's download run that did not start because another plug-in
// process (a settings window, say) holds that lock: it read and wrote nothing, and the update
// that started it has not been done. 75 is the "try again later" of sysexits.h.
inline constexpr int kPlugInBusyExitCode = 75;

// The error line of a lock that cannot be had at all: no runtime folder can be made (each
// place tried is named with what stands in its way), or its lock file cannot be opened.
std::string LockUnavailableText(std::string_view name);

// Pauses a random 0 to pauseRangeMs - 1 milliseconds, so that instances started together do
// not test at the same instant, then tries to take the lock. True when this process took it
// and keeps it; false when another process (or this one, by an earlier call) holds it, or when
// the lock file cannot be made. A process keeps at most one lock: a new one replaces it.
// KUROFEL_START_PAUSE_MS shortens the range (PauseMs): the test programs set 0, so that their
// many starts of the programs wait for nothing.
bool IsFirstInstance(std::string_view name, int pauseRangeMs = 1000);

// Gives the kept lock up, if there is one.
void ReleaseAppMutex();

// Whether a process (this one too) holds the lock `name` now, seen without taking it, so that
// a program that tries the lock meanwhile is never turned away (FlockState). Unknown when
// there is no folder for the lock.
FileLockState InstanceLockState(std::string_view name);

// The same lock taken for a while by code that must keep the named programs out (the import
// keeps the plug-ins from appending to the file it reads). It opens the lock file on its own,
// so it neither replaces nor frees the lock IsFirstInstance keeps, and it conflicts with that
// lock in this process as in any other.
class ScopedInstanceLock {
public:
    explicit ScopedInstanceLock(std::string_view name);
    ScopedInstanceLock(const ScopedInstanceLock&) = delete;
    ScopedInstanceLock& operator=(const ScopedInstanceLock&) = delete;
    ~ScopedInstanceLock();

    // Takes the lock without waiting; true when it is held (also when it was held already).
    bool TryLock();
    bool Held() const { return fd_ >= 0; }
    // Whether the last TryLock failed because the lock cannot be had at all (no runtime
    // folder, a lock file that cannot be opened) rather than because another holds it: a
    // wait for it would never end.
    bool Unavailable() const { return unavailable_; }
    void Release();

private:
    std::string name_;
    int fd_ = -1;
    bool unavailable_ = false;
};

} // namespace kurofel
