/*
 * Sends mail by running a sendmail program as a child process and wraps that in TEmail, which has
 * a MAPI-style interface of result codes and event callbacks. RunSendmail streams the message into
 * the child's stdin, gathers its error output, and turns its exit code, a timeout or a cancel
 * request into a result and a reason. SendmailTransport::Send runs it for a finished message and
 * throws on failure. TEmail::SendMail checks the counts and logs on if needed. It then resolves
 * the addresses and reads the attachments, and either hands the mail to MailProgram or composes it
 * and runs sendmail. A session that SendMail opened itself is closed again on each way out, an
 * exception included.
 */
#include "notify/Email.h"

#include "common/Waits.h"
#include "common/WtConv.h"
#include "database/MainState.h"
#include "notify/MailEntry.h"
#include "notify/MailMessage.h"
#include "platform/MonotonicClock.h"
#include "platform/Spawn.h"
#include "platform/cp932.h"
#include "settings/SetupConfig.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kurofel {

namespace {

constexpr const char* kMapiUnavailableText = "MAPI services are not available on this system";
constexpr const char* kCannotStartText = "sendmailを起動できません: ";
constexpr const char* kExitText = "sendmailの終了コード ";
constexpr const char* kTimeOutText = "sendmailが時間内に終わらなかったので止めました";
constexpr const char* kCancelledText = "メールの送信を中止しました";
constexpr const char* kUnreadText = "sendmailがメールを最後まで読まずに終わりました";

// What is kept of sendmail's error output, and how much of it the reason shows.
constexpr std::size_t kErrorKeep = 4096;
// A byte count in CP932, applied after conversion by cp932::CutBytes.
constexpr std::size_t kReasonLength = 200;
// How long an ended child gets to go after SIGTERM before it is killed.
constexpr double kTermGraceSeconds = 2.0;
// The longest a pass of the send loop waits, so a cancel request and the deadline are checked at
// least this often.
constexpr int kPollMs = 20;

// Owns one descriptor and closes it when destroyed or reset, with -1 meaning none; it cannot be
// copied, so each descriptor is closed once, and an early return from RunSendmail closes every end
// still open.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    void Reset(int fd) {
        Close();
        fd_ = fd;
    }
    void Close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
};

// sysexits codes of sendmail.
int ResultOfExit(int code) {
    // Codes not listed, 75 for example, and every other non-zero code give kMapiFailure.
    switch (code) {
    case 0:
        return kMapiSuccess;
    case 65: // data error
        return kMapiInvalidMessage;
    case 67: // no such user
    case 68: // no such host
        return kMapiUnknownRecipient;
    case 77: // permission denied
        return kMapiAccessDenied;
    default:
        return kMapiFailure;
    }
}

// sendmail's error output as one bounded line of the log.
std::string ErrorLine(std::string_view output) {
    std::string line;
    // A run of control characters becomes one space, "a\n\nb" gives "a b", and trailing spaces are
    // then dropped.
    for (const char c : output) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            if (!line.empty() && line.back() != ' ') {
                line += ' ';
            }
        } else {
            line += c;
        }
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    // The line is converted to CP932 and cut to kReasonLength bytes.
    return cp932::CutBytes(cp932::FromUtf8(line), kReasonLength);
}

// Whether the child has ended, without collecting it: until it is collected its id, and so
// its process group's, cannot be taken by another process.
bool HasEnded(pid_t pid) {
    siginfo_t info{};
    // With WNOHANG, waitid returns 0 and leaves si_pid at 0 when no child has changed state, so
    // si_pid tells an ended child from a running one.
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// Ends sendmail and whatever it started (a script's children too): the group gets SIGTERM,
// and SIGKILL for what is left once sendmail has gone or its grace has passed.
void EndProcessGroup(pid_t pid) {
    ::kill(-pid, SIGTERM);
    // The group is addressed as -pid because the child was started as the leader of its own group.
    // The loop checks every 10 ms for up to two seconds. Since HasEnded does not collect the
    // child, the group id stays taken until the SIGKILL has gone out.
    const double until = MonotonicSeconds() + kTermGraceSeconds;
    while (!HasEnded(pid) && MonotonicSeconds() < until) {
        ::poll(nullptr, 0, 10);
    }
    ::kill(-pid, SIGKILL);
    CollectWhenEnded(pid);
}

// Bytes of the message still waiting in sendmail's stdin.
int UnreadBytes(int fd) {
    int unread = 0;
    // FIONREAD counts the bytes still queued on the socket end kept here; a failing ioctl counts
    // as 0.
    return ::ioctl(fd, FIONREAD, &unread) == 0 ? unread : 0;
}

} // namespace

std::filesystem::path SendmailPath(const SetupConfig& setup) {
    // An empty setting gives kDefaultSendmailPath; otherwise the CP932 text is converted to UTF-8.
    const std::string text = setup.Text(kSendmailPathKey);
    return text.empty() ? std::filesystem::path(kDefaultSendmailPath)
                        : std::filesystem::path(cp932::ToUtf8(text));
}

bool SendmailAvailable(const std::filesystem::path& program) {
    std::error_code error;
    // The error_code overload keeps is_regular_file from throwing, so a missing or unreadable path
    // just counts as unavailable.
    return std::filesystem::is_regular_file(program, error) && ::access(program.c_str(), X_OK) == 0;
}

SendmailOutcome RunSendmail(const std::filesystem::path& program,
                            const std::vector<std::string>& recipients, std::string_view message,
                            int timeoutSeconds, const bool& cancelRequested) {
    // A socket for stdin, whose reading end stays open here as well: what the child left
    // unread can be counted once it has ended, and a write to a child that quit early waits
    // instead of raising SIGPIPE.
    int input[2];
    int errors[2];
    // Both socket ends are close-on-exec; the child gets the reading end only as its stdin,
    // through the spawn options.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) {
        return {kMapiFailure, kCannotStartText + std::string(std::strerror(errno))};
    }
    Descriptor childIn(input[0]);
    Descriptor toChild(input[1]);
    if (::pipe2(errors, O_CLOEXEC) != 0) {
        return {kMapiFailure, kCannotStartText + std::string(std::strerror(errno))};
    }
    Descriptor fromChild(errors[0]);
    Descriptor childErr(errors[1]);

    // "-i" stops a line holding only a dot from ending the message, and "--" ends option parsing,
    // so a recipient that begins with "-" is still taken as an address.
    std::vector<std::string> argv{program.string(), "-i", "--"};
    argv.insert(argv.end(), recipients.begin(), recipients.end());
    SpawnOptions options;
    options.input = childIn.Get();
    options.output = kSpawnNull;
    options.errors = childErr.Get();
    options.ownProcessGroup = true;
    options.endWithCaller = true;
    const pid_t pid = SpawnProcess(argv, options);
    if (pid < 0) {
        return {kMapiFailure, kCannotStartText + cp932::FromUtf8(program.string())};
    }
    // This copy of the write end is closed so that the read end reaches end of file once the child
    // and what it started have closed theirs; non-blocking lets readErrors drain without waiting.
    childErr.Close();
    ::fcntl(fromChild.Get(), F_SETFL, O_NONBLOCK);

    // A timeout of 60 seconds started at 100.0 gives a deadline of 160.0; a timeout of 0 ends the
    // run after the first pass unless the child has already exited.
    const double deadline = MonotonicSeconds() + timeoutSeconds;
    std::size_t written = 0;
    std::string errorOutput;
    const auto readErrors = [&] {
        char buffer[1024];
        ssize_t n = 0;
        // Reads until no data is left (EAGAIN) or end of file; whole chunks are kept while under
        // kErrorKeep, so up to 1023 bytes more can be kept.
        while ((n = ::read(fromChild.Get(), buffer, sizeof buffer)) > 0) {
            if (errorOutput.size() < kErrorKeep) {
                errorOutput.append(buffer, static_cast<std::size_t>(n));
            }
        }
    };
    for (;;) {
        // A partial send advances written, EAGAIN and EINTR retry on the next pass, and any other
        // error closes this end so no more is sent.
        if (toChild.Get() >= 0 && written < message.size()) {
            const ssize_t n = ::send(toChild.Get(), message.data() + written,
                                     message.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                toChild.Close();
            }
        }
        // Closing after the last byte gives the child end of file on stdin.
        if (toChild.Get() >= 0 && written == message.size()) {
            toChild.Close();
        }
        readErrors();
        if (const std::optional<int> exit = TryCollectExit(pid)) {
            // Read once more to catch output written just before the exit.
            readErrors();
            const int result = ResultOfExit(*exit);
            if (result == kMapiSuccess) {
                // A mail it did not read whole was not sent, whatever it says.
                if (written < message.size() || UnreadBytes(childIn.Get()) > 0) {
                    return {kMapiFailure, kUnreadText};
                }
                return {};
            }
            std::string reason = kExitText + std::to_string(*exit);
            const std::string line = ErrorLine(errorOutput);
            if (!line.empty()) {
                reason += ": " + line;
            }
            return {result, reason};
        }
        // cancelRequested refers to the caller's shared state and is read afresh on each pass.
        if (cancelRequested) {
            EndProcessGroup(pid);
            return {kMapiUserAbort, kCancelledText};
        }
        if (MonotonicSeconds() >= deadline) {
            EndProcessGroup(pid);
            return {kMapiFailure, kTimeOutText};
        }
        pollfd fds[2] = {{fromChild.Get(), POLLIN, 0}, {toChild.Get(), POLLOUT, 0}};
        ::poll(fds, toChild.Get() >= 0 ? 2 : 1, kPollMs);
        ProcessMessages();
    }
}

EMapiUnavailable::EMapiUnavailable() : EMailError(kMapiUnavailableText) {}

// A missing program throws EMapiUnavailable, a cancel throws EMailCancelled, and any other failure
// throws EMailError with the reason.
void SendmailTransport::Send(const MailEnvelope& envelope, std::string_view message) {
    const std::filesystem::path program = SendmailPath(setup_);
    if (!SendmailAvailable(program)) {
        throw EMapiUnavailable();
    }
    const SendmailOutcome outcome = RunSendmail(program, envelope.recipients, message,
                                                setup_.TimeOutSeconds(), state_.cancelRequested);
    if (outcome.result == kMapiUserAbort) {
        throw EMailCancelled(outcome.reason);
    }
    if (outcome.result != kMapiSuccess) {
        throw EMailError(outcome.reason);
    }
}

TEmail::TEmail(const SetupConfig& setup, const MainState& state) : setup_(setup), state_(state) {}

bool TEmail::MapiAvail() const {
    return SendmailAvailable(SendmailPath(setup_));
}

void TEmail::CheckMapi() {
    if (!MapiAvail()) {
        throw EMapiUnavailable();
    }
}

// "abcdefghij.txt" (14 characters, dot at 10) keeps 8 characters before the dot, giving
// "cdefghij.txt"; a name still over 12 characters keeps its last 12, and leading dots are dropped,
// so a name of dots only gives an empty string.
std::string TEmail::ShortenAttachmentName(std::string_view name) {
    constexpr std::size_t kShortName = 12;
    constexpr std::size_t kStem = 8;
    constexpr std::size_t kLongStemDot = 9; // 0-based index of a "." after position 9
    if (name.size() <= kShortName) {
        return std::string(name);
    }
    std::string result(name);
    const std::size_t dot = result.find('.');
    if (dot != std::string::npos && dot >= kLongStemDot) {
        result = result.substr(dot - kStem);
    }
    if (result.size() > kShortName) {
        result = result.substr(result.size() - kShortName);
    }
    const std::size_t first = result.find_first_not_of('.');
    return first == std::string::npos ? std::string() : result.substr(first);
}

// A null text clears the flag, so SendMail falls back to Text; the result is the length in bytes.
std::size_t TEmail::SetLongText(const char* text) {
    Text.clear();
    hasLongText_ = text != nullptr;
    longText_ = hasLongText_ ? std::string(text) : std::string();
    return longText_.size();
}

// Logon and Logoff fire their events only when the session flag changes, and both throw
// EMapiUnavailable first when sendmail is unavailable.
int TEmail::Logon() {
    CheckMapi();
    if (session_) {
        return kMapiSuccess;
    }
    DoBeforeLogon();
    session_ = true;
    DoAfterLogon();
    return kMapiSuccess;
}

int TEmail::Logoff() {
    CheckMapi();
    if (!session_) {
        return kMapiSuccess;
    }
    DoBeforeLogoff();
    session_ = false;
    DoAfterLogoff();
    return kMapiSuccess;
}

std::vector<std::string> TEmail::Addresses(const std::vector<std::string>& lines) {
    std::vector<std::string> addresses;
    for (const std::string& line : lines) {
        if (line.empty()) {
            continue;
        }
        // "[address]" is written so, as the address book of a mail program shows it.
        std::string text = line;
        // The first '[' and the first ']' are removed, ']' first so that the index of '[' is still
        // valid: "Name [a@b]" becomes "Name a@b".
        const std::size_t open = text.find('[');
        const std::size_t close = text.find(']');
        if (open != std::string::npos && close != std::string::npos) {
            text.erase(close, 1);
            text.erase(open, 1);
        }
        if (std::optional<std::string> address = CheckedAddress(text)) {
            addresses.push_back(std::move(*address));
        } else {
            // A line that gives no address is reported and skipped; the mail still goes to the
            // other recipients.
            DoMapiError(kMapiUnknownRecipient);
        }
    }
    return addresses;
}

int TEmail::HandToMailProgram(const std::string& body, const std::vector<std::string>& recipients) {
    std::vector<std::string> argv{MailProgram, "--subject", cp932::ToUtf8(Subject), "--body",
                                  cp932::ToUtf8(body)};
    for (const std::string& path : Attachment) {
        argv.emplace_back("--attach");
        argv.push_back(cp932::ToUtf8(path));
    }
    argv.insert(argv.end(), recipients.begin(), recipients.end());
    const pid_t pid = SpawnProcess(argv, std::filesystem::path());
    if (pid < 0) {
        DoMapiError(kMapiFailure);
        return kMapiFailure;
    }
    CollectWhenEnded(pid);
    // A successful start returns kMapiUserAbort.
    return kMapiUserAbort;
}

int TEmail::SendMail() {
    CheckMapi();
    // Counts lines, empty ones included, before any address is resolved.
    if (Recipient.size() + CC.size() + Bcc.size() > kMapiMaxEntries) {
        DoMapiError(kMapiTooManyRecipients);
        return kMapiTooManyRecipients;
    }
    if (Attachment.size() > kMapiMaxEntries) {
        DoMapiError(kMapiTooManyFiles);
        return kMapiTooManyFiles;
    }
    // SendMail logs off afterwards only when it opened the session itself, also when an exception
    // passes through.
    const bool hadSession = session_;
    if (Logon() != kMapiSuccess) {
        DoMapiError(kMapiLoginFailure);
        return kMapiLoginFailure;
    }
    int result = kMapiSuccess;
    try {
        MailHeaders headers;
        headers.to = Addresses(Recipient);
        headers.cc = Addresses(CC);
        const std::vector<std::string> bcc = Addresses(Bcc);
        headers.subject = TWtConv().EncodeMimeHeader(Subject);
        headers.stamp = NewMailStamp({});
        const std::string body = hasLongText_ ? longText_ : Text;

        std::vector<MailAttachment> attachments;
        for (const std::string& line : Attachment) {
            const std::filesystem::path path(cp932::ToUtf8(line));
            std::optional<std::string> bytes = ReadAttachmentFile(path);
            if (!bytes) {
                DoMapiError(kMapiAttachmentNotFound);
                result = kMapiAttachmentNotFound;
                // Stops at the first unreadable attachment; the result stays non-success, so
                // nothing is sent.
                break;
            }
            const std::string name = cp932::FromUtf8(path.filename().string());
            attachments.push_back(
                {TruncAttFN ? ShortenAttachmentName(name) : name, std::move(*bytes)});
        }
        // Bcc addresses join only the list of recipients given to sendmail, not the headers.
        std::vector<std::string> recipients = headers.to;
        recipients.insert(recipients.end(), headers.cc.begin(), headers.cc.end());
        recipients.insert(recipients.end(), bcc.begin(), bcc.end());
        if (result != kMapiSuccess) {
            // The missing attachment was reported; nothing is sent.
        } else if (recipients.empty() || ShowDialog) {
            result = HandToMailProgram(body, recipients);
        } else {
            const std::string message = ComposeMail(headers, SplitTextLines(body), attachments);
            // Fired only on the sendmail path, after the message is composed.
            DoBeforeSendMail();
            const SendmailOutcome outcome =
                RunSendmail(SendmailPath(setup_), recipients, message, setup_.TimeOutSeconds(),
                            state_.cancelRequested);
            result = outcome.result;
            if (result == kMapiSuccess) {
                DoAfterSendMail();
            } else {
                DoMapiError(result);
            }
        }
    } catch (...) {
        if (!hadSession) {
            Logoff();
        }
        throw;
    }
    if (!hadSession) {
        Logoff();
    }
    return result;
}

void TEmail::Fire(const Event& event) {
    // An unset callback is skipped.
    if (event) {
        event(*this);
    }
}

void TEmail::DoBeforeLogon() {
    Fire(OnBeforeLogon);
}

void TEmail::DoAfterLogon() {
    Fire(OnAfterLogon);
}

void TEmail::DoBeforeLogoff() {
    Fire(OnBeforeLogoff);
}

void TEmail::DoAfterLogoff() {
    Fire(OnAfterLogoff);
}

void TEmail::DoBeforeSaveMail() {
    Fire(OnBeforeSaveMail);
}

void TEmail::DoAfterSaveMail() {
    Fire(OnAfterSaveMail);
}

void TEmail::DoBeforeSendMail() {
    Fire(OnBeforeSendMail);
}

void TEmail::DoAfterSendMail() {
    Fire(OnAfterSendMail);
}

void TEmail::DoMapiError(int error) {
    if (OnMapiError) {
        OnMapiError(*this, error);
    }
}

} // namespace kurofel
