/*
 * Each round asks the caller first, then lets libcurl do the work it can. It then reads libcurl's
 * messages and sleeps in curl_multi_poll until there is activity, a wakeup, or waitMs has passed.
 */
#include "common/CurlTransfer.h"

#include <mutex>

namespace kurofel {

void InitCurlOnce() {
    static std::once_flag once;
    // call_once makes concurrent first callers wait for the single initialisation.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlTransferEnd RunCurlTransfer(CURLM* multi, CURL* easy,
                                const std::function<CurlPause()>& between) {
    CurlTransferEnd end;
    for (;;) {
        const CurlPause pause = between();
        if (!pause.failure.empty()) {
            end.failure = pause.failure;
            return end;
        }
        int running = 0;
        if (const CURLMcode mc = curl_multi_perform(multi, &running); mc != CURLM_OK) {
            end.failure = curl_multi_strerror(mc);
            return end;
        }
        int left = 0;
        // Every queued message is read. Messages for other handles on the same multi are consumed
        // here and ignored.
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                end.code = message->data.result;
                end.finished = true;
            }
        }
        if (end.finished) {
            return end;
        }
        // A waitMs of 0 makes this poll return at once, so the loop turns again without sleeping.
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(pause.waitMs), nullptr);
    }
}

} // namespace kurofel
