#include "mainwindow/ui/TForm1.h"

#include "common/Exceptions.h"
#include "common/Folders.h"
#include "common/RunProgram.h"
#include "common/ui/AboutForm.h"
#include "common/ui/FolderDialog.h"
#include "database/DataBackup.h"
#include "database/ui/TFormConvert.h"
#include "mainwindow/BookViewCommands.h"
#include "mainwindow/DisplayRules.h"
#include "mainwindow/HandOverRequest.h"
#include "mainwindow/UrlSlot.h"
#include "mainwindow/UseCounters.h"
#include "mainwindow/WindowCommands.h"
#include "mainwindow/ui/BookGridDelegate.h"
#include "mainwindow/ui/BookGridModel.h"
#include "mainwindow/ui/ListFont.h"
#include "mainwindow/ui/MainCommandActions.h"
#include "mainwindow/ui/ModalWindowWatch.h"
#include "mainwindow/ui/SearchPanels.h"
#include "mainwindow/ui/TCuteControlBar.h"
#include "mainwindow/ui/TFormAddFavo.h"
#include "mainwindow/ui/TFormFavo.h"
#include "mainwindow/ui/TFormFavo2.h"
#include "mainwindow/ui/TFormLog.h"
#include "mainwindow/ui/TFormView.h"
#include "mainwindow/ui/TWaitForm.h"
#include "platform/cp932.h"
#include "settings/DailyTask.h"
#include "settings/PasswordStore.h"
#include "settings/ui/FormPlacement.h"
#include "settings/ui/TSetup.h"
#include "settings/ui/TSetupMacro.h"
#include "settings/ui/TaskPropertiesDialog.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSocketNotifier>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

namespace kurofel {

namespace {

constexpr int kInitialWidth = 984;
constexpr int kInitialHeight = 644;
constexpr int kMinimumWidth = 509;
constexpr int kMinimumHeight = 227;
constexpr int kMemoPaneHeight = 83;
constexpr int kStatusBarHeight = 19;
constexpr int kRepaintIntervalMs = 5000;
// The window's own text never grows beyond this; the list and the memo follow the settings.
constexpr int kMaxWindowFontPoints = 9;
// The registry subkey of the window's placement and stored properties.
constexpr std::string_view kFormKey = "TForm1";
// The search panels' bands, left to right, and the room each keeps for its controls.
constexpr std::array<const char*, 4> kSearchPanels = {"Panel4", "Panel1", "Panel2", "Panel3"};
// A stored height or column width beyond this is no size the window ever had.
constexpr int kMaxStoredSize = 100000;

std::string CheckedKey(const QObject& control) {
    return control.objectName().toStdString() + "_Checked";
}

// A band of the control bar is stored under the name of what it holds: `property` is
// "Left", "Top" or "Visible".
std::string BandKey(const QWidget& band, const char* property) {
    QString name = band.objectName();
    name.chop(static_cast<int>(std::strlen("Band")));
    return name.toStdString() + "_" + property;
}

// The grid keeps each column's width under the column's field name.
std::string ColumnKey(std::string_view field) {
    return "RxDBGrid1." + std::string(field);
}

std::optional<int> StoredSize(const RegistryStore& registry, std::string_view name) {
    const std::optional<int> size = ReadStoredInteger(registry, kFormKey, name);
    if (!size || *size < 1 || *size > kMaxStoredSize) {
        return std::nullopt;
    }
    return size;
}

QString FromCp932(std::string_view text) {
    return QString::fromStdString(cp932::ToUtf8(text));
}

QString CssColor(TColor color) {
    return QStringLiteral("rgb(%1, %2, %3)")
        .arg(color & 0xFF)
        .arg((color >> 8) & 0xFF)
        .arg((color >> 16) & 0xFF);
}

// A double click on a row of the list. The view's own signal is not used: the first click's
// move of the current row resets the model, and the view then drops the double click.
class GridDoubleClickFilter : public QObject {
public:
    GridDoubleClickFilter(QTableView* grid, std::function<void()> onDoubleClick)
        : QObject(grid), grid_(grid), onDoubleClick_(std::move(onDoubleClick)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Below the last row there is no book.
            if (mouse->button() == Qt::LeftButton &&
                grid_->rowAt(mouse->position().toPoint().y()) >= 0) {
                onDoubleClick_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTableView* grid_;
    std::function<void()> onDoubleClick_;
};

} // namespace

bool TForm1::WaitState::Exists() const {
    return form_ != nullptr && !form_->isHidden();
}

bool TForm1::WaitState::Cancelled() const {
    return Exists() && form_->Cancelled();
}

TForm1::TForm1(std::filesystem::path programDir, bool startedWithArgument, const Clock& clock,
               std::filesystem::path registryFile, QWidget* parent)
    : QMainWindow(parent), controller_(std::move(programDir), *this, startedWithArgument, clock,
                                       std::move(registryFile)),
      waitState_(waitForm_) {
    setObjectName("TForm1");
    setWindowTitle("クロフェル");
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kInitialWidth, kInitialHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    questions_ = std::make_unique<ModalWindowWatch>(
        [this](int count) { heldUpdates_.QuestionsOpen(count); });
    controller_.data.UpdateStarted = [this] { heldUpdates_.UpdateStarted(); };
    // From the message loop: the declined command ends first.
    controller_.data.UpdateDeclined = [this] { ServeHeldUpdatesLater(); };
    controller_.data.UpdateEnded = [this](UpdateResult result) {
        heldUpdates_.UpdateEnded(DownloadReply(result));
    };

    CreateGrid();
    CreateMemoPane();
    splitter1_ = new QSplitter(Qt::Vertical, this);
    splitter1_->setObjectName("Splitter1");
    splitter1_->setChildrenCollapsible(false);
    splitter1_->addWidget(grid_);
    splitter1_->addWidget(panelMemo_);
    splitter1_->setStretchFactor(0, 1);
    splitter1_->setStretchFactor(1, 0);
    memoHeight_ = kMemoPaneHeight;
    splitter1_->setSizes({kInitialHeight - kMemoPaneHeight, kMemoPaneHeight});
    CreateCommands();
    BindFavoriteCommands();
    CreateSearchPanels();
    CreateControlBar();
    auto* central = new QWidget(this);
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    centralLayout->addWidget(controlBar_);
    centralLayout->addWidget(splitter1_, 1);
    setCentralWidget(central);
    // The list is what the window's keys go to first.
    grid_->setFocus();

    // One simple panel: a permanent label, which hover tips (temporary messages) never
    // hide or replace.
    statusPanel_ = new QLabel(this);
    statusPanel_->setObjectName("StatusBar1");
    statusBar()->addPermanentWidget(statusPanel_, 1);
    statusBar()->setFixedHeight(kStatusBarHeight);

    // The panes' commands are checked once the status bar is there to follow them.
    for (QAction* pane : {actionDispMemo_, actionDispStatusBar_}) {
        pane->setChecked(true);
        connect(pane, &QAction::triggered, this, [this] { ShowPanes(); });
    }

    DisplayTable& display = controller_.display;
    display.OnViewModeShown = [this](ViewMode mode, const ViewModeColors& colors) {
        ShowViewMode(mode, colors);
    };
    display.OnGridEnabled = [this](bool enabled) {
        // A disabled grid hands the window's focus on; the fill gives it back, so that the
        // current row it places shows as the focused grid's. The window need not be active
        // yet: its focus goes to the grid when it is.
        if (!enabled && grid_->isEnabled()) {
            gridHadFocus_ = focusWidget() == grid_;
        }
        grid_->setEnabled(enabled);
        if (enabled && gridHadFocus_) {
            grid_->setFocus();
        }
    };
    display.OnClearSelection = [this] {
        grid_->clearSelection();
        ShowSortMarker();
    };
    display.TableDisp.AddObserver(this);
    ShowViewMode(State().viewMode, ViewModeColorsOf(State().viewMode));

    timerRepaint_ = new QTimer(this);
    timerRepaint_->setObjectName("TimerRepaint");
    timerRepaint_->setInterval(kRepaintIntervalMs);
    connect(timerRepaint_, &QTimer::timeout, this,
            [this] { Guarded([this] { controller_.display.TimerRepaint(); }); });
    timerRepaint_->start();

    State().SetObserver(this);
    Guarded([this] { controller_.FormCreate(); });
    BindShopCommands();
    Guarded([this] { RestoreFormStorage(); });
    ShowSortMarker();
}

TForm1::~TForm1() {
    // The widgets going below change the focus; the window is no longer there to follow it.
    disconnect(focusChanged_);
    State().SetObserver(nullptr);
    controller_.display.TableDisp.RemoveObserver(this);
    DisplayTable& display = controller_.display;
    display.OnViewModeShown = nullptr;
    display.OnGridEnabled = nullptr;
    display.OnClearSelection = nullptr;
    // The grid's model observes the display table, which the controller owns.
    grid_->setModel(nullptr);
    delete model_;
    model_ = nullptr;
    // The settings dialog shows values the controller owns.
    delete setupDialog_;
    delete waitForm_;
    // The editors observe the favourites table, which the controller owns.
    delete formFavo_;
    delete formFavo2_;
    // Closed first, so that the viewer keeps its placement.
    if (formLog_ != nullptr) {
        formLog_->close();
    }
    delete formLog_;
}

void TForm1::CreateGrid() {
    grid_ = new QTableView(this);
    grid_->setObjectName("RxDBGrid1");
    model_ = new BookGridModel(controller_.display, controller_.data);
    grid_->setModel(model_);
    grid_->setItemDelegate(new BookGridDelegate(*model_, *grid_));
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->horizontalHeader()->setSectionsClickable(true);
    grid_->horizontalHeader()->setHighlightSections(false);
    grid_->setWordWrap(false);
    BookGridModel::ApplyColumnWidths(*grid_);

    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        Guarded([this, column] { controller_.display.SortBy(column); });
    });
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { GridCurrentRowChanged(current); });
    // The view repaints only the current cell when the current row or the focus changes; the
    // highlight of the current row covers all its cells.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, grid_->viewport(),
            qOverload<>(&QWidget::update));
    focusChanged_ = connect(qApp, &QApplication::focusChanged, grid_->viewport(),
                            [this](QWidget* old, QWidget* now) {
                                if (old == grid_ || now == grid_) {
                                    grid_->viewport()->update();
                                }
                            });
    // A model reset replaces the selection model's rows; the grid then follows the table. The
    // view lays out the new rows only later, and until then a scroll to the current row would
    // stop at the end of the old list.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        grid_->doItemsLayout();
        FollowCurrentRecord();
    });
    grid_->viewport()->installEventFilter(this);
}

void TForm1::CreateMemoPane() {
    panelMemo_ = new QFrame(this);
    panelMemo_->setObjectName("PanelMemo");
    panelMemo_->setAutoFillBackground(true);

    dbMemo1_ = new QPlainTextEdit(panelMemo_);
    dbMemo1_->setObjectName("DBMemo1");
    dbMemo1_->setReadOnly(true);

    dbText1_ = new QLabel(panelMemo_);
    dbText1_->setObjectName("DBText1");
    dbText1_->setCursor(Qt::PointingHandCursor);
    dbText1_->setTextFormat(Qt::PlainText);
    QFont linkFont = dbText1_->font();
    linkFont.setUnderline(true);
    dbText1_->setFont(linkFont);

    auto* layout = new QVBoxLayout(panelMemo_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(dbMemo1_, 1);
    layout->addWidget(dbText1_);
    panelMemo_->resize(panelMemo_->width(), kMemoPaneHeight);
}

void TForm1::CreateCommands() {
    MainState& state = State();
    DisplayTable& display = controller_.display;
    MainCommandActions::Handlers handlers = {
        {"ActionExit", [this] { close(); }},
        {"ActionSetup", [this] { ActionSetupExecute(); }},
        {"ActionDispFavo",
         [this] {
             if (State().viewMode != ViewMode::PurchaseList) {
                 controller_.ShowPurchaseList();
             }
         }},
        {"mViewLog", [this] { mViewLogClick(); }},
        {"ActionDLL", [this] { controller_.RunUpdate(); }},
        {"ActionALLView", [this] { controller_.ShowAllBooks(); }},
        {"ActionCancel", [&state] { state.ActionCancelExecute(); }},
        {"mMakeShortCut", [this] { mMakeShortCutClick(); }},
        {"ActionTaskEdit", [this] { EditDailyTask(); }},
        {"ActionDataRecover", [this] { RestoreBackup(controller_.data); }},
        {"mOpenHelp", [this] { mOpenHelpClick(); }},
        {"mAbout", [this] { mAboutClick(); }},
    };
    AddFavoriteHandlers(handlers);
    AddNotifyHandlers(handlers);
    BindBookViewCommands(handlers);
    AddListCommandHandlers(handlers);
    // Stored from the last item of the menu to the first.
    const std::array<std::pair<const char*, TitleFilter>, 3> titles = {{
        {"mViewNoDelete", TitleFilter::NoDelete},
        {"mViewDelete", TitleFilter::Delete},
        {"mViewAllTitle", TitleFilter::AllTitle},
    }};
    for (const auto& [name, filter] : titles) {
        handlers[name] = [&display, filter = filter] { display.SetDisplayFilter(filter); };
    }
    commands_ = new MainCommandActions(
        *this, handlers, [this](const std::function<void()>& handler) { Guarded(handler); });

    for (std::size_t i = 0; i < titles.size(); ++i) {
        QAction* action = commands_->Action(titles[i].first);
        action->setChecked(display.DisplayFilter() == titles[i].second);
        titleItems_[titleItems_.size() - 1 - i] = {action, titles[i].second};
    }
    actionDispFavo_ = commands_->Action("ActionDispFavo");
    // The check mark shows the view mode, not the clicks.
    connect(actionDispFavo_, &QAction::triggered, this,
            [this] { actionDispFavo_->setChecked(State().viewMode == ViewMode::PurchaseList); });
    actionDispMemo_ = commands_->Action("ActionDispMemo");
    actionDispStatusBar_ = commands_->Action("ActionDispStatusBar");

    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        commands_->Popup()->popup(grid_->viewport()->mapToGlobal(pos));
    });
}

void TForm1::AddFavoriteHandlers(
    std::map<std::string, std::function<void()>, std::less<>>& handlers) {
    handlers["ActionSendFavo"] = [this] { controller_.AddFavoFromSelection(GridSelectedRows()); };
    handlers["ActionEditFavo"] = [this] { OpenFavoEditor(); };
}

void TForm1::BindFavoriteCommands() {
    controller_.ShowFavoCards = [this] {
        if (formFavo_ != nullptr) {
            formFavo_->show();
            formFavo_->raise();
        }
    };
    controller_.OpenFavoEditor = [this] { OpenFavoEditor(true); };
    controller_.FavoEditorOpen = [this] { return formFavo_ != nullptr || formFavo2_ != nullptr; };
    controller_.PostFavoEdit = [this] {
        if (formFavo_ != nullptr) {
            formFavo_->PostEdit();
        }
        if (formFavo2_ != nullptr) {
            formFavo2_->PostEdit();
        }
    };
    controller_.AddFavoFromFind = [this] { controller_.AddFavoFromFindExecute(); };
    controller_.ShowAddFavoQuestion = [this](const FavoriteKeywords& keywords) {
        if (addFavo_ == nullptr) {
            addFavo_ = new TFormAddFavo(
                controller_.Setup,
                [this](const FavoriteKeywords& asked) {
                    Guarded([this, &asked] { controller_.AddFavoKeywords(asked); });
                },
                this);
        }
        addFavo_->Ask(keywords, State().StatusText());
    };
    controller_.WithdrawAddFavoQuestion = [this] {
        if (addFavo_ != nullptr) {
            addFavo_->Withdraw();
            // It goes when the events run; the next question is a window of its own.
            addFavo_ = nullptr;
        }
    };
}

void TForm1::OpenFavoEditor(bool onAdded) {
    const auto context = [this] {
        return FavoriteEditorContext{
            controller_.data.tables.TableFavo, controller_.Setup, controller_.registry,
            [this](const std::exception& error) { controller_.AppException(error); },
            [this] {
                // The other view takes over; the one asking closes once that is shown.
                const bool list = !controller_.windowState.isFavoList;
                QWidget* old = list ? static_cast<QWidget*>(formFavo_.data()) : formFavo2_.data();
                controller_.windowState.isFavoList = list;
                OpenFavoEditor();
                if (old != nullptr) {
                    old->close();
                }
            }};
    };
    QWidget* editor = nullptr;
    if (controller_.windowState.isFavoList) {
        if (formFavo2_ == nullptr) {
            formFavo2_ = new TFormFavo2(context());
        }
        editor = formFavo2_;
    } else {
        if (formFavo_ == nullptr) {
            formFavo_ = new TFormFavo(context());
        }
        editor = formFavo_;
    }
    editor->show();
    editor->raise();
    editor->activateWindow();
    if (onAdded) {
        if (formFavo2_ == editor) {
            formFavo2_->GotoTableRecord();
        } else {
            formFavo_->GotoTableRecord();
        }
    }
}

void TForm1::BindBookViewCommands(MainCommandActions::Handlers& handlers) {
    bookView_ = std::make_unique<BookViewCommands>(controller_.data, controller_.display,
                                                   controller_.registry);
    viewForms_ = std::make_unique<TViewForms>(*bookView_, controller_.Setup);
    bookView_->urlSlot = &controller_.JumpHomepage;
    // The double click's page actions are the shop commands' own, on the current row.
    bookView_->OpenSourcePage = [this] { controller_.shops.OpenSourcePage({}); };
    bookView_->OpenFirstShopPage = [this] {
        const ShopMenuItem first = controller_.shops.FirstShop();
        controller_.shops.OpenShopPage(first.shop, first.caption, {});
    };
    bookView_->FirstShopItem = [this] {
        const ShopMenuItem first = controller_.shops.FirstShop();
        return BookViewCommands::ShopItem{first.shop, first.caption};
    };
    bookView_->ShopURL = [this](int shop, std::string_view isbn, std::string_view title) {
        return controller_.shops.ShopURL(shop, isbn, title);
    };
    controller_.shops.IncMenuCount = [this](std::string_view name) {
        IncMenuCount(controller_.registry, name);
    };
    bookView_->OpenViewForm = [this](const BookDetails& book) {
        return viewForms_->OpenViewForm(book);
    };
    bookView_->OnPrintCommandEnabled = [this](bool enabled) {
        if (QAction* print = commands_->Action("mHTML")) {
            print->setEnabled(enabled);
        }
    };
    handlers["ActionDispBook"] = [this] { bookView_->ShowBookView(GridSelectedRows()); };
    handlers["mHTML"] = [this] {
        bookView_->PrintListAsHtml(GridColumnOrder(), PrintListFolder());
    };
    grid_->viewport()->installEventFilter(new GridDoubleClickFilter(
        grid_, [this] { Guarded([this] { bookView_->GridDoubleClick(); }); }));
}

std::vector<int> TForm1::GridColumnOrder() const {
    const QHeaderView* header = grid_->horizontalHeader();
    std::vector<int> order;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (column >= 0 && !header->isSectionHidden(column)) {
            order.push_back(column);
        }
    }
    return order;
}

std::vector<int> TForm1::GridSelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : grid_->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    return rows;
}

void TForm1::CreateControlBar() {
    controlBar_ = new TCuteControlBar(this);
    controlBar_->setObjectName("CuteControlBar1");
    controlBar_->SetBandType(TCuteBandType::cbtNetscape);
    controlBar_->SetCanFold(true);
    QToolBar* toolBar = commands_->ToolBar();
    controlBar_->AddBand(toolBar, QPoint(0, 0));
    // The search panels, side by side in the row below the tool bar.
    const int row = toolBar->sizeHint().height();
    int left = 0;
    for (const char* name : kSearchPanels) {
        auto* panel = new QWidget;
        panel->setObjectName(name);
        searchPanels_->FillPanel(*panel);
        QWidget* band = controlBar_->AddBand(panel, QPoint(left, row));
        left += band->sizeHint().width();
    }
}

void TForm1::AddListCommandHandlers(MainCommandActions::Handlers& handlers) {
    const std::pair<const char*, void (MainController::*)()> searches[] = {
        {"ActionFind", &MainController::FindBooks},
        {"popFindStart", &MainController::FindBooks},
        {"mMoreFind", &MainController::NarrowFind},
        {"mAppendFind", &MainController::AppendFind},
        {"ActionFindFavo", &MainController::FindFavoriteBooks},
        // The undo reloads the view, which completes the date range in the boxes.
        {"mUndo", &MainController::UndoExclude},
    };
    for (const auto& [name, command] : searches) {
        handlers[name] = [this, command = command] { RunSearchCommand(command); };
    }
    handlers["ActionClear"] = [this] {
        controller_.searchBar.ClearFindFields();
        searchPanels_->ShowModel();
    };
    handlers["ActionDelete"] = [this] { controller_.ActionDeleteExecute(GridSelectedRows()); };
    handlers["ActionSetFavo"] = [this] { controller_.ActionSetFavoExecute(GridSelectedRows()); };
    handlers["ActionOrder"] = [this] { controller_.ActionOrderExecute(GridSelectedRows()); };
    handlers["ActionEditCopy"] = [this] { ActionEditCopyExecute(); };
    handlers["ActionEditSelectAll"] = [this] { ActionEditSelectAllExecute(); };
}

void TForm1::CreateSearchPanels() {
    searchPanels_ = new SearchPanels(
        controller_, [this](const std::function<void()>& step) { Guarded(step); },
        [this] { grid_->setFocus(); }, this);
}

void TForm1::RunSearchCommand(void (MainController::*command)()) {
    try {
        (controller_.*command)();
    } catch (...) {
        searchPanels_->ShowModel();
        throw;
    }
    searchPanels_->ShowModel();
}

void TForm1::ActionEditCopyExecute() {
    // A box of the window copies its own selected text; only the list copies rows.
    QWidget* target = focusWidget();
    if (target != nullptr && target != grid_) {
        if (auto* combo = qobject_cast<QComboBox*>(target);
            combo != nullptr && combo->isEditable()) {
            target = combo->lineEdit();
        }
        if (auto* edit = qobject_cast<QLineEdit*>(target)) {
            edit->copy();
        } else if (auto* text = qobject_cast<QPlainTextEdit*>(target)) {
            text->copy();
        }
        return;
    }
    const std::optional<std::string> rows =
        controller_.ActionEditCopyExecute(GridSelectedRows(), GridColumnOrder());
    if (rows) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(*rows));
    }
}

void TForm1::ActionEditSelectAllExecute() {
    const RowRange rows = controller_.ActionEditSelectAllExecute();
    if (rows.last >= rows.first && grid_->selectionMode() == QAbstractItemView::ExtendedSelection) {
        grid_->selectionModel()->select(
            QItemSelection(model_->index(rows.first, 0),
                           model_->index(rows.last, model_->columnCount() - 1)),
            QItemSelectionModel::ClearAndSelect);
    }
    grid_->setFocus();
}

void TForm1::RestoreFormStorage() {
    const RegistryStore& registry = controller_.registry;
    RestoreFormPlacement(*this, registry, kFormKey);

    for (const TitleItem& item : titleItems_) {
        if (ReadStoredBoolean(registry, kFormKey, CheckedKey(*item.action)).value_or(false)) {
            item.action->setChecked(true);
            controller_.display.SetDisplayFilter(item.filter);
            break;
        }
    }
    for (QAction* action : {actionDispMemo_, actionDispStatusBar_}) {
        if (const auto checked = ReadStoredBoolean(registry, kFormKey, CheckedKey(*action))) {
            action->setChecked(*checked);
        }
    }
    for (QWidget* band : controlBar_->Bands()) {
        const auto left = ReadStoredInteger(registry, kFormKey, BandKey(*band, "Left"));
        const auto top = ReadStoredInteger(registry, kFormKey, BandKey(*band, "Top"));
        const auto onBar = [](const std::optional<int>& value) {
            return value && *value >= 0 && *value <= kMaxStoredSize;
        };
        if (onBar(left) && onBar(top)) {
            controlBar_->SetBandPosition(band, QPoint(*left, *top));
        }
        if (const auto visible = ReadStoredBoolean(registry, kFormKey, BandKey(*band, "Visible"))) {
            controlBar_->SetBandVisible(band, *visible);
        }
    }
    // The grid takes whatever the pane leaves, so the pane's height alone sets the split.
    if (const auto height = StoredSize(registry, "PanelMemo_Height")) {
        memoHeight_ = *height;
        splitter1_->setSizes({std::max(1, splitter1_->height() - memoHeight_), memoHeight_});
    }
    ShowPanes();
    controller_.searchBar.LoadHistories(registry);
    searchPanels_->ShowModel();

    for (std::size_t column = 0; column < kGridColumns.size(); ++column) {
        if (const auto width = StoredSize(registry, ColumnKey(kGridColumns[column].field))) {
            grid_->setColumnWidth(static_cast<int>(column), *width);
            fitColumnWidths_ = false;
        }
    }
}

void TForm1::SaveFormStorage() {
    RegistryChanges changes;
    changes.WriteString(kFormKey, "FormVersion", "0");
    // An automatic run without a display has no real screen: its placement would move the
    // user's window to the offscreen default.
    if (!(controller_.StartedWithArgument() &&
          QGuiApplication::platformName() == QLatin1String("offscreen"))) {
        AddFormPlacement(*this, changes, kFormKey);
    }
    for (const TitleItem& item : titleItems_) {
        WriteStoredBoolean(changes, kFormKey, CheckedKey(*item.action), item.action->isChecked());
    }
    for (const QAction* action : {actionDispMemo_, actionDispStatusBar_}) {
        WriteStoredBoolean(changes, kFormKey, CheckedKey(*action), action->isChecked());
    }
    for (const QWidget* band : controlBar_->Bands()) {
        const QPoint position = controlBar_->BandPosition(band);
        WriteStoredInteger(changes, kFormKey, BandKey(*band, "Left"), position.x());
        WriteStoredInteger(changes, kFormKey, BandKey(*band, "Top"), position.y());
        WriteStoredBoolean(changes, kFormKey, BandKey(*band, "Visible"), !band->isHidden());
    }
    WriteStoredInteger(changes, kFormKey, "Splitter1_Top",
                       splitter1_->handle(1)->mapTo(this, QPoint(0, 0)).y());
    WriteStoredInteger(changes, kFormKey, "PanelMemo_Height", MemoPaneHeight());
    for (std::size_t column = 0; column < kGridColumns.size(); ++column) {
        WriteStoredInteger(changes, kFormKey, ColumnKey(kGridColumns[column].field),
                           grid_->columnWidth(static_cast<int>(column)));
    }
    controller_.searchBar.AddHistories(changes);
    controller_.registry.Apply(changes);
}

void TForm1::ShowPanes() {
    MemoPaneHeight();
    // Hidden first, so that the splitter stays above the pane when both come back.
    panelMemo_->hide();
    statusBar()->setVisible(actionDispStatusBar_->isChecked());
    panelMemo_->setVisible(actionDispMemo_->isChecked());
}

int TForm1::MemoPaneHeight() {
    if (panelMemo_->isVisible()) {
        memoHeight_ = panelMemo_->height();
    }
    return memoHeight_;
}

void TForm1::Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        controller_.AppException(error);
    }
}

void TForm1::AttachHandOver(HandOverServer& server) {
    delete handOverNotifier_;
    handOverNotifier_ = nullptr;
    handOver_ = &server;
    if (server.Fd() < 0) {
        return;
    }
    handOverNotifier_ = new QSocketNotifier(server.Fd(), QSocketNotifier::Read, this);
    connect(handOverNotifier_, &QSocketNotifier::activated, this, &TForm1::ServeHandOver);
}

void TForm1::BindCommand(Command command, QAction* action) {
    boundActions_[command] = action;
    action->setEnabled(State().Enabled(command));
}

void TForm1::FormActivate() {
    if (waitForm_ != nullptr) {
        QCoreApplication::processEvents();
        if (waitForm_ != nullptr && waitForm_->isVisible()) {
            waitForm_->raise();
        }
    }
    controller_.FormActivate();
    // From the message loop: the start-up's own close of an automatic run comes first.
    ServeHeldUpdatesLater();
}

HandOverReply TForm1::WMCopyData(const HandOverMessage& message) {
    switch (ReadHandOverRequest(message)) {
    case HandOverRequest::Download:
        State().autoMode = true;
        return DownloadReply(controller_.RunUpdate());
    case HandOverRequest::Restore:
        // The window of an automatic run closes when its run ends (and has no display when
        // it was started by a timer): the start that asks for it has to open its own.
        if (controller_.StartedWithArgument()) {
            return HandOverReply::NoWindow;
        }
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
        return HandOverReply::Accepted;
    case HandOverRequest::None:
        break;
    }
    return HandOverReply::Ignored;
}

void TForm1::mAboutClick() {
    if (aboutForm_ == nullptr) {
        aboutForm_ = new TAboutForm(this);
    }
    aboutForm_->show();
    aboutForm_->raise();
    aboutForm_->activateWindow();
}

void TForm1::mViewLogClick() {
    if (formLog_ == nullptr) {
        formLog_ = new TFormLog(
            controller_.LogFile1.LogFileName(), controller_.Setup, controller_.registry,
            [this](const std::exception& error) { controller_.AppException(error); });
    }
    formLog_->show();
    formLog_->raise();
    formLog_->activateWindow();
}

void TForm1::ActionSetupExecute() {
    kurofel::ActionSetupExecute(
        State(), [this] { SetupDialog().Execute(); }, [this] { controller_.ApplySettings(); });
}

TSetup& TForm1::SetupDialog() {
    if (setupDialog_ == nullptr) {
        passwords_ = std::make_unique<PasswordStore>(PasswordStore::Default());
        setupDialog_ = new TSetup(controller_.Setup, controller_.data.plugIns, *passwords_,
                                  controller_.data.ProgramDir(), this);
        setupDialog_->EditTask = [this] { EditDailyTask(); };
        setupMacro_ = new TSetupMacro(controller_.SetupMacro, controller_.Setup, setupDialog_);
        setupDialog_->SetMacroEditor(setupMacro_);
    }
    return *setupDialog_;
}

void TForm1::mOpenHelpClick() {
    controller_.shops.OpenHelp();
}

void TForm1::mMakeShortCutClick() {
    const std::filesystem::path program = QCoreApplication::applicationFilePath().toStdString();
    MakeAutoRunShortcut(program, controller_.data.ProgramDir(), GetDesktopDir());
}

bool TForm1::AskYesNo(std::string_view question) {
    return QMessageBox::question(this, windowTitle(), FromCp932(question),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

bool TForm1::AskRetryCancel(std::string_view warning) {
    return QMessageBox::warning(this, windowTitle(), FromCp932(warning),
                                QMessageBox::Retry | QMessageBox::Cancel,
                                QMessageBox::Retry) == QMessageBox::Retry;
}

void TForm1::ShowMessage(std::string_view text) {
    QMessageBox::information(this, windowTitle(), FromCp932(text));
}

void TForm1::SetStatusText(std::string_view text) {
    State().SetStatusText(std::string(text));
}

void TForm1::RequestClose() {
    // Asked from inside a running operation: the close comes from the message loop, where
    // the operation's end has let it go.
    QTimer::singleShot(0, this, [this] { close(); });
}

void TForm1::Beep() {
    QApplication::beep();
}

void TForm1::ViewLog() {
    mViewLogClick();
}

std::optional<std::filesystem::path>
TForm1::ChooseFolder(std::string_view caption, std::string_view instruction,
                     const std::filesystem::path& startFolder) {
    TFolderDialog dialog(this);
    dialog.SetTitle(FromCp932(caption));
    dialog.SetText(FromCp932(instruction));
    dialog.SetDirectory(QString::fromStdString(startFolder.string()));
    if (!dialog.Execute()) {
        return std::nullopt;
    }
    return std::filesystem::path(dialog.Directory().toStdString());
}

void TForm1::ShowConvertWindow(MainData& data) {
    ShowFormConvert(data, this);
}

bool TForm1::ConvertWindowExists() {
    return FormConvert() != nullptr;
}

void TForm1::ShowWaitWindow() {
    if (waitForm_ == nullptr) {
        waitForm_ = new TWaitForm(this);
    }
    waitForm_->ShowWaiting();
}

void TForm1::CloseWaitWindow() {
    if (waitForm_ == nullptr) {
        return;
    }
    // Activations still on their way decide whether the wait window is the active one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (waitForm_ == nullptr) {
        return;
    }
    // The activation goes back to the main window, as to the owner of a closed window, also
    // where no window manager passes it on; else the list would stay without the focus.
    const bool wasActive = waitForm_->isActiveWindow();
    waitForm_->close();
    if (wasActive) {
        activateWindow();
    }
}

const WaitWindow& TForm1::WaitWindowState() const {
    return waitState_;
}

void TForm1::CancelWaitWindow() {
    if (waitState_.Exists()) {
        waitForm_->SetCancelled(true);
    }
}

void TForm1::ApplyDisplaySettings() {
    const SetupConfig& setup = controller_.Setup;
    ShowPanes();

    const QString fontName = ListFontFamily(setup);
    QFont windowFont = font();
    if (!fontName.isEmpty()) {
        windowFont.setFamily(fontName);
    }
    if (windowFont.pointSize() > kMaxWindowFontPoints) {
        windowFont.setPointSize(kMaxWindowFontPoints);
    }
    setFont(windowFont);

    QFont listFont = grid_->font();
    if (!fontName.isEmpty()) {
        listFont.setFamily(fontName);
    }
    listFont.setPointSize(std::max(1, setup.FontSizePoints()));
    grid_->setFont(listFont);
    // Rows as high as a line of the list's text, as the grid drew them.
    grid_->verticalHeader()->setDefaultSectionSize(QFontMetrics(listFont).height() + 4);
    dbMemo1_->setFont(listFont);
    // Once, at a start without stored widths, when the list's font is known.
    if (fitColumnWidths_) {
        fitColumnWidths_ = false;
        BookGridModel::FitColumnWidths(*grid_);
    }

    // The view draws column and row lines together.
    grid_->setShowGrid(setup.Checked("DrawColLines_Checked") ||
                       setup.Checked("DrawRowLines_Checked"));
    model_->ReloadColors();
}

void TForm1::EditDailyTask() {
    // Reported here rather than by the command's handler: from the settings dialog the error
    // would also end the dialog, as if it had been closed.
    if (const std::optional<std::string> failure =
            SetUpUpdateTask(TaskPropertiesDialog::Editor(this),
                            QCoreApplication::applicationFilePath().toStdString())) {
        controller_.AppException(Exception(*failure));
    }
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The start-up runs from the message loop, once the window is up, even where no window
    // manager ever activates it (an automatic run without a display).
    if (!activationQueued_) {
        activationQueued_ = true;
        QTimer::singleShot(0, this, [this] { Guarded([this] { FormActivate(); }); });
        // Comes up as the active window, the list focused, also where no window manager
        // hands out the activation.
        activateWindow();
    }
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !activationQueued_) {
        return;
    }
    if (isActiveWindow()) {
        Guarded([this] { FormActivate(); });
    } else {
        Guarded([this] { controller_.display.RefreshDisplay(); });
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    bool mayClose = false;
    Guarded([this, &mayClose] { mayClose = controller_.FormCloseQuery(); });
    if (!mayClose) {
        event->ignore();
        return;
    }
    if (!closed_) {
        closed_ = true;
        timerRepaint_->stop();
        heldUpdates_.WindowClosed();
        Guarded([this] { controller_.FormClose(); });
        Guarded([this] { SaveFormStorage(); });
    }
    event->accept();
    emit Closed();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const int row = grid_->rowAt(mouse->position().toPoint().y());
        if (mouse->button() == Qt::LeftButton && row >= 0) {
            bool handled = false;
            Guarded([&] {
                handled = GridRowClicked(row, mouse->modifiers().testFlag(Qt::ShiftModifier));
            });
            return handled;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TForm1::GridRowClicked(int row, bool shift) {
    DisplayTable& display = controller_.display;
    const RowRange range = display.ClickRow(row, shift);
    if (!shift) {
        // The grid selects the row itself.
        return false;
    }
    // The range starts at the row that was current after the last sort or plain click,
    // which need not be the grid's own anchor.
    QItemSelection selection;
    const int first = std::min(range.first, range.last);
    const int last = std::max(range.first, range.last);
    selection.select(model_->index(first, 0), model_->index(last, model_->columnCount() - 1));
    followingRecord_ = true;
    grid_->selectionModel()->setCurrentIndex(model_->index(row, grid_->currentIndex().column()),
                                             QItemSelectionModel::NoUpdate);
    grid_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    followingRecord_ = false;
    FollowCurrentRecord();
    return true;
}

void TForm1::GridCurrentRowChanged(const QModelIndex& current) {
    if (followingRecord_ || !current.isValid()) {
        return;
    }
    Guarded([this, &current] { controller_.display.GotoRow(current.row()); });
}

void TForm1::FollowCurrentRecord() {
    DisplayTable& display = controller_.display;
    const int row = display.CurrentRow();
    if (row >= 0 && row < model_->rowCount() && grid_->currentIndex().row() != row) {
        followingRecord_ = true;
        const int column = std::max(0, grid_->currentIndex().column());
        const QModelIndex current = model_->index(row, column);
        grid_->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        followingRecord_ = false;
        grid_->scrollTo(current);
    }
    QString memo;
    QString link;
    TVaskMemTable& table = display.TableDisp;
    if (row >= 0 && table.Active()) {
        memo = FromCp932(table.FieldByName("Memo").AsString());
        link = FromCp932(table.FieldByName("filename").AsString());
    }
    if (dbMemo1_->toPlainText() != memo) {
        dbMemo1_->setPlainText(memo);
    }
    dbText1_->setText(link);
    grid_->setToolTip(memo);
}

void TForm1::ShowViewMode(ViewMode mode, const ViewModeColors& colors) {
    actionDispFavo_->setChecked(mode == ViewMode::PurchaseList);
    const QString memoColor = CssColor(colors.memo);
    panelMemo_->setStyleSheet(
        QStringLiteral("QFrame#PanelMemo, QPlainTextEdit#DBMemo1, QLabel#DBText1 "
                       "{ background-color: %1; } QLabel#DBText1 { color: blue; }")
            .arg(memoColor));
    grid_->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: %1; }")
            .arg(CssColor(colors.title)));
}

void TForm1::ShowSortMarker() {
    QHeaderView* header = grid_->horizontalHeader();
    const MainWindowState& window = controller_.windowState;
    const auto column =
        std::find_if(kGridColumns.begin(), kGridColumns.end(),
                     [&window](const GridColumn& c) { return c.field == window.SortField; });
    if (column == kGridColumns.end()) {
        header->setSortIndicatorShown(false);
        return;
    }
    header->setSortIndicatorShown(true);
    // The header draws its arrow pointing down for Qt's ascending order; the list wants the
    // downward arrow for its descending sort (SortMarker 1).
    header->setSortIndicator(static_cast<int>(column - kGridColumns.begin()),
                             window.SortMarker == 1 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TForm1::StatusTextChanged(const std::string& text) {
    statusPanel_->setText(FromCp932(text));
}

void TForm1::CommandStatesChanged(const CommandStates& states) {
    if (commands_ != nullptr) {
        commands_->ApplyStates(states);
    }
    for (const auto& [command, action] : boundActions_) {
        if (action != nullptr) {
            action->setEnabled(states.Enabled(command));
        }
    }
}

void TForm1::DataSetChanged() {
    FollowCurrentRecord();
}

void TForm1::DataSetScrolled(int /*distance*/) {
    FollowCurrentRecord();
}

void TForm1::RecordChanged(TField* /*field*/) {
    FollowCurrentRecord();
}

void TForm1::ServeHandOver() {
    Guarded([this] {
        handOver_->ServeOneDeferred(
            [this](const HandOverMessage& message, std::unique_ptr<HandOverPending> sender) {
                TakeHandOver(message, std::move(sender));
            });
    });
}

void TForm1::TakeHandOver(const HandOverMessage& message, std::unique_ptr<HandOverPending> sender) {
    HeldUpdates::Window window;
    window.closed = closed_;
    window.updateRunning = State().updateRunning;
    window.updateAsking = State().updateAsking;
    window.startUpPending = activationQueued_ && !controller_.StartUpEnded();
    window.automaticRun = controller_.StartedWithArgument();
    heldUpdates_.Take(ReadHandOverRequest(message), std::move(sender), window,
                      [this, &message] { return WMCopyData(message); });
}

void TForm1::ServeHeldUpdatesLater() {
    if (controller_.StartUpEnded() && heldUpdates_.AnyHeld()) {
        QTimer::singleShot(0, this, [this] {
            Guarded([this] {
                heldUpdates_.ServeHeld([this] { return WMCopyData(DownloadMessage()); });
            });
        });
    }
}

void EndProgramWithWindow(TForm1& form) {
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Queued: the loop ends once the close has run to its end.
    QObject::connect(
        &form, &TForm1::Closed, qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

} // namespace kurofel
