#include "notify/MailConnection.h"

#include "common/CurlTransfer.h"
#include "common/TrimBlanks.h"
#include "common/Waits.h"
#include "settings/SettingsReport.h"

#include <algorithm>
#include <array>
#include <sys/socket.h>

namespace kurofel {
namespace {

constexpr std::string_view kTimedOut = "Timeout";
constexpr std::string_view kCancelled = "Cancelled";
// How often window messages run while the server is silent.
constexpr long kPumpIntervalMs = 50;
constexpr std::size_t kLongestReason = 300;
// Commands whose argument is no secret and may reach the trace; any other line sent (AUTH,
// PASS, APOP, the answers of an authentication exchange) is masked.
constexpr std::array<std::string_view, 13> kPlainCommands = {
    "EHLO", "HELO",     "MAIL", "RCPT", "DATA", "QUIT", "RSET",
    "NOOP", "STARTTLS", "CAPA", "STLS", "USER", "LIST"};
constexpr std::array<std::string_view, 3> kSecretCommands = {"PASS", "AUTH", "APOP"};

std::string Verb(std::string_view line) {
    std::string verb(line.substr(0, line.find(' ')));
    std::transform(verb.begin(), verb.end(), verb.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    return verb;
}

std::string MaskedCommand(std::string_view line) {
    const std::string verb = Verb(line);
    if (std::find(kPlainCommands.begin(), kPlainCommands.end(), verb) != kPlainCommands.end()) {
        return std::string(line);
    }
    if (std::find(kSecretCommands.begin(), kSecretCommands.end(), verb) != kSecretCommands.end()) {
        return verb + " ****";
    }
    return "****";
}

// A server's text as one printable ASCII line of bounded length.
std::string OneLine(std::string_view text) {
    std::string line;
    for (const char c : TrimBlanks(text.substr(0, kLongestReason))) {
        const auto byte = static_cast<unsigned char>(c);
        line += byte < 0x20 || byte >= 0x7F ? '?' : c;
    }
    return line;
}

// A reply that reports a failure: SMTP 4xx/5xx, POP3 -ERR.
bool IsErrorReply(std::string_view reply) {
    return !reply.empty() && (reply[0] == '4' || reply[0] == '5' || reply[0] == '-');
}

bool IsHostByte(unsigned char c, bool ipv6) {
    if (ipv6) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
               c == ':' || c == '.';
    }
    return c > 0x20 && c < 0x7F &&
           std::string_view("/@\\?#[]%:").find(static_cast<char>(c)) == std::string_view::npos;
}

} // namespace

// What the trace told about the dialogue so far.
struct MailConnection::Exchange {
    long long lastActivityMs = 0;
    std::string lastCommand;
    // The failure reply to the latest command; the reply to the QUIT after it does not
    // replace it.
    std::string errorReply;
    curl_socket_t socket = CURL_SOCKET_BAD;
    std::vector<std::pair<std::string, std::string>> refused;
    const MailTrace* trace = nullptr;

    void Trace(std::string_view prefix, std::string_view line) {
        if (*trace) {
            (*trace)(std::string(prefix) + std::string(line));
        }
    }

    void Sent(std::string_view line) {
        lastCommand = line;
        if (Verb(line) != "QUIT") {
            errorReply.clear();
        }
        Trace("> ", MaskedCommand(line));
    }

    void Received(std::string_view line) {
        Trace("< ", line);
        // "250-" continues a reply; the line that ends it decides.
        if (line.size() > 3 && line[3] == '-' && line[0] != '-') {
            return;
        }
        const std::string reply = OneLine(line);
        if (!IsErrorReply(reply)) {
            return;
        }
        errorReply = reply;
        if (Verb(lastCommand) == "RCPT") {
            const std::size_t open = lastCommand.find('<');
            const std::size_t close = lastCommand.rfind('>');
            if (open != std::string::npos && close != std::string::npos && close > open) {
                refused.emplace_back(lastCommand.substr(open + 1, close - open - 1), reply);
            }
        }
    }
};

namespace {

int OnTrace(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
    auto& exchange = *static_cast<MailConnection::Exchange*>(user);
    exchange.lastActivityMs = MonotonicMs();
    if (type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT) {
        return 0;
    }
    std::string_view text(data, size);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (type == CURLINFO_HEADER_OUT) {
            exchange.Sent(line);
        } else if (type == CURLINFO_HEADER_IN) {
            exchange.Received(line);
        } else {
            exchange.Trace("* ", line);
        }
    }
    return 0;
}

int OnSocket(void* user, curl_socket_t socket, curlsocktype) {
    static_cast<MailConnection::Exchange*>(user)->socket = socket;
    return CURL_SOCKOPT_OK;
}

} // namespace

long MailTimeoutMs(int timeOutSeconds) {
    const long seconds = timeOutSeconds < 1 ? kTimeOutSecondsRule.def : timeOutSeconds;
    return 2000 * (seconds / 2 + 1);
}

std::optional<std::string> MailServerUrl(std::string_view scheme, std::string_view host, int port,
                                         std::string_view path) {
    host = TrimBlanks(host);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const bool ipv6 = host.find(':') != std::string_view::npos;
    if (host.empty() || !std::all_of(host.begin(), host.end(), [ipv6](char c) {
            return IsHostByte(static_cast<unsigned char>(c), ipv6);
        })) {
        return std::nullopt;
    }
    std::string name(host);
    if (ipv6) {
        name = "[" + name + "]";
    }
    return std::string(scheme) + "://" + name + ":" + std::to_string(port) + "/" +
           std::string(path);
}

MailConnection::MailConnection(const std::string& url, const char* protocols, long timeoutMs,
                               std::function<bool()> cancelRequested, MailTrace trace)
    : timeoutMs_(timeoutMs > 0 ? timeoutMs : MailTimeoutMs(0)),
      cancelRequested_(std::move(cancelRequested)), trace_(std::move(trace)),
      exchange_(std::make_unique<Exchange>()) {
    InitCurlOnce();
    multi_ = curl_multi_init();
    easy_ = curl_easy_init();
    exchange_->trace = &trace_;
    if (easy_ == nullptr) {
        return;
    }
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(easy_, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    // An explicit empty proxy keeps libcurl away from the environment's proxy variables.
    curl_easy_setopt(easy_, CURLOPT_PROXY, "");
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    // One connection per request: it ends with the request, QUIT included.
    curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
    // libcurl waits for the reply to the end of a message (and to QUIT) inside one call,
    // out of reach of the loop below: its own response time-out bounds those waits.
    curl_easy_setopt(easy_, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     std::max(1L, (timeoutMs_ + 999) / 1000));
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer_);
    // The trace is where the server's replies can be read; it is always on and never
    // reaches stderr.
    curl_easy_setopt(easy_, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(easy_, CURLOPT_DEBUGFUNCTION, OnTrace);
    curl_easy_setopt(easy_, CURLOPT_DEBUGDATA, exchange_.get());
    curl_easy_setopt(easy_, CURLOPT_SOCKOPTFUNCTION, OnSocket);
    curl_easy_setopt(easy_, CURLOPT_SOCKOPTDATA, exchange_.get());
}

MailConnection::~MailConnection() {
    if (easy_ != nullptr) {
        curl_multi_remove_handle(multi_, easy_);
        curl_easy_cleanup(easy_);
    }
    curl_multi_cleanup(multi_);
}

bool MailConnection::RecipientRefusedForNow() const {
    return std::any_of(exchange_->refused.begin(), exchange_->refused.end(),
                       [](const auto& refusal) { return refusal.second.starts_with('4'); });
}

MailConnectionEnd MailConnection::Run() {
    MailConnectionEnd result;
    if (multi_ == nullptr || easy_ == nullptr || curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
        result.outcome = MailConnectionEnd::Outcome::Failed;
        result.reason = curl_easy_strerror(CURLE_FAILED_INIT);
        return result;
    }
    Exchange& exchange = *exchange_;
    exchange.lastActivityMs = MonotonicMs();
    const CurlTransferEnd end = RunCurlTransfer(multi_, easy_, [&]() -> CurlPause {
        ProcessMessages();
        if (cancelRequested_ && cancelRequested_()) {
            return {std::string(kCancelled)};
        }
        const long long remaining = timeoutMs_ - (MonotonicMs() - exchange.lastActivityMs);
        if (remaining <= 0) {
            return {std::string(kTimedOut)};
        }
        return {{}, static_cast<long>(std::min<long long>(remaining, kPumpIntervalMs))};
    });
    if (!end.finished && exchange.socket != CURL_SOCKET_BAD) {
        // Taking off an unfinished handle still says QUIT and waits for the reply, which
        // a silent server never sends: the connection is dropped first.
        ::shutdown(exchange.socket, SHUT_RDWR);
    }
    curl_multi_remove_handle(multi_, easy_);
    result.refusedRecipients = std::move(exchange.refused);
    if (end.failure == kCancelled) {
        result.outcome = MailConnectionEnd::Outcome::Cancelled;
        return result;
    }
    if (end.finished && end.code == CURLE_OK) {
        return result;
    }
    result.outcome = MailConnectionEnd::Outcome::Failed;
    if (!end.failure.empty()) {
        result.reason = end.failure;
    } else if (end.code == CURLE_OPERATION_TIMEDOUT) {
        result.reason = kTimedOut;
    } else if (!exchange.errorReply.empty()) {
        result.reason = exchange.errorReply;
    } else if (errorBuffer_[0] != '\0') {
        result.reason = OneLine(errorBuffer_);
    } else {
        result.reason = curl_easy_strerror(end.code);
    }
    return result;
}

} // namespace kurofel
