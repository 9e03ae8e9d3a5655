#include "mainwindow/WindowCommands.h"

#include "common/HelpPages.h"
#include "common/Shortcut.h"
#include "database/LongOperation.h"
#include "platform/cp932.h"
#include "settings/DailyTask.h"

#include <string>
#include <system_error>
#include <vector>

namespace kurofel {

const char* const kSetupOpenText = "設定ウィンドウを閉じるまで、他の操作は出来ません。";
const char* const kShortcutName = "クロフェル自動処理";
const char* const kShortcutDescription =
    "起動するとダウンロードして、お気に入りの書籍を通知します。";

void ActionSetupExecute(MainState& state, const std::function<void()>& showSetup,
                        const std::function<void()>& applySettings) {
    struct EmptyStatus {
        MainState& state;
        ~EmptyStatus() { state.SetStatusText(""); }
    };
    // Declared first so that the status is emptied after the commands are back.
    EmptyStatus emptyStatus{state};
    const CommandHold hold(
        state, HeldCommands{true, {Command::ActionSetup, Command::ActionCancel}, false});
    state.SetStatusText(kSetupOpenText);
    showSetup();
    applySettings();
}

std::filesystem::path HelpPagePath(const std::filesystem::path& programFilesDir) {
    return programFilesDir / kMainHelpPage;
}

void MakeAutoRunShortcut(const std::filesystem::path& program,
                         const std::filesystem::path& programDir,
                         const std::filesystem::path& desktopFolder) {
    // Without a desktop folder the name alone would land in the current folder.
    if (desktopFolder.empty()) {
        return;
    }
    // A fresh account may have no desktop folder yet; the shortcut is still wanted there.
    std::error_code ignored;
    std::filesystem::create_directories(desktopFolder, ignored);
    // Started from the desktop, the run reads no working folder: it needs the program folder
    // that the daily task is given too.
    std::vector<std::string> environment;
    for (const auto& [name, value] : UpdateTaskEnvironment()) {
        environment.push_back(name + "=" + value);
    }
    CreateShortcut(program, "/auto", programDir, program,
                   desktopFolder / cp932::ToUtf8(kShortcutName), kShortcutDescription, environment);
}

} // namespace kurofel
