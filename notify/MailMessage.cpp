/*
 * Builds the complete text of an outgoing mail with CR LF line ends. ComposeMail writes the
 * headers, turns each body line into ISO-2022-JP pieces that fit the mail line limit, and sends
 * out either one text part or a multipart/mixed with base64 attachments. NewMailStamp supplies the
 * Date and Message-ID, and the multipart boundary is taken from that Message-ID. CheckedRecipients
 * and CheckedAddress filter the recipient lines, InfoMailSubject builds the encoded subject, and
 * ReadAttachmentFile loads a file's bytes for an attachment.
 */
#include "notify/MailMessage.h"

#include "common/WtConv.h"
#include "common/zNString.h"
#include "notify/MailEntry.h"
#include "notify/ReplaceMacros.h"
#include "platform/cp932.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <unistd.h>

namespace kurofel {

namespace {

constexpr const char* kSubjectTitle = "新刊情報 ";
constexpr const char* kBadAddressText = "メールのあて先にできない行を飛ばしました: ";
constexpr const char* kSenderName = "\"Kurofel\"";

constexpr std::array<const char*, 7> kDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Header lines are folded before this width where a value allows it.
constexpr std::size_t kFoldWidth = 76;
constexpr std::size_t kBase64LineWidth = 76;
// The percent-encoded file name goes out in pieces of at most this many characters.
constexpr std::size_t kFileNamePiece = 60;
// RFC 2046's limit of a multipart boundary.
constexpr std::size_t kMaxBoundary = 70;

constexpr bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// A value may come from typed settings or file names: a line break would start a header of
// its own.
std::string HeaderValue(std::string_view value) {
    // Only CR and LF are removed; other control bytes pass through unchanged.
    std::string out;
    for (const char c : value) {
        if (c != '\r' && c != '\n') {
            out += c;
        }
    }
    return out;
}

// For the log: a line that was refused may hold control characters.
std::string Printable(std::string_view line) {
    std::string out;
    for (const char c : line) {
        out += IsControl(static_cast<unsigned char>(c)) ? '?' : c;
    }
    return out;
}

// The line's encoded pieces, each at most kMaxMailLine bytes and each back in ASCII at its end.
void AppendEncodedLine(std::string& out, const TWtConv& conv, std::string_view line) {
    // Each pass either emits the rest of the line in one piece or emits the longest prefix that
    // fits and loops on the remainder.
    for (;;) {
        std::string encoded = conv.JisEncode(line);
        if (encoded.size() <= kMaxMailLine) {
            out += encoded;
            out += "\r\n";
            return;
        }
        std::vector<std::size_t> ends;
        for (std::size_t i = 0; i < line.size();) {
            // ends[k] is the byte offset just after character k, and a CP932 lead byte takes its
            // trail byte with it. For 'a', lead, trail the offsets are {1, 3}; a lead byte in the
            // last position counts alone.
            i += cp932::IsLeadByte(line[i]) && i + 1 < line.size() ? 2 : 1;
            ends.push_back(i);
        }
        // One character always fits; find the longest run of whole characters that does.
        std::size_t low = 0;
        std::size_t high = ends.size() - 1;
        while (low < high) {
            // Rounding mid up lets low = mid always make progress. low ends as the largest index
            // whose prefix still encodes within kMaxMailLine.
            const std::size_t mid = (low + high + 1) / 2;
            if (conv.JisEncode(line.substr(0, ends[mid])).size() <= kMaxMailLine) {
                low = mid;
            } else {
                high = mid - 1;
            }
        }
        out += conv.JisEncode(line.substr(0, ends[low]));
        out += "\r\n";
        line.remove_prefix(ends[low]);
    }
}

void AppendAddressHeader(std::string& out, std::string_view name,
                         const std::vector<std::string>& addresses) {
    // An empty list writes no header at all.
    if (addresses.empty()) {
        return;
    }
    std::string line = std::string(name) + ": ";
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const std::string address = HeaderValue(addresses[i]);
        if (i > 0) {
            line += ',';
            // The fold comes after the comma, and the next line starts with the space. Example: a
            // 70-byte line and a 10-byte address give 70+1+10=81 > 76, so the line is emitted. The
            // first address is never folded, so one long address can exceed the width.
            if (line.size() + 1 + address.size() > kFoldWidth) {
                out += line + "\r\n";
                line.clear();
            }
            line += ' ';
        }
        line += address;
    }
    out += line + "\r\n";
}

std::string Base64Lines(std::string_view bytes) {
    // Each output line holds 76 encoded characters, and the last line may hold fewer. Empty input
    // gives an empty string.
    const std::string encoded = TWtConv::Base64Encode(bytes);
    std::string out;
    for (std::size_t i = 0; i < encoded.size(); i += kBase64LineWidth) {
        out += encoded.substr(i, kBase64LineWidth);
        out += "\r\n";
    }
    return out;
}

constexpr bool IsAttributeChar(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
        return true;
    }
    return std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// The quoted form of a file name for mail programs that do not read the percent form.
std::string QuotedFileName(const TWtConv& conv, std::string_view name) {
    bool plain = true;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        // A single such byte anywhere switches the whole name to the encoded-word form.
        if (b >= 0x80 || IsControl(b) || c == '"' || c == '\\') {
            plain = false;
        }
    }
    std::string quoted = "\"";
    if (plain) {
        quoted.append(name);
    } else {
        quoted.append("=?ISO-2022-JP?B?").append(TWtConv::Base64Encode(conv.JisEncode(name)));
        quoted.append("?=");
    }
    return quoted + "\"";
}

// The percent form in numbered pieces; a piece never cuts a "%XX".
std::vector<std::string> PercentFileName(const TWtConv& conv, std::string_view name) {
    // The first piece exists even for an empty name, so at least one filename* line is always
    // written.
    std::vector<std::string> pieces(1);
    for (const char c : conv.JisEncode(name)) {
        const auto b = static_cast<unsigned char>(c);
        char escaped[4];
        if (IsAttributeChar(b)) {
            escaped[0] = c;
            escaped[1] = '\0';
        } else {
            std::snprintf(escaped, sizeof escaped, "%%%02X", b);
        }
        // A new piece starts when the next token would overflow the current one. Example: a piece
        // of 58 characters plus a 3-character "%XX" makes 61 > 60, so "%XX" opens the next piece.
        if (pieces.back().size() + std::char_traits<char>::length(escaped) > kFileNamePiece) {
            pieces.emplace_back();
        }
        pieces.back() += escaped;
    }
    return pieces;
}

void AppendTextPartHeaders(std::string& out) {
    out += "Content-Type: text/plain; charset=ISO-2022-JP\r\n";
    out += "Content-Transfer-Encoding: 7bit\r\n";
}

void AppendAttachment(std::string& out, const TWtConv& conv, const MailAttachment& attachment) {
    const std::string quoted = QuotedFileName(conv, attachment.name);
    out += "Content-Type: application/octet-stream;\r\n name=" + quoted + "\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Disposition: attachment;\r\n";
    const std::vector<std::string> pieces = PercentFileName(conv, attachment.name);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // In RFC 2231 form, only piece 0 names the charset, with an empty language. Every piece
        // line ends with ';' because the plain filename= parameter follows the last one.
        out += " filename*" + std::to_string(i) + "*=" + (i == 0 ? "ISO-2022-JP''" : "") +
               pieces[i] + ";\r\n";
    }
    out += " filename=" + quoted + "\r\n\r\n";
    out += Base64Lines(attachment.bytes);
}

// The Message-ID's letters and digits: its unique part comes first, so the cut to the
// longest boundary RFC 2046 allows keeps it whatever the sender's domain.
std::string Boundary(const MailStamp& stamp) {
    // The prefix takes 10 characters, so at most 60 characters come from the Message-ID.
    std::string boundary = "=_Kurofel_";
    for (const char c : stamp.messageId) {
        if (boundary.size() == kMaxBoundary) {
            break;
        }
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            boundary += c;
        }
    }
    return boundary;
}

} // namespace

std::string MailDate(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    // tm_gmtoff counts seconds. Example: an offset of 540 minutes prints "+0900", and -330 prints
    // "-0530".
    const long offset = local.tm_gmtoff / 60;
    const long absolute = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                  kDayNames[static_cast<std::size_t>(local.tm_wday)], local.tm_mday,
                  kMonthNames[static_cast<std::size_t>(local.tm_mon)], local.tm_year + 1900,
                  local.tm_hour, local.tm_min, local.tm_sec, offset < 0 ? '-' : '+', absolute / 60,
                  absolute % 60);
    return text;
}

MailStamp NewMailStamp(std::string_view fromAddress) {
    // Being static and atomic, the counter keeps two stamps from one process in the same second
    // distinct.
    static std::atomic<unsigned> counter{0};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char when[32];
    std::strftime(when, sizeof when, "%Y%m%d%H%M%S", &utc);
    std::random_device random;
    char unique[96];
    // The unique part is the UTC time, the process id, the counter and 32 random bits in
    // hexadecimal.
    std::snprintf(unique, sizeof unique, "%s.%ld.%u.%08x", when, static_cast<long>(getpid()),
                  counter++, random());
    const std::size_t at = fromAddress.rfind('@');
    const std::string domain = at == std::string_view::npos || at + 1 == fromAddress.size()
                                   ? std::string("localhost")
                                   : std::string(fromAddress.substr(at + 1));
    std::string messageId = "<";
    messageId.append(unique).append("@").append(domain).append(">");
    return {MailDate(now), messageId};
}

std::optional<std::string> CheckedAddress(std::string_view line) {
    std::string address = TrimZen(line);
    // A leading '-' is refused, and so is anything that trims to empty.
    if (address.empty() || address.front() == '-') {
        return std::nullopt;
    }
    for (const char c : address) {
        const auto b = static_cast<unsigned char>(c);
        // A header must stay 7-bit, and a double-byte blank is a blank as well.
        if (IsControl(b) || b >= 0x80 || c == ' ' ||
            std::string_view(",;<>()[]\"\\").find(c) != std::string_view::npos) {
            return std::nullopt;
        }
    }
    return address;
}

std::vector<std::string> CheckedRecipients(const std::vector<std::string>& lines,
                                           const std::function<void(std::string_view)>& logError) {
    std::vector<std::string> addresses;
    for (const std::string& line : lines) {
        // Blank lines are skipped without a log entry. Other refused lines reach logError, when it
        // is set, with control bytes shown as '?'.
        if (TrimZen(line).empty()) {
            continue;
        }
        if (std::optional<std::string> address = CheckedAddress(line)) {
            addresses.push_back(std::move(*address));
        } else if (logError) {
            logError(kBadAddressText + Printable(line));
        }
    }
    return addresses;
}

std::string InfoMailSubject(TDateTime lastRunDate, int part) {
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(lastRunDate, year, month, day);
    char date[8];
    // "MM/DD" is 5 characters plus NUL, which fits in 8 as long as DecodeDate yields two-digit
    // month and day values.
    std::snprintf(date, sizeof date, "%02d/%02d", month, day);
    const std::string title =
        std::string(kSubjectTitle) + date + "(" + WeekdayName(lastRunDate) + ")";
    std::string subject = TWtConv().EncodeMimeHeader(title);
    // The part number goes after the encoded word in plain ASCII, so part 2 ends in " 2". A part
    // of 0 or below gets no number.
    if (part > 0) {
        subject += ' ';
        subject += std::to_string(part);
    }
    return subject;
}

std::optional<std::string> ReadAttachmentFile(const std::filesystem::path& file) {
    std::error_code error;
    // A missing path, a directory or a stat error gives nothing. An empty regular file gives an
    // empty string.
    if (!std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

std::string ComposeMail(const MailHeaders& headers, const std::vector<std::string>& lines,
                        const std::vector<MailAttachment>& attachments) {
    const TWtConv conv;
    std::string out;
    out += "Date: " + HeaderValue(headers.stamp.date) + "\r\n";
    // Without a sender address, neither From nor the receipt request is written.
    if (!headers.from.empty()) {
        out += std::string("From: ") + kSenderName + " <" + HeaderValue(headers.from) + ">\r\n";
    }
    AppendAddressHeader(out, "To", headers.to);
    AppendAddressHeader(out, "Cc", headers.cc);
    out += "Subject: " + HeaderValue(headers.subject) + "\r\n";
    out += "Message-ID: " + HeaderValue(headers.stamp.messageId) + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    if (headers.receipt && !headers.from.empty()) {
        out += "Disposition-Notification-To: <" + HeaderValue(headers.from) + ">\r\n";
    }
    std::string body;
    for (const std::string& line : lines) {
        if (line == kMailEntryEnd) {
            // Each book's end marker becomes an empty line between entries.
            AppendEncodedLine(body, conv, {});
            continue;
        }
        // A NUL byte from a book's data would cut the mail short in many mail programs.
        std::string text = line;
        std::erase(text, '\0');
        AppendEncodedLine(body, conv, text);
    }
    if (attachments.empty()) {
        // With no attachments, the text part's Content-Type sits directly among the message
        // headers.
        AppendTextPartHeaders(out);
        out += "\r\n" + body;
        return out;
    }
    const std::string boundary = Boundary(headers.stamp);
    // Each part opens with "--" plus the boundary, and the final "--" plus the boundary plus "--"
    // closes the multipart.
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "--" + boundary + "\r\n";
    AppendTextPartHeaders(out);
    out += "\r\n" + body;
    for (const MailAttachment& attachment : attachments) {
        out += "--" + boundary + "\r\n";
        AppendAttachment(out, conv, attachment);
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

} // namespace kurofel
