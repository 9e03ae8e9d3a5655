// The worker that opens web pages and local pages for the main window, so that a slow
// browser start never holds the window up. The window only puts an address into the single
// slot; the worker takes it within one pause and hands it to the opener. An address put in
// while another still waits replaces it.
#pragma once

#include "mainwindow/UrlSlot.h"
#include <functional>
#include <mutex>
#include <stop_token>

#include <string>
// Core sources take the durations from <thread>: <chrono> holds text CP932 lacks.
#include <thread>

namespace kurofel {

class TJumpHomepage : public UrlSlot {
public:
    // Opens an address (UTF-8); its failure is not reported.
    using Opener = std::function<void(const std::string& url)>;
    // The pause after each look at the slot; it returns early once `stop` is requested.
    using Pause = std::function<void(std::stop_token stop)>;

    static constexpr std::chrono::milliseconds kInterval{2000};

    // Opens through ShellOpen, pausing kInterval.
    TJumpHomepage();
    TJumpHomepage(Opener opener, Pause pause);
    // Stops the worker and waits for it; an address still in the slot is dropped.
    ~TJumpHomepage() override;
    TJumpHomepage(const TJumpHomepage&) = delete;
    TJumpHomepage& operator=(const TJumpHomepage&) = delete;

    // Puts `url` (UTF-8) into the slot in place of what waits there.
    void SetURL(std::string url) override;

    // A pause that waits on a condition variable for `interval` or until stopped.
    static Pause ConditionPause(std::chrono::milliseconds interval);

private:
    void Run(std::stop_token stop);
    // Empties the slot and gives what it held.
    std::string TakeURL();

    std::mutex mutex_;
    std::string url_;
    Opener opener_;
    Pause pause_;
    // Last, so that it starts when everything it reads is there and stops before it goes.
    std::jthread thread_;
};

} // namespace kurofel
