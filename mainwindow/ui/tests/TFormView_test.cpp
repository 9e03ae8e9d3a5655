/*
 * Tests the book details window opened from the main window's list. SetUp writes a three-book
 * table in CP932 and routes shell openings to a recorder guarded by a mutex and condition
 * variable. It also installs a message pump that processes Qt events and builds a main window
 * listing all the books. The tests open details windows through the show action, a synthesized
 * double click or the shop button. They inspect the result through Views, which gathers the
 * visible details windows sorted from top to bottom. TearDown deletes those windows before the
 * main window, and only then clears the opener and pump hooks.
 */
#include "mainwindow/ui/TFormView.h"

#include "common/RunProgram.h"
#include "common/Waits.h"
#include "database/BookTables.h"
#include "database/tests/DataFiles.h"
#include "mainwindow/UseCounters.h"
#include "mainwindow/ui/TForm1.h"
#include "platform/cp932.h"
#include "settings/RegistryStore.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedRuntimeDir.h"
#include "tests/support/TempProgramFolder.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kurofel {
namespace {

std::string Cp932(const char* utf8) {
    return cp932::FromUtf8(utf8);
}

class TFormViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pump keeps Qt events flowing while code under test waits. TearDown removes it again.
        SetMessagePump([] { QCoreApplication::processEvents(); });
        // Row 1 fills every field. Row 2 has a price of 0 and a source page. Row 3 has neither a
        // price nor a page, which lets the double-click test choose between the page and the
        // details window.
        std::vector<test::TableRow> books = {
            {{"RowID", 1},
             {"ISBN", "4000000011"},
             {"SyoName", Cp932("詳しい本")},
             {"Choname", Cp932("著者一")},
             {"SriName", Cp932("叢書")},
             {"Syuname", Cp932("出版社")},
             {"Price", 1500},
             {"ReleaseDate", EncodeDate(2026, 12, 10)},
             {"NDC", "913"},
             {"Memo", Cp932("解説の文")},
             {"filename", "http://example.com/1"}},
            {{"RowID", 2},
             {"ISBN", "4000000022"},
             {"SyoName", Cp932("未定の本")},
             {"Price", 0},
             {"ReleaseDate", EncodeDate(2026, 12, 9)},
             {"filename", "http://example.com/2"}},
            {{"RowID", 3},
             {"ISBN", "4000000033"},
             {"SyoName", Cp932("三冊目")},
             {"ReleaseDate", EncodeDate(2026, 12, 8)}},
        };
        test::WriteTableFile(DefineTableMas, home_ / "KurofelMas.dat", books);
        // The source page opens to the recorder below.
        SetShellOpener([this](const std::string& target) {
            {
                const std::lock_guard lock(openedMutex_);
                // The opener can be called from the window's URL worker thread, so the list is
                // changed under the lock. Waiters are woken only after the lock is released.
                opened_.push_back(target);
            }
            openedChanged_.notify_all();
            return std::vector<std::string>{"true"};
        });
        StartForm();
    }
    void StartForm() {
        // Destroys any earlier main window before the new one is built, so a test that restarts is
        // left with only one.
        form_.reset();
        form_ =
            std::make_unique<TForm1>(home_.Path(), false, SystemClock(), home_ / "registry.ini");
        // The window is never activated, so its settings stay the defaults; the page opens
        // without the on-line question.
        form_->Controller().Setup.SetChecked("QonConnect_Checked", false);
        form_->Controller().ShowAllBooks();
        grid_ = form_->findChild<QTableView*>("RxDBGrid1");
        ASSERT_NE(grid_, nullptr);
        // Waits up to 60 s, because the list model may still be filling after ShowAllBooks
        // returns.
        ASSERT_TRUE(QTest::qWaitFor([&] { return grid_->model()->rowCount() == 3; }, 60000));
    }
    void TearDown() override {
        // Only the visible details windows that Views finds are deleted here, and they go before
        // the main window.
        for (TFormView* view : Views()) {
            delete view;
        }
        form_.reset();
        // The hooks are cleared last, once every window that could call them is gone.
        SetShellOpener({});
        SetMessagePump({});
    }

    // The details windows on the screen, in the order of their places.
    static std::vector<TFormView*> Views() {
        std::vector<TFormView*> views;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* view = qobject_cast<TFormView*>(widget);
                view != nullptr && view->isVisible()) {
                views.push_back(view);
            }
        }
        // Sorting by y gives the cascade order, because each later slot sits lower on the screen.
        std::sort(views.begin(), views.end(),
                  [](const TFormView* a, const TFormView* b) { return a->y() < b->y(); });
        return views;
    }

    int RowOf(const char* title) {
        for (int row = 0; row < grid_->model()->rowCount(); ++row) {
            // Matches the title against the text of column 0, so the tests do not depend on how
            // the list is sorted. It returns -1 when no row matches.
            if (grid_->model()->index(row, 0).data().toString() == QString::fromUtf8(title)) {
                return row;
            }
        }
        return -1;
    }

    // The first click of a double click has made the row current.
    void DoubleClickRow(int row) {
        grid_->setCurrentIndex(grid_->model()->index(row, 0));
        DoubleClickAt(grid_->visualRect(grid_->model()->index(row, 0)).center());
    }
    // The events of a double click, straight to the list: the window is not shown, so the
    // window system would deliver none.
    void DoubleClickAt(QPoint pos) {
        QWidget* viewport = grid_->viewport();
        const QPointF global = viewport->mapToGlobal(QPointF(pos));
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                        QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            // Press and double-click carry the held left button, and each release carries no
            // buttons. This mirrors the event order the list expects from a real double click.
            const Qt::MouseButtons buttons =
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, QPointF(pos), global, Qt::LeftButton, buttons, {});
            QApplication::sendEvent(viewport, &event);
        }
    }

    // What the window's URL worker opened; it outlives the window, whose worker may use it
    // until the window is gone.
    bool WaitOpened(const std::string& target) {
        std::unique_lock lock(openedMutex_);
        // Waits up to 60 s. The predicate is checked under the lock, so a target that was recorded
        // before the wait began is still found.
        return openedChanged_.wait_for(lock, std::chrono::seconds(60), [&] {
            return std::find(opened_.begin(), opened_.end(), target) != opened_.end();
        });
    }
    std::mutex openedMutex_;
    std::condition_variable openedChanged_;
    std::vector<std::string> opened_;

    test::ScopedRuntimeDir runtime_;
    test::TempProgramFolder home_;
    // Points the configuration directory into the temporary folder. It is declared after home_
    // because it uses home_'s path.
    test::ScopedEnv config_{"XDG_CONFIG_HOME", (home_ / "config").c_str()};
    std::unique_ptr<TForm1> form_;
    QTableView* grid_ = nullptr;
};

// Looks the name up among line edits, labels and plain text edits in that order. "<missing>" makes
// an absent control show up plainly in failure output.
QString Text(const TFormView& view, const char* name) {
    if (const auto* edit = view.findChild<QLineEdit*>(name)) {
        return edit->text();
    }
    if (const auto* label = view.findChild<QLabel*>(name)) {
        return label->text();
    }
    if (const auto* memo = view.findChild<QPlainTextEdit*>(name)) {
        return memo->toPlainText();
    }
    return "<missing>";
}

TEST_F(TFormViewTest, TheDetailsWindowShowsItsBookAsItWasWhenOpened) {
    grid_->setCurrentIndex(grid_->model()->index(RowOf("詳しい本"), 0));
    QAction* show = form_->findChild<QAction*>("ActionDispBook");
    ASSERT_NE(show, nullptr);
    ASSERT_TRUE(show->isEnabled());
    show->trigger();
    std::vector<TFormView*> views = Views();
    ASSERT_EQ(views.size(), 1u);
    const TFormView& view = *views[0];
    EXPECT_EQ(view.windowTitle(), "詳しい本");
    // Fields are compared after formatting: the ISBN gains its prefix and hyphens, and the price
    // gains a thousands separator.
    const std::vector<std::pair<const char*, QString>> expected = {
        {"EditISBN", "ISBN4-00-000001-1"},
        {"EditSyoname", "詳しい本"},
        {"EditSriName", "叢書"},
        {"EditChoname", "著者一"},
        {"EditSyuname", "出版社"},
        {"LabelRelease", "発売日 2026年12月10日"},
        {"LabelPrice", "価格  1,500円"},
        {"LabelNDC", "NDC 913"},
        {"LabelURL", "http://example.com/1"},
        {"Memo1", "解説の文"},
    };
    for (const auto& [name, text] : expected) {
        EXPECT_EQ(Text(view, name), text) << name;
    }
    EXPECT_TRUE(Text(view, "LabelISBNC").startsWith("分類　"))
        << Text(view, "LabelISBNC").toStdString();
    EXPECT_EQ(view.findChild<QPushButton*>("ButtonShop")->toolTip(), "Pelboホームページを開く");
    // The title edit uses a larger font than the rest of the window.
    EXPECT_GT(view.findChild<QLineEdit*>("EditSyoname")->font().pointSize(),
              view.font().pointSize());

    // Moving on in the list leaves the window on its book.
    grid_->setCurrentIndex(grid_->model()->index(RowOf("未定の本"), 0));
    show->trigger();
    views = Views();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(Text(*views[0], "EditSyoname"), "詳しい本");
    // A price of 0 is shown as undetermined rather than as zero yen.
    EXPECT_EQ(Text(*views[1], "LabelPrice"), "価格 未定");
    // Each opening counted once, so the two windows give 2.
    EXPECT_EQ(GetMenuCount(form_->Controller().registry, kViewBookCounter), 2);
}

TEST_F(TFormViewTest, TheShopButtonOpensTheFirstOfferedShopAsItsMenuItemDoes) {
    // Supplies the host that the expected shop page below is built from.
    home_.WriteFile("Kurofel.ini", "[Shops]\r\nHost4=shop4.test\r\n");
    {
        RegistryStore registry(home_ / "registry.ini");
        // The most used shop has no site: it is offered neither in the menu nor here.
        registry.WriteInteger("etc", Cp932("楽天"), 50);
        registry.WriteInteger("etc", Cp932("紀伊国屋"), 9);
    }
    // Restarts the main window so that it reads the counters just written to the registry file.
    StartForm();
    QMenu* shops = form_->findChild<QMenu*>("PopupShop");
    ASSERT_NE(shops, nullptr);
    QStringList offered;
    for (const QAction* item : shops->actions()) {
        offered << item->text();
    }
    // The shop counted 9 comes first, and the shop counted 50 is left out entirely.
    EXPECT_EQ(offered, (QStringList{"紀伊国屋", "Pelbo", "有隣堂"}));

    grid_->setCurrentIndex(grid_->model()->index(RowOf("詳しい本"), 0));
    form_->findChild<QAction*>("ActionDispBook")->trigger();
    ASSERT_EQ(Views().size(), 1u);
    TFormView& view = *Views()[0];
    EXPECT_EQ(view.findChild<QPushButton*>("ButtonShop")->toolTip(), "紀伊国屋ホームページを開く");
    // The page is built from the configured host and the book's ISBN.
    const std::string page = "http://shop4.test/guest/cgi-bin/wshosea.cgi?W-ISBN=4000000011";
    view.ButtonShopClick();
    // The open happens on the URL worker, so the test waits for the recorder instead of checking
    // at once.
    EXPECT_TRUE(WaitOpened(page));
    // The menu item opens the same page; the first opening has gone, so this one is its own.
    {
        const std::lock_guard lock(openedMutex_);
        opened_.clear();
    }
    shops->actions()[0]->trigger();
    EXPECT_TRUE(WaitOpened(page));
}

TEST_F(TFormViewTest, TheDoubleClickFollowsTheCounters) {
    RegistryStore& registry = form_->Controller().registry;
    // The source page count, 4, is above the details count, 3, so a book that has a page opens its
    // page.
    registry.WriteInteger(kMenuCountKey, "ViewBook", 3);
    registry.WriteInteger(kMenuCountKey, "ViewHP", 4);
    // A book with a source page: the source page is used more, so it opens and no details
    // window does. Nor below the last row, where there is no book.
    DoubleClickRow(RowOf("未定の本"));
    const QRect last = grid_->visualRect(grid_->model()->index(2, 0));
    // One row height below the last row's bottom edge: no book is there, so neither counter
    // changes.
    DoubleClickAt(QPoint(last.center().x(), last.bottom() + last.height()));
    EXPECT_TRUE(Views().empty());
    EXPECT_TRUE(WaitOpened("http://example.com/2"));
    // 4 became 5 from the single double click on a book that has a page.
    EXPECT_EQ(GetMenuCount(registry, "ViewHP"), 5);
    EXPECT_EQ(GetMenuCount(registry, "ViewBook"), 3);
    // A book without one: the details window.
    DoubleClickRow(RowOf("三冊目"));
    ASSERT_EQ(Views().size(), 1u);
    EXPECT_EQ(Views()[0]->windowTitle(), "三冊目");
    EXPECT_EQ(GetMenuCount(registry, "ViewBook"), 4);
    EXPECT_EQ(GetMenuCount(registry, "ViewHP"), 5);
    // With the details window used as much, a tie goes to it.
    registry.WriteInteger(kMenuCountKey, "ViewBook", 5);
    DoubleClickRow(RowOf("未定の本"));
    EXPECT_EQ(Views().size(), 2u);
}

TEST_F(TFormViewTest, SelectedBooksCascadeAndAClosedWindowsPlaceIsTakenAgain) {
    QItemSelectionModel* selection = grid_->selectionModel();
    const int current = RowOf("三冊目");
    grid_->setCurrentIndex(grid_->model()->index(current, 0));
    selection->clearSelection();
    // All three rows are selected and the current row is the third. Triggering the action opens
    // one window for each selected book.
    for (const char* title : {"詳しい本", "未定の本", "三冊目"}) {
        selection->select(grid_->model()->index(RowOf(title), 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    form_->findChild<QAction*>("ActionDispBook")->trigger();
    std::vector<TFormView*> views = Views();
    ASSERT_EQ(views.size(), 3u);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const ScreenArea screen{area.left(), area.top(), area.width(), area.height()};
    for (int slot = 0; slot < 3; ++slot) {
        const TFormView& view = *views[static_cast<std::size_t>(slot)];
        // Each expected position comes from CascadePlace, using that slot and the window's own
        // size.
        const WindowPlace place = CascadePlace(slot, screen, view.width(), view.height());
        EXPECT_EQ(view.pos(), QPoint(place.left, place.top)) << slot;
    }
    // Each window is centred by its own width, so the rows of the cascade show in the tops.
    EXPECT_EQ(views[1]->y() - views[0]->y(), kCascadeStep);
    // Opening the windows leaves the list's current row where it was.
    EXPECT_EQ(grid_->currentIndex().row(), current);

    const int middle = views[1]->y();
    // Closing the middle window frees slot 1.
    views[1]->close();
    grid_->selectionModel()->clearSelection();
    grid_->setCurrentIndex(grid_->model()->index(RowOf("詳しい本"), 0));
    // Cleared again after setting the current row, so that no selection remains and the action
    // opens only the current book.
    grid_->selectionModel()->clearSelection();
    form_->findChild<QAction*>("ActionDispBook")->trigger();
    views = Views();
    ASSERT_EQ(views.size(), 3u);
    // The new window takes the freed middle place rather than a fourth slot.
    EXPECT_EQ(views[1]->y(), middle);
    const WindowPlace place = CascadePlace(1, screen, views[1]->width(), views[1]->height());
    EXPECT_EQ(views[1]->pos(), QPoint(place.left, place.top));
    EXPECT_EQ(views[1]->windowTitle(), "詳しい本");
}

} // namespace
} // namespace kurofel
