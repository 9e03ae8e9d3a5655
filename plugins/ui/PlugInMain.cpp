#include "plugins/ui/PlugInMain.h"

#include "common/ui/AboutForm.h"
#include "common/ui/OffscreenPlatform.h"
#include "common/ui/QtTranslations.h"
#include "platform/ProgramDir.h"
#include "platform/RuntimeDir.h"
#include "plugins/core/PlugInProcess.h"
#include "plugins/ui/TFormDLL.h"

#include <QApplication>

namespace kurofel {

int PlugInMain(int argc, char** argv, const PlugInProfile& profile, const PlugInRun& run,
               const PlugInSettingsPage& settingsPage) {
    const PlugInMode mode = PlugInModeOf(argc, argv);
    // The main program hands both folders down already settled; a plug-in started on its own
    // settles them the same way, and gives Qt a runtime folder it accepts.
    SettleProgramDir();
    SettleRuntimeDir();
    // The main program's automatic run starts the plug-ins without a display; the settings
    // are a window the user must see.
    if (mode == PlugInMode::Download) {
        UseOffscreenWithoutDisplay();
    }
    int exitCode = 0;
    const bool ran = RunAsOnlyPlugIn([&] {
        const std::unique_ptr<QApplication> app = MakeApplication(argc, argv);
        InstallQtTranslations(*app);
        if (mode == PlugInMode::Settings && !settingsPage) {
            TAboutForm about;
            about.exec();
            return;
        }
        TFormDLL form(profile, PlugInBaseDir(), run);
        form.AddSettingsPage(settingsPage, mode);
        form.show();
        QApplication::exec();
        if (mode == PlugInMode::Download && form.Engine().RunFailed()) {
            exitCode = 1;
            ReportFailureReason(form.Engine().FailureReason());
        }
    });
    // A download run that another plug-in's window keeps out has not been done.
    return !ran && mode == PlugInMode::Download ? KeptOutStatus() : exitCode;
}

} // namespace kurofel
