// The update of the release database: the ticked plug-ins run one after another, what they
// appended to the new-release file is imported and the file kept as its backup, old books and
// orphaned flag rows are pruned, new matches of the favourites are notified and the day of
// the update is recorded.
#pragma once

#include "common/RunProgram.h"
#include "database/UpdateResult.h"

#include <string>
#include <string_view>

namespace kurofel {

class MainData;

extern const char* const kAskConnectText;
extern const char* const kDownloadingText;
extern const char* const kPlugInRunningText;
extern const char* const kPlugInNotStartedText;
extern const char* const kNoPlugInText;

// The error line of a plug-in that ended with an exit status other than 0, or by a signal,
// with why: the line the plug-in gave as its reason, or for kPlugInBusyExitCode that another
// plug-in's window kept it from running when the plug-in lock is held, else only that the
// plug-in asked to be run again later.
std::string PlugInFailedText(std::string_view name, const RunResult& run, bool plugInLockHeld);

// The error line of an import that gave up waiting for the plug-in lock.
std::string PlugInLockTimeOutText();

// How long the import waits for a plug-in that still holds the plug-in lock (a settings
// window left open): kPlugInLockWaitSeconds, or fewer seconds given in the environment
// variable kPlugInLockWaitVariable (tests).
inline constexpr double kPlugInLockWaitSeconds = 180;
inline constexpr const char* kPlugInLockWaitVariable = "KUROFEL_PLUGIN_LOCK_WAIT";
double PlugInLockWaitSeconds();

// What an update says when the plug-in list is empty: kNoPlugInText and the plug-in folders
// it looked in.
std::string NoPlugInText();

// One update run. Refused (nothing happens) while ActionExit is disabled or an update runs.
// Asks before connecting when QonConnect is ticked, except in an automatic run; No ends it
// with nothing changed. The plug-in list and its check marks are taken as they are when the
// run starts. A plug-in that cannot be started, or that ends with a status other than 0 (a
// program or a script; not a file given to the opener), is an error line, and the run does
// not complete; the others run all the same, and what every plug-in appended is imported.
// A plug-in that still holds the plug-in lock past PlugInLockWaitSeconds keeps the import
// out: an error line, and the records stay for the next run. The day of the update is
// recorded only when every ticked plug-in succeeded, the import did, and nothing cancelled
// the run. A cancel stops before the next plug-in and leaves the new-release file
// for the next run. An empty plug-in list is logged as an error and shown last in the status line,
// and the run does not complete. Errors of the import, the pruning or the notification are raised
// after the end step (view mode back, settings saved, beep, commands back).
UpdateResult UpdateFromPlugIns(MainData& data);

} // namespace kurofel
