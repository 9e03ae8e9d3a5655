#include "database/UpdateRun.h"

#include "common/EndStep.h"
#include "common/Instance.h"
#include "common/Waits.h"
#include "database/ImportKurofelMas.h"
#include "database/LongOperation.h"
#include "database/MainData.h"
#include "database/OldBooks.h"
#include "platform/MonotonicClock.h"
#include "platform/Spawn.h"
#include "platform/cp932.h"
#include "settings/PlugInLauncher.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace kurofel {

const char* const kAskConnectText = "インターネットに接続しますか";
const char* const kDownloadingText = "ダウンロード中...";
const char* const kPlugInRunningText = "] 実行中...";
const char* const kPlugInNotStartedText = "プラグインを起動できませんでした: ";
const char* const kPlugInFailedText = "プラグインが失敗しました (";
const char* const kExitCodeText = "終了コード ";
const char* const kSignalText = "シグナル ";
const char* const kSignalEndText = " で終了";
const char* const kPlugInBusyText =
    "別のプラグインのウィンドウが開いているため、ダウンロードできませんでした";
const char* const kPlugInAskedLaterText = "後でもう一度実行するよう求めました";
const char* const kPlugInLockTimeOutText =
    "別のプラグインが終わらないため、ダウンロードしたデータを取り込めませんでした. "
    "データは次の更新で取り込みます";
const char* const kNoPlugInText = "プラグインが見つからないため本の発売情報を更新できません. "
                                  "探したフォルダー: ";

std::string NoPlugInText() {
    std::string text = kNoPlugInText;
    const char* separator = "";
    for (const std::filesystem::path& folder : PlugInDirs()) {
        text += separator;
        text += cp932::FromUtf8(folder.string());
        separator = ", ";
    }
    return text;
}

std::string PlugInFailedText(std::string_view name, const RunResult& run, bool plugInLockHeld) {
    std::string text = kPlugInFailedText;
    if (run.signal != 0) {
        text += kSignalText + std::to_string(run.signal) + kSignalEndText;
    } else {
        text += kExitCodeText + std::to_string(run.exitCode);
    }
    text += "): " + std::string(name);
    std::string reason = run.reason;
    if (run.signal == 0 && run.exitCode == kPlugInBusyExitCode) {
        reason = plugInLockHeld ? kPlugInBusyText : kPlugInAskedLaterText;
    }
    if (!reason.empty()) {
        text += ": " + reason;
    }
    return text;
}

std::string PlugInLockTimeOutText() {
    return kPlugInLockTimeOutText;
}

double PlugInLockWaitSeconds() {
    const char* given = std::getenv(kPlugInLockWaitVariable);
    if (given == nullptr || *given == '\0') {
        return kPlugInLockWaitSeconds;
    }
    char* end = nullptr;
    const double seconds = std::strtod(given, &end);
    return *end == '\0' && seconds >= 0 && seconds < kPlugInLockWaitSeconds
               ? seconds
               : kPlugInLockWaitSeconds;
}

namespace {

struct TickedPlugIn {
    std::string name;
    std::string text;
};

// The plug-ins that run, in list order. The settings page may change the list while the
// plug-ins run; the run keeps to what was ticked when it began.
std::vector<TickedPlugIn> TickedPlugIns(const PlugInList& list) {
    std::vector<TickedPlugIn> ticked;
    for (std::size_t i = 0; i < list.Count(); ++i) {
        if (list.Checked(i)) {
            ticked.push_back({list.PlugInNames()[i], list.DisplayText(i)});
        }
    }
    return ticked;
}

struct PlugInsRun {
    // False when a plug-in could not be started or said by its exit status that it failed
    // (its store could not be read, its records not written); the others run all the same.
    bool allSucceeded = true;
    // A plug-in was kept out by another plug-in process that holds the plug-in lock (a
    // settings window left open).
    bool keptOut = false;
};

PlugInsRun RunPlugIns(MainData& data, const std::vector<TickedPlugIn>& plugIns) {
    PlugInsRun outcome;
    bool& allSucceeded = outcome.allSucceeded;
    for (const TickedPlugIn& plugIn : plugIns) {
        if (data.state.cancelRequested) {
            break;
        }
        data.ShowStatus("[" + plugIn.text + kPlugInRunningText);
        YieldMessages();
        const RunResult run = RunPlugInAndWait(plugIn.name);
        if (SpawningStopped()) {
            // This process is being ended by a signal, and so was the plug-in: that is no
            // failure of the plug-in's, and the run ends before it could complete.
            outcome.allSucceeded = false;
            return outcome;
        }
        if (!run.started) {
            data.LogError(kPlugInNotStartedText + plugIn.name);
            allSucceeded = false;
        } else if (run.exitCode != 0) {
            // Another plug-in's window is what keeps a plug-in out, unless nobody holds the
            // lock (what cannot be seen is taken for the window).
            const bool keptOut = run.signal == 0 && run.exitCode == kPlugInBusyExitCode &&
                                 InstanceLockState(kPlugInMutexName) != FileLockState::Free;
            data.LogError(PlugInFailedText(plugIn.name, run, keptOut));
            allSucceeded = false;
            outcome.keptOut = outcome.keptOut || keptOut;
        }
    }
    return outcome;
}

// Imports the new-release file and, once it has been read to its end and the book table
// written, keeps it as the backup. No plug-in may append from the start of the reading until
// the file has its new name, or its records would be lost with the renamed file; one still
// running is waited for, up to PlugInLockWaitSeconds: a window left open must not hold the
// run for ever. When a plug-in of this run was already kept out by the lock's holder (a
// settings window), its line says why and the lock is tried only once. True when the file
// was imported and the book table written, or when there was no file to import.
bool ImportAndKeep(MainData& data, bool keptOut) {
    ScopedInstanceLock plugInLock(kPlugInMutexName);
    const double until = MonotonicSeconds() + (keptOut ? 0 : PlugInLockWaitSeconds());
    while (!plugInLock.TryLock() && !plugInLock.Unavailable() && !data.state.cancelRequested &&
           MonotonicSeconds() < until) {
        WaitSeconds(0.1);
    }
    if (!plugInLock.Held()) {
        if (plugInLock.Unavailable()) {
            data.LogError(LockUnavailableText(kPlugInMutexName));
        } else if (!data.state.cancelRequested && !keptOut) {
            data.LogError(kPlugInLockTimeOutText);
        }
        return false;
    }
    const std::filesystem::path file = data.ProgramFile(kNewReleaseFile);
    const ImportOutcome outcome = ImportKurofelMas(data, file, PlugInLock::HeldByCaller);
    if (outcome.readToEnd && outcome.saved) {
        if (!data.state.cancelRequested) {
            // rename replaces an earlier backup in one step; when it fails the file stays
            // and the next run imports it again.
            std::error_code ignored;
            std::filesystem::rename(file, data.ProgramFile(kNewReleaseBackup), ignored);
        }
        return true;
    }
    // The lock has kept every plug-in from making the file since the import looked for it.
    std::error_code ec;
    return !std::filesystem::exists(file, ec) && !ec;
}

} // namespace

UpdateResult UpdateFromPlugIns(MainData& data) {
    MainState& state = data.state;
    if (!state.Enabled(Command::ActionExit) || state.viewMode == ViewMode::UpdateRunning ||
        state.updateRunning) {
        return UpdateResult::Refused;
    }
    state.cancelRequested = false;
    if (!state.autoMode && data.setup.Checked("QonConnect_Checked")) {
        state.updateAsking = true;
        bool connect = false;
        RunThenEnd([&] { connect = data.ui.AskYesNo(kAskConnectText); },
                   [&] { state.updateAsking = false; });
        if (!connect) {
            if (data.UpdateDeclined) {
                data.UpdateDeclined();
            }
            return UpdateResult::Refused;
        }
    }

    const std::vector<TickedPlugIn> plugIns = TickedPlugIns(data.plugIns);
    // Nothing to download from: said in the log, and last in the status line.
    const bool noPlugIn = data.plugIns.Count() == 0;
    state.updateRunning = true;
    std::optional<CommandHold> commands(std::in_place, state,
                                        HeldCommands{false, {Command::ActionDLL}, true});
    state.LastRunDate = data.Today();
    const ViewMode previousViewMode = state.viewMode;
    UpdateResult result = UpdateResult::Incomplete;
    RunThenEnd(
        [&] {
            if (data.UpdateStarted) {
                data.UpdateStarted();
            }
            data.ShowStatus(kDownloadingText);
            state.viewMode = ViewMode::UpdateRunning;
            if (noPlugIn) {
                data.LogError(NoPlugInText());
            }
            const PlugInsRun ran = noPlugIn ? PlugInsRun{false, false} : RunPlugIns(data, plugIns);
            const bool plugInsSucceeded = ran.allSucceeded;
            const bool imported = ImportAndKeep(data, ran.keptOut);
            if (data.setup.Checked("DataDelete_Checked")) {
                DeleteOldBooks(data);
            }
            PurgeFlags(data);
            bool notified = true;
            if (!state.cancelRequested && data.setup.Checked("AutoInfomation_Checked") &&
                data.NotifyNewFavorites) {
                notified = data.NotifyNewFavorites();
            }
            // A store that could not be read is offered again at the next start.
            if (!state.cancelRequested && plugInsSucceeded && imported) {
                state.DownLordDate = state.LastRunDate;
            }
            if (noPlugIn) {
                data.ShowStatus(NoPlugInText());
            }
            if (plugInsSucceeded && imported && !state.cancelRequested) {
                result = notified ? UpdateResult::Completed : UpdateResult::Unnotified;
            }
        },
        [&] {
            state.viewMode = previousViewMode;
            RunThenEnd(
                [&] {
                    // The pruning leaves an unchanged book table loaded for the steps after
                    // it; the run ends with it closed, as it began.
                    TVaskMemTable& books = data.tables.TableMas;
                    if (books.Active()) {
                        books.Close();
                    }
                    if (data.SaveSettings) {
                        data.SaveSettings();
                    }
                },
                [&] {
                    data.ui.Beep();
                    commands.reset();
                    state.updateRunning = false;
                    if (data.UpdateEnded) {
                        data.UpdateEnded(result);
                    }
                });
        });
    return result;
}

} // namespace kurofel
