/*
 * Runs the main window's life cycle. FormCreate sets the stored values' defaults, and the first
 * FormActivate runs StartUp: settings, plug-in list, templates and log. StartUp then runs
 * StartUpBlock, which does the restore, conversion, backup and disk check, then either the
 * automatic run's update or the interactive start decision. FormClose writes the tables and the
 * settings. ExitCode is derived from errorReported_ (set by AppException) and updateResult_.
 * RunUpdate and the list commands check the command state in MainState before they start, and a
 * finished update leads to AfterRenumbering reloading the current view.
 */
#include "mainwindow/MainController.h"

#include "mainwindow/BookViewCommands.h"

#include "common/EndStep.h"
#include "common/NumberText.h"
#include "common/Waits.h"
#include "database/DataBackup.h"
#include "database/DiskSpace.h"
#include "database/LogMaintenance.h"
#include "database/OldDataConversion.h"
#include "database/StartupMaintenance.h"
#include "database/UpdateRun.h"
#include "mainwindow/BookViewCommands.h"
#include "mainwindow/HandOverRequest.h"
#include "mainwindow/NotifyCommands.h"
#include "mainwindow/StartDecision.h"
#include "platform/cp932.h"
#include "settings/EtcSection.h"
#include "settings/ProfileFile.h"
#include "settings/SettingsReport.h"

#include <iostream>

namespace kurofel {

const char* const kPurchaseListLoadingText = "購入予定の本を読み込んでいます...";
const char* const kPurchaseListLoadedText = "件読み込みました. ";
const char* const kPurchaseListEmptyText = "購入予定の本はありません. ";
const char* const kAllBooksLoadingText = "全書籍を読み込み中...";
const char* const kAllBooksFoundText = "件見つかりました. ";
const char* const kAllBooksEmptyText = "データがありません. ";
const char* const kReloadingText = "書籍を再読み込み中...";

namespace {

constexpr const char* kLogFileName = "Kurofel.log";

} // namespace

// The members are built in their declaration order. So state, LogFile1, Setup, registry and
// JumpHomepage already exist when data and shops are given references to them.
MainController::MainController(std::filesystem::path programDir, MainWindowView& view,
                               bool startedWithArgument, const Clock& clock,
                               std::filesystem::path registryFile)
    : state(clock), LogFile1(clock), Setup(programDir), SetupMacro(programDir),
      registry(std::move(registryFile)), data(programDir, state, LogFile1, Setup, view, clock),
      display(data, windowState), flags(data, display, windowState),
      shops(data, display, windowState, registry, JumpHomepage, startedWithArgument), view_(view),
      startedWithArgument_(startedWithArgument) {
    // These callbacks capture this, which stays valid because the controller cannot be copied.
    ActionFindAmazon = [this] { shops.ActionFindAmazon(searchBar); };
    SecondShopCaption = [this] { return shops.SecondShopCaption(); };
    data.SaveSettings = [this] { SaveSettings(); };
    // notify_ is made here because data, display, AWKStr1 and SetupMacro must already be built.
    notify_ = std::make_unique<NotifyParts>(data, display, AWKStr1, SetupMacro, view_);
    data.NotifyNewFavorites = [this] { return NotifyNewFavorites(); };
    SetupMacro.SetReport(&data.settingsReport);
    AWKStr1.SetLineSeparator(mcls_CRLF);
}

MainController::~MainController() = default;

void MainController::FormCreate() {
    // This check runs before the migration, because the migration writes into the program folder.
    folderUnwritable_ = !CanCreateFilesIn(data.ProgramDir());
    // The migration runs only when there is no settings file yet, so an existing Kurofel.ini is
    // never replaced by registry values.
    if (!folderUnwritable_ && !std::filesystem::exists(SettingsFilePath(data.ProgramDir()))) {
        ConvertRegToIni(data.ProgramDir(), registry);
    }
    // These defaults last only until LoadSettings in StartUp replaces them.
    windowState.SortMarker = 1;
    windowState.SortField = "ReleaseDate";
    state.autoMode = false;
    // The browser has had the last run's printable list; this run writes its own.
    ClearPrintListFolder();
}

void MainController::FormActivate() {
    if (windowState.activatedOnce) {
        return;
    }
    windowState.activatedOnce = true;
    if (folderUnwritable_) {
        RefuseStart();
        // The flag is set on this path too, so StartUpEnded reports true even for a refused start.
        startUpEnded_ = true;
        return;
    }
    try {
        StartUp();
    } catch (const std::exception& error) {
        // AppException sets errorReported_, so an automatic run that failed here ends with status
        // 1.
        AppException(error);
        // Also a start-up that failed before its protected block ends an automatic run.
        if (startedWithArgument_) {
            view_.RequestClose();
        }
    }
    startUpEnded_ = true;
}

void MainController::RefuseStart() {
    const std::string text = ProgramFolderNotWritableText(data.ProgramDir());
    if (startedWithArgument_) {
        // No one sees a message box in an automatic run, and there is no log to write to.
        std::cerr << "Kurofel: " << cp932::ToUtf8(text) << '\n';
    } else {
        view_.ShowMessage(text);
    }
    view_.RequestClose();
}

void MainController::StartUp() {
    // An automatic run may have no one to answer: it asks nothing from the very start (the
    // plug-in list would otherwise ask about new plug-ins before the run is known to be one).
    if (startedWithArgument_) {
        // autoMode must be set before LoadPlugInList, which is given it and asks nothing in an
        // automatic run.
        state.autoMode = true;
    }
    state.LastRunDate = data.Today();
    // Makes the "plug-in" folder when it is missing.
    InstallPlugIns(data.ProgramDir());

    Setup.Load();
    data.plugIns.LoadPlugInList(SettingsFilePath(data.ProgramDir()), state.autoMode, view_);
    Setup.Save();
    SetupMacro.Load();
    SetupMacro.Save();

    // LoadSettings reports an unreadable file into settingsReport, and ApplySettings flushes that
    // report once the log is active. That is why the two calls come in this order.
    LoadSettings();
    ApplySettings();
    TrimLogFile(data);

    // Whatever the block below does, the stored values are saved and an automatic run
    // closes the window.
    RunThenEnd([this] { StartUpBlock(); },
               [this] {
                   // The nesting means the close request still comes when SaveSettings itself
                   // throws.
                   RunThenEnd([this] { SaveSettings(); },
                              [this] {
                                  if (startedWithArgument_) {
                                      view_.RequestClose();
                                  }
                              });
               });
}

void MainController::StartUpBlock() {
    // A guard that fired there has said so; a second guard would say it again, and the
    // backup would be written onto the full disk.
    if (!RestoreEmptyTables(data)) {
        return;
    }
    ConvertOldData(data);
    BackupData(data);
    if (!CheckDiskSpace(data)) {
        return;
    }

    if (startedWithArgument_) {
        // The result is kept for ExitCode. Returning here skips the start decision and the list
        // views.
        updateResult_ = UpdateFromPlugIns(data);
        return;
    }

    StartFacts facts;
    facts.bookFileExists = std::filesystem::exists(data.tables.TableMas.PersistentFile());
    facts.DownLordDate = state.DownLordDate;
    // The checked number, so that a value the settings cannot use is reported.
    const std::string downLordDays = std::to_string(Setup.DownLordDays());
    facts.DownLordDaysText = downLordDays;
    facts.today = data.Today();
    facts.ReadOnStart = Setup.ReadOnStart();
    const StartDecision decision = DecideStart(facts);
    if (!decision.statusText.empty()) {
        data.ShowStatus(decision.statusText);
    }
    if (!decision.message.empty()) {
        view_.ShowMessage(decision.message);
    }
    // Because of the short-circuit, AskYesNo is only shown when there is a question.
    if (!decision.question.empty() && view_.AskYesNo(decision.question)) {
        view_.EditDailyTask();
    }
    if (decision.update) {
        UpdateFromPlugIns(data);
    }

    if (decision.checkLogError) {
        CheckLogError(data);
    }
    if (!display.TableDisp.Active()) {
        display.TableDisp.Open();
    }
    // The status is taken before the list views, which write their own counts, and shown again
    // after them.
    const std::string status = state.StatusText();
    switch (decision.firstView) {
    case FirstView::PurchaseList:
        ShowPurchaseList();
        // An empty purchase list falls back to the list of all books.
        if (display.TableDisp.RecordCount() == 0) {
            ShowAllBooks();
        }
        break;
    case FirstView::AllBooks:
        ShowAllBooks();
        break;
    case FirstView::None:
        break;
    }
    data.ShowStatus(status);
}

bool MainController::FormCloseQuery() {
    // Cancel is pressed first, so that a running load stops before the state decides whether the
    // window may close.
    view_.CancelWaitWindow();
    return state.FormCloseQuery();
}

void MainController::FormClose() {
    state.cancelRequested = true;
    if (!closing_) {
        // The hold is taken once; a second FormClose keeps the first one. While it is held,
        // RunUpdate and AfterRenumbering find ActionExit disabled.
        closing_.emplace(state, HeldCommands{false, {Command::ActionExit}, false});
    }
    // Nothing was loaded, and nothing can be written there.
    if (folderUnwritable_) {
        return;
    }
    RunThenEnd(
        [this] {
            // The editor's pending edit is posted before the favourites table is closed, so the
            // closed table holds it.
            PostPendingFavoEdit();
            for (TVaskMemTable* table : {&data.tables.TableMas, &data.tables.TableFavo}) {
                if (table->Active()) {
                    table->Close();
                }
            }
        },
        [this] { SaveSettings(); });
}

int MainController::ExitCode() const {
    if (!startedWithArgument_) {
        return 0;
    }
    // An error that reached the handler gives 1 whatever the update gave. updateResult_ stays
    // Incomplete when StartUpBlock returned before the update.
    if (errorReported_) {
        return 1;
    }
    return AutomaticRunExitCode(updateResult_);
}

void MainController::AppException(const std::exception& error) {
    // The flag is set before the messages so that ExitCode sees it even if showing them throws.
    errorReported_ = true;
    data.ShowStatus(error.what());
    data.LogError(error.what());
    if (!state.autoMode) {
        view_.ShowMessage(error.what());
    }
}

void MainController::LoadSettings() {
    EtcValues etc;
    try {
        const ProfileFile ini(SettingsFilePath(data.ProgramDir()));
        // A file with a read error is marked so that SaveSettings does not overwrite its values
        // with defaults.
        settingsFileUnreadable_ = !ini.ReadError().empty();
        if (settingsFileUnreadable_) {
            data.settingsReport.Error(UnreadableSettingsLine(ini.FileName(), ini.ReadError()));
        }
        etc = ReadEtcSection(ini, data.clock, &data.settingsReport);
    } catch (const std::exception&) {
        // Any exception from reading leaves the EtcValues defaults.
        etc = EtcValues{};
    }
    windowState.SortField = etc.SortField;
    windowState.SortMarker = etc.SortMarker;
    windowState.isFavoList = etc.isFavoList;
    state.DownLordDate = etc.DownLordDate;
    try {
        state.ExecuteDate = ReadExecuteDate(registry, data.clock);
    } catch (const std::exception&) {
        // A registry value that cannot be read is replaced by the current time.
        state.ExecuteDate = data.Now();
    }
}

void MainController::SaveSettings() {
    const std::filesystem::path iniFile = SettingsFilePath(data.ProgramDir());
    // Values that came from defaults must not replace the ones in a file that could not be
    // read.
    if (settingsFileUnreadable_) {
        // Only an error line is written; the registry values below are still saved.
        data.settingsReport.Error(UnsavedSettingsLine(iniFile));
    } else {
        ProfileFile ini(iniFile);
        EtcValues etc;
        etc.SortField = windowState.SortField;
        etc.SortMarker = windowState.SortMarker;
        etc.isFavoList = windowState.isFavoList;
        etc.DownLordDate = state.DownLordDate;
        WriteEtcSection(ini, etc);
        ini.UpdateFile();
    }
    std::string rootPath = data.ProgramDir().string();
    // A trailing slash is added when missing: "/opt/k" becomes "/opt/k/", and an empty path
    // becomes "/".
    if (rootPath.empty() || rootPath.back() != '/') {
        rootPath += '/';
    }
    WriteEtcRegistry(registry, rootPath, state.ExecuteDate);
}

void MainController::ApplySettings() {
    view_.ApplyDisplaySettings();
    if (display.TableDisp.Active()) {
        display.RefreshDisplay();
    }
    // While busy, the data-file names and the log are left alone, and the settings report is not
    // flushed.
    if (state.busy) {
        return;
    }
    data.tables.SetDataFileNames(data.ProgramDir());
    LogFile1.SetLogFileName(data.ProgramFile(kLogFileName).string());
    LogFile1.SetActive(true);
    // What the settings' load found wrong waited for the log.
    data.settingsReport.Flush();
}

UpdateResult MainController::RunUpdate() {
    // A disabled ActionExit means another operation or the closing hold has the commands.
    if (!state.Enabled(Command::ActionExit) || state.updateRunning) {
        return UpdateResult::Refused;
    }
    // Incomplete is the starting value, so an update that threw counts as incomplete.
    UpdateResult result = UpdateResult::Incomplete;
    try {
        result = UpdateFromPlugIns(data);
    } catch (const std::exception& error) {
        AppException(error);
    }
    // Every run that was not refused, including one that threw, has renumbered the RowIDs.
    if (result != UpdateResult::Refused) {
        try {
            AfterRenumbering();
        } catch (const std::exception& error) {
            AppException(error);
        }
    }
    return result;
}

void MainController::AfterRenumbering() {
    // The undo list is forgotten even when the view is not reloaded.
    flags.ForgetUndo();
    if (!display.TableDisp.Active() || !state.Enabled(Command::ActionExit)) {
        return;
    }
    switch (state.viewMode) {
    case ViewMode::AllBooks:
        ShowAllBooks();
        break;
    case ViewMode::PurchaseList:
        ShowPurchaseList();
        break;
    // Every other view mode, such as searches and favourites, is loaded again by ReloadBooks.
    default:
        ReloadBooks();
        break;
    }
}

void MainController::LoadView(const char* startText, OperationFrame frame, ViewMode mode,
                              bool closeBookTable, const char* foundText, const char* emptyText) {
    RunLoadCommand(startText, std::move(frame), [&] {
        display.SetViewMode(mode);
        // ShowAllBooks passes true here, so that its fill reads the book table afresh.
        if (closeBookTable && data.tables.TableMas.Active()) {
            data.tables.TableMas.Close();
        }
        display.FillDisplay(false);
        // A count of 0 gives emptyText instead of the found text.
        return CountText(display.TableDisp.RecordCount(), foundText, emptyText);
    });
}

void MainController::ShowPurchaseList() {
    RunThenEnd(
        [this] {
            OperationFrame frame;
            frame.refuseWhileExitDisabled = true;
            LoadView(kPurchaseListLoadingText, frame, ViewMode::PurchaseList, false,
                     kPurchaseListLoadedText, kPurchaseListEmptyText);
        },
        [this] { CloseFavoriteTable(); });
}

void MainController::ShowAllBooks() {
    OperationFrame frame;
    frame.commands = HeldCommands{false, {Command::ActionALLView}, true};
    frame.refuseWhileExitDisabled = true;
    LoadView(kAllBooksLoadingText, frame, ViewMode::AllBooks, true, kAllBooksFoundText,
             kAllBooksEmptyText);
}

// ---------------------------------------------------------------- flag commands

void MainController::ActionDeleteExecute(const std::vector<int>& selectedRows) {
    flags.Toggle(FlagToggle::Delete, selectedRows);
}

void MainController::ActionSetFavoExecute(const std::vector<int>& selectedRows) {
    flags.Toggle(FlagToggle::Mark, selectedRows);
}

void MainController::ActionOrderExecute(const std::vector<int>& selectedRows) {
    flags.Toggle(FlagToggle::Order, selectedRows);
}

void MainController::UndoExclude() {
    // The view is reloaded only when the undo took something back.
    if (flags.UndoExclude()) {
        ReloadBooks();
    }
}

std::optional<std::string>
MainController::ActionEditCopyExecute(const std::vector<int>& selectedRows,
                                      const std::vector<int>& columnOrder) {
    return flags.CopyRows(selectedRows, columnOrder);
}

RowRange MainController::ActionEditSelectAllExecute() const {
    // With no rows the range is {0, -1}.
    return {0, display.RowCount() - 1};
}

} // namespace kurofel
