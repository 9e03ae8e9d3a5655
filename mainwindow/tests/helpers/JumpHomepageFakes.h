// A pause of the URL worker that the test ends step by step, and an opener that records
// what it is given, so that the worker's tests wait on events, never on the clock.
#pragma once

#include "mainwindow/JumpHomepage.h"

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace kurofel::test {

// Bounds the waits for the worker, so that a broken worker fails the test instead of hanging.
constexpr auto kGenerous = std::chrono::seconds(60);

// The worker's pause, ended by the test one step at a time.
class SteppedPause {
public:
    TJumpHomepage::Pause Pause() {
        return [this](std::stop_token stop) {
            std::unique_lock lock(mutex_);
            const int pass = ++entered_;
            changed_.notify_all();
            changed_.wait(lock, stop, [&] { return released_ >= pass; });
        };
    }
    // Waits until the worker has begun its `pass`-th pause; false when it never does.
    bool WaitForPause(int pass) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kGenerous, [&] { return entered_ >= pass; });
    }
    // Ends the pause the worker is in.
    void Advance() {
        const std::lock_guard lock(mutex_);
        ++released_;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    int entered_ = 0;
    int released_ = 0;
};

class RecordingOpener {
public:
    TJumpHomepage::Opener Opener() {
        return [this](const std::string& url) {
            const std::lock_guard lock(mutex_);
            if (url == "throw") {
                throw std::runtime_error("no browser");
            }
            opened_.push_back(url);
        };
    }
    std::vector<std::string> Opened() {
        const std::lock_guard lock(mutex_);
        return opened_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> opened_;
};

} // namespace kurofel::test
