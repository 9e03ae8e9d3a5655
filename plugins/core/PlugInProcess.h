// The plug-in side of the process protocol: how the arguments choose between a download
// run and the settings, where the main program's folder is, and the rule that only one
// plug-in process runs at a time.
#pragma once

#include "common/Instance.h"

#include <filesystem>
#include <functional>
#include <string_view>

namespace kurofel {

enum class PlugInMode { Download, Settings };

// "/c" as the first argument, in any case, opens the settings; any other argument, or
// none, starts a download run. argv[0] is the program.
PlugInMode PlugInModeOf(int argc, const char* const* argv);

// BaseDir, the main program's folder: KUROFEL_HOME when it is set, else the parent of the
// folder that holds the running plug-in; empty when neither can be found.
std::filesystem::path PlugInBaseDir();

// Runs `program` when no other plug-in process runs: takes the lock "KurofelPlugIn" after
// a random pause of up to pauseRangeMs and keeps it until `program` returns (or throws).
// False, without running `program`, when another plug-in process holds the lock.
bool RunAsOnlyPlugIn(const std::function<void()>& program, int pauseRangeMs = 1000);

// The exit status of a download run that RunAsOnlyPlugIn kept out: kPlugInBusyExitCode when
// another plug-in process holds the lock; 1, with the reason given to the main program, when
// the lock cannot be had at all (no runtime folder), which no window the user could close
// explains.
int KeptOutStatus();

// Gives the main program the reason of a failed run: one line on the descriptor that
// kReasonFdVariable names, when the main program started this process with one (a pipe);
// nothing when it did not.
void ReportFailureReason(std::string_view reason);

} // namespace kurofel
