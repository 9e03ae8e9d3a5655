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
    // Reads SmtpServer_Text, SMTPPort_Text and TimeOut_Text of `setup` at every Send.
    // `cancelRequested` tells whether the user asked to stop; `logError` writes an error
    // line to the log.
    SmtpTransport(const SetupConfig& setup, std::function<bool()> cancelRequested,
                  std::function<void(std::string_view)> logError);

    // A refused recipient is logged by address while the others still get the mail; when
    // the server takes none, the mail fails.
    void Send(const MailEnvelope& envelope, std::string_view message) override;

    // Receives the masked protocol trace of every connection (tests).
    MailTrace Trace;

private:
    const SetupConfig& setup_;
    std::function<bool()> cancelRequested_;
    std::function<void(std::string_view)> logError_;
};

} // namespace kurofel
