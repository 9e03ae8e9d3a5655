/*
 * Runs list commands on a main window started over five books. SetUp writes the book file and
 * marks the list as updated today. StartForm shows the window, waits until its start-up has ended
 * and lists every book. The tests then type into the search boxes, select rows and trigger actions
 * by name. BoxAnswerer clicks each message box's default button on a timer and keeps its text, so
 * commands that warn do not block.
 */
#include "mainwindow/ui/TForm1.h"

#include "common/DateTime.h"
#include "common/Waits.h"
#include "database/BookTables.h"
#include "database/tests/DataFiles.h"
#include "platform/cp932.h"
#include "settings/EtcSection.h"
#include "settings/ProfileFile.h"
#include "settings/RegistryStore.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedRuntimeDir.h"
#include "tests/support/TempProgramFolder.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kurofel {
namespace {

// One row of the book file: row id, ISBN and title, in UTF-8 here and converted to CP932 when
// written.
struct ListBook {
    int id;
    const char* isbn;
    const char* title;
};

const ListBook kListBooks[] = {
    {1, "4061234560", "魔法の本"}, {2, "4101010102", "文庫の旅"}, {3, "4081111111", "剣の表"},
    {4, "4090000009", "庭の本"},   {5, "4040000005", "春の本"},
};
// Grid columns the tests read: the title is column 0 and the ISBN column 8.
constexpr int kTitleColumn = 0;
constexpr int kIsbnColumn = 8;

// Answers every message box with its default button and keeps the texts.
class BoxAnswerer {
public:
    BoxAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr && box->isVisible()) {
                texts << box->text();
                // A box without a default button is accepted instead.
                box->defaultButton() != nullptr ? box->defaultButton()->click() : box->accept();
            }
        });
        timer_.start(20);
    }
    QStringList texts;

private:
    QTimer timer_;
};

class TForm1ListCommandsTest : public ::testing::Test {
protected:
    // All five books get the same release date and a zero Flag, so none starts marked.
    void SetUp() override {
        SetMessagePump([] { QCoreApplication::processEvents(); });
        std::vector<test::TableRow> rows;
        for (const ListBook& book : kListBooks) {
            rows.push_back({{"RowID", book.id},
                            {"ISBN", cp932::FromUtf8(book.isbn)},
                            {"SyoName", cp932::FromUtf8(book.title)},
                            {"ReleaseDate", EncodeDate(2026, 12, 20)},
                            {"Flag", 0}});
        }
        test::WriteTableFile(DefineTableMas, home_ / std::string(kBookFile), rows);
        // Updated today: the start asks nothing and only lists the books.
        ProfileFile ini(home_ / "Kurofel.ini");
        EtcValues etc;
        // Today here is the fixed clock's date, 2026-12-14.
        etc.DownLordDate = DateOf(clock_.Now());
        WriteEtcSection(ini, etc);
        ini.UpdateFile();
    }
    void TearDown() override { SetMessagePump({}); }

    // The window, started and showing every book.
    std::unique_ptr<TForm1> StartForm() {
        auto form = std::make_unique<TForm1>(home_.Path(), false, clock_, home_ / "registry.ini");
        form->show();
        // Focus changes reach the boxes only in the active window.
        form->activateWindow();
        // The start-up has ended once the window has been activated and is no longer busy; up to
        // 60 seconds is allowed.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return form->Controller().windowState.activatedOnce && !form->State().busy; },
            60000));
        grid_ = form->findChild<QTableView*>("RxDBGrid1");
        // Listing all books gives every test the same five rows to start from.
        Action(*form, "ActionALLView")->trigger();
        EXPECT_EQ(grid_->model()->rowCount(), static_cast<int>(std::size(kListBooks)));
        return form;
    }

    static QAction* Action(TForm1& form, const char* name) {
        auto* action = form.findChild<QAction*>(name);
        EXPECT_NE(action, nullptr) << name;
        return action;
    }

    QString Cell(int row, int column) const {
        return grid_->model()->index(row, column).data().toString();
    }

    // Sorted, so comparisons do not depend on the grid's sort order.
    QStringList Titles() const {
        QStringList titles;
        for (int row = 0; row < grid_->model()->rowCount(); ++row) {
            titles << Cell(row, kTitleColumn);
        }
        titles.sort();
        return titles;
    }

    // Clears the selection, then selects each given row whole through its first cell.
    void SelectRows(std::initializer_list<int> rows) {
        QItemSelectionModel* selection = grid_->selectionModel();
        selection->clearSelection();
        for (int row : rows) {
            selection->select(grid_->model()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    test::ScopedRuntimeDir runtime_;
    test::TempProgramFolder home_;
    test::ScopedEnv config_{"XDG_CONFIG_HOME", (home_ / "config").c_str()};
    const test::FixedClock clock_ = test::FixedClock::At(2026, 12, 14, 12);
    // Set by StartForm; null until then.
    QTableView* grid_ = nullptr;
};

TEST_F(TForm1ListCommandsTest, EnterInTheIsbnBoxSearchesForTheBookOrSaysTheCodeIsWrong) {
    auto form = StartForm();
    auto* isbn = form->findChild<QComboBox*>("ComboISBN");
    ASSERT_NE(isbn, nullptr);
    auto* title = form->findChild<QComboBox*>("ComboSyoname");
    // 庭 would match only 庭の本, while the ISBN search below finds 魔法の本.
    title->lineEdit()->insert("庭");

    BoxAnswerer answerer;
    isbn->lineEdit()->setFocus();
    // Under the ISBN-10 rule the first nine digits 406123456, weighted 10 down to 2, sum to 165, a
    // multiple of 11, so the check digit is 0 and this code ending in 1 is refused with a message.
    QTest::keyClicks(isbn->lineEdit(), "4-06-123456-1");
    QTest::keyClick(isbn->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(answerer.texts, QStringList{"ISBNコードが間違っています."});
    EXPECT_EQ(grid_->model()->rowCount(), static_cast<int>(std::size(kListBooks)))
        << "no search ran";

    isbn->lineEdit()->clear();
    // Full-width digits and hyphens are what a Japanese input method often gives; the input
    // method hands its text over as a whole.
    isbn->lineEdit()->insert("４-06-123456-0");
    QTest::keyClick(isbn->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(grid_->model()->rowCount(), 1) << "the title box is ignored";
    EXPECT_EQ(Cell(0, kIsbnColumn), "4061234560");
    EXPECT_EQ(isbn->currentText(), "4061234560");
    EXPECT_EQ(isbn->itemText(0), "4061234560") << "the search keeps the code in the history";
    EXPECT_EQ(form->State().viewMode, ViewMode::SearchResult);
    EXPECT_TRUE(grid_->hasFocus());
    EXPECT_EQ(form->findChild<QLabel*>("StatusBar1")->text(), "     1件見つかりました. ");
    // Still only the one message from the wrong code: the right code asked nothing.
    EXPECT_EQ(answerer.texts.size(), 1);
    EXPECT_TRUE(form->close());
}

TEST_F(TForm1ListCommandsTest, MarkedRowsMakeThePurchaseListAndExcludedRowsComeBackByUndo) {
    auto form = StartForm();
    const QStringList titles = Titles();
    // Selected out of order: the rows are taken in the list's order all the same.
    SelectRows({3, 0});
    // The two titles the marked rows should show, sorted like Titles().
    const QStringList marked = [&] {
        QStringList chosen = {Cell(0, kTitleColumn), Cell(3, kTitleColumn)};
        chosen.sort();
        return chosen;
    }();
    Action(*form, "ActionSetFavo")->trigger();
    EXPECT_EQ(form->findChild<QLabel*>("StatusBar1")->text(), "2件マークしました. ");

    Action(*form, "ActionDispFavo")->trigger();
    EXPECT_EQ(form->State().viewMode, ViewMode::PurchaseList);
    EXPECT_EQ(Titles(), marked);

    Action(*form, "ActionALLView")->trigger();
    QAction* undo = Action(*form, "mUndo");
    // Nothing has been excluded yet, so undo starts off.
    EXPECT_FALSE(undo->isEnabled());
    SelectRows({1, 2});
    const QString excluded = Cell(1, kTitleColumn);
    // Excluding two rows leaves three; undo brings both back in one step and then goes off again.
    Action(*form, "ActionDelete")->trigger();
    EXPECT_EQ(grid_->model()->rowCount(), static_cast<int>(std::size(kListBooks)) - 2);
    EXPECT_FALSE(Titles().contains(excluded));
    ASSERT_TRUE(undo->isEnabled());
    undo->trigger();
    EXPECT_EQ(Titles(), titles);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(form->close());
}

TEST_F(TForm1ListCommandsTest, EditKeysInAFocusedSearchBoxActOnTheBoxNotOnTheList) {
    auto form = StartForm();
    auto* keyword = form->findChild<QComboBox*>("ComboKeyword");
    auto* author = form->findChild<QComboBox*>("ComboChoname");
    ASSERT_NE(keyword, nullptr);
    ASSERT_NE(author, nullptr);
    author->lineEdit()->insert("山田");
    QLineEdit* box = keyword->lineEdit();
    box->setFocus();
    QTest::keyClicks(box, "alpha beta");
    // Cleared so the copy below shows only what Ctrl+C put there.
    QApplication::clipboard()->clear();

    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(box->selectedText(), "alpha beta");
    // Ctrl+A in the focused box selects its text and leaves the list's selection empty.
    EXPECT_TRUE(grid_->selectionModel()->selectedRows().isEmpty());

    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "alpha beta");

    box->setCursorPosition(0);
    // Ctrl+Delete from the start removes the word alpha and its space; the author box keeps 山田, so
    // the clear command did not run.
    QTest::keyClick(box, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(box->text(), "beta") << "Ctrl+Delete took the word, not the search bar";
    EXPECT_EQ(author->currentText(), "山田");
    // Ctrl+Z is the line edit's own undo, bringing the word back.
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(box->text(), "alpha beta");

    // The same keys on the list select and copy rows, and the clear command empties the bar.
    grid_->setFocus();
    QTest::keyClick(grid_, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid_->selectionModel()->selectedRows().size(),
              static_cast<int>(std::size(kListBooks)));
    QTest::keyClick(grid_, Qt::Key_C, Qt::ControlModifier);
    // The copy holds one CRLF-ended line more than there are books.
    const QStringList lines = QApplication::clipboard()->text().split("\r\n", Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), static_cast<int>(std::size(kListBooks)) + 1);
    // On the list, Ctrl+Delete is the clear command and empties both boxes.
    QTest::keyClick(grid_, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(keyword->currentText(), "");
    EXPECT_EQ(author->currentText(), "");
    EXPECT_TRUE(form->close());
}

TEST_F(TForm1ListCommandsTest, TheBoxesNormaliseOnLeavingAndTheirHistoriesAreStored) {
    {
        auto form = StartForm();
        BoxAnswerer answerer;
        auto* publisher = form->findChild<QComboBox*>("ComboSyuname");
        auto* start = form->findChild<QLineEdit*>("DateEditStart");
        auto* end = form->findChild<QLineEdit*>("DateEditEnd");
        ASSERT_NE(publisher, nullptr);
        ASSERT_NE(start, nullptr);
        // The empty date box shows only its mask.
        EXPECT_EQ(start->displayText(), "    /  /  ");
        publisher->lineEdit()->setFocus();
        QTest::keyClicks(publisher->lineEdit(), " abc ");
        // Leaving the publisher box trims the spaces and widens the letters to full width.
        start->setFocus();
        EXPECT_EQ(publisher->currentText(), "ａｂｃ");
        start->setCursorPosition(0);
        QTest::keyClicks(start, "20261201");
        end->setFocus();
        EXPECT_EQ(end->text(), "2026/12/01") << "the empty end takes the start";
        end->clear();
        end->setCursorPosition(0);
        // The range 2026/12/01 to 2026/12/20 includes the release date every book has, so the
        // keyword alone decides the search.
        QTest::keyClicks(end, "20261220");

        publisher->lineEdit()->clear();
        auto* keyword = form->findChild<QComboBox*>("ComboKeyword");
        keyword->lineEdit()->setFocus();
        keyword->lineEdit()->insert("魔法");
        Action(*form, "ActionFind")->trigger();
        // The search asked nothing, and only 魔法の本 matches 魔法.
        EXPECT_EQ(answerer.texts, QStringList{});
        ASSERT_EQ(grid_->model()->rowCount(), 1);
        EXPECT_EQ(Cell(0, kTitleColumn), "魔法の本");
        // The keyword goes to the top of its box's history.
        EXPECT_EQ(keyword->itemText(0), "魔法");
        EXPECT_TRUE(form->close());
    }
    RegistryStore registry(home_ / "registry.ini");
    // Closing stored the one history entry under TForm1.ComboKeyword_Items, and the next window
    // reads it back into its box.
    EXPECT_EQ(registry.ReadString("TForm1.ComboKeyword_Items", "Count"), "1");
    auto form = StartForm();
    auto* keyword = form->findChild<QComboBox*>("ComboKeyword");
    ASSERT_EQ(keyword->count(), 1);
    EXPECT_EQ(keyword->itemText(0), "魔法");
    EXPECT_TRUE(form->close());
}

} // namespace
} // namespace kurofel
