#include "notify/OutlookItems.h"

#include "common/PrivateFolderError.h"
#include "notify/ICalText.h"
#include "platform/CalendarStore.h"
#include "platform/PrivateFolder.h"
#include "platform/cp932.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace kurofel {

namespace {

constexpr const char* kWriteErrorText = "予定表に書き込めません: ";
constexpr const char* kDisplayFolderErrorText = "表示用のフォルダを作れません: ";
constexpr const char* kSavedAutomaticText = "自動実行のため表示せずに予定表へ保存しました: ";
constexpr const char* kSavedNoOpenerText = "表示できなかったので予定表へ保存しました: ";

constexpr const char* kProdId = "PRODID:-//Kurofel//Kurofel//JA";

// The time of day of "hh:mm" or "hh:mm:ss"; nothing for any other text.
std::optional<TDateTime> ParseTimeOfDay(std::string_view text) {
    int parts[3] = {0, 0, 0};
    int count = 0;
    std::size_t i = 0;
    while (count < 3) {
        const std::size_t start = i;
        int value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 2) {
            value = value * 10 + (text[i] - '0');
            ++i;
        }
        if (i == start) {
            return std::nullopt;
        }
        parts[count++] = value;
        if (i == text.size()) {
            break;
        }
        if (text[i] != ':') {
            return std::nullopt;
        }
        ++i;
    }
    TDateTime time;
    if (i != text.size() || count < 2 || !TryEncodeTime(parts[0], parts[1], parts[2], 0, time)) {
        return std::nullopt;
    }
    return time;
}

std::string Utf8(std::string_view cp932Text) {
    return cp932::ToUtf8(cp932Text);
}

void Line(std::string& out, std::string_view nameAndParams, std::string_view value) {
    std::string line(nameAndParams);
    line += ':';
    line.append(value);
    out += ICalFoldLine(line);
}

void TextLine(std::string& out, std::string_view name, std::string_view cp932Value) {
    Line(out, name, ICalEscapeText(Utf8(cp932Value)));
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            text += '\n';
        }
        text += lines[i];
    }
    return text;
}

std::string_view ClassOf(int sensitivity) {
    switch (sensitivity) {
    case 0:
        return "PUBLIC";
    case 3:
        return "CONFIDENTIAL";
    default:
        // Personal and private items alike are kept from others.
        return "PRIVATE";
    }
}

// High, normal and low importance as the highest, middle and lowest priority.
std::string_view PriorityOf(int importance) {
    return importance == 2 ? "1" : importance == 0 ? "9" : "5";
}

// A reminder `minutes` before the start, or before the end when `trigger` says RELATED=END.
void Alarm(std::string& out, std::string_view trigger, int minutes, std::string_view subject) {
    out += "BEGIN:VALARM\r\n";
    out += "ACTION:DISPLAY\r\n";
    Line(out, trigger, "-PT" + std::to_string(minutes) + "M");
    TextLine(out, "DESCRIPTION", subject);
    out += "END:VALARM\r\n";
}

std::string Header() {
    return std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n") + kProdId + "\r\n";
}

[[noreturn]] void WriteFailed(const std::filesystem::path& file, int error) {
    throw ECalendarItemError(kWriteErrorText + cp932::FromUtf8(file.string()) + ": " +
                             cp932::FromUtf8(std::strerror(error)));
}

// The UID of an item and the name of its file in the store.
struct ItemName {
    std::string uid;
    std::string file;
};

// The item found again keeps its UID and file; a new one takes its own UID at attempt 0 and
// another one of ours at each later attempt, and the file that UID names.
ItemName NameOf(const std::optional<CalendarStoreItem>& match, const std::string& uid,
                int attempt) {
    if (match) {
        return {match->uid, match->file.filename().string()};
    }
    std::string itemUid = attempt == 0 ? uid : OtherCalendarUid(uid, attempt);
    std::string file = std::string(UidHexPart(itemUid)) + ".ics";
    return {std::move(itemUid), std::move(file)};
}

// Shows the item through the opener when there is somebody to show it to, else keeps it in
// the store; a shown item is saved by the program the user sees it in. Only the item found
// again (`match`, ours for this book) is rewritten in its file; a new item never takes the
// place of what the store holds under its name (an item the user changed, another
// program's), nor its UID, and goes under the next name that nothing holds. `textOf` gives
// the item's text with a UID.
void SaveOrShow(const CalendarItemHost& host, CalendarItemRun* run,
                const std::filesystem::path& folder, const std::optional<CalendarStoreItem>& match,
                const std::string& uid, const std::function<std::string(std::string_view)>& textOf,
                bool display, const std::string& subject) {
    const CalendarStore store(folder);
    int attempt = 0;
    const bool automatic = host.Automatic && host.Automatic();
    const char* savedInsteadText = kSavedAutomaticText;
    if (display && !automatic) {
        // The program it is shown in keeps it by its UID.
        while (!match && store.Holds(NameOf(match, uid, attempt).file)) {
            ++attempt;
        }
        if (const PrivateFolderResult made = MakePrivateFolder(host.displayFolder); !made.Ok()) {
            throw ECalendarItemError(kDisplayFolderErrorText + PrivateFolderErrorText(made));
        }
        const ItemName name = NameOf(match, uid, attempt);
        const std::filesystem::path shown = host.displayFolder / name.file;
        const ReplaceResult result = ReplaceFile(shown, textOf(name.uid), 0600);
        if (!result.Ok()) {
            WriteFailed(shown, result.error);
        }
        if (host.Open(shown)) {
            return;
        }
        savedInsteadText = kSavedNoOpenerText;
    }
    FileOps& ops = run ? run->ops : SystemFileOps();
    ItemName name = NameOf(match, uid, attempt);
    std::string text = textOf(name.uid);
    ReplaceResult result;
    if (match) {
        result = store.Write(name.file, text, ops);
    } else {
        // Each name tried is another file, and the folder holds only so many.
        while (!(result = store.Create(name.file, text, ops)).Ok() &&
               result.failed == ReplaceStep::Link && result.error == EEXIST) {
            name = NameOf(match, uid, ++attempt);
            text = textOf(name.uid);
        }
    }
    if (!result.Ok()) {
        WriteFailed(folder / name.file, result.error);
    }
    if (run) {
        run->index.Written(store, name.file, text);
    }
    // Only a save that happened is said to have happened.
    if (display) {
        host.Log(savedInsteadText + subject);
    }
}

// Our events of the store whose summary and start value are these, or our to-dos whose summary
// and due value are these. Without a run the folder is read for this one look.
std::vector<CalendarStoreItem> OursMatching(const std::filesystem::path& folder,
                                            CalendarComponent component, std::string_view subject,
                                            std::string_view dateValue,
                                            CalendarItemRun* run = nullptr) {
    CalendarStoreIndex once;
    std::vector<CalendarStoreItem> found =
        (run ? run->index : once).Find(CalendarStore(folder), component, Utf8(subject), dateValue);
    std::erase_if(found, [](const CalendarStoreItem& item) { return !IsKurofelUid(item.uid); });
    return found;
}

std::optional<CalendarStoreItem> FirstOf(std::vector<CalendarStoreItem> items) {
    if (items.empty()) {
        return std::nullopt;
    }
    return std::move(items.front());
}

// How an appointment's start is written, and so how it is found again.
std::string StartValue(bool allDay, TDateTime start) {
    return allDay ? ICalDate(start) : ICalUtcDateTime(start);
}

std::string DateValue(TDateTime date) {
    return date.Value == 0 ? std::string() : ICalDate(date);
}

std::string TwoDigits(int value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", value % 100);
    return buf;
}

} // namespace

std::string MakeFilter(std::string_view subject, TDateTime start, TDateTime end) {
    const auto format = [](TDateTime t) {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
        DecodeDate(t, year, month, day);
        DecodeTime(t, hour, minute, second, msec);
        const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
        std::string text = "\"";
        text.append(TwoDigits(year)).append("/").append(TwoDigits(month)).append("/");
        text.append(TwoDigits(day)).append(" ").append(TwoDigits(hour12)).append(":");
        text.append(TwoDigits(minute)).append(hour < 12 ? " AM\"" : " PM\"");
        return text;
    };
    std::string filter;
    if (start.Value > 0 && end.Value == 0) {
        filter = "[Start] = " + format(start);
    } else if (start.Value > 0 && end.Value > 0) {
        filter = "[Start] >= " + format(start) + " and [Start] <= " + format(end);
    }
    if (!subject.empty()) {
        filter += filter.empty() ? "[Subject]=\"" : " and [Subject]=\"";
        filter.append(subject);
        filter += '"';
    }
    return filter;
}

std::string TzOutlookApp::ItemText(std::string_view uid, std::string_view dtstamp) const {
    const TDateTime time = ParseTimeOfDay(StartTime).value_or(TDateTime());
    const TDateTime start(StartDate.Value + time.Value);
    std::string out = Header();
    out += "BEGIN:VEVENT\r\n";
    Line(out, "UID", uid);
    Line(out, "DTSTAMP", dtstamp);
    if (AllDayEvent) {
        // A date's end is exclusive: a one-day item ends on the next day.
        const int days = Duration > 1440 ? (Duration + 1439) / 1440 : 1;
        Line(out, "DTSTART;VALUE=DATE", ICalDate(DateOf(start)));
        Line(out, "DTEND;VALUE=DATE", ICalDate(TDateTime(DateOf(start).Value + days)));
    } else {
        Line(out, "DTSTART", ICalUtcDateTime(start));
        if (Duration > 0) {
            Line(out, "DTEND", ICalUtcDateTime(TDateTime(start.Value + Duration / 1440.0)));
        }
    }
    TextLine(out, "SUMMARY", Subject);
    if (!Location.empty()) {
        TextLine(out, "LOCATION", Location);
    }
    if (!MessageBody.empty()) {
        TextLine(out, "DESCRIPTION", JoinLines(MessageBody));
    }
    Line(out, "CLASS", ClassOf(ItemValue(appointment::kSensitivityValues, Sensitivity)));
    Line(out, "TRANSP", BusyStatus == appointment::TOBusyStatus::oFree ? "TRANSPARENT" : "OPAQUE");
    Line(out, "PRIORITY", PriorityOf(ItemValue(appointment::kImportanceValues, Importance)));
    if (ReminderSet && ReminderBeforeStart > 0) {
        Alarm(out, "TRIGGER", ReminderBeforeStart, Subject);
    }
    out += "END:VEVENT\r\nEND:VCALENDAR\r\n";
    return out;
}

int TzOutlookApp::CountItems(std::string_view subject, TDateTime start) const {
    return static_cast<int>(
        OursMatching(Folder, CalendarComponent::Event, subject, StartValue(AllDayEvent, start))
            .size());
}

void TzOutlookApp::WriteAppointment() {
    const std::optional<TDateTime> time = ParseTimeOfDay(StartTime);
    if (!time) {
        return;
    }
    const TDateTime start(StartDate.Value + time->Value);
    std::optional<CalendarStoreItem> match;
    if (OverWrite) {
        match = FirstOf(OursMatching(Folder, CalendarComponent::Event, Subject,
                                     StartValue(AllDayEvent, start), Run));
    }
    const std::string stamp = ICalUtcDateTime(host_.Now());
    SaveOrShow(
        host_, Run, Folder, match,
        CalendarUid(CalendarItemKind::Appointment, UidKey.empty() ? Subject : UidKey, StartDate),
        [&](std::string_view uid) { return ItemText(uid, stamp); }, Display, Subject);
}

TDateTime TzOutlookTask::DueWritten() const {
    // A task cannot be due before it starts.
    if (DueDate.Value != 0 && StartDate.Value != 0 &&
        DateOf(DueDate).Value < DateOf(StartDate).Value) {
        return StartDate;
    }
    return DueDate;
}

std::string TzOutlookTask::ItemText(std::string_view uid, std::string_view dtstamp) const {
    const TDateTime due = DueWritten();
    std::string out = Header();
    out += "BEGIN:VTODO\r\n";
    Line(out, "UID", uid);
    Line(out, "DTSTAMP", dtstamp);
    if (StartDate.Value != 0) {
        Line(out, "DTSTART;VALUE=DATE", ICalDate(StartDate));
    }
    if (due.Value != 0) {
        Line(out, "DUE;VALUE=DATE", ICalDate(due));
    }
    TextLine(out, "SUMMARY", Subject);
    if (!TaskMessage.empty()) {
        TextLine(out, "DESCRIPTION", JoinLines(TaskMessage));
    }
    Line(out, "CLASS", ClassOf(ItemValue(task::kSensitivityValues, Sensitivity)));
    Line(out, "PRIORITY", PriorityOf(ItemValue(task::kImportanceValues, Importance)));
    std::string_view status = "NEEDS-ACTION";
    if (TaskCompleted || Status == task::TOStatus::oTaskComplete) {
        status = "COMPLETED";
    } else if (Status == task::TOStatus::oTaskInProgress) {
        status = "IN-PROCESS";
    }
    Line(out, "STATUS", status);
    if (!Categories.empty()) {
        // The categories text is a comma-separated list; each name is escaped on its own.
        std::string value;
        std::size_t from = 0;
        while (from <= Categories.size()) {
            std::size_t comma = Categories.find(',', from);
            if (comma == std::string::npos) {
                comma = Categories.size();
            }
            if (!value.empty()) {
                value += ',';
            }
            value += ICalEscapeText(Utf8(Categories.substr(from, comma - from)));
            from = comma + 1;
        }
        Line(out, "CATEGORIES", value);
    }
    if (ReminderSet && ReminderBeforeStart > 0) {
        // A task's reminder counts back from its due date; without one, from its start.
        if (due.Value != 0) {
            Alarm(out, "TRIGGER;RELATED=END", ReminderBeforeStart, Subject);
        } else if (StartDate.Value != 0) {
            Alarm(out, "TRIGGER", ReminderBeforeStart, Subject);
        }
    }
    out += "END:VTODO\r\nEND:VCALENDAR\r\n";
    return out;
}

bool TzOutlookTask::TaskExists(std::string_view subject, TDateTime due) const {
    return !OursMatching(Folder, CalendarComponent::Todo, subject, DateValue(due)).empty();
}

void TzOutlookTask::WriteTask() {
    const TDateTime due = DueWritten();
    std::optional<CalendarStoreItem> match;
    if (OverWrite) {
        match =
            FirstOf(OursMatching(Folder, CalendarComponent::Todo, Subject, DateValue(due), Run));
    }
    const std::string stamp = ICalUtcDateTime(host_.Now());
    SaveOrShow(
        host_, Run, Folder, match,
        CalendarUid(CalendarItemKind::Task, UidKey.empty() ? Subject : UidKey, due),
        [&](std::string_view uid) { return ItemText(uid, stamp); }, Display, Subject);
}

void ClearDisplayFolder(const std::filesystem::path& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".ics") {
            std::filesystem::remove(entry.path(), error);
        }
    }
}

} // namespace kurofel
