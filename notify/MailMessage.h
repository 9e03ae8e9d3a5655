// The notification mail as it leaves the program: the checked addresses, the subject, and the
// whole message in 7-bit form (ISO-2022-JP text, Base64 attachments, CRLF line ends), the same
// bytes for the SMTP client and for the local mail system.
#pragma once

#include "common/DateTime.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

// The longest line a message may carry, without its CRLF.
inline constexpr std::size_t kMaxMailLine = 998;

// The values that differ from one message to the next.
struct MailStamp {
    std::string date;      // the Date header's value
    std::string messageId; // the Message-ID header's value, with its angle brackets
};

// The Date value of `time` in local time, e.g. "Tue, 08 Mar 2005 09:00:00 +0900".
std::string MailDate(std::time_t time);
// A stamp for a message sent now from `fromAddress`; the Message-ID names its domain.
MailStamp NewMailStamp(std::string_view fromAddress);

// The address a recipient line (or the sender setting) holds: the line trimmed, when it is then
// exactly one address; nothing for a line with a blank, a control character, a byte above
// 0x7F, a leading "-" or
// any of ,;<>()[]"\ .
std::optional<std::string> CheckedAddress(std::string_view line);
// The addresses of the non-empty lines; a line that holds none is skipped and named in
// `logError`.
std::vector<std::string> CheckedRecipients(const std::vector<std::string>& lines,
                                           const std::function<void(std::string_view)>& logError);

// The encoded Subject value of the notification mails: the title with the run's date as one
// ISO-2022-JP encoded word, and after a blank the part number when it is above 0.
std::string InfoMailSubject(TDateTime lastRunDate, int part);

struct MailHeaders {
    // Empty: no From header (the local mail system adds the user's own).
    std::string from;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::string subject; // already in header form
    MailStamp stamp;
    // Asks the recipient's program for a read receipt to `from`.
    bool receipt = false;
};

// The content of a regular file to attach; nothing when it cannot be read.
std::optional<std::string> ReadAttachmentFile(const std::filesystem::path& file);

struct MailAttachment {
    std::string name;  // CP932, without a folder
    std::string bytes; // the file's content
};

// The message of the body `lines` (CP932) and the attachments. The lines are encoded one at a
// time so that each ends in ASCII; the entry marker becomes an empty line, NUL bytes are
// dropped, and a line whose encoded form is longer than kMaxMailLine is wrapped between
// characters. With attachments the message is multipart/mixed, the body first, its boundary
// at most 70 characters long.
std::string ComposeMail(const MailHeaders& headers, const std::vector<std::string>& lines,
                        const std::vector<MailAttachment>& attachments = {});

} // namespace kurofel
