#include "plugins/core/HttpFetch.h"

#include "common/Exceptions.h"
#include "platform/Fd.h"
#include "platform/cp932.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <time.h>
#include <unistd.h>

namespace kurofel {
namespace {

constexpr std::string_view kAborted = "Aborted";
constexpr std::string_view kTimedOut = "Timeout";
constexpr std::string_view kEmptyDocument = "Empty document";
// libcurl hands over at most this much per write call; larger blocks mean fewer writes.
constexpr long kReceiveBuffer = 128 * 1024;
// The loop looks at the clock at least this often while nothing happens.
constexpr long kLongestPollMs = 1000;

long NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of one transfer, shared with libcurl's callbacks.
struct Transfer {
    int fd = -1;
    std::int64_t bytes = 0;
    std::int64_t maxBytes = 0;
    bool tooLarge = false;
    int writeError = 0;
    long lastActivityMs = 0;
    std::string reason;
    const std::function<void(std::int64_t)>* onData = nullptr;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    t.lastActivityMs = NowMs();
    if (t.bytes + static_cast<std::int64_t>(length) > t.maxBytes) {
        t.tooLarge = true;
        return 0;
    }
    t.writeError = WriteAll(t.fd, std::string_view(data, length));
    if (t.writeError != 0) {
        return 0;
    }
    t.bytes += static_cast<std::int64_t>(length);
    if (t.onData != nullptr && *t.onData) {
        (*t.onData)(t.bytes);
    }
    return length;
}

// Keeps the reason phrase of the latest status line ("HTTP/1.1 404 Not Found").
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    t.lastActivityMs = NowMs();
    std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            line.remove_suffix(1);
        }
        const std::size_t code = line.find(' ');
        const std::size_t phrase = code == std::string_view::npos ? code : line.find(' ', code + 1);
        t.reason = phrase == std::string_view::npos ? "" : std::string(line.substr(phrase + 1));
    }
    return length;
}

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void Add(const std::string& header) {
        if (curl_slist* grown = curl_slist_append(list, header.c_str())) {
            list = grown;
        }
    }
};

} // namespace

HttpFetch::HttpFetch() {
    InitCurlOnce();
    multi_ = curl_multi_init();
}

HttpFetch::~HttpFetch() {
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void HttpFetch::Abort() {
    abort_ = true;
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void HttpFetch::ResetAbort() {
    abort_ = false;
}

HttpFetchResult HttpFetch::Get(const std::string& url, const std::filesystem::path& file,
                               const HttpFetchOptions& options,
                               const std::function<void(std::int64_t)>& onData) {
    Transfer t;
    t.fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (t.fd < 0) {
        const int error = errno;
        throw EInOutError("cannot create " + cp932::FromUtf8(file.string()) + ": " +
                          std::strerror(error));
    }
    t.maxBytes = options.MaxBytes;
    t.onData = &onData;
    t.lastActivityMs = NowMs();

    HttpFetchResult result;
    auto* multi = static_cast<CURLM*>(multi_);
    CURL* easy = multi == nullptr ? nullptr : curl_easy_init();
    bool finished = false;
    CURLcode code = CURLE_OK;
    std::string failure;
    HeaderList headers;
    if (easy == nullptr) {
        failure = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
    } else {
        headers.Add("Accept: " + options.Accept);
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, options.MaxRedirects);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, options.UserAgent.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);
        // An explicit value, empty ones included, keeps libcurl away from http_proxy,
        // no_proxy and the like.
        curl_easy_setopt(easy, CURLOPT_PROXY, options.Proxy.c_str());
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(options.MaxBytes));
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
        if (options.Cookies) {
            // A fresh handle with the engine on and nothing loaded: the cookies live as
            // long as this request.
            curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
        }

        if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
            failure = curl_easy_strerror(CURLE_FAILED_INIT);
        }
        while (failure.empty() && !finished) {
            if (abort_) {
                failure = kAborted;
                break;
            }
            int running = 0;
            if (const CURLMcode mc = curl_multi_perform(multi, &running); mc != CURLM_OK) {
                failure = curl_multi_strerror(mc);
                break;
            }
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                    code = message->data.result;
                    finished = true;
                }
            }
            if (finished) {
                break;
            }
            const long remaining = options.IdleTimeoutMs - (NowMs() - t.lastActivityMs);
            if (remaining <= 0) {
                failure = kTimedOut;
                break;
            }
            curl_multi_poll(multi, nullptr, 0,
                            static_cast<int>(std::min(remaining, kLongestPollMs)), nullptr);
        }
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        result.StatusCode = static_cast<int>(status);
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
    }
    if (::close(t.fd) != 0 && t.writeError == 0 && finished) {
        t.writeError = errno;
    }

    if (!failure.empty()) {
        result.Reason = failure;
    } else if (t.tooLarge) {
        result.Reason = curl_easy_strerror(CURLE_FILESIZE_EXCEEDED);
    } else if (t.writeError != 0) {
        result.Reason = std::strerror(t.writeError);
    } else if (code == CURLE_HTTP_RETURNED_ERROR) {
        result.Reason = t.reason;
    } else if (code != CURLE_OK) {
        result.Reason = curl_easy_strerror(code);
    } else if (result.StatusCode < 200 || result.StatusCode > 299) {
        result.Reason = t.reason;
    } else if (t.bytes == 0) {
        result.Reason = kEmptyDocument;
    } else {
        result.Bytes = t.bytes;
        return result;
    }
    result.EndedEarly = result.StatusCode >= 200 && result.StatusCode <= 299;
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return result;
}

} // namespace kurofel
