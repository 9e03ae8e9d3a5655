// One HTTP GET into one file on libcurl's multi interface, with an idle time-out counted
// from the last byte received and an abort that another thread can raise at any moment.
// The plug-ins fetch every list page and item document through it.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace kurofel {

struct HttpFetchOptions {
    std::string UserAgent;
    std::string Accept;
    // "host:port" of an HTTP proxy; empty for a direct connection (the environment's
    // proxy variables are never consulted).
    std::string Proxy;
    // The longest silence, from the start of the request (name lookup and connect
    // included) and after every byte received.
    long IdleTimeoutMs = 60000;
    // A larger document fails.
    std::int64_t MaxBytes = 20 * 1024 * 1024;
    // Cookies the server sets are sent back within this request (on its redirects) and
    // forgotten afterwards; false never sends any.
    bool Cookies = false;
    long MaxRedirects = 5;
};

struct HttpFetchResult {
    // Bytes stored in the file; 0 on any failure, the file then being deleted.
    std::int64_t Bytes = 0;
    // The last HTTP status received, 0 when none came.
    int StatusCode = 0;
    // The status line's reason phrase of an error status, or what else went wrong.
    std::string Reason;
    // The server answered with success but its document did not arrive whole: the
    // connection closed before the announced length or the end of the chunks, the transfer
    // stalled or was aborted, or nothing came at all.
    bool EndedEarly = false;
};

class HttpFetch {
public:
    HttpFetch();
    ~HttpFetch();
    HttpFetch(const HttpFetch&) = delete;
    HttpFetch& operator=(const HttpFetch&) = delete;

    // Fetches an http or https URL into `file`, which is created anew (never through a
    // symbolic link). Success is a 2xx answer with at least one byte that arrived whole
    // (a body shorter than its Content-Length fails); redirects are
    // followed up to MaxRedirects, to http and https only; TLS certificates are verified.
    // `onData` gets the number of body bytes received so far after every block. A file
    // that cannot be created raises EInOutError; every other failure is in the result.
    HttpFetchResult Get(const std::string& url, const std::filesystem::path& file,
                        const HttpFetchOptions& options,
                        const std::function<void(std::int64_t)>& onData = {});

    // Ends the running Get at once (it fails with "Aborted"), and every later one until
    // ResetAbort. Safe from any thread.
    void Abort();
    void ResetAbort();

private:
    void* multi_;
    std::atomic<bool> abort_{false};
};

} // namespace kurofel
