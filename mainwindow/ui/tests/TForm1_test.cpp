#include "mainwindow/ui/TForm1.h"

#include "common/Waits.h"
#include "common/ui/AboutForm.h"
#include "database/LongOperation.h"
#include "mainwindow/HandOverRequest.h"
#include "mainwindow/tests/helpers/SampleStoreFolder.h"
#include "mainwindow/ui/TFormLog.h"
#include "mainwindow/ui/TWaitForm.h"
#include "platform/cp932.h"
#include "settings/RegistryStore.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedRuntimeDir.h"
#include "tests/support/TempProgramFolder.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <future>
#include <memory>

namespace kurofel {
namespace {

using namespace std::string_literals;

bool Done(const std::future<HandOverResult>& result) {
    return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Answers every message box the window opens as a user who agrees to everything would, and
// keeps their texts.
class MessageBoxAnswerer {
public:
    MessageBoxAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
        timer_.start(20);
    }

    QStringList texts;

private:
    void Answer() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        texts << box->text();
        QAbstractButton* yes = box->button(QMessageBox::Yes);
        (yes != nullptr ? yes : box->button(QMessageBox::Ok))->click();
    }

    QTimer timer_;
};

class TForm1Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Listen(kInstanceName));
        SetMessagePump([] { QCoreApplication::processEvents(); });
    }
    void TearDown() override { SetMessagePump({}); }

    std::unique_ptr<TForm1> MakeForm(bool startedWithArgument) {
        return std::make_unique<TForm1>(home_.Path(), startedWithArgument, home_ / "registry.ini");
    }

    // Sends from another thread while this one runs the window's messages.
    HandOverResult Send(HandOverMessage message) {
        auto result = std::async(std::launch::async,
                                 [message] { return SendHandOver(kInstanceName, message); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return Done(result); }, 60000));
        return result.get();
    }

    static QAction* Action(TForm1& form, const char* name) {
        auto* action = form.findChild<QAction*>(name);
        EXPECT_NE(action, nullptr) << name;
        return action;
    }

    test::ScopedRuntimeDir runtime_;
    test::TempProgramFolder home_;
    test::ScopedEnv config_{"XDG_CONFIG_HOME", (home_ / "config").c_str()};
    HandOverServer server_;
    MessageBoxAnswerer answerer_;
};

TEST_F(TForm1Test, IsTheNamedMainWindowWithItsCommandsAndTheAboutBox) {
    auto form = MakeForm(false);
    EXPECT_EQ(form->objectName(), "TForm1");
    EXPECT_EQ(form->windowTitle(), "クロフェル");
    EXPECT_EQ(form->size(), QSize(984, 644));
    EXPECT_EQ(form->minimumSize(), QSize(509, 227));
    auto* grid = form->findChild<QTableView*>("RxDBGrid1");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_EQ(grid->model()->columnCount(), 13);
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(grid->selectionMode(), QAbstractItemView::ExtendedSelection);

    const struct {
        const char* name;
        const char* caption;
        bool enabled;
    } commands[] = {
        {"ActionExit", "終了", true},
        {"ActionDLL", "本の発売情報の更新", true},
        {"ActionCancel", "中止", false},
        {"mViewLog", "ダウンロードログの表示", true},
        {"mViewNoDelete", "削除していないタイトル", true},
        {"mViewDelete", "削除したタイトル", true},
        {"mViewAllTitle", "全てのタイトル", true},
        {"ActionDispFavo", "購入予定リストの表示", true},
        {"ActionALLView", "すべての新刊情報を表示", true},
        {"ActionDataRecover", "バックアップから戻す...", true},
        {"mAbout", "バージョン情報...", true},
    };
    for (const auto& command : commands) {
        QAction* action = Action(*form, command.name);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), command.caption);
        EXPECT_EQ(action->isEnabled(), command.enabled) << command.name;
    }
    EXPECT_TRUE(Action(*form, "mViewNoDelete")->isChecked());
    EXPECT_FALSE(Action(*form, "mViewAllTitle")->isChecked());

    QAction* about = Action(*form, "mAbout");
    about->trigger();
    auto* box = form->findChild<TAboutForm*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    about->trigger();
    EXPECT_EQ(form->findChildren<TAboutForm*>().size(), 1) << "made once";
    box->close();
}

TEST_F(TForm1Test, ShowsTheStatusAndTheCommandStatesOfItsState) {
    auto form = MakeForm(false);
    QAction* exit = Action(*form, "ActionExit");
    QAction* cancel = Action(*form, "ActionCancel");
    auto* status = form->findChild<QLabel*>("StatusBar1");
    ASSERT_NE(status, nullptr);
    {
        LongOperation op(form->State(), cp932::FromUtf8("検索中..."));
        EXPECT_FALSE(exit->isEnabled());
        EXPECT_TRUE(cancel->isEnabled());
        EXPECT_EQ(status->text(), "検索中...");
        cancel->trigger();
        EXPECT_TRUE(form->State().cancelRequested);
        EXPECT_EQ(status->text(), "中止...");
    }
    EXPECT_TRUE(exit->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());

    form->show();
    form->SetStatusText(cp932::FromUtf8("421件見つかりました. "));
    form->statusBar()->showMessage("a hover tip");
    EXPECT_TRUE(status->isVisible()) << "hover tips never hide the status";
    EXPECT_EQ(status->text(), "421件見つかりました. ");
}

TEST_F(TForm1Test, ClosingIsRefusedWhileAnOperationRunsAndCancelsIt) {
    auto form = MakeForm(false);
    form->show();
    form->State().busy = true;
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->State().cancelRequested);
    form->State().busy = false;
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->State().Enabled(Command::ActionExit)) << "nothing starts any more";
}

TEST_F(TForm1Test, ADownloadRequestRunsTheUpdateAndAnswersWithItsOutcome) {
    auto form = MakeForm(false);
    form->AttachHandOver(server_);
    MainState& state = form->State();

    EXPECT_EQ(Send({272, "download\0"s}), HandOverResult::Ignored);
    EXPECT_EQ(Send({273, "Download\0"s}), HandOverResult::Ignored);
    EXPECT_FALSE(state.autoMode);

    // A request that comes while an update runs waits for that update and is answered
    // when it ends; it starts no update of its own.
    state.updateRunning = true;
    auto waiting = std::async(std::launch::async,
                              [] { return SendHandOver(kInstanceName, DownloadMessage()); });
    QTest::qWait(300);
    EXPECT_FALSE(Done(waiting)) << "answered before the update ended";
    state.updateRunning = false;
    form->Controller().data.UpdateEnded(UpdateResult::Completed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Done(waiting); }, 20000));
    EXPECT_EQ(waiting.get(), HandOverResult::Accepted);
    {
        LongOperation search(state, "");
        EXPECT_EQ(Send(DownloadMessage()), HandOverResult::Refused);
    }
    EXPECT_EQ(state.DownLordDate.Value, 0) << "no update ran";

    EXPECT_EQ(Send(DownloadMessage()), HandOverResult::Accepted);
    EXPECT_TRUE(state.autoMode);
    EXPECT_EQ(state.DownLordDate.Value, form->Controller().data.Today().Value) << "it ran";
    EXPECT_TRUE(answerer_.texts.isEmpty()) << answerer_.texts.join('|').toStdString();
    EXPECT_FALSE(form->isVisible()) << "the window stays as it was";

    // An update that the disk guard stops tells the second start that it did not complete.
    home_.WriteFile("KurofelMas.dat", "x");
    form->Controller().data.FreeSpace = [](const std::filesystem::path&) {
        return std::optional<std::uintmax_t>(0);
    };
    EXPECT_EQ(Send(DownloadMessage()), HandOverResult::Incomplete);
}

TEST_F(TForm1Test, ARestoreRequestBringsTheWindowBack) {
    auto form = MakeForm(false);
    form->AttachHandOver(server_);
    form->showMinimized();
    EXPECT_EQ(Send(RestoreMessage()), HandOverResult::Accepted);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isMinimized());
}

TEST_F(TForm1Test, AStartWithAnArgumentAsksNothingRunsTheUpdateAndCloses) {
    auto form = MakeForm(true);
    form->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 60000));
    EXPECT_TRUE(form->State().activatedOnce);
    EXPECT_TRUE(form->State().autoMode);
    EXPECT_EQ(form->State().DownLordDate.Value, form->Controller().data.Today().Value);
    EXPECT_TRUE(answerer_.texts.isEmpty()) << answerer_.texts.join('|').toStdString();
    EXPECT_NE(home_.ReadFile("Kurofel.ini").find("DownLordDate="), std::string::npos)
        << "the stored values were saved";
}

TEST_F(TForm1Test, TheLogViewerShowsTheLog) {
    auto form = MakeForm(false);
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->State().activatedOnce; }, 60000));
    Action(*form, "mViewLog")->trigger();
    TFormLog* viewer = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* log = qobject_cast<TFormLog*>(window); log && log->isVisible()) {
                    viewer = log;
                }
            }
            return viewer != nullptr &&
                   !viewer->findChild<QPlainTextEdit*>("Memo1")->toPlainText().isEmpty();
        },
        10000));
    const QString text = viewer->findChild<QPlainTextEdit*>("Memo1")->toPlainText();
    EXPECT_TRUE(text.contains("--- START ---")) << text.toStdString();
    viewer->close();
}

TEST_F(TForm1Test, ANewWindowComesBackAsTheLastOneWasClosed) {
    const QRect moved(40, 30, 700, 520);
    constexpr int kMemoHeight = 150;
    constexpr int kTitleWidth = 260;
    // Shows the window and waits until its start-up has run.
    const auto startUp = [](TForm1& form) {
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.State().activatedOnce; }, 60000));
    };
    const auto memoPane = [](TForm1& form) { return form.findChild<QFrame*>("PanelMemo"); };
    const auto memoHeightIs = [&](TForm1& form, int height) {
        return QTest::qWaitFor(
            [&] { return memoPane(form)->isVisible() && memoPane(form)->height() == height; },
            2000);
    };
    {
        auto form = MakeForm(false);
        ASSERT_NO_FATAL_FAILURE(startUp(*form));
        form->setGeometry(moved);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->geometry() == moved; }, 5000));
        form->findChild<QSplitter*>("Splitter1")->setSizes({100, kMemoHeight});
        ASSERT_TRUE(memoHeightIs(*form, kMemoHeight));
        Action(*form, "mViewAllTitle")->trigger();
        ASSERT_EQ(form->Controller().display.DisplayFilter(), TitleFilter::AllTitle);
        Action(*form, "ActionDispStatusBar")->setChecked(false);
        form->findChild<QTableView*>("RxDBGrid1")->setColumnWidth(0, kTitleWidth);
        EXPECT_TRUE(form->close());
    }
    RegistryStore registry(home_ / "registry.ini");
    EXPECT_EQ(registry.ReadString("TForm1", "mViewAllTitle_Checked"), "True");
    EXPECT_EQ(registry.ReadString("TForm1", "mViewNoDelete_Checked"), "False");
    EXPECT_EQ(registry.ReadString("TForm1", "ActionDispStatusBar_Checked"), "False");
    EXPECT_EQ(registry.ReadString("TForm1", "PanelMemo_Height"), "150");
    EXPECT_EQ(registry.ReadString("TForm1", "NormPos"), "40,30,740,550");
    {
        auto form = MakeForm(false);
        EXPECT_EQ(form->geometry(), moved) << "in place before it is shown";
        EXPECT_TRUE(Action(*form, "mViewAllTitle")->isChecked());
        EXPECT_FALSE(Action(*form, "mViewNoDelete")->isChecked());
        EXPECT_EQ(form->Controller().display.DisplayFilter(), TitleFilter::AllTitle);
        EXPECT_TRUE(Action(*form, "ActionDispMemo")->isChecked());
        EXPECT_FALSE(Action(*form, "ActionDispStatusBar")->isChecked());
        EXPECT_EQ(form->findChild<QTableView*>("RxDBGrid1")->columnWidth(0), kTitleWidth);
        ASSERT_NO_FATAL_FAILURE(startUp(*form));
        EXPECT_FALSE(form->statusBar()->isVisible());
        EXPECT_TRUE(memoHeightIs(*form, kMemoHeight));

        Action(*form, "ActionDispMemo")->setChecked(false);
        form->ApplyDisplaySettings();
        EXPECT_TRUE(form->close());
    }
    // The hidden pane keeps the height it had, also through a run that never shows it.
    for (const bool showMemo : {false, true}) {
        auto form = MakeForm(false);
        ASSERT_NO_FATAL_FAILURE(startUp(*form));
        EXPECT_FALSE(memoPane(*form)->isVisible());
        if (showMemo) {
            Action(*form, "ActionDispMemo")->setChecked(true);
            form->ApplyDisplaySettings();
            EXPECT_TRUE(memoHeightIs(*form, kMemoHeight));
        }
        EXPECT_TRUE(form->close());
    }
}

// The window on a program folder whose plug-ins read the sample store.
class TForm1StoreTest : public TForm1Test {
protected:
    void SetUp() override {
        TForm1Test::SetUp();
        store_ = std::make_unique<test::SampleStoreProcess>(KUROFEL_SAMPLESTORE, CatalogueStep());
        store_->PrepareProgramFolder(home_, KUROFEL_PLUGIN_DIR);
        storeBooks_ = static_cast<int>(store_->Books());
    }

    // Which part of the catalogue the store sells (every n-th book): a tenth gives a list to
    // click in and keeps the update short.
    virtual std::size_t CatalogueStep() const { return 10; }

    // Shows the window and waits until its first start has updated and listed the books.
    void StartUp(TForm1& form) {
        form.show();
        grid_ = form.findChild<QTableView*>("RxDBGrid1");
        ASSERT_NE(grid_, nullptr);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return form.State().activatedOnce && !form.State().updateRunning &&
                       !form.State().busy && grid_->model()->rowCount() > 0;
            },
            240000));
    }

    QString Cell(int row, int column) const {
        return grid_->model()->index(row, column).data().toString();
    }

    void Click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        grid_->scrollTo(grid_->model()->index(row, 0));
        const QRect cell = grid_->visualRect(grid_->model()->index(row, 0));
        QTest::mouseClick(grid_->viewport(), Qt::LeftButton, modifiers, cell.center());
    }

    QList<int> SelectedRows() const {
        QList<int> rows;
        for (const QModelIndex& index : grid_->selectionModel()->selectedRows()) {
            rows << index.row();
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    std::unique_ptr<test::SampleStoreProcess> store_;
    int storeBooks_ = 0;
    QTableView* grid_ = nullptr;
};

// A list long enough for a fill that lets messages run several times.
class TForm1LongListTest : public TForm1StoreTest {
protected:
    std::size_t CatalogueStep() const override { return 2; }
};

TEST_F(TForm1StoreTest, AFirstStartUpdatesAndListsEveryBookThenThePurchaseListOnlyMarkedOnes) {
    auto form = MakeForm(false);
    ASSERT_NO_FATAL_FAILURE(StartUp(*form));
    EXPECT_TRUE(answerer_.texts.contains("最初にインターネットから本の発売情報を更新します."))
        << answerer_.texts.join('|').toStdString();
    EXPECT_TRUE(home_.Exists("KurofelMas.dat"));
    EXPECT_TRUE(form->isVisible());

    // Nothing is marked yet, so the start loads every book instead of the purchase list.
    ASSERT_EQ(grid_->model()->rowCount(), storeBooks_);
    EXPECT_EQ(form->State().viewMode, -1);
    const QStringList titles = {"タイトル", "著者名", "発売日", "価格", "シリーズ名",
                                "出版社",   "大分類", "中分類", "ISBN", "☆",
                                "NDC",      "解説",   "更新日"};
    for (int column = 0; column < titles.size(); ++column) {
        EXPECT_EQ(grid_->model()->headerData(column, Qt::Horizontal).toString(), titles[column]);
    }
    for (int row = 0; row < storeBooks_; ++row) {
        ASSERT_FALSE(Cell(row, 0).isEmpty()) << "row " << row << " has no title";
        ASSERT_FALSE(Cell(row, 8).isEmpty()) << "row " << row << " has no ISBN";
    }

    // The memo pane and the link label follow the current row.
    Click(3);
    auto* link = form->findChild<QLabel*>("DBText1");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->text().startsWith("http://")) << link->text().toStdString();
    EXPECT_EQ(form->findChild<QPlainTextEdit*>("DBMemo1")->toPlainText(), Cell(3, 11));

    // Shift-click: the range from the row clicked last.
    Click(6, Qt::ShiftModifier);
    EXPECT_EQ(SelectedRows(), QList<int>({3, 4, 5, 6}));
    Click(1, Qt::ShiftModifier);
    EXPECT_EQ(SelectedRows(), QList<int>({1, 2, 3}));

    // Dragging with the button held selects the rows between press and release.
    const QPoint from = grid_->visualRect(grid_->model()->index(2, 0)).center();
    const QPoint to = grid_->visualRect(grid_->model()->index(5, 0)).center();
    QTest::mousePress(grid_->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(grid_->viewport(), to);
    QTest::mouseRelease(grid_->viewport(), Qt::LeftButton, {}, to);
    EXPECT_EQ(SelectedRows(), QList<int>({2, 3, 4, 5}));

    // Two marked books make up the purchase list.
    TVaskMemTable& books = form->Controller().data.tables.TableMas;
    if (!books.Active()) {
        books.Open();
    }
    QStringList marked;
    books.First();
    for (int i = 0; i < 2; ++i, books.Next()) {
        books.Edit();
        books.FieldByName("Flag").SetAsInteger(FlagMark);
        books.Post();
        marked << QString::fromStdString(cp932::ToUtf8(books.FieldByName("ISBN").AsString()));
    }
    QAction* purchaseList = Action(*form, "ActionDispFavo");
    purchaseList->trigger();
    ASSERT_EQ(grid_->model()->rowCount(), 2);
    EXPECT_EQ(form->State().viewMode, 2);
    EXPECT_TRUE(purchaseList->isChecked());
    QStringList shown = {Cell(0, 8), Cell(1, 8)};
    shown.sort();
    marked.sort();
    EXPECT_EQ(shown, marked);
    EXPECT_EQ(Cell(0, 9), "") << "no mark column entry in the purchase list";

    Action(*form, "ActionALLView")->trigger();
    EXPECT_EQ(grid_->model()->rowCount(), storeBooks_);
    EXPECT_FALSE(purchaseList->isChecked());
    EXPECT_TRUE(form->findChild<QLabel*>("StatusBar1")->text().endsWith("件見つかりました. "));
    EXPECT_TRUE(form->close());
}

TEST_F(TForm1LongListTest, TheWaitWindowsCancelEndsALongFill) {
    auto form = MakeForm(false);
    ASSERT_NO_FATAL_FAILURE(StartUp(*form));
    ASSERT_EQ(grid_->model()->rowCount(), storeBooks_);

    bool pressed = false;
    // Runs inside the fill's message pumping, once the wait window is up.
    QTimer::singleShot(0, form.get(), [&] {
        auto* wait = form->findChild<TWaitForm*>();
        ASSERT_NE(wait, nullptr);
        auto* cancel = wait->findChild<QPushButton*>("ButtonCancel");
        ASSERT_TRUE(cancel->isEnabled());
        cancel->click();
        pressed = true;
    });
    Action(*form, "ActionALLView")->trigger();
    ASSERT_TRUE(pressed);
    const int rows = grid_->model()->rowCount();
    EXPECT_GT(rows, 0) << "the rows found so far stay";
    EXPECT_LT(rows, storeBooks_);
    EXPECT_FALSE(form->WaitWindowState().Exists());
    EXPECT_TRUE(form->findChild<QLabel*>("StatusBar1")->text().endsWith("件見つかりました. "));
}

} // namespace
} // namespace kurofel
