// The appointment and task writers. Each is a holder of the item's properties and a writer that
// finds the item again in a local calendar store (a vdir folder, one .ics per item), fills it
// and saves it there, or shows it to the user through the opener. Texts are CP932; only the
// iCalendar output is UTF-8.
#pragma once

#include "common/DateTime.h"
#include "platform/FileOps.h"

#include <array>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

class CalendarStoreIndex;

// What the writers share while they write many items in one run: the store's items read once,
// and the file operations the items are saved through (a run may leave their flush to its end).
// Without one each write reads the store's folder and flushes its file.
struct CalendarItemRun {
    CalendarStoreIndex& index;
    FileOps& ops;
};

// The appointment side's enumerations; each member maps to its item constant, never its
// ordinal.
namespace appointment {
enum class TOStatus { oMeeting, oMeetingCanceled, oMeetingReceived, oNonMeeting };
enum class TOSensitivity { oConfidential, oNormal, oPersonal, oPrivate };
enum class TOBusyStatus { oFree, oTentative, oBusy, oOutOfOffice };
enum class TOImportance { oImportanceLow, oImportanceNormal, oImportanceHigh };
enum class TONMType { oNetMeeting, oChat, oNetShow };

inline constexpr std::array kStatusValues = {1, 5, 3, 0};
inline constexpr std::array kSensitivityValues = {3, 0, 1, 2};
inline constexpr std::array kBusyStatusValues = {0, 1, 2, 3};
inline constexpr std::array kImportanceValues = {0, 1, 2};
inline constexpr std::array kNMTypeValues = {0, 1, 2};
} // namespace appointment

// The task side declares enumerations of the same names with other member orders.
namespace task {
enum class TOImportance { oImportanceHigh, oImportanceLow, oImportanceNormal };
enum class TOSensitivity { oNormal, oConfidential, oPersonal, oPrivate };
enum class TOStatus {
    oTaskComplete,
    oTaskDeferred,
    oTaskInProgress,
    oTaskNotStarted,
    oTaskWaiting
};

inline constexpr std::array kImportanceValues = {2, 0, 1};
inline constexpr std::array kSensitivityValues = {0, 3, 1, 2};
inline constexpr std::array kStatusValues = {2, 4, 1, 0, 3};
} // namespace task

// The item constant of an enumeration member.
template <class Enum, std::size_t N>
constexpr int ItemValue(const std::array<int, N>& values, Enum member) {
    return values[static_cast<std::size_t>(member)];
}

// What the writers need from their surroundings.
struct CalendarItemHost {
    // Local time now; its UTC form stamps every item.
    std::function<TDateTime()> Now;
    // Opens an item file for the user; false when the opener could not be started.
    std::function<bool(const std::filesystem::path& file)> Open;
    // An ordinary log line (CP932).
    std::function<void(std::string_view line)> Log;
    // An automatic run has nobody to show an item to.
    std::function<bool()> Automatic;
    // The private folder the shown items are written to.
    std::filesystem::path displayFolder;
};

// A writer that could not write its item.
class ECalendarItemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TZRTOutlookAppointment {
public:
    appointment::TOStatus MeetingStatus = appointment::TOStatus::oMeeting;
    std::string Subject;
    std::string Location;
    TDateTime StartDate;
    std::string StartTime;
    int Duration = 0;
    std::vector<std::string> MessageBody;
    std::vector<std::string> Recipients;
    std::vector<std::string> RequiredAttendees;
    bool Display = false;
    int ReminderBeforeStart = 15;
    appointment::TOSensitivity Sensitivity = appointment::TOSensitivity::oConfidential;
    std::vector<std::string> OptionalAttendees;
    bool AllDayEvent = false;
    std::string BillingInformation;
    appointment::TOBusyStatus BusyStatus = appointment::TOBusyStatus::oFree;
    appointment::TOImportance Importance = appointment::TOImportance::oImportanceLow;
    bool IsOnLineMeeting = false;
    std::string Mileage;
    TDateTime NetMeetingAutoStart;
    std::string NetMeetingOrginizerAlias;
    std::string NetMeetingServer;
    appointment::TONMType NetMeetingType = appointment::TONMType::oNetMeeting;
    bool ReminderOverrideDefault = false;
    bool ReminderSound = false;
    std::string ReminderSoundFile;
    bool ResponseRequested = false;
};

class TzOutlookApp : public TZRTOutlookAppointment {
public:
    explicit TzOutlookApp(CalendarItemHost host) : host_(std::move(host)) {}

    bool ReminderSet = false;
    // Rewrite our item with the same subject and start instead of adding one.
    bool OverWrite = false;
    // The calendar store's folder.
    std::filesystem::path Folder;
    // What a new item's UID is made of besides its kind and start date: the book's ISBN, or
    // its title when it has none (the subject when empty).
    std::string UidKey;
    // The run the item is written in; none for an item of its own.
    CalendarItemRun* Run = nullptr;

    // Writes the item; raises ECalendarItemError when it could not. A StartTime that is no
    // time of day writes nothing.
    void WriteAppointment();
    // Our items of the store with this subject and start.
    int CountItems(std::string_view subject, TDateTime start) const;
    // The item's iCalendar text with `uid` and the stamp `dtstamp` (UTC form).
    std::string ItemText(std::string_view uid, std::string_view dtstamp) const;

private:
    CalendarItemHost host_;
};

// The restriction text of a search for items by subject and start (a range when `end` > 0).
std::string MakeFilter(std::string_view subject, TDateTime start, TDateTime end);

class TZRTOutlookTask {
public:
    bool Display = false;
    std::vector<std::string> TaskMessage;
    bool TaskCompleted = false;
    task::TOImportance Importance = task::TOImportance::oImportanceHigh;
    std::vector<std::string> Recipients;
    task::TOSensitivity Sensitivity = task::TOSensitivity::oNormal;
    task::TOStatus Status = task::TOStatus::oTaskComplete;
    std::string Subject;
    bool TeamTask = false;
    TDateTime StartDate;
    // Kept for its callers; a task has dates only.
    std::string StartTime;
    TDateTime DueDate;
    std::string BillingInformation;
    std::string Categories;
    std::string Mileage;
};

class TzOutlookTask : public TZRTOutlookTask {
public:
    explicit TzOutlookTask(CalendarItemHost host) : host_(std::move(host)) {}

    bool ReminderSet = false;
    int ReminderBeforeStart = 0;
    // Rewrite our task with the same subject and due date instead of adding one.
    bool OverWrite = false;
    std::filesystem::path Folder;
    // As TzOutlookApp::UidKey; the UID also takes the due date.
    std::string UidKey;
    CalendarItemRun* Run = nullptr;

    // Writes the task; raises ECalendarItemError when it could not.
    void WriteTask();
    // Whether the store holds one of our tasks with this subject and due date (0: none).
    bool TaskExists(std::string_view subject, TDateTime due) const;
    std::string ItemText(std::string_view uid, std::string_view dtstamp) const;

private:
    // The due date the task gets: DueDate, or StartDate when DueDate is earlier.
    TDateTime DueWritten() const;

    CalendarItemHost host_;
};

// Removes the items shown in an earlier program run.
void ClearDisplayFolder(const std::filesystem::path& folder);

} // namespace kurofel
