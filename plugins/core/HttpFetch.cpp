#include "plugins/core/HttpFetch.h"

#include "common/CurlTransfer.h"
#include "common/Exceptions.h"
#include "common/SystemErrorText.h"
#include "platform/Fd.h"
#include "platform/cp932.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace kurofel {
namespace {

constexpr std::string_view kAborted = "Aborted";
constexpr std::string_view kTimedOut = "Timeout";
constexpr std::string_view kEmptyDocument = "Empty document";
// libcurl hands over at most this much per write call; larger blocks mean fewer writes.
constexpr long kReceiveBuffer = 128 * 1024;
// The loop looks at the clock at least this often while nothing happens.
constexpr long kLongestPollMs = 1000;

// State of one transfer, shared with libcurl's callbacks.
struct Transfer {
    int fd = -1;
    std::int64_t bytes = 0;
    std::int64_t maxBytes = 0;
    bool tooLarge = false;
    int writeError = 0;
    long long lastActivityMs = 0;
    std::string reason;
    const std::function<void(std::int64_t)>* onData = nullptr;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    t.lastActivityMs = MonotonicMs();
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
    t.lastActivityMs = MonotonicMs();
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

// How a request ended before its outcome is judged, with the last HTTP status.
struct TransferEnd : CurlTransferEnd {
    long status = 0;
};

int CreateTargetFile(const std::filesystem::path& file) {
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        throw EInOutError("ファイル " + cp932::FromUtf8(file.string()) +
                          " を作成できません: " + SystemErrorText(error));
    }
    return fd;
}

void SetRequestOptions(CURL* easy, const std::string& url, const HttpFetchOptions& options,
                       const HeaderList& headers, Transfer& t) {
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
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.MaxBytes));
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
}

// Drives the added handle until it finishes, the abort is raised, libcurl fails or nothing
// has arrived for the idle time-out.
void RunTransfer(CURLM* multi, CURL* easy, const std::atomic<bool>& aborted, long idleTimeoutMs,
                 const Transfer& t, TransferEnd& end) {
    static_cast<CurlTransferEnd&>(end) = RunCurlTransfer(multi, easy, [&]() -> CurlPause {
        if (aborted) {
            return {std::string(kAborted)};
        }
        const long long remaining = idleTimeoutMs - (MonotonicMs() - t.lastActivityMs);
        if (remaining <= 0) {
            return {std::string(kTimedOut)};
        }
        return {{}, static_cast<long>(std::min<long long>(remaining, kLongestPollMs))};
    });
}

// One request on its own easy handle, from setting it up to taking it off the multi handle.
TransferEnd Perform(CURLM* multi, const std::string& url, const HttpFetchOptions& options,
                    const std::atomic<bool>& aborted, Transfer& t) {
    TransferEnd end;
    CURL* easy = multi == nullptr ? nullptr : curl_easy_init();
    if (easy == nullptr) {
        end.failure = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
        return end;
    }
    HeaderList headers;
    headers.Add("Accept: " + options.Accept);
    SetRequestOptions(easy, url, options, headers, t);
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        end.failure = curl_easy_strerror(CURLE_FAILED_INIT);
    } else {
        RunTransfer(multi, easy, aborted, options.IdleTimeoutMs, t, end);
    }
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &end.status);
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    return end;
}

// Why the request failed, in the order the causes are told apart; nothing for a document
// that arrived whole.
std::optional<std::string> FailureReason(const TransferEnd& end, const Transfer& t) {
    if (!end.failure.empty()) {
        return end.failure;
    }
    if (t.tooLarge) {
        return curl_easy_strerror(CURLE_FILESIZE_EXCEEDED);
    }
    if (t.writeError != 0) {
        return std::strerror(t.writeError);
    }
    if (end.code == CURLE_HTTP_RETURNED_ERROR) {
        return t.reason;
    }
    if (end.code != CURLE_OK) {
        return curl_easy_strerror(end.code);
    }
    if (end.status < 200 || end.status > 299) {
        return t.reason;
    }
    if (t.bytes == 0) {
        return std::string(kEmptyDocument);
    }
    return std::nullopt;
}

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
    t.fd = CreateTargetFile(file);
    t.maxBytes = options.MaxBytes;
    t.onData = &onData;
    t.lastActivityMs = MonotonicMs();

    const TransferEnd end = Perform(static_cast<CURLM*>(multi_), url, options, abort_, t);
    if (::close(t.fd) != 0 && t.writeError == 0 && end.finished) {
        t.writeError = errno;
    }

    HttpFetchResult result;
    result.StatusCode = static_cast<int>(end.status);
    std::optional<std::string> failure = FailureReason(end, t);
    if (!failure) {
        result.Bytes = t.bytes;
        return result;
    }
    result.Reason = std::move(*failure);
    result.EndedEarly = result.StatusCode >= 200 && result.StatusCode <= 299;
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return result;
}

} // namespace kurofel
