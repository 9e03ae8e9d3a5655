// The mail transport that hands a message to the SMTP server of the settings: one
// connection per message, STARTTLS whenever the server offers it (implicit TLS on port 465),
// certificates verified, every reply checked.
#pragma once

#include "notify/MailConnection.h"
#include "notify/MailTransport.h"

#include <functional>
#include <string_view>

namespace kurofel {

class SetupConfig;

class SmtpTransport : public MailTransport {
public:
    // Reads SmtpServer_Text, SMTPPort_Text and the checked time-out of `setup` at every
    // Send. `cancelRequested` tells whether the user asked to stop; `logError` writes an
    // error line to the log.
    SmtpTransport(const SetupConfig& setup, std::function<bool()> cancelRequested,
                  std::function<void(std::string_view)> logError);

    // A recipient refused for good (5xx) is logged by address while the others still get
    // the mail; when the server takes none, the mail fails. A recipient refused for now
    // (4xx) fails the mail, which is then not handed over at all, so that sending it again
    // later reaches nobody twice; the error names each recipient refused for now.
    void Send(const MailEnvelope& envelope, std::string_view message) override;

    // Receives the masked protocol trace of every connection (tests).
    MailTrace Trace;
    // The connection's time-out from the checked setting in seconds; tests shorten it.
    std::function<long(int timeOutSeconds)> TimeoutMs = MailTimeoutMs;

private:
    const SetupConfig& setup_;
    std::function<bool()> cancelRequested_;
    std::function<void(std::string_view)> logError_;
};

} // namespace kurofel
