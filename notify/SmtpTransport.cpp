/*
 * Hands one message to the SMTP server of the settings over a fresh MailConnection, streaming the
 * message through a read callback and sorting the recipients the server refused. Recipients
 * answered with a 4xx reply make the read callback abort the upload, so the message reaches no
 * one, and Send then raises one EMailError naming all of them. 5xx refusals are only logged. A
 * cancel takes precedence over every other error.
 */
#include "notify/SmtpTransport.h"

#include "settings/SetupConfig.h"

#include <algorithm>
#include <cstring>

namespace kurofel {
namespace {

constexpr int kImplicitTlsPort = 465;
// The name the client greets the server with.
constexpr std::string_view kSignOn = "Kurofel";
constexpr const char* kInvalidHost = "SMTPサーバー名が正しくありません";
constexpr const char* kRecipientRefused = "メールのあて先が拒否されました";
constexpr const char* kRecipientDeferred = "メールのあて先が一時的に受け付けられませんでした";
constexpr const char* kCancelledText = "メール送信を中止しました";

// The message part not yet handed to libcurl, and the connection whose recipient replies decide
// whether to go on.
struct Upload {
    std::string_view rest;
    const MailConnection* connection;
};

std::size_t OnRead(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto& upload = *static_cast<Upload*>(user);
    // Dropping the connection before the message's end leaves it undelivered to everyone:
    // the mail is to go again later, and then it would reach the others twice.
    if (upload.connection->RecipientRefusedForNow()) {
        return CURL_READFUNC_ABORT;
    }
    // Copies as much as fits in libcurl's buffer; once the rest is empty this returns 0, which
    // ends the upload.
    const std::size_t length = std::min(size * count, upload.rest.size());
    std::memcpy(buffer, upload.rest.data(), length);
    upload.rest.remove_prefix(length);
    return length;
}

// Owns the recipient list and frees it when Send leaves, also on an exception.
struct RecipientList {
    curl_slist* list = nullptr;
    ~RecipientList() { curl_slist_free_all(list); }
};

} // namespace

SmtpTransport::SmtpTransport(const SetupConfig& setup, std::function<bool()> cancelRequested,
                             std::function<void(std::string_view)> logError)
    : setup_(setup), cancelRequested_(std::move(cancelRequested)), logError_(std::move(logError)) {}

void SmtpTransport::Send(const MailEnvelope& envelope, std::string_view message) {
    const int port = setup_.SmtpPort();
    const std::optional<std::string> url = MailServerUrl(
        port == kImplicitTlsPort ? "smtps" : "smtp", setup_.Text("SmtpServer_Text"), port, kSignOn);
    if (!url) {
        throw EMailError(kInvalidHost);
    }
    MailConnection connection(*url, "smtp,smtps", TimeoutMs(setup_.TimeOutSeconds()),
                              cancelRequested_, Trace);
    CURL* easy = connection.Easy();
    const std::string from = "<" + envelope.from + ">";
    RecipientList recipients;
    for (const std::string& address : envelope.recipients) {
        const std::string angled = "<" + address + ">";
        // A failed append returns null and leaves the list as it was, so that address is left out
        // and the list built so far is kept.
        if (curl_slist* grown = curl_slist_append(recipients.list, angled.c_str())) {
            recipients.list = grown;
        }
    }
    Upload upload{message, &connection};
    if (easy != nullptr) {
        curl_easy_setopt(easy, CURLOPT_MAIL_FROM, from.c_str());
        curl_easy_setopt(easy, CURLOPT_MAIL_RCPT, recipients.list);
        // Lets the transfer go on when some recipients are refused, so the refused ones are
        // collected in the connection's end instead of failing at once.
        curl_easy_setopt(easy, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, OnRead);
        curl_easy_setopt(easy, CURLOPT_READDATA, &upload);
    }
    const MailConnectionEnd end = connection.Run();
    std::string deferred;
    for (const auto& [address, reply] : end.refusedRecipients) {
        // A reply starting with '4' is a refusal for now; e.g. two of them give "<deferred
        // text>[a] 450 ...; [b] 451 ...".
        if (reply.starts_with('4')) {
            // Every one of them, for the log line of the failed mail to name.
            deferred += deferred.empty() ? kRecipientDeferred : "; ";
            deferred += "[" + address + "] " + reply;
        } else {
            logError_(std::string(kRecipientRefused) + "[" + address + "] " + reply);
        }
    }
    // A cancel is checked first, then refusals for now, then any other failure, so a single
    // exception names the most decisive cause.
    if (end.outcome == MailConnectionEnd::Outcome::Cancelled) {
        throw EMailCancelled(kCancelledText);
    }
    if (!deferred.empty()) {
        throw EMailError(deferred);
    }
    if (end.outcome == MailConnectionEnd::Outcome::Failed) {
        throw EMailError(end.reason);
    }
}

} // namespace kurofel
