// Waits that keep the window responsive: they sleep in short steps and let the user
// interface handle its pending events between the steps, through a hook the GUI sets.
// Handlers of other events (timers, a Stop button) can therefore run inside any wait.
#pragma once

#include <functional>

namespace kurofel {

// The hook that lets pending window events run (the Qt layer installs one that calls
// processEvents); an empty function removes it. Without a hook the waits only sleep.
void SetMessagePump(std::function<void()> pump);

// Runs the hook once when one is set.
void ProcessMessages();

// Returns once `minutes` have passed on the steady clock, sleeping 100 ms and letting
// events run in between; at once for zero, a negative value or NaN.
void WaitMinutes(double minutes);

// Trunc(seconds * 100) rounds of a 10 ms sleep followed by the event hook, so
// 2.0 gives 200 rounds and 0.004 none.
void WaitSeconds(double seconds);

// Gives up the time slice and lets pending events run; long loops call it once per item.
void YieldMessages();

// A pause of the program that its tests shorten: the environment variable `variable` as a
// whole number of milliseconds when it is set and below `normalMs`, else `normalMs`.
int PauseMs(const char* variable, int normalMs);

} // namespace kurofel
