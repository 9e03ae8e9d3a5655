/*
 * Checks the file dialog that AskICalendarFile opens: a timer polls for the modal dialog while the
 * call blocks, records the folder, name filters and overwrite option it finds, and answers it so
 * the call can return.
 */
#include "mainwindow/ui/TForm1.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedRuntimeDir.h"
#include "tests/support/TempProgramFolder.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>

namespace kurofel {
namespace {

namespace fs = std::filesystem;

TEST(TForm1Calendar, TheCalendarFileDialogOpensInItsFolderAndAsksNoReplaceQuestion) {
    test::ScopedRuntimeDir runtime;
    test::TempProgramFolder home;
    test::ScopedEnv config("XDG_CONFIG_HOME", (home / "config").c_str());
    TForm1 form(home.Path(), false, SystemClock(), home / "registry.ini");
    fs::create_directory(home / "cal");
    home.WriteFile("cal/kurofel.ics", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");

    QString folder;
    QStringList filters;
    bool asksToReplace = true;
    QTimer poll;
    // Runs on each tick inside the dialog's own event loop; once folder is filled, later ticks
    // return at once, so only the first dialog is read and answered.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !folder.isEmpty()) {
            return;
        }
        folder = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        asksToReplace = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        // A replace question would block the test, so such a dialog is cancelled instead.
        if (asksToReplace) {
            dialog->reject();
        } else {
            static_cast<QDialog*>(dialog)->accept();
        }
    });
    poll.start(10);
    const std::optional<fs::path> chosen = form.AskICalendarFile(home / "cal", "kurofel.ics");
    poll.stop();

    EXPECT_EQ(folder.toStdString(), (home / "cal").string());
    EXPECT_EQ(filters, QStringList{"iCalendarファイル (*.ics)"});
    EXPECT_FALSE(asksToReplace);
    // Accepting with the suggested name returns that name joined to the folder the dialog opened
    // in.
    EXPECT_EQ(chosen, home / "cal" / "kurofel.ics");
}

} // namespace
} // namespace kurofel
