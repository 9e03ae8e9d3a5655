// Mail through the local mail system: sendmail run without a shell with the message on its
// stdin, as the transport of the notification mail and behind the mail component TEmail that
// the main window holds. The user's own mail program (xdg-email) is used only where the user
// is to finish the mail there.
#pragma once

#include "notify/MailTransport.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

class MainState;
class SetupConfig;

inline constexpr const char* kDefaultSendmailPath = "/usr/sbin/sendmail";
inline constexpr const char* kSendmailPathKey = "SendmailPath_Text";

// The result codes of the mail component.
enum MapiResult : int {
    kMapiSuccess = 0,
    kMapiUserAbort = 1,
    kMapiFailure = 2,
    kMapiLoginFailure = 3,
    kMapiAccessDenied = 6,
    kMapiTooManyFiles = 9,
    kMapiTooManyRecipients = 10,
    kMapiAttachmentNotFound = 11,
    kMapiUnknownRecipient = 14,
    kMapiInvalidMessage = 17,
};

// The component's limit of recipients and of attachments.
inline constexpr std::size_t kMapiMaxEntries = 89478485;

// The sendmail of the settings (empty: the default path).
std::filesystem::path SendmailPath(const SetupConfig& setup);
// Whether `program` is a regular file this user may execute.
bool SendmailAvailable(const std::filesystem::path& program);

struct SendmailOutcome {
    int result = kMapiSuccess; // a MapiResult
    // Why it failed (CP932, one line), empty on success.
    std::string reason;
};

// Runs `program -i -- recipients...` in a process group of its own with `message` on its
// stdin and waits, letting window messages run, until it ends, `timeoutSeconds` have passed
// or `cancelRequested` is set; in the last two cases the whole group is ended, so nothing
// that a script started stays behind. The exit code gives the result; a failure's reason
// holds the exit code and the first of sendmail's error output. A program that ends without
// having read the whole message has failed, whatever its exit code says.
SendmailOutcome RunSendmail(const std::filesystem::path& program,
                            const std::vector<std::string>& recipients, std::string_view message,
                            int timeoutSeconds, const bool& cancelRequested);

// Raised by every send when sendmail cannot be run.
class EMapiUnavailable : public EMailError {
public:
    EMapiUnavailable();
};

// The notification mail through sendmail; the settings are read at each send.
class SendmailTransport : public MailTransport {
public:
    SendmailTransport(const SetupConfig& setup, const MainState& state)
        : setup_(setup), state_(state) {}
    void Send(const MailEnvelope& envelope, std::string_view message) override;

private:
    const SetupConfig& setup_;
    const MainState& state_;
};

// The mail component: recipients, subject, body and attachments, sent in one go. Texts are
// CP932; attachment lines are paths in CP932.
class TEmail {
public:
    using Event = std::function<void(TEmail& sender)>;
    using ErrorEvent = std::function<void(TEmail& sender, int error)>;

    TEmail(const SetupConfig& setup, const MainState& state);
    virtual ~TEmail() = default;

    bool Acknowledge = false;
    std::vector<std::string> Attachment;
    std::vector<std::string> Bcc;
    std::vector<std::string> CC;
    bool DownLoadFirst = false;
    bool NewSession = false;
    std::string Password;
    std::string Profile;
    std::vector<std::string> Recipient;
    bool ShowDialog = false;
    std::string Subject;
    std::string Text;
    bool TruncAttFN = true;
    bool UnreadOnly = false;
    bool UseDefProfile = false;
    bool UseLongMessageID = true;

    Event OnBeforeLogon, OnAfterLogon, OnBeforeLogoff, OnAfterLogoff;
    Event OnBeforeSaveMail, OnAfterSaveMail, OnBeforeSendMail, OnAfterSendMail;
    ErrorEvent OnMapiError;

    bool MapiAvail() const;
    static const char* Version() { return "2.09.02"; }

    // Sends the mail; a MapiResult. With no recipient left, or with ShowDialog, the mail is
    // handed to the user's mail program to finish and the result is kMapiUserAbort: it was
    // not sent from here.
    int SendMail();
    int Logon();
    int Logoff();
    // Keeps `text` as the body in place of Text (none: no long body); its length.
    std::size_t SetLongText(const char* text);

    // Raises EMapiUnavailable when sendmail cannot be run.
    virtual void CheckMapi();
    // A name of 13 bytes or more cut to an 8-byte stem before its extension and then to its
    // last 12 bytes, without leading dots. The cut counts bytes.
    virtual std::string ShortenAttachmentName(std::string_view name);

    // The program that takes mails to finish; tests replace it.
    std::string MailProgram = "xdg-email";

protected:
    virtual void DoBeforeLogon();
    virtual void DoAfterLogon();
    virtual void DoBeforeLogoff();
    virtual void DoAfterLogoff();
    virtual void DoBeforeSaveMail();
    virtual void DoAfterSaveMail();
    virtual void DoBeforeSendMail();
    virtual void DoAfterSendMail();
    virtual void DoMapiError(int error);

private:
    void Fire(const Event& event);
    // The checked addresses of `lines`; each bad line fires OnMapiError.
    std::vector<std::string> Addresses(const std::vector<std::string>& lines);
    int HandToMailProgram(const std::string& body, const std::vector<std::string>& recipients);

    const SetupConfig& setup_;
    const MainState& state_;
    bool session_ = false;
    bool hasLongText_ = false;
    std::string longText_;
};

} // namespace kurofel
