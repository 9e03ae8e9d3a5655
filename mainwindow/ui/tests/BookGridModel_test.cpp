/*
 * Tests BookGridModel against a DisplayTable filled from a test book table. The fixture supplies a
 * wait window that never cancels, opens the table, and sets two band colours; AddBook posts one
 * record whose release date is counted from the test clock. The first test checks the rows after
 * filtering and ordering, the column titles, widths and texts, and the foreground and background
 * colours. The second checks that a refresh which keeps the same rows signals changed data instead
 * of a reset.
 */
#include "mainwindow/ui/BookGridModel.h"

#include "database/tests/MainDataFixture.h"
#include "mainwindow/DisplayTable.h"
#include "mainwindow/WaitWindow.h"
#include "platform/cp932.h"

#include <QColor>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>
#include <gtest/gtest.h>

namespace kurofel {
namespace {

// Reports a window that is always open and never cancelled, so FillDisplay runs to the end.
struct OpenWaitWindow : WaitWindow {
    bool Exists() const override { return true; }
    bool Cancelled() const override { return false; }
};

class BookGridModelTest : public test::MainDataTest {
protected:
    BookGridModelTest() : display(data, windowState) {
        display.SetWaitWindow(&wait);
        data.tables.TableMas.Open();
        // Colour texts in the settings' form; the first test expects OddColor to read back as
        // QColor(224, 255, 224).
        setup.SetText("OddColor_Caption", "$E0FFE0");
        setup.SetText("EveColor_Caption", "$FFFFFF");
    }

    void AddBook(int rowId, const char* titleUtf8, int daysAgo, int flag, int price) {
        TVaskMemTable& t = data.tables.TableMas;
        t.Append();
        t.FieldByName("RowID").SetAsInteger(rowId);
        t.FieldByName("SyoName").SetAsString(cp932::FromUtf8(titleUtf8));
        // A negative daysAgo puts the release date in the future: -1 means tomorrow.
        t.FieldByName("ReleaseDate").SetAsDateTime(TDateTime(clock.Now().Value - daysAgo));
        t.FieldByName("Flag").SetAsInteger(flag);
        t.FieldByName("Price").SetAsInteger(price);
        // Every book gets the same fixed maintenance date; the last column is expected to show it.
        t.FieldByName("maintdate").SetAsDateTime(EncodeDate(2026, 3, 9));
        t.Post();
    }

    QString Text(const QAbstractItemModel& model, int row, int column) {
        return model.data(model.index(row, column)).toString();
    }
    QColor Color(const QAbstractItemModel& model, int row, int role) {
        return model.data(model.index(row, 0), role).value<QColor>();
    }

    OpenWaitWindow wait;
    MainWindowState windowState;
    DisplayTable display;
};

TEST_F(BookGridModelTest, ShowsTheListsColumnsTextsAndColours) {
    AddBook(1, "明日の本", -1, 0, 1200);
    AddBook(2, "今日の本", 0, FlagMark, 0);
    AddBook(3, "除外した本", 2, FlagDelete, 0);
    AddBook(4, "先月の本", 30, FlagOrder, 98000);
    state.viewMode = ViewMode::AllBooks;

    BookGridModel model(display, data);
    QTableView view;
    view.setModel(&model);
    // Applied before the fill, so the width checks below do not depend on the rows.
    BookGridModel::ApplyColumnWidths(view);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);

    display.FillDisplay(false);
    EXPECT_EQ(resets.count(), 1) << "one reset per fill";
    EXPECT_EQ(inserts.count(), 0);
    // The default filter drops the FlagDelete book, leaving three rows ordered newest release
    // first (tomorrow, today, thirty days ago).
    ASSERT_EQ(model.rowCount(), 3) << "the excluded book is filtered out";

    const QStringList titles = {"タイトル", "著者名", "発売日", "価格", "シリーズ名",
                                "出版社",   "大分類", "中分類", "ISBN", "☆",
                                "NDC",      "解説",   "更新日"};
    ASSERT_EQ(model.columnCount(), titles.size());
    for (int column = 0; column < titles.size(); ++column) {
        EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(), titles[column]);
    }
    EXPECT_EQ(view.columnWidth(0), 195);
    EXPECT_EQ(view.columnWidth(3), 47);
    EXPECT_EQ(view.columnWidth(12), 66);

    EXPECT_EQ(Text(model, 0, 0), "明日の本");
    EXPECT_EQ(Text(model, 0, 3), "1,200");
    // A price of 0 is shown as a placeholder word rather than as a number.
    EXPECT_EQ(Text(model, 1, 3), "未定");
    // Column 9 shows a mark for the flag: one sign for FlagMark and another for FlagOrder.
    EXPECT_EQ(Text(model, 1, 9), "○");
    EXPECT_EQ(Text(model, 2, 3), "98,000");
    EXPECT_EQ(Text(model, 2, 9), "★");
    EXPECT_EQ(Text(model, 2, 12), "2026/3/09");
    EXPECT_EQ(model.data(model.index(0, 6), Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignCenter);

    // Defaults: Color2 black (not yet released), Color4 blue (marked), Color0 navy.
    EXPECT_EQ(Color(model, 0, Qt::ForegroundRole), QColor(0, 0, 0));
    EXPECT_EQ(Color(model, 1, Qt::ForegroundRole), QColor(0, 0, 255));
    EXPECT_EQ(Color(model, 2, Qt::ForegroundRole), QColor(0, 0, 128));
    // The first row lies in an odd band (EveColor), the second in an even one (OddColor).
    EXPECT_EQ(Color(model, 0, Qt::BackgroundRole), QColor(255, 255, 255));
    EXPECT_EQ(Color(model, 1, Qt::BackgroundRole), QColor(224, 255, 224));

    display.SetDisplayFilter(TitleFilter::AllTitle);
    // With every title shown, the book from two days ago falls between today's and last month's,
    // at row 2.
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(Text(model, 2, 0), "除外した本");
    EXPECT_EQ(Color(model, 2, Qt::ForegroundRole), QColor(192, 192, 192)) << "Color3";
}

TEST_F(BookGridModelTest, ARefreshWithTheSameRowsKeepsTheViewsSelection) {
    AddBook(1, "一", 1, 0, 0);
    AddBook(2, "二", 2, 0, 0);
    state.viewMode = ViewMode::AllBooks;
    // The display is filled before the model exists, so the model starts with rows and no reset is
    // expected later.
    display.FillDisplay(false);
    BookGridModel model(display, data);
    QTableView view;
    view.setModel(&model);
    view.selectRow(1);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    display.RefreshDisplay();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GE(changes.count(), 1);
    // Because no reset happens, the view keeps the selection it had on row 1.
    EXPECT_TRUE(view.selectionModel()->isRowSelected(1, QModelIndex()));
}

} // namespace
} // namespace kurofel
