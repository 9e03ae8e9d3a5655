// How a composed mail leaves the program: the SMTP client and the local mail system
// (sendmail) both take the envelope and the finished message bytes, so the composition, the
// splitting and the questions stay in one place whatever carries the mail.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

struct MailEnvelope {
    // Bare addresses, already checked: no blank, control character, leading "-" or any of
    // ,;<>()[]"\ .
    std::string from;
    std::vector<std::string> recipients;
};

// A mail that was not sent. The message is CP932 text for the log and the status line and
// carries the reason (the server's reply, the exit status), never a password.
class EMailError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user cancelled while the mail was on its way; nothing is logged for it.
class EMailCancelled : public EMailError {
public:
    using EMailError::EMailError;
};

class MailTransport {
public:
    virtual ~MailTransport() = default;
    // Sends one message (CRLF line ends, every byte below 0x80, lines of at most 998 bytes)
    // and returns once it was accepted. Lets window messages run while it waits. Raises
    // EMailCancelled on the user's cancel and EMailError on any failure or time-out.
    virtual void Send(const MailEnvelope& envelope, std::string_view message) = 0;
};

// The log-in to the POP3 server that some providers ask for before they take mail by SMTP.
class PopLogin {
public:
    virtual ~PopLogin() = default;
    // Logs in, waits for the log-in to finish and quits. A failure is written to the log
    // and not raised: the mail is tried all the same.
    virtual void PopBeforeSMTP() = 0;
};

} // namespace kurofel
