// The main window without its widgets: it owns the tables, the shared state, the window's own
// state, the log, the settings and the display table, and runs the window's life cycle (creation,
// the start-up of the first activation, closing, the error handler), the update command and the two
// list commands that the start-up uses. The widgets reach it through MainWindowView.
#pragma once

#include "common/Clock.h"
#include "common/LogFile.h"
#include "database/LongOperation.h"
#include "database/MainData.h"
#include "database/MainState.h"
#include "database/MainWindowPort.h"
#include "database/UpdateResult.h"
#include "mainwindow/DisplayTable.h"
#include "mainwindow/FlagCommands.h"
#include "mainwindow/JumpHomepage.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/SearchBar.h"
#include "mainwindow/SearchMatch.h"
#include "mainwindow/ShopCommands.h"
#include "notify/ICalendarWriter.h"
#include "notify/NotifyChannel.h"
#include "regexp/AWKStr.h"
#include "settings/MacroConfig.h"
#include "settings/RegistryStore.h"
#include "settings/SetupConfig.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kurofel {

class WaitWindow;
struct FavoriteKeywords;
struct NotifyParts;

// What the controller asks of the window beyond the data operations' needs.
class MainWindowView : public MainWindowPort, public ICalendarFileDialog {
public:
    // The wait window of the loading commands: made when missing, its Cancel enabled and its
    // Cancelled flag cleared, shown.
    virtual void ShowWaitWindow() = 0;
    virtual void CloseWaitWindow() = 0;
    // What the fills ask of the wait window (whether it exists, whether Cancel was pressed).
    virtual const WaitWindow& WaitWindowState() const = 0;
    // Sets Cancelled of the wait window when it exists.
    virtual void CancelWaitWindow() = 0;
    // The display part of the settings: status bar and memo pane, fonts, grid lines.
    virtual void ApplyDisplaySettings() = 0;
    // The editor of the daily update task.
    virtual void EditDailyTask() = 0;
};

// The list views the start-up may load (ReadOnStart).
extern const char* const kPurchaseListLoadingText;
extern const char* const kPurchaseListLoadedText;
extern const char* const kPurchaseListEmptyText;
extern const char* const kAllBooksLoadingText;
// After a count: what the searches and the reload found too.
extern const char* const kAllBooksFoundText;
// Also the reload's text when it found nothing.
extern const char* const kAllBooksEmptyText;

// The texts of the search commands.
extern const char* const kFindBooksText;
extern const char* const kNotFoundText;
extern const char* const kAppendFindText;
extern const char* const kAppendFoundText; // count + this + total + kTotalEndText
extern const char* const kAppendNotFoundText;
extern const char* const kTotalEndText;
extern const char* const kNarrowFindText;
extern const char* const kFindFavoriteText;
extern const char* const kReloadBooksText;
// The question after a search that found nothing: this + the shop's caption + the ending.
extern const char* const kAskShopSearchText;
extern const char* const kAskShopSearchEndText;
// The caption of the second shop until the shop table names it.
extern const char* const kSecondShopCaption;

class MainController {
public:
    // `startedWithArgument`: started with a non-empty first argument (an automatic run),
    // after which the window closes once its start-up has run. `registryFile` is the
    // registry stand-in's file (tests give their own).
    MainController(std::filesystem::path programDir, MainWindowView& view, bool startedWithArgument,
                   const Clock& clock = SystemClock(),
                   std::filesystem::path registryFile = DefaultRegistryFile());
    ~MainController();
    MainController(const MainController&) = delete;
    MainController& operator=(const MainController&) = delete;

    MainState state;
    // Read and written by the window's commands alone; never handed to the data operations.
    MainWindowState windowState;
    TLogFile LogFile1;
    SetupConfig Setup;
    MacroConfig SetupMacro;
    RegistryStore registry;
    MainData data;
    DisplayTable display;
    FlagCommands flags;
    // What the window shows of the memo pane and the status bar.
    PaneChecks panes;

    bool StartedWithArgument() const { return startedWithArgument_; }

    // The exit status of the program: 0 for an interactive start, and for an automatic run
    // whose update completed and notified every book it was to notify (also when it brought
    // nothing new); 1 for an automatic run whose update did not run or did not complete, or
    // in which an error reached the error handler (a book file that could not be written on
    // closing, say); 3 when the update completed but a book could not be notified (it is
    // tried again next time). The scheduler takes anything but 0 for a failed run.
    int ExitCode() const;

    // Looks whether the program folder takes new files, migrates the previous version's
    // settings when there is no Kurofel.ini, and sets the defaults of the stored values.
    void FormCreate();
    // The first call runs the start-up sequence; later calls do nothing. In a program folder
    // that takes no new files it only says so (a message box, or stderr in an automatic
    // run) and asks the window to close.
    void FormActivate();
    // Whether the start-up sequence has ended, however it ended: the settings, templates and
    // plug-in list are loaded and the backups made (or they never will be).
    bool StartUpEnded() const { return startUpEnded_; }
    // Asking cancels what runs; true when the window may close now.
    bool FormCloseQuery();
    // The window closes: later commands are refused, the book and favourites tables are
    // written, the stored values saved (none of it in a program folder that takes no files).
    void FormClose();
    // The application's error handler: status line and log error line, and a message box
    // unless in an automatic run. The program goes on.
    void AppException(const std::exception& error);

    void LoadSettings();
    void SaveSettings();
    // The display settings (through the view), the data-file names and the log (unless busy).
    void ApplySettings();

    // The update command and a second start's request: Refused when an update or another
    // operation holds the commands; an error goes to the error handler and the run counts as
    // Incomplete. A run that was not refused has renumbered the books' RowIDs: the undo
    // list is forgotten and the current view loaded again.
    UpdateResult RunUpdate();
    // The two loading commands of the start-up.
    void ShowPurchaseList();
    void ShowAllBooks();

    // ---- flag commands and list utilities ----
    // `selectedRows` are grid rows in any order; empty means the current row.
    void ActionDeleteExecute(const std::vector<int>& selectedRows);
    void ActionSetFavoExecute(const std::vector<int>& selectedRows);
    void ActionOrderExecute(const std::vector<int>& selectedRows);
    // mUndo: the exclusions since the last undo are taken back and the view reloaded.
    void UndoExclude();
    // The clipboard text (UTF-8) of the selected rows, the grid's columns in `columnOrder`
    // (indexes into kGridColumns as the grid shows them); nothing while an operation runs.
    std::optional<std::string> ActionEditCopyExecute(const std::vector<int>& selectedRows,
                                                     const std::vector<int>& columnOrder);
    // The rows select-all selects: every row of the list.
    RowRange ActionEditSelectAllExecute() const;
    void ActionDispMemoExecute() { panes.memo = !panes.memo; }
    void ActionDispStatusBarExecute() { panes.statusBar = !panes.statusBar; }

    // ---- the search bar and the other five loading commands (SearchCommands.cpp) ----
    SearchBar searchBar;
    // The pattern matcher of the searches (line separator CR LF); the fuzzy-character
    // dictionary follows the setting whenever a command starts.
    TAWKStr AWKStr1;

    void FindBooks();
    void AppendFind();
    void NarrowFind();
    void FindFavoriteBooks();
    void ReloadBooks();
    // The window's search bar: leaving a control, and Enter in one (which may run FindBooks).
    // An invalid ISBN shows its message in both.
    void SearchControlExit(SearchControl control);
    EnterResult SearchControlEnter(SearchControl control);

    // What a search hands to the parts of the window built elsewhere; unset, they are left
    // out. The search of the second shop with the search bar, offered when nothing was
    // found; its caption (kSecondShopCaption when unset, empty when the shop is not offered:
    // nothing is offered then).
    std::function<void()> ActionFindAmazon;
    std::function<std::string()> SecondShopCaption;
    // After a search with rows, by the settings AskAddFavo and AskAutoAddFavo: the question
    // window that offers the search's keywords as a favourite, or adding them at once. A
    // search that starts withdraws a question still open: it was about an earlier search.
    std::function<void(const FavoriteKeywords& keywords)> ShowAddFavoQuestion;
    std::function<void()> WithdrawAddFavoQuestion;
    std::function<void()> AddFavoFromFind;

    // ---- adding favourites (FavoriteCommands.cpp) ----
    // What the favourites editors give the commands; unset, they are left out. The card
    // editor brought forward when it exists; the editor the user last chose opened; whether an
    // editor is open; what an open editor holds typed written into the favourites table.
    std::function<void()> ShowFavoCards;
    std::function<void()> OpenFavoEditor;
    std::function<bool()> FavoEditorOpen;
    std::function<void()> PostFavoEdit;

    // ActionSendFavo: a favourite from each selected grid row in `selectedRows` order, or from
    // the current row when none is selected; the grid's current row stays.
    void AddFavoFromSelection(const std::vector<int>& selectedRows);
    // One favourite from the search bar; what AddFavoFromFind runs in the window.
    void AddFavoFromFindExecute();
    // One favourite of `keywords`; nothing when all four are empty, since such a favourite
    // would match every book.
    void AddFavoKeywords(const FavoriteKeywords& keywords);

    // ---- pages opened in the browser ----
    // Every page the window opens goes through the worker's slot.
    TJumpHomepage JumpHomepage;
    ShopCommands shops;

    // ---- notifications (NotifyCommands.cpp) ----
    // After an update: every favourite match not notified yet, through the ticked channels;
    // the update run calls it through MainData::NotifyNewFavorites. False when a book was
    // left unnotified (a channel failed, or a cancel came before the book was listed or
    // reached), or the book table could not be read to find them.
    bool NotifyNewFavorites();
    // A notification command: the selected grid rows (none: the current row) through the
    // channel of `kind`, ticked or not, or without a kind through every ticked channel.
    void NotifyCommand(std::optional<NotifyKind> kind, const std::vector<int>& selectedRows);

private:
    void RefuseStart();
    void StartUp();
    // The part of the start-up after which the stored values are saved however it ended.
    void StartUpBlock();
    // The frame of the loading commands around a fill of view `mode`.
    void LoadView(const char* startText, OperationFrame frame, ViewMode mode, bool closeBookTable,
                  const char* foundText, const char* emptyText);
    // The RowIDs of the shown rows and of the undo list no longer name the same books.
    void AfterRenumbering();
    // The frame itself: unless refused, shows `startText` and the wait window, runs `body`,
    // whose answer is the result text, and ends (also after an exception). False when
    // refused.
    bool RunLoadCommand(const char* startText, OperationFrame frame,
                        const std::function<std::string()>& body);
    // Whether a command in `frame` would be refused now.
    bool Refuses(const OperationFrame& frame) const;
    // The focused search control's on-leaving step; false (after the message) when the ISBN
    // check failed.
    bool LeaveFocusedControl();
    // The tests of view `mode` for one command: the search bar's snapshot (mode 0) or the
    // favourites (mode 1, the favourites table opened), installed in the display table until
    // DropMatchers.
    void PrepareMatchers(ViewMode mode);
    void DropMatchers();
    // The start of the three searches: history, view 0 and its test, and the book table
    // written when `closeBookTable` (the fill reads it again).
    void BeginSearchView(bool closeBookTable);
    // Whether the Cancel command or the wait window's Cancel stopped the command.
    bool SearchStopped() const;
    // The frame of the two adding commands: refused while busy; `append` runs on the open
    // favourites table, then the editor opens.
    void AddFavorites(const std::function<void(TVaskMemTable& favorites)>& append);
    // Writes the favourites table (its pending edit posted first) by closing it; an open
    // editor gets it back open.
    void CloseFavoriteTable();
    void PostPendingFavoEdit();
    // Marks every shown book of a favourites search for purchase in the book table.
    void MarkFavoriteBooks();
    // The found text of a count, or `emptyText`.
    static std::string CountText(int count, const char* foundText, const char* emptyText);

    MainWindowView& view_;
    const bool startedWithArgument_;
    // How the automatic run's update ended.
    UpdateResult updateResult_ = UpdateResult::Incomplete;
    bool errorReported_ = false;
    bool startUpEnded_ = false;
    // LoadSettings could not read Kurofel.ini: SaveSettings leaves it alone.
    bool settingsFileUnreadable_ = false;
    // The program folder takes no new files: the start-up does not run.
    bool folderUnwritable_ = false;
    // Taken when the window closes, so that nothing starts afterwards.
    std::optional<CommandHold> closing_;
    // The tests of the running command, compiled when it started.
    std::optional<SearchMatcher> searchMatcher_;
    std::optional<FavoriteMatcher> favoriteMatcher_;
    std::unique_ptr<NotifyParts> notify_;
};

} // namespace kurofel
