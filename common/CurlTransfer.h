// One libcurl easy handle driven to its end on a multi handle, from the caller's own loop:
// the HTTP fetches and the mail connections share it, each with its own reasons to stop
// waiting (an abort, an idle time-out, the user's cancel) and its own work between waits.
#pragma once

#include "platform/MonotonicClock.h"

#include <curl/curl.h>
#include <functional>
#include <string>

namespace kurofel {

// curl_global_init, once per process, before the first handle is made.
void InitCurlOnce();

// What the caller decides before each wait: stop with `failure`, or let libcurl sleep at
// most `waitMs` (a curl_multi_wakeup ends the sleep early).
struct CurlPause {
    std::string failure;
    long waitMs = 0;
};

// How the loop ended: a failure the caller gave, or libcurl's result once the handle
// finished.
struct CurlTransferEnd {
    std::string failure;
    bool finished = false;
    CURLcode code = CURLE_OK;
};

// Runs `easy`, already added to `multi`, until it finishes, `between` returns a failure
// or libcurl itself fails. `between` runs before every round.
CurlTransferEnd RunCurlTransfer(CURLM* multi, CURL* easy,
                                const std::function<CurlPause()>& between);

} // namespace kurofel
