#include "notify/OutlookChannels.h"

#include "common/EndStep.h"
#include "common/Folders.h"
#include "common/RunProgram.h"
#include "common/TrimBlanks.h"
#include "database/MainData.h"
#include "notify/CalendarFiles.h"
#include "notify/MailEntry.h"
#include "notify/ReplaceMacros.h"
#include "platform/cp932.h"
#include "settings/MacroConfig.h"

#include <algorithm>

namespace kurofel {

const char* const kCalendarDirKey = "CalendarDir_Text";
const char* const kTaskDirKey = "TaskDir_Text";

namespace {

// The template's lines expanded for the book, as a string list takes the result.
std::vector<std::string> ExpandedLines(TAWKStr& awk, const std::vector<std::string>& lines,
                                       const BookInfo& book) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            joined += "\r\n";
        }
        joined += lines[i];
    }
    return SplitTextLines(ReplaceMacros(awk, joined, book));
}

// Writes until it succeeds; a failure of an item the user is to see may be retried as often
// as the user wants. An automatic run shows no item and asks nothing, whatever the item's
// Display says. A failure given up raises, so that the run logs it and the book stays
// unnotified.
template <class Write> void WriteWithRetry(MainData& data, bool display, const Write& write) {
    const bool offerRetry = display && !data.state.autoMode;
    for (;;) {
        try {
            write();
            return;
        } catch (const std::exception& error) {
            if (!offerRetry || !data.ui.AskRetryCancel(error.what())) {
                throw ENotifyError(error.what());
            }
        }
    }
}

// Writes the item of `item` in `run`: the store's items are those the run has read, and the
// item's file is made durable at the run's next commit. An item shown to the user is not
// shown again after a crash, so its book is committed at once.
template <class Item, class Write>
void WriteInRun(MainData& data, Item& item, NotifyRun& run, const Write& write) {
    DeferredSyncOps ops(SystemFileOps(), run.sync);
    CalendarItemRun itemRun{run.stores, ops};
    if (item.Display && !data.state.autoMode) {
        run.commitNow = true;
    }
    item.Run = &itemRun;
    RunThenEnd([&] { WriteWithRetry(data, item.Display, write); }, [&item] { item.Run = nullptr; });
}

} // namespace

std::filesystem::path CalendarStoreFolder(const SetupConfig& setup,
                                          const std::filesystem::path& programDir,
                                          std::string_view key, std::string_view fallbackName) {
    const std::string text(TrimBlanks(setup.Text(key)));
    if (!text.empty()) {
        // Not the current folder, which is another for the daily task than for a start from a
        // terminal. An absolute folder replaces the program folder here.
        return programDir / std::filesystem::path(cp932::ToUtf8(text));
    }
    return std::filesystem::path(GetSpecialFolder(SpecialFolder::DataHome)) / "kurofel" /
           fallbackName;
}

std::filesystem::path CalendarDisplayFolder() {
    return std::filesystem::path(GetSpecialFolder(SpecialFolder::CacheHome)) / "kurofel" /
           "display";
}

CalendarItemHost MainWindowItemHost(MainData& data) {
    return {[&data] { return data.Now(); },
            [](const std::filesystem::path& file) { return ShellOpen(file.string()); },
            [&data](std::string_view line) { data.LogLine(line); },
            [&data] { return data.state.autoMode; }, CalendarDisplayFolder()};
}

AppointmentChannel::AppointmentChannel(MainData& data, TAWKStr& awk, const MacroConfig& templates,
                                       CalendarItemHost host)
    : OutlookItemChannel(data, awk, templates), ZRTOutlookA(std::move(host)) {
    // The main window's writer as it was designed.
    ZRTOutlookA.MeetingStatus = appointment::TOStatus::oNonMeeting;
    ZRTOutlookA.Duration = 0;
    ZRTOutlookA.Display = false;
    ZRTOutlookA.ReminderBeforeStart = 15;
    ZRTOutlookA.Sensitivity = appointment::TOSensitivity::oPrivate;
    ZRTOutlookA.AllDayEvent = false;
    ZRTOutlookA.BusyStatus = appointment::TOBusyStatus::oFree;
    ZRTOutlookA.Importance = appointment::TOImportance::oImportanceNormal;
    ZRTOutlookA.IsOnLineMeeting = false;
    ZRTOutlookA.NetMeetingType = appointment::TONMType::oNetMeeting;
    ZRTOutlookA.ReminderOverrideDefault = false;
    ZRTOutlookA.ReminderSound = false;
    ZRTOutlookA.ResponseRequested = false;
    ZRTOutlookA.ReminderSet = false;
    ZRTOutlookA.OverWrite = true;
}

void AppointmentChannel::NotifyBook(const BookInfo& book, NotifyRun& run) {
    if (book.ReleaseDate.Value == 0) {
        return;
    }
    const SetupConfig& setup = data_.setup;
    TzOutlookApp& item = ZRTOutlookA;
    item.Subject = ReplaceMacros(awk_, templates_.MacroAppointmentSubject(), book);
    item.MessageBody = ExpandedLines(awk_, templates_.MacroAppointmentBody(), book);
    item.StartDate = book.ReleaseDate;
    item.StartTime = "00:00:00";
    item.Duration = 1440;
    item.AllDayEvent = true;
    item.BusyStatus = appointment::TOBusyStatus::oBusy;
    item.MeetingStatus = appointment::TOStatus::oNonMeeting;
    item.OverWrite = true;
    item.Recipients.clear();
    item.Sensitivity = setup.Checked("isPrivate_Checked") ? appointment::TOSensitivity::oPrivate
                                                          : appointment::TOSensitivity::oNormal;
    item.Display = setup.Checked("CheckAppoint_Checked");
    item.ReminderSet = setup.Checked("SetAlarm_Checked");
    if (item.ReminderSet) {
        item.ReminderBeforeStart = 5;
    }
    item.Folder = CalendarStoreFolder(setup, data_.ProgramDir(), kCalendarDirKey, "calendar");
    item.UidKey = CalendarBookKey(book);
    WriteInRun(data_, item, run, [&item] { item.WriteAppointment(); });
}

TaskChannel::TaskChannel(MainData& data, TAWKStr& awk, const MacroConfig& templates,
                         CalendarItemHost host)
    : OutlookItemChannel(data, awk, templates), ZRTOutlookT(std::move(host)) {
    ZRTOutlookT.Display = false;
    ZRTOutlookT.TaskCompleted = false;
    ZRTOutlookT.Importance = task::TOImportance::oImportanceNormal;
    ZRTOutlookT.Sensitivity = task::TOSensitivity::oPrivate;
    ZRTOutlookT.Status = task::TOStatus::oTaskWaiting;
    ZRTOutlookT.TeamTask = false;
    ZRTOutlookT.ReminderSet = false;
    ZRTOutlookT.ReminderBeforeStart = 0;
    ZRTOutlookT.OverWrite = true;
}

void TaskChannel::NotifyBook(const BookInfo& book, NotifyRun& run) {
    const SetupConfig& setup = data_.setup;
    TzOutlookTask& item = ZRTOutlookT;
    item.Subject = ReplaceMacros(awk_, templates_.MacroTaskSubject(), book);
    const bool dated = book.ReleaseDate.Value != 0;
    item.StartDate = dated ? std::min(data_.Today(), book.ReleaseDate) : TDateTime();
    // GCC 12 takes the inlined copy of this literal into the string for a memcpy whose source
    // and target may overlap, which they cannot (a known false -Wrestrict of its optimiser).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    item.StartTime = "0";
#pragma GCC diagnostic pop
    item.DueDate = book.ReleaseDate;
    item.Categories = std::string(TrimBlanks(setup.Text("TaskCategories_Text")));
    item.TaskMessage = ExpandedLines(awk_, templates_.MacroTaskBody(), book);
    item.Display = setup.Checked("CheckTask_Checked");
    item.Folder = CalendarStoreFolder(setup, data_.ProgramDir(), kTaskDirKey, "tasks");
    item.UidKey = CalendarBookKey(book);
    WriteInRun(data_, item, run, [&item] { item.WriteTask(); });
}

} // namespace kurofel
