/*
 * Runs a background thread that looks at a one-address slot, hands any address it finds to the
 * opener, then pauses until the next look. The mutex guards only the slot, so SetURL never waits
 * for a browser start. The destructor's stop request cuts the running pause short before the join.
 */
#include "mainwindow/JumpHomepage.h"

#include "common/RunProgram.h"

#include <condition_variable>
#include <exception>
#include <utility>

namespace kurofel {

TJumpHomepage::TJumpHomepage()
    : TJumpHomepage([](const std::string& url) { ShellOpen(url); }, ConditionPause(kInterval)) {}

TJumpHomepage::TJumpHomepage(Opener opener, Pause pause)
    : opener_(std::move(opener)), pause_(std::move(pause)),
      thread_([this](std::stop_token stop) { Run(std::move(stop)); }) {}

TJumpHomepage::~TJumpHomepage() {
    thread_.request_stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void TJumpHomepage::SetURL(std::string url) {
    const std::lock_guard lock(mutex_);
    url_ = std::move(url);
}

std::string TJumpHomepage::TakeURL() {
    const std::lock_guard lock(mutex_);
    // Leaving the slot empty makes each address open at most once; an address set twice before one
    // look opens once.
    return std::exchange(url_, std::string());
}

TJumpHomepage::Pause TJumpHomepage::ConditionPause(std::chrono::milliseconds interval) {
    return [interval](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        // The predicate is always false, so only the interval's end or a stop request ends the
        // wait; spurious wake-ups do not.
        wake.wait_for(lock, stop, interval, [] { return false; });
    };
}

void TJumpHomepage::Run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        const std::string url = TakeURL();
        if (!url.empty()) {
            try {
                opener_(url);
            } catch (const std::exception&) {
                // An address that cannot be opened is dropped like one that was.
            }
        }
        // The pause comes after the open, so the first look happens as soon as the thread starts.
        pause_(stop);
    }
}

} // namespace kurofel
