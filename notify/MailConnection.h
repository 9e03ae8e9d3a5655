// One connection to a mail server (SMTP or POP3) on libcurl, driven from the program's own
// loop so that window messages keep running and the user's cancel ends it at once. The
// server's replies are read from libcurl's trace; what reaches the trace hook has every
// secret (passwords, authentication exchanges) masked.
#pragma once

#include <curl/curl.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kurofel {

// Receives libcurl's trace, one line at a time: "> " sent, "< " received, "* " libcurl's own.
using MailTrace = std::function<void(std::string_view line)>;

// How long a connection may wait for the server, from the checked time-out in seconds
// (SetupConfig::TimeOutSeconds): counted in two-second steps until more than half of it has
// passed. A value below 1 counts as the setting's default; there is always a time-out.
long MailTimeoutMs(int timeOutSeconds);

// "<scheme>://<host>:<port>/<path>" for a host name the user typed (blanks and control
// characters at both ends trimmed); IPv6 addresses go in brackets. Nothing when the host is
// empty or holds anything that could change the meaning of the URL.
std::optional<std::string> MailServerUrl(std::string_view scheme, std::string_view host, int port,
                                         std::string_view path);

struct MailConnectionEnd {
    enum class Outcome { Done, Failed, Cancelled };
    Outcome outcome = Outcome::Done;
    // Why it failed: the server's reply, a certificate problem, a time-out. One line.
    std::string reason;
    // Each recipient the server refused while it took others: the address and the reply
    // (4xx: for now, 5xx: for good).
    std::vector<std::pair<std::string, std::string>> refusedRecipients;
};

class MailConnection {
public:
    // `protocols` as for CURLOPT_PROTOCOLS_STR. STARTTLS is used whenever the server offers
    // it and certificates are always verified. A `timeoutMs` below 1 is the default's.
    MailConnection(const std::string& url, const char* protocols, long timeoutMs,
                   std::function<bool()> cancelRequested, MailTrace trace);
    ~MailConnection();
    MailConnection(const MailConnection&) = delete;
    MailConnection& operator=(const MailConnection&) = delete;

    // For the protocol's own options before Run.
    CURL* Easy() const { return easy_; }
    // Connects, runs the request and closes the connection (a QUIT after success, a plain
    // close after anything else).
    MailConnectionEnd Run();
    // While Run goes on: whether the server has refused a recipient for now (a 4xx reply).
    bool RecipientRefusedForNow() const;

    struct Exchange;

private:
    CURLM* multi_;
    CURL* easy_;
    long timeoutMs_;
    std::function<bool()> cancelRequested_;
    MailTrace trace_;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    std::unique_ptr<Exchange> exchange_;
};

} // namespace kurofel
