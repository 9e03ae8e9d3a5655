// The data side of the main window: its tables, the shared state of its long operations, its
// log, settings and plug-in list, and the window services the operations call. The import,
// the update run, the pruning and the start-up maintenance all work on one MainData.
#pragma once

#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/LogFile.h"
#include "database/BookTables.h"
#include "database/MainState.h"
#include "database/MainWindowPort.h"
#include "database/UpdateResult.h"
#include "settings/PlugInList.h"
#include "settings/SettingsReport.h"
#include "settings/SetupConfig.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kurofel {

class MainData {
    // Ahead of the tables, which may still log as they go (a save at their end).
    // A log that cannot be written has been said on stderr.
    bool logFailureSaid_ = false;
    // The line logged last when it was an error line.
    std::optional<std::string> lastError_;

public:
    MainData(std::filesystem::path programDir, MainState& state, TLogFile& log, SetupConfig& setup,
             MainWindowPort& ui, const Clock& clock = SystemClock());
    MainData(const MainData&) = delete;
    MainData& operator=(const MainData&) = delete;

    const std::filesystem::path& ProgramDir() const { return programDir_; }
    // A file of the program folder; `name` is a plain file name.
    std::filesystem::path ProgramFile(std::string_view name) const;
    // Today at midnight, by the injected clock.
    TDateTime Today() const;
    TDateTime Now() const { return clock.Now(); }

    // Shows CP932 text in the status line.
    void ShowStatus(std::string text) { state.SetStatusText(std::move(text)); }
    // Log lines; a log that cannot be written must not end the operation that reports, and is
    // said once on stderr. An error line that only repeats the line logged last is left out:
    // the same failure reported again by the caller of the step that logged it, or by a retry
    // that failed alike.
    void LogLine(std::string_view text);
    void LogError(std::string_view text);

    MainState& state;
    TLogFile& log;
    // What the readers of Kurofel.ini found wrong with it, on its way to the log: the
    // settings and the plug-in list report here, and lines wait while the log is off.
    SettingsReport settingsReport;
    SetupConfig& setup;
    MainWindowPort& ui;
    const Clock& clock;
    BookTables tables;
    PlugInList plugIns;

    // Free bytes of the file system that holds `folder`; nothing when it cannot be told.
    // Tests replace it.
    std::function<std::optional<std::uintmax_t>(const std::filesystem::path& folder)> FreeSpace;
    // Runs after an update that was not cancelled when AutoInfomation is ticked; the
    // notifications fill it in. False when a book that was due could not be notified.
    std::function<bool()> NotifyNewFavorites;
    // Writes the main window's own values (DownLordDate among them); the end of an update
    // calls it.
    std::function<void()> SaveSettings;
    // Runs when an update run has begun its work (requests that wait for an update may join
    // it), and when it has ended, however it ended, with how it ended (the requests that
    // waited for it get their answer).
    std::function<void()> UpdateStarted;
    std::function<void(UpdateResult)> UpdateEnded;
    // Runs when the user answered no to the question before an update: the requests that
    // waited for the answer have no update to join.
    std::function<void()> UpdateDeclined;

private:
    std::filesystem::path programDir_;
};

// The free bytes that statvfs reports for an unprivileged user.
std::optional<std::uintmax_t> StatvfsFreeSpace(const std::filesystem::path& folder);

} // namespace kurofel
