// The program around a store plug-in's download run: one plug-in process at a time, the
// settings mode or the download window, and a platform that works without a display when
// the main program starts the plug-in from its automatic run.
#pragma once

#include "plugins/core/PlugInEngine.h"
#include "plugins/core/PlugInProfile.h"
#include "plugins/ui/PlugInSettingsPage.h"

namespace kurofel {

// main() of a plug-in program. "/c" as the first argument shows the plug-in's own
// settings page in its window until the user closes it, or the About box when the plug-in
// has no such page; any other argument, or none, runs `run` in the download window (with
// the settings page beside the progress), which closes when the run has ended. A plug-in
// started while another one runs ends at once, writing nothing. The result is the
// process's exit code: 1 when the download run failed (TPlugInEngine::RunFailed: no page of
// the store could be read, or the records could not be written; its reason goes to the main
// program through ReportFailureReason), kPlugInBusyExitCode when a download run found
// another plug-in running, else 0. The main program waits for the end of the process and
// reads that status.
int PlugInMain(int argc, char** argv, const PlugInProfile& profile, const PlugInRun& run,
               const PlugInSettingsPage& settingsPage = {});

} // namespace kurofel
