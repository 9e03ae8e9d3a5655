#include "plugins/core/PlugInFlags.h"

#include "plugins/core/HttpFetch.h"

namespace kurofel {

TPlugInFlags::TPlugInFlags(std::function<void(const PlugInButtons&)> showButtons)
    : showButtons_(std::move(showButtons)) {}

void TPlugInFlags::RequestStop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    paused_ = false;
    if (request_ != nullptr) {
        request_->Abort();
    }
    ShowButtons();
    changed_.notify_all();
}

void TPlugInFlags::RequestClose() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    RequestStop();
}

void TPlugInFlags::RequestSkip() {
    std::lock_guard lock(mutex_);
    // A Skip the run has not yet cleared is the same Skip: a second click (a double click,
    // an impatient one) leaves alone the requests the run makes once it knows of the first.
    if (!skip_ && request_ != nullptr) {
        request_->Abort();
    }
    skip_ = true;
    // The paused wait ends on Skip; leaving the flag set would hold the run again as soon
    // as the next list clears Skip.
    paused_ = false;
    ShowButtons();
    changed_.notify_all();
}

bool TPlugInFlags::RequestPause() {
    std::lock_guard lock(mutex_);
    if (stop_ || skip_ || finished_) {
        return false;
    }
    paused_ = true;
    ShowButtons();
    return true;
}

void TPlugInFlags::Resume() {
    std::lock_guard lock(mutex_);
    paused_ = false;
    ShowButtons();
    changed_.notify_all();
}

void TPlugInFlags::StartRun() {
    std::lock_guard lock(mutex_);
    stop_ = closing_;
    skip_ = false;
    finished_ = false;
    ShowButtons();
}

void TPlugInFlags::FinishRun() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    paused_ = false;
    ShowButtons();
}

bool TPlugInFlags::StopRequested() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !PauseHolds(); });
    return stop_;
}

bool TPlugInFlags::SkipRequested() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !PauseHolds(); });
    return skip_;
}

void TPlugInFlags::ClearSkip() {
    std::lock_guard lock(mutex_);
    skip_ = false;
}

void TPlugInFlags::WaitWhilePaused() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !PauseHolds(); });
}

void TPlugInFlags::Sleep(int ms) {
    if (ms <= 0) {
        return;
    }
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stop_ || skip_; });
}

bool TPlugInFlags::BeginRequest(HttpFetch& fetch) {
    std::lock_guard lock(mutex_);
    if (stop_) {
        return false;
    }
    fetch.ResetAbort();
    request_ = &fetch;
    return true;
}

void TPlugInFlags::EndRequest() {
    std::lock_guard lock(mutex_);
    request_ = nullptr;
}

void TPlugInFlags::ShowButtons() {
    PlugInButtons buttons;
    if (finished_ || stop_) {
        buttons = {false, false, false, false};
    } else {
        buttons = {paused_, true, true, !paused_};
    }
    if (showButtons_) {
        showButtons_(buttons);
    }
}

} // namespace kurofel
