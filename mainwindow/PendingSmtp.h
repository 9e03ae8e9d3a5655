// Stand-ins for the SMTP client and the POP3 log-in while they are not part of this build:
// a mail that would go by SMTP is refused with a reason, and the log-in is logged as failed.
#pragma once

#include "notify/MailTransport.h"

namespace kurofel {

class MainData;

class PendingSmtpTransport : public MailTransport {
public:
    void Send(const MailEnvelope& envelope, std::string_view message) override;
};

class PendingPopLogin : public PopLogin {
public:
    explicit PendingPopLogin(MainData& data) : data_(data) {}
    void PopBeforeSMTP() override;

private:
    MainData& data_;
};

} // namespace kurofel
