// The requests the window makes of a running download: Stop, Skip, Pause and Resume.
// The window's handlers only set them (and abort the request in progress); the run tests
// them at its own steps, and a pause holds the run at the next such test.
#pragma once

#include "plugins/core/PlugInProgress.h"

#include <condition_variable>
#include <functional>
#include <mutex>

namespace kurofel {

class HttpFetch;

class TPlugInFlags {
public:
    // `showButtons` gets the buttons' new state after every change (under the flags' lock,
    // so the states arrive in the order they were made).
    explicit TPlugInFlags(std::function<void(const PlugInButtons&)> showButtons);

    // --- the window's side, from any thread
    // Stop pressed: the run ends at its next test, the request in progress is aborted, a
    // pause ends and all four buttons are disabled.
    void RequestStop();
    // The window closes: as Stop, and a run that starts afterwards is stopped too.
    void RequestClose();
    // Skip pressed: the request in progress is aborted and a pause ends. While an earlier
    // Skip is still set (the run has not cleared it), no request is aborted again.
    void RequestSkip();
    // Pause pressed: false, with nothing changed, once Stop or Skip has been requested or
    // the run has ended.
    bool RequestPause();
    // Resume pressed.
    void Resume();

    // --- the run's side
    // Stop and Skip start out cleared (Stop stays once the window is closing).
    void StartRun();
    // Disables the four buttons for good.
    void FinishRun();
    // The run's tests; each first waits while the run is paused.
    bool StopRequested();
    bool SkipRequested();
    void ClearSkip();
    void WaitWhilePaused();
    // Sleeps `ms` milliseconds or until Stop or Skip is requested.
    void Sleep(int ms);

    // Registers the fetch about to run so that Stop and Skip can abort it; false, with
    // nothing registered, when Stop is requested.
    bool BeginRequest(HttpFetch& fetch);
    void EndRequest();

private:
    void ShowButtons();
    bool PauseHolds() const { return paused_ && !stop_ && !skip_; }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void(const PlugInButtons&)> showButtons_;
    bool stop_ = false;
    bool closing_ = false;
    bool skip_ = false;
    bool paused_ = false;
    bool finished_ = false;
    HttpFetch* request_ = nullptr;
};

} // namespace kurofel
