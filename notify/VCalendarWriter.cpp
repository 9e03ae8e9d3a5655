#include "notify/VCalendarWriter.h"

#include "common/ByteSource.h"
#include "common/ControlBytes.h"
#include "common/Quated.h"
#include "common/Waits.h"
#include "database/MainData.h"
#include "notify/CalendarFiles.h"
#include "notify/ICalText.h"
#include "platform/FileReplace.h"
#include "platform/cp932.h"

#include <cerrno>

namespace kurofel {

const char* const kVCalendarCreateError = "作成エラー";
const char* const kVCalendarCancelledText = "vCalendarファイルの作成を取り消しました";

namespace {

constexpr const char* kUntitledName = "無題";
// Room for "(k).vcs" below the 255 bytes a file name may have.
constexpr std::size_t kMaxStemBytes = 200;
constexpr unsigned kFileMode = 0644;
constexpr std::string_view kSummaryPrefix = "SUMMARY;ENCODING=QUOTED-PRINTABLE:";
constexpr std::string_view kStartPrefix = "DTSTART:";
// A file of one event is a few kilobytes; its lines that tell the book come first.
constexpr std::size_t kMaxSameEventBytes = 64 * 1024;

bool ForbiddenInName(char c) {
    switch (c) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
        return true;
    default:
        return false;
    }
}

void AppendControlPicture(std::string& out, unsigned char byte) {
    cp932::AppendUtf8(out, byte == 0x7F ? U'\u2421' : static_cast<char32_t>(0x2400 + byte));
}

[[noreturn]] void Fail(const std::filesystem::path& file, const char* text) {
    throw ENotifyError(cp932::FromUtf8(file.string()) + text);
}

// The line of `text` that starts with `prefix`, without its line end; empty when none does.
std::string_view LineStartingWith(std::string_view text, std::string_view prefix) {
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t newline = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, newline == std::string_view::npos ? text.size() - pos : newline - pos);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.starts_with(prefix)) {
            return line;
        }
        if (newline == std::string_view::npos) {
            break;
        }
        pos = newline + 1;
    }
    return {};
}

// Whether `file` is a vCalendar file of the same book as `contents`: the same title on the same
// release instant.
bool HoldsSameEvent(const std::filesystem::path& file, std::string_view contents) {
    const std::optional<std::string> old = ReadFileHead(file, kMaxSameEventBytes);
    if (!old) {
        return false;
    }
    for (const std::string_view prefix : {kSummaryPrefix, kStartPrefix}) {
        const std::string_view line = LineStartingWith(*old, prefix);
        if (line.empty() || line != LineStartingWith(contents, prefix)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string VCalendarText(const VCalendarEvent& event) {
    const std::string release = ICalUtcDateTime(event.release);
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\n";
    text += std::string(kStartPrefix) + release + "\r\n";
    text += "DTEND:" + release + "\r\n";
    text += std::string(kSummaryPrefix) + TQuated::Encode(event.summary) + "\r\n";
    text += event.isPrivate ? "CLASS:PRIVATE\r\n" : "CLASS:PUBLIC\r\n";
    text += "CATEGORIES:PERSONAL\r\n";
    text += "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:" + TQuated::Encode(event.description) + "\r\n";
    text += "LAST-MODIFIED:" + ICalUtcDateTime(event.stamp) + "\r\n";
    text += "END:VEVENT\r\nEND:VCALENDAR\r\n";
    return text;
}

std::string VCalendarFileStem(std::string_view title) {
    // Control characters have no full-width form; their pictures still show them.
    const std::string utf8 =
        FilterControlBytes(cp932::ToUtf8(title.empty() ? std::string_view(kUntitledName) : title),
                           {}, AppendControlPicture);
    std::string stem;
    stem.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char c = utf8[i];
        const auto byte = static_cast<unsigned char>(c);
        std::size_t length = 1;
        if (byte >= 0xF0) {
            length = 4;
        } else if (byte >= 0xE0) {
            length = 3;
        } else if (byte >= 0xC0) {
            length = 2;
        }
        std::string piece;
        if (ForbiddenInName(c) || (i == 0 && c == '.')) {
            cp932::AppendUtf8(piece, static_cast<char32_t>(0xFEE0 + byte));
        } else {
            piece.assign(utf8, i, length);
        }
        if (stem.size() + piece.size() > kMaxStemBytes) {
            break;
        }
        stem += piece;
        i += length;
    }
    return stem;
}

std::string VCalendarFileName(std::string_view stem, int attempt) {
    std::string name(stem);
    if (attempt > 0) {
        name += '(';
        name += std::to_string(attempt - 1) + ")";
    }
    return name + ".vcs";
}

VCalendarChannel::VCalendarChannel(MainData& data, TAWKStr& awk, const MacroConfig& templates,
                                   MailSender& mail, FileOps& ops)
    : data_(data), awk_(awk), templates_(templates), mail_(mail), ops_(ops) {}

void VCalendarChannel::NotifyBook(const BookInfo& book, NotifyRun& run) {
    DeferredSyncOps ops(ops_, run.sync);
    // A mail that was sent cannot be taken back: the book is committed at once.
    if (Write(book, ops) && data_.setup.Checked("vCalSendMail_Checked")) {
        run.commitNow = true;
    }
}

std::optional<std::filesystem::path> VCalendarChannel::WriteVCalendar(const BookInfo& book) {
    return Write(book, ops_);
}

std::optional<std::filesystem::path> VCalendarChannel::Write(const BookInfo& book, FileOps& ops) {
    if (book.ReleaseDate.Value == 0) {
        return std::nullopt;
    }
    const AppointmentText text = ExpandAppointmentText(awk_, templates_, book);
    const std::string contents =
        VCalendarText({book.ReleaseDate, text.subject, text.body,
                       data_.setup.Checked("isPrivateVCal_Checked"), data_.Now()});

    const std::filesystem::path folder = CalendarFileFolder(data_.setup, data_.ProgramDir());
    const std::string stem = VCalendarFileStem(book.Syoname);
    std::filesystem::path file = folder / VCalendarFileName(stem, 0);
    // The file is written whole under a temporary name and then linked to the first free name,
    // so that no name ever shows a file half written, and a name taken meanwhile is not
    // overwritten.
    std::string temp;
    int fd = -1;
    if (CreateTempSibling(file, temp, fd, ops) != 0) {
        Fail(file, kVCalendarCreateError);
    }
    const bool written =
        ops.SetMode(fd, kFileMode) == 0 && ops.Write(fd, contents) == 0 && ops.Sync(fd) == 0;
    if (ops.Close(fd) != 0 || !written) {
        ops.Unlink(temp);
        Fail(file, kVCalendarCreateError);
    }
    for (int attempt = 0;; file = folder / VCalendarFileName(stem, ++attempt)) {
        const int error = ops.Link(temp, file.string());
        if (error == 0) {
            ops.Unlink(temp);
            break;
        }
        // The book written once more, by a retried or repeated notification, gets no copy.
        if (error == EEXIST && HoldsSameEvent(file, contents)) {
            if (ops.Rename(temp, file.string()) != 0) {
                ops.Unlink(temp);
                Fail(file, kVCalendarCreateError);
            }
            break;
        }
        if (error != EEXIST) {
            ops.Unlink(temp);
            Fail(file, kVCalendarCreateError);
        }
        if (data_.state.cancelRequested) {
            ops.Unlink(temp);
            throw ENotifyError(kVCalendarCancelledText);
        }
        YieldMessages();
    }
    // The new name, and the file's removed temporary one, are entries of the folder.
    ops.SyncFolder(folder.string());
    if (data_.setup.Checked("vCalSendMail_Checked")) {
        mail_.SendFileByMail(file);
    }
    return file;
}

} // namespace kurofel
