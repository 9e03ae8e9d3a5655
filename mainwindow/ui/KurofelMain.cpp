// The entry of Kurofel. One instance runs per user: a second start hands its request (an
// update, or bringing the window back) to the running instance and ends.
#include "common/Instance.h"
#include "common/Waits.h"
#include "common/ui/OffscreenPlatform.h"
#include "common/ui/QtTranslations.h"
#include "mainwindow/CommandLineOptions.h"
#include "mainwindow/InstanceStart.h"
#include "mainwindow/ui/TForm1.h"
#include "platform/HandOver.h"
#include "platform/ProgramDir.h"
#include "platform/RuntimeDir.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    using namespace kurofel;
    // An option is answered before anything else: it starts no instance.
    if (const std::optional<int> status = AnswerOption(argc, argv)) {
        return *status;
    }
    // Only whether there is a first argument counts, never its text ("/auto" by convention).
    const bool hasArgument = StartsAutomaticRun(argc, argv);
    // Settled while this is the only thread: the environment is then read, never changed,
    // and the plug-ins inherit the same program folder and runtime folder.
    SettleProgramDir();
    SettleRuntimeDir();
    EndStartedGroupsOnSignal();

    HandOverServer handOver;
    const InstanceStart start = StartSingleInstance(hasArgument, handOver);
    if (!start.runHere) {
        AwaitEndBySignal();
        // A window start that cannot run has no window to say why in.
        WriteRunErrors(start.exitCode);
        return start.exitCode;
    }

    // An automatic run from a timer has no display, or one it cannot use; it needs no visible
    // window either.
    if (hasArgument) {
        UseOffscreenWithoutDisplay();
    }

    int exitCode = 0;
    {
        const std::unique_ptr<QApplication> app = MakeApplication(argc, argv);
        InstallQtTranslations(*app);
        QApplication::setWindowIcon(QIcon(":/kurofel/Kurofel.svg"));
        SetMessagePump([] { QCoreApplication::processEvents(); });

        TForm1 form(ProgramDir(), hasArgument);
        const LogOfLostDisplay lostDisplay(form.Controller().LogFile1);
        form.AttachHandOver(handOver);
        EndProgramWithWindow(form);
        form.show();
        exitCode = app->exec();
        // The window has closed: an automatic run's outcome is known by now.
        if (exitCode == 0) {
            exitCode = form.Controller().ExitCode();
        }
        SetMessagePump({});
    }
    // The socket goes while the lock is still ours: a later holder makes its own.
    handOver.Close();
    ReleaseAppMutex();
    AwaitEndBySignal();
    if (hasArgument) {
        WriteRunErrors(exitCode);
    }
    return exitCode;
}
