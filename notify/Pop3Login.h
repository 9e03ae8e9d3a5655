// The log-in to the POP3 server of the settings that some providers ask for before they
// take mail by SMTP: log in, wait until it is done, quit. STARTTLS whenever the server
// offers it (implicit TLS on port 995); the password goes to libcurl only as a credential,
// never in a URL, the log or a trace.
#pragma once

#include "notify/MailConnection.h"
#include "notify/MailTransport.h"

#include <functional>
#include <string>
#include <string_view>

namespace kurofel {

class SetupConfig;

class Pop3Login : public PopLogin {
public:
    // Reads POP3ServerAddress_Text, POP3ServerPort_Text, POP3UserID_Text and the checked
    // time-out of `setup` at every log-in; `password` gives the stored password.
    Pop3Login(const SetupConfig& setup, std::function<std::string()> password,
              std::function<bool()> cancelRequested,
              std::function<void(std::string_view)> logError);

    // A failure is logged; a cancel ends the log-in quietly.
    void PopBeforeSMTP() override;

    // Receives the masked protocol trace of every connection (tests).
    MailTrace Trace;
    // The connection's time-out from the checked setting in seconds; tests shorten it.
    std::function<long(int timeOutSeconds)> TimeoutMs = MailTimeoutMs;

private:
    const SetupConfig& setup_;
    std::function<std::string()> password_;
    std::function<bool()> cancelRequested_;
    std::function<void(std::string_view)> logError_;
};

} // namespace kurofel
