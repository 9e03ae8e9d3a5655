// Pictures of the settings dialog's six pages, of the template editor and of the colour
// dialog, taken on a fresh program folder so that their Japanese texts (Qt's own included)
// can be looked over. Meant for the offscreen platform: nothing appears on a screen.
//
//   settings_screenshots <output folder> [<plug-in folder to list>]
#include "common/UiPort.h"
#include "common/ui/QtTranslations.h"
#include "settings/MacroConfig.h"
#include "settings/PasswordStore.h"
#include "settings/PlugInList.h"
#include "settings/SetupConfig.h"
#include "settings/ui/TSetup.h"
#include "settings/ui/TSetupMacro.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

using namespace kurofel;

// Plug-ins found in the folder are listed without a question.
class SilentUi : public UiPort {
public:
    bool AskYesNo(std::string_view) override { return true; }
    void ShowMessage(std::string_view) override {}
    void SetStatusText(std::string_view) override {}
};

bool Save(QWidget& widget, const QDir& out, const QString& name) {
    // Layouts and style polish run from posted events; the picture is taken after them.
    QCoreApplication::processEvents();
    const QString file = out.filePath(name + ".png");
    if (!widget.grab().save(file, "PNG")) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

bool CopyPlugIns(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    std::filesystem::create_directories(to, error);
    if (!error) {
        std::filesystem::copy(from, to, std::filesystem::copy_options::recursive, error);
    }
    if (error) {
        std::fprintf(stderr, "could not copy the plug-ins from %s: %s\n", from.c_str(),
                     error.message().c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <output folder> [<plug-in folder>]\n", argv[0]);
        return 2;
    }
    if (InstallQtTranslations(app) == nullptr) {
        std::fprintf(stderr, "Qt's Japanese translations are not installed\n");
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir home;
    if (!out.mkpath(".") || !home.isValid()) {
        std::fprintf(stderr, "could not make the output or the program folder\n");
        return 1;
    }
    const std::filesystem::path programDir = home.path().toStdString();
    // The plug-in folder and the data folder are found through the program folder.
    qputenv("KUROFEL_HOME", QFile::encodeName(home.path()));
    if (argc == 3 && !CopyPlugIns(argv[2], programDir / "plug-in")) {
        return 1;
    }

    SetupConfig setup(programDir);
    setup.Load();
    PlugInList plugIns;
    SilentUi ui;
    plugIns.LoadPlugInList(programDir / "Kurofel.ini", true, ui);
    PasswordStore passwords(nullptr, programDir / "pop3-password");
    MacroConfig macro(programDir);

    TSetup dialog(setup, plugIns, passwords, programDir);
    auto* editor = new TSetupMacro(macro, setup, &dialog);
    dialog.SetMacroEditor(editor);
    dialog.show();
    auto* pages = dialog.findChild<QTabWidget*>("PageControl1");
    if (pages == nullptr || pages->count() != 6) {
        std::fprintf(stderr, "the settings dialog does not have its six pages\n");
        return 1;
    }
    const char* const pageNames[] = {"internet", "plugins", "display",
                                     "database", "notice",  "other"};
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        if (!Save(dialog, out, QString("settings-%1-%2").arg(i + 1).arg(pageNames[i]))) {
            return 1;
        }
    }

    editor->ShowFrom(&dialog);
    if (!Save(*editor, out, "template-editor")) {
        return 1;
    }

    QColorDialog colors(QColor(0x33, 0x66, 0x99));
    colors.setOption(QColorDialog::DontUseNativeDialog);
    colors.show();
    return Save(colors, out, "colour-dialog") ? 0 : 1;
}
