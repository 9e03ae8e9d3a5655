/*
 * Writes all-day events into one iCalendar file. ICalendarChannel builds each book's event text
 * from the appointment templates and either queues it in the NotifyRun for Commit or appends it at
 * once through WriteICalendar. AppendICalendarEvents reads the existing file, checks its first
 * line, strips a closing END:VCALENDAR, merges the new events by UID through WithEvents, and
 * writes the result back through ReplaceFile with the old file's permissions. Events scans
 * calendar text line by line, unfolding continuations and tracking nested components, to find each
 * VEVENT's byte span and its own UID.
 */
#include "notify/ICalendarWriter.h"

#include "common/AsciiCase.h"
#include "database/MainData.h"
#include "notify/CalendarFiles.h"
#include "notify/ICalText.h"
#include "platform/FileReplace.h"
#include "platform/cp932.h"

#include <cerrno>
#include <map>
#include <optional>
#include <system_error>
#include <vector>

namespace kurofel {

const char* const kICalendarAppendError = "iCalendar追加エラー";
const char* const kICalendarCreateError = "iCalendar作成エラー";

namespace {

constexpr std::string_view kCalendarBegin = "BEGIN:VCALENDAR";
constexpr std::string_view kCalendarEnd = "END:VCALENDAR";
// A calendar this program appends to stays far below this; anything larger is not read.
constexpr std::uintmax_t kMaxCalendarBytes = 64u << 20;
constexpr unsigned kNewFileMode = 0644;

[[noreturn]] void Fail(const std::filesystem::path& file, const char* text) {
    // The path is converted from UTF-8 to CP932, and the error text follows it directly with no
    // separator.
    throw ENotifyError(cp932::FromUtf8(file.string()) + text);
}

// The first line without its line end.
std::string_view FirstLine(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

// Where the last line starts, and that line without its line end.
std::size_t LastLineStart(std::string_view text, std::string_view& line) {
    std::size_t end = text.size();
    if (end > 0 && text[end - 1] == '\n') {
        --end;
        if (end > 0 && text[end - 1] == '\r') {
            --end;
        }
    }
    // For "A\r\nEND:VCALENDAR\r\n", end drops from 18 to 16 and rfind from 15 finds the newline at
    // 2. The line therefore starts at 3 and is "END:VCALENDAR".
    const std::size_t newline = text.rfind('\n', end == 0 ? 0 : end - 1);
    const std::size_t start =
        (newline == std::string_view::npos || newline >= end) ? 0 : newline + 1;
    line = text.substr(start, end - start);
    return start;
}

// An event of a calendar text: where its lines start and end, and its UID (unfolded).
struct EventSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string uid;
};

bool IsUidLine(std::string_view line) {
    // Matches the property name UID case-insensitively, followed by a value colon or a parameter
    // semicolon, so a line such as UIDX: is not taken.
    return line.size() > 3 && (line[0] == 'U' || line[0] == 'u') &&
           (line[1] == 'I' || line[1] == 'i') && (line[2] == 'D' || line[2] == 'd') &&
           (line[3] == ':' || line[3] == ';');
}

// The VEVENT blocks of `text`, in order. An event's UID is its own property, never one of a
// component inside it (an alarm may carry a UID of its own).
std::vector<EventSpan> Events(std::string_view text) {
    std::vector<EventSpan> events;
    std::optional<EventSpan> event;
    // How deep inside the event the lines are: 0 for its own properties.
    int nested = 0;
    // The content line being unfolded, and whether it belongs to the event itself.
    std::string logical;
    bool eventsOwn = false;
    const auto finishLine = [&] {
        // Runs when the next content line begins, so a UID folded over several lines is complete
        // by then. A UID with parameters keeps only what follows its first colon.
        if (event && eventsOwn && IsUidLine(logical)) {
            const std::size_t colon = logical.find(':');
            event->uid = colon == std::string::npos ? std::string() : logical.substr(colon + 1);
        }
        logical.clear();
    };
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t newline = text.find('\n', pos);
        const std::size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
        std::string_view line = text.substr(pos, next - pos);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        // Continuation lines are joined only inside an event, and their single leading blank or
        // tab is dropped.
        if (event && !line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            logical.append(line.substr(1));
        } else {
            finishLine();
            // Matched exactly, so a lowercase or padded BEGIN:VEVENT does not start an event.
            if (line == "BEGIN:VEVENT") {
                event.emplace();
                event->begin = pos;
                nested = 0;
            } else if (event && nested == 0 && line == "END:VEVENT") {
                event->end = next;
                events.push_back(std::move(*event));
                event.reset();
            } else if (event && StartsWithNoCase(line, "BEGIN:")) {
                ++nested;
            } else if (event && nested > 0 && StartsWithNoCase(line, "END:")) {
                --nested;
            } else {
                logical.assign(line);
                eventsOwn = nested == 0;
            }
        }
        pos = next;
    }
    return events;
}

// The UID of the first event of an event text; empty when it has none.
std::string UidOf(std::string_view eventText) {
    const std::vector<EventSpan> events = Events(eventText);
    return events.empty() ? std::string() : events.front().uid;
}

// `calendar` (without its closing line) with the events of `eventTexts` added in one pass: an
// event takes the place of the first event of the calendar with its UID, whose later events of
// that UID are dropped; an event whose UID an earlier one of the list had replaces that one;
// the others follow the calendar's events in their order.
std::string WithEvents(std::string_view calendar, const std::vector<std::string>& eventTexts) {
    const std::vector<EventSpan> old = Events(calendar);
    // emplace keeps the first index it sees for a UID, so firstOld points at the first of several
    // events that share one.
    std::map<std::string, std::size_t> firstOld;
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (!old[i].uid.empty()) {
            firstOld.emplace(old[i].uid, i);
        }
    }
    std::map<std::size_t, std::string_view> inPlace;
    std::vector<std::string_view> added;
    std::map<std::string, std::size_t> addedByUid;
    for (const std::string& text : eventTexts) {
        const std::string uid = UidOf(text);
        // An event text without a UID can match nothing, so it is always appended.
        if (uid.empty()) {
            added.push_back(text);
        } else if (const auto found = firstOld.find(uid); found != firstOld.end()) {
            inPlace[found->second] = text;
        } else if (const auto earlier = addedByUid.find(uid); earlier != addedByUid.end()) {
            // A later text with the same UID overwrites the earlier one in its slot, keeping the
            // earlier position in the output.
            added[earlier->second] = text;
        } else {
            addedByUid.emplace(uid, added.size());
            added.push_back(text);
        }
    }
    std::string out;
    out.reserve(calendar.size() + eventTexts.size() * 1024);
    std::size_t cursor = 0;
    // Example: old events A(uid x), B(y), C(x) and new texts x' and z. A is replaced by x', B
    // stays in the text copied between, C is dropped because its first event is A, and z follows
    // the rest of the old calendar.
    for (std::size_t i = 0; i < old.size(); ++i) {
        const auto first = old[i].uid.empty() ? firstOld.end() : firstOld.find(old[i].uid);
        // Events whose UID has no replacement are skipped here and stay inside the text copied
        // between cursor positions.
        if (first == firstOld.end() || inPlace.count(first->second) == 0) {
            continue;
        }
        out.append(calendar.substr(cursor, old[i].begin - cursor));
        // Only the first event of the UID receives the new text. Later events of that UID are cut
        // out because the cursor moves past them.
        if (first->second == i) {
            out.append(inPlace[i]);
        }
        cursor = old[i].end;
    }
    // The tail after the last replaced event; the caller has already removed the closing line.
    out.append(calendar.substr(cursor));
    for (const std::string_view text : added) {
        out.append(text);
    }
    return out;
}

} // namespace

std::string ICalendarHeader() {
    return "BEGIN:VCALENDAR\r\n"
           "PRODID:-//dorncrest//KUROFEL//EN\r\n"
           "VERSION:2.0\r\n"
           "METHOD:PUBLISH\r\n"
           "BEGIN:VTIMEZONE\r\n"
           "TZID:Japan\r\n"
           "BEGIN:STANDARD\r\n"
           "DTSTART:19390101T000000\r\n"
           "TZOFFSETFROM:+0900\r\n"
           "TZOFFSETTO:+0900\r\n"
           "TZNAME:JST\r\n"
           "END:STANDARD\r\n"
           "END:VTIMEZONE\r\n";
}

std::string ICalendarEventText(const ICalendarEvent& event) {
    std::string text = "BEGIN:VEVENT\r\n";
    text += ICalFoldLine("UID:" + event.uid);
    text += "DTSTART;VALUE=DATE:" + ICalDate(event.date) + "\r\n";
    // An all-day event ends at the start of the next day.
    text += "DTEND;VALUE=DATE:" + ICalDate(TDateTime(event.date.Value + 1)) + "\r\n";
    text += ICalFoldLine("SUMMARY;LANGUAGE=ja:" + ICalEscapeText(event.summary));
    text += event.isPrivate ? "CLASS:PRIVATE\r\n" : "CLASS:PUBLIC\r\n";
    text += "CATEGORIES:PERSONAL\r\n";
    text += ICalFoldLine("DESCRIPTION;LANGUAGE=ja:" + ICalEscapeText(event.description));
    text += "DTSTAMP:" + ICalUtcDateTime(event.stamp) + "\r\n";
    text += "END:VEVENT\r\n";
    return text;
}

void AppendICalendarEvent(const std::filesystem::path& file, std::string_view eventText,
                          FileOps& ops) {
    AppendICalendarEvents(file, {std::string(eventText)}, ops);
}

void AppendICalendarEvents(const std::filesystem::path& file,
                           const std::vector<std::string>& eventTexts, FileOps& ops) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status)) {
        // A missing file shows as not existing with no_such_file_or_directory. Any other status
        // error fails instead of creating the file.
        if (error && error != std::errc::no_such_file_or_directory) {
            Fail(file, kICalendarAppendError);
        }
        // A new file consists of the header, the events merged among themselves by UID, and the
        // closing line.
        const std::string text =
            WithEvents(ICalendarHeader(), eventTexts) + std::string(kCalendarEnd) + "\r\n";
        if (!ReplaceFile(file, text, kNewFileMode, ops).Ok()) {
            Fail(file, kICalendarCreateError);
        }
        return;
    }
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    std::string old;
    // The size is checked both before and after reading, so a file that grew in between is still
    // refused.
    if (error || size > kMaxCalendarBytes || ops.ReadAll(file.string(), old) != 0 ||
        old.size() > kMaxCalendarBytes) {
        Fail(file, kICalendarAppendError);
    }
    std::string text;
    if (old.empty()) {
        text = ICalendarHeader();
    } else {
        // The first line must be exactly BEGIN:VCALENDAR, ignoring a trailing CR. Anything else,
        // leading blanks included, is refused, so a non-calendar file is never rewritten.
        if (FirstLine(old) != kCalendarBegin) {
            Fail(file, kICalendarAppendError);
        }
        std::string_view lastLine;
        const std::size_t lastStart = LastLineStart(old, lastLine);
        if (lastLine == kCalendarEnd) {
            // Cuts the closing line but keeps the line end before it, so the new events start on a
            // line of their own.
            old.resize(lastStart);
        } else if (!old.ends_with('\n')) {
            // Without a closing line the old text is kept whole. A missing final line end is added
            // so the first new event does not join the last line.
            old += "\r\n";
        }
        text = std::move(old);
    }
    text = WithEvents(text, eventTexts);
    text.append(kCalendarEnd);
    text += "\r\n";
    const unsigned mode =
        static_cast<unsigned>(status.permissions() & std::filesystem::perms::mask);
    if (!ReplaceFile(file, text, mode, ops).Ok()) {
        Fail(file, kICalendarAppendError);
    }
}

ICalendarChannel::ICalendarChannel(MainData& data, TAWKStr& awk, const MacroConfig& templates,
                                   ICalendarFileDialog& dialog, FileOps& ops)
    : data_(data), awk_(awk), templates_(templates), dialog_(dialog), ops_(ops) {}

void ICalendarChannel::NotifyBook(const BookInfo& book, NotifyRun& run) {
    // The dialog fills in run.iCalFile on the first book that needs it. A cancelled dialog leaves
    // it empty, so the next book asks again.
    if (std::optional<std::string> event = EventText(book, run.iCalFile)) {
        run.iCalEvents.push_back(std::move(*event));
    }
}

void ICalendarChannel::Commit(NotifyRun& run) {
    if (run.iCalEvents.empty()) {
        return;
    }
    // The queue is emptied before writing, so if the append throws, a later commit of the run does
    // not write these events again.
    const std::vector<std::string> events = std::move(run.iCalEvents);
    run.iCalEvents.clear();
    AppendICalendarEvents(run.iCalFile, events, ops_);
}

void ICalendarChannel::WriteICalendar(const BookInfo& book, std::filesystem::path& file) {
    if (std::optional<std::string> event = EventText(book, file)) {
        AppendICalendarEvent(file, *event, ops_);
    }
}

std::optional<std::string> ICalendarChannel::EventText(const BookInfo& book,
                                                       std::filesystem::path& file) {
    // A date value of zero marks a book without a release date.
    if (book.ReleaseDate.Value == 0) {
        return std::nullopt;
    }
    if (file.empty()) {
        std::optional<std::filesystem::path> chosen = dialog_.AskICalendarFile(
            CalendarFileFolder(data_.setup, data_.ProgramDir()), kICalendarFileName);
        if (!chosen || chosen->empty()) {
            return std::nullopt;
        }
        // The choice goes back through `file`, so the caller keeps it for later books.
        file = std::move(*chosen);
    }
    const AppointmentText text = ExpandAppointmentText(awk_, templates_, book);
    ICalendarEvent event;
    // The UID depends only on the book's key and release date, so writing the same book again
    // replaces its event instead of adding a copy.
    event.uid = CalendarUid(CalendarItemKind::Event, CalendarBookKey(book), book.ReleaseDate);
    event.date = book.ReleaseDate;
    event.summary = cp932::ToUtf8(text.subject);
    event.description = cp932::ToUtf8(text.body);
    event.isPrivate = data_.setup.Checked("isPrivateVCal_Checked");
    // The event's DTSTAMP comes from this local time, which ICalendarEventText converts to UTC.
    event.stamp = data_.Now();
    return ICalendarEventText(event);
}

} // namespace kurofel
