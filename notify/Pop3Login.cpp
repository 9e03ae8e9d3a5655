/*
 * Logs in to the POP3 server named in the settings by sending a single NOOP through a
 * MailConnection, and logs an error line when the connection fails. The scheme, user and password
 * are read from the settings and the password callback at each call, so changed settings take
 * effect on the next log-in.
 */
#include "notify/Pop3Login.h"

#include "common/TrimBlanks.h"
#include "settings/SetupConfig.h"

namespace kurofel {
namespace {

constexpr int kImplicitTlsPort = 995;
constexpr const char* kLoginFailed = "POP3サーバー接続失敗[";
constexpr const char* kInvalidHost = "POP3サーバー名が正しくありません";

} // namespace

Pop3Login::Pop3Login(const SetupConfig& setup, std::function<std::string()> password,
                     std::function<bool()> cancelRequested,
                     std::function<void(std::string_view)> logError)
    : setup_(setup), password_(std::move(password)), cancelRequested_(std::move(cancelRequested)),
      logError_(std::move(logError)) {}

void Pop3Login::PopBeforeSMTP() {
    const int port = setup_.Pop3ServerPort();
    // The port picks the scheme: 995 gives "pop3s" and any other port gives plain "pop3", whose
    // upgrade is left to the connection.
    const std::optional<std::string> url =
        MailServerUrl(port == kImplicitTlsPort ? "pop3s" : "pop3",
                      setup_.Text("POP3ServerAddress_Text"), port, "");
    // No URL could be made of the configured address, so nothing is attempted and only the
    // invalid-host line is logged.
    if (!url) {
        logError_(std::string(kLoginFailed) + kInvalidHost + "]");
        return;
    }
    const std::string user(TrimBlanks(setup_.Text("POP3UserID_Text")));
    // Without a password callback the password is empty; either way surrounding blanks are
    // trimmed.
    const std::string password(TrimBlanks(password_ ? password_() : std::string()));
    MailConnection connection(*url, "pop3,pop3s", TimeoutMs(setup_.TimeOutSeconds()),
                              cancelRequested_, Trace);
    if (CURL* easy = connection.Easy()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.c_str());
        // A command without a listing: the log-in happens, nothing is fetched.
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "NOOP");
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    }
    const MailConnectionEnd end = connection.Run();
    // Only a failed outcome is logged; any other outcome, a cancel included, returns without a
    // line.
    if (end.outcome == MailConnectionEnd::Outcome::Failed) {
        logError_(std::string(kLoginFailed) + end.reason + "]");
    }
}

} // namespace kurofel
