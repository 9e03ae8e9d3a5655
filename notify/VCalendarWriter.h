// The vCalendar channel: every book becomes a vCalendar file of its own in the calendar
// folder, named after its title, and is mailed to the calendar recipients when the settings
// say so. A file of another book is never overwritten; the book's own file is rewritten.
#pragma once

#include "common/DateTime.h"
#include "notify/NotifyChannel.h"
#include "platform/FileOps.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kurofel {

class MacroConfig;
class MainData;
class TAWKStr;

// After the file's path (CP932): the file could not be created or written.
extern const char* const kVCalendarCreateError;
// The search for a free name was cancelled: nothing was written.
extern const char* const kVCalendarCancelledText;

// One event; texts in CP932.
struct VCalendarEvent {
    // Local midnight of the release day.
    TDateTime release;
    std::string summary;
    std::string description;
    bool isPrivate = true;
    // The local time of writing.
    TDateTime stamp;
};

// The file's twelve lines, each ended by CR LF.
std::string VCalendarText(const VCalendarEvent& event);

// The file name for a title (CP932) without ".vcs", in UTF-8: characters a file name cannot
// hold become their full-width forms (control characters their pictures), a leading "." a
// full-width one, an empty title a fixed name; long titles are cut on a character.
std::string VCalendarFileStem(std::string_view title);
// The name of try `attempt` of the stem: stem.vcs, then stem(0).vcs, stem(1).vcs, ...
std::string VCalendarFileName(std::string_view stem, int attempt);

class VCalendarChannel : public NotifyChannel {
public:
    VCalendarChannel(MainData& data, TAWKStr& awk, const MacroConfig& templates, MailSender& mail,
                     FileOps& ops = SystemFileOps());

    // WriteVCalendar, with the file's flush left to the run's commit.
    void NotifyBook(const BookInfo& book, NotifyRun& run) override;
    // Writes the book's file under the first free name, or in place of a file of those names
    // that holds the same book (the same SUMMARY and DTSTART), and mails it when vCalSendMail is
    // ticked. The file written; nothing for a book without release date. Raises ENotifyError
    // when the file cannot be written, the name search is cancelled or the mail fails.
    std::optional<std::filesystem::path> WriteVCalendar(const BookInfo& book);

private:
    std::optional<std::filesystem::path> Write(const BookInfo& book, FileOps& ops);

    MainData& data_;
    TAWKStr& awk_;
    const MacroConfig& templates_;
    MailSender& mail_;
    FileOps& ops_;
};

} // namespace kurofel
