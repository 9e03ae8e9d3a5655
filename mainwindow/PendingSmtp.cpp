/*
 * Any mail sent through this SMTP transport fails with an EMailError giving a reason, and the
 * POP-before-SMTP log-in only writes a failure to the error log.
 */
#include "mainwindow/PendingSmtp.h"

#include "database/MainData.h"

namespace kurofel {

namespace {

constexpr const char* kSmtpPendingText = "SMTPでの送信は未接続です";
constexpr const char* kPopPendingText = "POP3サーバー接続失敗[未接続]";

} // namespace

void PendingSmtpTransport::Send(const MailEnvelope&, std::string_view) {
    throw EMailError(kSmtpPendingText);
}

void PendingPopLogin::PopBeforeSMTP() {
    data_.LogError(kPopPendingText);
}

} // namespace kurofel
