// The iCalendar channel: every book becomes an all-day event appended to one calendar file,
// which gets its calendar header when it is made. The file is always replaced whole, so that a
// failed or interrupted write leaves the previous calendar as it was.
#pragma once

#include "common/DateTime.h"
#include "notify/NotifyChannel.h"
#include "platform/FileOps.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

class MacroConfig;
class MainData;
class TAWKStr;

// The save dialog that asks for the calendar file; the main window implements it. It asks no
// question about an existing file, since the writer appends to it.
class ICalendarFileDialog {
public:
    virtual ~ICalendarFileDialog() = default;
    // Opens in `startFolder` proposing `fileName`; the chosen file, nothing when cancelled.
    virtual std::optional<std::filesystem::path>
    AskICalendarFile(const std::filesystem::path& startFolder, std::string_view fileName) = 0;
};

// The file the automatic run writes, also the name the dialog proposes.
inline constexpr const char* kICalendarFileName = "kurofel.ics";
// After the file's path (CP932): the failure of an existing file and of a new one.
extern const char* const kICalendarAppendError;
extern const char* const kICalendarCreateError;

// One all-day event; texts in UTF-8, unescaped.
struct ICalendarEvent {
    std::string uid;
    TDateTime date;
    std::string summary;
    std::string description;
    bool isPrivate = true;
    // The local time of writing.
    TDateTime stamp;
};

// The lines of a new file up to its first event.
std::string ICalendarHeader();
// The event's content lines, escaped and folded, each ended by CR LF.
std::string ICalendarEventText(const ICalendarEvent& event);

// Adds `eventText` and the closing line to `file`: a new (or empty) file gets the header first;
// an existing one loses a last line that is exactly "END:VCALENDAR" and keeps every other
// line, except that an event with the UID of `eventText` is replaced by it where it stands (and
// further ones of that UID are dropped), so that writing a book again adds no copy. Raises
// ENotifyError with the path and the error text when the file is not a calendar or cannot be read
// or written; the file is then as it was.
void AppendICalendarEvent(const std::filesystem::path& file, std::string_view eventText,
                          FileOps& ops = SystemFileOps());
// The same for many events at once, in their order, with one read and one replacement of the
// file; of several events with one UID the last is kept.
void AppendICalendarEvents(const std::filesystem::path& file,
                           const std::vector<std::string>& eventTexts,
                           FileOps& ops = SystemFileOps());

class ICalendarChannel : public NotifyChannel {
public:
    ICalendarChannel(MainData& data, TAWKStr& awk, const MacroConfig& templates,
                     ICalendarFileDialog& dialog, FileOps& ops = SystemFileOps());

    // Keeps the book's event for the run's commit, which adds the events of the books since the
    // last one to the run's file in one replacement of it.
    void NotifyBook(const BookInfo& book, NotifyRun& run) override;
    void Commit(NotifyRun& run) override;
    // Appends the book's event to `file`. An empty `file` is first asked for, starting in the
    // calendar-file folder, and the choice is handed back; a cancelled dialog writes nothing.
    // A book without release date adds nothing.
    void WriteICalendar(const BookInfo& book, std::filesystem::path& file);

private:
    // The book's event text, after asking for `file` when it is empty; nothing for a book
    // without release date or when the dialog was cancelled.
    std::optional<std::string> EventText(const BookInfo& book, std::filesystem::path& file);

    MainData& data_;
    TAWKStr& awk_;
    const MacroConfig& templates_;
    ICalendarFileDialog& dialog_;
    FileOps& ops_;
};

} // namespace kurofel
