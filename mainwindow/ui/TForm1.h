// The main window of Kurofel: the list, the memo pane, the status bar and the menus over the
// window's controller, the receiving side of the hand-over from a second start, and the
// secondary windows the controller asks for (wait window, log viewer, conversion window).
#pragma once

#include "database/MainCommands.h"
#include "database/MainState.h"
#include "mainwindow/DisplayRules.h"
#include "mainwindow/HeldUpdates.h"
#include "mainwindow/MainController.h"
#include "mainwindow/WaitWindow.h"
#include "mainwindow/ui/MainCommandActions.h"
#include "memtable/dataset/DataSetObserver.h"
#include "platform/HandOver.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QActionGroup;
class QFrame;
class QLabel;
class QMenu;
class QModelIndex;
class QPlainTextEdit;
class QSocketNotifier;
class QSplitter;
class QTableView;
class QTimer;

namespace kurofel {

class BookGridModel;
class BookViewCommands;
class MainCommandActions;
class ModalWindowWatch;
class SearchPanels;
class TAboutForm;
class TCuteControlBar;
class PasswordStore;
class TFormAddFavo;
class TFormFavo;
class TFormFavo2;
class TFormLog;
class TSetup;
class TSetupMacro;
class TViewForms;
class TWaitForm;

class TForm1 : public QMainWindow,
               public MainWindowView,
               private MainStateObserver,
               private TDataSetObserver {
    Q_OBJECT

public:
    // `programDir` holds the data, Kurofel.ini and the log. `startedWithArgument`: the
    // program was started with a non-empty first argument, and the window closes when its
    // first activation has run. `clock` gives the controller "now" (tests fix it).
    // `registryFile` is the registry stand-in's file, which also keeps the window's placement
    // and stored properties from one run to the next.
    TForm1(std::filesystem::path programDir, bool startedWithArgument,
           const Clock& clock = SystemClock(),
           std::filesystem::path registryFile = DefaultRegistryFile(), QWidget* parent = nullptr);
    ~TForm1() override;

    MainController& Controller() { return controller_; }
    MainState& State() { return controller_.state; }

    // Serves the requests that reach `server` on this thread, also inside the message pumping
    // of a running operation; a server that does not listen brings none. Once the window has
    // closed, every request is answered Ignored. `server` must outlive the window.
    void AttachHandOver(HandOverServer& server);

    // Keeps `action` (a command, or a submenu's menu action) enabled exactly while the state
    // enables `command`.
    void BindCommand(Command command, QAction* action);

    // Runs on every activation; the first one runs the start-up.
    void FormActivate();
    // A request from a second start; the reply goes back once this has returned.
    HandOverReply WMCopyData(const HandOverMessage& message);
    void mAboutClick();
    void mViewLogClick();
    void ActionSetupExecute();
    void mOpenHelpClick();
    void mMakeShortCutClick();

    // ---- MainWindowView ----
    bool AskYesNo(std::string_view question) override;
    bool AskRetryCancel(std::string_view warning) override;
    void ShowMessage(std::string_view text) override;
    void SetStatusText(std::string_view text) override;
    void RequestClose() override;
    void Beep() override;
    void ViewLog() override;
    std::optional<std::filesystem::path>
    ChooseFolder(std::string_view caption, std::string_view instruction,
                 const std::filesystem::path& startFolder) override;
    void ShowConvertWindow(MainData& data) override;
    bool ConvertWindowExists() override;
    void ShowWaitWindow() override;
    void CloseWaitWindow() override;
    const WaitWindow& WaitWindowState() const override;
    void CancelWaitWindow() override;
    void ApplyDisplaySettings() override;
    void EditDailyTask() override;
    std::optional<std::filesystem::path> AskICalendarFile(const std::filesystem::path& startFolder,
                                                          std::string_view fileName) override;

signals:
    // The window has closed: the program's run is over.
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the fills see of the wait window.
    class WaitState : public WaitWindow {
    public:
        explicit WaitState(const QPointer<TWaitForm>& form) : form_(form) {}
        bool Exists() const override;
        bool Cancelled() const override;

    private:
        const QPointer<TWaitForm>& form_;
    };

    void CreateGrid();
    void CreateMemoPane();
    // The menus, the pop-up menu and the tool bar, from the command table.
    void CreateCommands();
    // The details windows, the list's double click and the printable list: their handlers go
    // into `handlers`.
    void BindBookViewCommands(MainCommandActions::Handlers& handlers);
    // The grid's columns as it shows them, left to right (indexes into kGridColumns).
    std::vector<int> GridColumnOrder() const;
    // The grid's selected rows in the order they were selected.
    std::vector<int> GridSelectedRows() const;
    // The tool bar and the search panels as folding bands above the list.
    void CreateControlBar();
    // The handlers of the search bar's commands, of the flag commands and of the list
    // utilities (undo, copy, select all); the search panels' widgets.
    void AddListCommandHandlers(MainCommandActions::Handlers& handlers);
    void CreateSearchPanels();
    // A command that may rewrite the search bar's boxes; they show the model afterwards,
    // also when it failed.
    void RunSearchCommand(void (MainController::*command)());
    void ActionEditCopyExecute();
    void ActionEditSelectAllExecute();
    // The shop menu (under View and on the shop button), the shop, source-page and shop-search
    // commands and the source link of the memo pane, which open their pages through the
    // controller's URL worker.
    void BindShopCommands();
    void ShopItemClick(int shop, const std::string& caption);
    // The window's placement and stored properties in the registry store: restored when the
    // window is made, saved when it closes.
    void RestoreFormStorage();
    void SaveFormStorage();
    // The status bar and the memo pane as their commands are checked.
    void ShowPanes();
    // The memo pane's height as the user left it; a hidden pane keeps the height it had.
    int MemoPaneHeight();

    // Runs a handler; an exception goes to the application's handler, never through the
    // event loop.
    void Guarded(const std::function<void()>& handler);

    void StatusTextChanged(const std::string& text) override;
    void CommandStatesChanged(const CommandStates& states) override;
    void DataSetChanged() override;
    void DataSetScrolled(int distance) override;
    void RecordChanged(TField* field) override;

    // The favourites editors and questions: the commands' handlers, and what the controller
    // asks of the editors.
    void AddFavoriteHandlers(std::map<std::string, std::function<void()>, std::less<>>& handlers);
    // The calendar-file notification commands (TForm1Calendar.cpp).
    void AddNotifyHandlers(MainCommandActions::Handlers& handlers);
    void BindFavoriteCommands();
    // The editor the user last chose, made when missing, shown and brought forward.
    // `onAdded`: on the favourite just added rather than where the editor stood.
    void OpenFavoEditor(bool onAdded = false);

    void ServeHandOver();
    void TakeHandOver(const HandOverMessage& message, std::unique_ptr<HandOverPending> sender);
    // The updates held for the start-up or the question whether to connect, once the window
    // can run one: from the message loop, one update serves them all.
    void ServeHeldUpdatesLater();
    void ShowViewMode(ViewMode mode, const ViewModeColors& colors);
    void ShowSortMarker();
    // The grid's current row and the memo pane follow the display table's current record.
    void FollowCurrentRecord();
    void GridCurrentRowChanged(const QModelIndex& current);
    // A left click on grid row `row`; true when it was a Shift-click that selected a range.
    bool GridRowClicked(int row, bool shift);

    MainController controller_;
    QPointer<TWaitForm> waitForm_;
    WaitState waitState_;
    HandOverServer* handOver_ = nullptr;
    QSocketNotifier* handOverNotifier_ = nullptr;
    HeldUpdates heldUpdates_;
    // Tells heldUpdates_ how many questions are open; declared after it, so that it goes first.
    std::unique_ptr<ModalWindowWatch> questions_;

    QTableView* grid_ = nullptr;
    BookGridModel* model_ = nullptr;
    QSplitter* splitter1_ = nullptr;
    QFrame* panelMemo_ = nullptr;
    QPlainTextEdit* dbMemo1_ = nullptr;
    QLabel* dbText1_ = nullptr;
    QLabel* statusPanel_ = nullptr;
    int memoHeight_ = 0;
    QTimer* timerRepaint_ = nullptr;

    // The display filter's radio items, in the order their states are stored.
    struct TitleItem {
        QAction* action;
        TitleFilter filter;
    };
    std::array<TitleItem, 3> titleItems_{};
    MainCommandActions* commands_ = nullptr;
    QMenu* popupShop_ = nullptr;
    TCuteControlBar* controlBar_ = nullptr;
    SearchPanels* searchPanels_ = nullptr;
    QAction* actionDispFavo_ = nullptr;
    QAction* actionDispMemo_ = nullptr;
    QAction* actionDispStatusBar_ = nullptr;
    std::map<Command, QPointer<QAction>> boundActions_;

    std::unique_ptr<BookViewCommands> bookView_;
    std::unique_ptr<TViewForms> viewForms_;

    // The settings dialog and its template editor, made when first opened and kept for the
    // run; the password store is asked for the POP3 password only then.
    TSetup& SetupDialog();
    std::unique_ptr<PasswordStore> passwords_;
    QPointer<TSetup> setupDialog_;
    QPointer<TSetupMacro> setupMacro_;
    QPointer<TFormLog> formLog_;
    QPointer<TFormFavo> formFavo_;
    QPointer<TFormFavo2> formFavo2_;
    // The after-search question, while it waits for its answer.
    QPointer<TFormAddFavo> addFavo_;
    QPointer<TAboutForm> aboutForm_;
    bool activationQueued_ = false;
    bool closed_ = false;
    // Repaints the list when it gains or loses the focus, which its current row shows.
    QMetaObject::Connection focusChanged_;
    // The columns are fitted to the list's font at the first start, while no widths are stored.
    bool fitColumnWidths_ = true;
    // Whether the grid had the focus when a fill disabled it.
    bool gridHadFocus_ = false;
    // Set while the grid is moved to the display table's current record, so that the move
    // is not taken for the user's.
    bool followingRecord_ = false;
};

// Ends the application's event loop when `form` closes, whatever other windows (the log
// viewer, a details window) are still open: they belong to the main window's run.
void EndProgramWithWindow(TForm1& form);

} // namespace kurofel
