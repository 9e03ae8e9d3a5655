// The appointment and task channels: each fills its writer with one book (an all-day
// appointment on the release date, a task due on it) and writes the item, offering Retry when
// the user is to see it and writing fails.
#pragma once

#include "notify/NotifyChannel.h"
#include "notify/OutlookItems.h"

#include <filesystem>
#include <string_view>

namespace kurofel {

class MacroConfig;
class MainData;
class SetupConfig;
class TAWKStr;

// The settings keys of the two store folders; empty means the user's data folder.
extern const char* const kCalendarDirKey;
extern const char* const kTaskDirKey;

// The store folder of `key`: its text, taken inside `programDir` when relative (as the
// calendar files' folder is), or $XDG_DATA_HOME/kurofel/<fallbackName> when empty.
std::filesystem::path CalendarStoreFolder(const SetupConfig& setup,
                                          const std::filesystem::path& programDir,
                                          std::string_view key, std::string_view fallbackName);
// $XDG_CACHE_HOME/kurofel/display.
std::filesystem::path CalendarDisplayFolder();

// The writers' surroundings in the main window: its clock, the opener, its log, and the
// automatic run's mode.
CalendarItemHost MainWindowItemHost(MainData& data);

// What both channels fill their writer from.
class OutlookItemChannel : public NotifyChannel {
protected:
    OutlookItemChannel(MainData& data, TAWKStr& awk, const MacroConfig& templates)
        : data_(data), awk_(awk), templates_(templates) {}

    MainData& data_;
    TAWKStr& awk_;
    const MacroConfig& templates_;
};

class AppointmentChannel : public OutlookItemChannel {
public:
    AppointmentChannel(MainData& data, TAWKStr& awk, const MacroConfig& templates,
                       CalendarItemHost host);
    // SaveOutlookAppointment.
    void NotifyBook(const BookInfo& book, NotifyRun& run) override;

    TzOutlookApp ZRTOutlookA;
};

class TaskChannel : public OutlookItemChannel {
public:
    TaskChannel(MainData& data, TAWKStr& awk, const MacroConfig& templates, CalendarItemHost host);
    // SaveOutlookTask.
    void NotifyBook(const BookInfo& book, NotifyRun& run) override;

    TzOutlookTask ZRTOutlookT;
};

} // namespace kurofel
