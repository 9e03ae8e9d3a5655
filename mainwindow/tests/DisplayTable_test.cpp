/*
 * Tests how DisplayTable copies books from TableMas into its own TableDisp for each view mode,
 * deriving shown texts such as the release date, category and mark from the stored fields. A fill
 * runs under a wait window and a status line. It counts down the rows still to read, can be
 * cancelled, and gives back the grid, filter and status text whether it ends, fails or throws.
 * Further tests cover where the cursor lands after a fill, the kept/excluded display filter,
 * column sorting, shift-click ranges, narrowing the shown rows and reads by grid position. Tests
 * add books through AddBook and read results through Shown and CurrentRowId.
 */
#include "mainwindow/DisplayTable.h"

#include "common/Waits.h"
#include "database/tests/MainDataFixture.h"
#include "mainwindow/WaitWindow.h"
#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kurofel {
namespace {

// Stands in for the progress window. A fill copies nothing when Exists is false, and stops after
// the row being tested when Cancelled turns true, so tests flip these two flags.
struct FakeWaitWindow : WaitWindow {
    bool Exists() const override { return exists; }
    bool Cancelled() const override { return cancelled; }
    bool exists = true;
    bool cancelled = false;
};

class DisplayTableTest : public test::MainDataTest {
protected:
    // windowState and wait are declared before display, so both exist when display takes them.
    // Opening TableMas here lets AddBook append straight away.
    DisplayTableTest() : display(data, windowState) {
        display.SetWaitWindow(&wait);
        data.tables.TableMas.Open();
    }

    // TDateTime counts days in Value, so a negative argument gives a future date: DaysAgo(-3) is
    // three days after the fixture clock's now.
    TDateTime DaysAgo(int days) const { return TDateTime(clock.Now().Value - days); }

    void AddBook(int rowId, std::string_view title, TDateTime release, int flag = 0,
                 int isbnc = 0) {
        TVaskMemTable& t = data.tables.TableMas;
        t.Append();
        t.FieldByName("RowID").SetAsInteger(rowId);
        t.FieldByName("SyoName").SetAsString(title);
        t.FieldByName("ReleaseDate").SetAsDateTime(release);
        t.FieldByName("Flag").SetAsInteger(flag);
        t.FieldByName("ISBNC").SetAsInteger(isbnc);
        // Only row 2 gets a price (1500). Every other row keeps 0, which the tests expect to show
        // the same text as an undated release.
        t.FieldByName("Price").SetAsInteger(rowId == 2 ? 1500 : 0);
        // A fixed maintdate lets tests compare its display text.
        t.FieldByName("maintdate").SetAsDateTime(EncodeDate(2026, 12, 1));
        t.Post();
    }

    // The RowIDs of the shown rows in their order.
    std::vector<int> Shown() {
        std::vector<int> ids;
        TVaskMemTable& t = display.TableDisp;
        // The cursor is saved and put back so that walking the rows does not change what a later
        // CurrentRowId reads. An empty bookmark, with no current row, is not restored.
        const TBookmark current = t.GetBookmark();
        for (t.First(); !t.Eof(); t.Next()) {
            ids.push_back(t.FieldByName("RowID").AsInteger());
        }
        if (!current.Empty()) {
            t.GotoBookmark(current);
        }
        return ids;
    }
    int CurrentRowId() { return display.TableDisp.FieldByName("RowID").AsInteger(); }

    FakeWaitWindow wait;
    MainWindowState windowState;
    DisplayTable display;
};

TEST_F(DisplayTableTest, AFillCopiesTheBookAndDerivesDateCategoryAndMark) {
    // Row 1 has date 0 and price 0, which show the same text. Mark with Order gives one mark glyph
    // and Mark alone another, and the two ISBNC values give two different Bunrui texts.
    AddBook(1, "本", TDateTime(0), FlagMark | FlagOrder, 79);
    AddBook(2, "文庫本", EncodeDate(2027, 1, 5), FlagMark, 100);
    state.viewMode = ViewMode::AllBooks;
    state.NextRowID = 3;
    state.SetStatusText("読み込み中");
    // The fill returns the number of rows it copied, here both books, and the status text set
    // before it must be back afterwards.
    EXPECT_EQ(display.FillDisplay(false), 2);

    TVaskMemTable& t = display.TableDisp;
    ASSERT_TRUE(t.Locate("RowID", Variant(1), 0));
    EXPECT_EQ(t.FieldByName("Syoname").AsString(), "本");
    EXPECT_EQ(t.FieldByName("ReleaseDateS").AsString(), "未定");
    EXPECT_EQ(t.FieldByName("Bunrui").AsString(), "コミック");
    EXPECT_EQ(t.FieldByName("Order").AsString(), "★");
    EXPECT_EQ(t.FieldByName("Price").DisplayText(), "未定");
    EXPECT_EQ(t.FieldByName("maintdate").DisplayText(), "2026/12/01");
    EXPECT_EQ(t.FieldByName("Order").DisplayLabel(), "☆");
    EXPECT_EQ(t.FieldByName("Bunrui").DisplayLabel(), "大分類");
    ASSERT_TRUE(t.Locate("RowID", Variant(2), 0));
    EXPECT_EQ(t.FieldByName("ReleaseDateS").AsString(), "1/05");
    EXPECT_EQ(t.FieldByName("Bunrui").AsString(), "文庫");
    EXPECT_EQ(t.FieldByName("Price").DisplayText(), "1,500");
    EXPECT_EQ(t.FieldByName("Order").AsString(), "○");

    // NextRowID is only raised. With two rows visited, 3 stays 3, while 1 becomes 2.
    EXPECT_EQ(state.StatusText(), "読み込み中") << "the remembered text comes back";
    EXPECT_EQ(state.NextRowID, 3);
    state.NextRowID = 1;
    display.FillDisplay(false);
    EXPECT_EQ(state.NextRowID, 2) << "raised to the rows visited";
}

TEST_F(DisplayTableTest, TheStatusCountsDownTheBooksStillToRead) {
    // 130 books span more than two looks at the clock of 64 rows each, so the status is read at
    // least twice.
    for (int id = 1; id <= 130; ++id) {
        AddBook(id, "t", DaysAgo(20));
    }
    state.viewMode = ViewMode::AllBooks;
    state.NextRowID = 200;
    state.SetStatusText("全書籍を読み込み中...");
    std::vector<std::string> shown;
    // Each pass of the events takes as long as the status line waits between two counts, so
    // that the count moves at each of the fill's looks at the clock (every 64 rows).
    SetMessagePump([&] {
        shown.push_back(state.StatusText());
        clock.AdvanceSeconds(MainState::kProgressInterval);
    });
    clock.AdvanceSeconds(MainState::kProgressInterval);
    display.FillDisplay(false);
    ASSERT_GE(shown.size(), 2u);
    // Each shown count is NextRowID minus the rows visited: 200 − 64 = 136, then 200 − 128 = 72.
    // After the fill, the count is gone from the text.
    EXPECT_EQ(shown[0], "全書籍を読み込み中...      136件") << test::Utf8(shown[0]);
    EXPECT_EQ(shown[1], "全書籍を読み込み中...       72件") << test::Utf8(shown[1]);
    EXPECT_EQ(state.StatusText(), "全書籍を読み込み中...");

    // With NextRowID 100, the second look has visited 128 rows, more than 100, so the count shows
    // the rows visited instead.
    state.NextRowID = 100;
    shown.clear();
    clock.AdvanceSeconds(MainState::kProgressInterval);
    display.FillDisplay(false);
    SetMessagePump({});
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[1], "全書籍を読み込み中...      128件") << "past NextRowID the count goes up";
}

TEST_F(DisplayTableTest, ABookTableThatCannotBeOpenedLeavesTheListAsItWas) {
    AddBook(1, "a", DaysAgo(3));
    state.viewMode = ViewMode::AllBooks;
    display.FillDisplay(false);
    // Closing the table and overwriting its saved file makes the next open of TableMas fail.
    data.tables.TableMas.Close();
    {
        std::ofstream broken(data.tables.TableMas.PersistentFile(), std::ios::binary);
        broken << "not a data file";
    }
    int disabled = 0;
    int enabled = 0;
    display.OnGridEnabled = [&](bool on) { ++(on ? enabled : disabled); };
    // The failed fill returns 0, keeps row 1 from the fill before, and disables and re-enables the
    // grid once each.
    EXPECT_EQ(display.FillDisplay(false), 0);
    EXPECT_EQ(Shown(), (std::vector<int>{1}));
    EXPECT_EQ(disabled, 1);
    EXPECT_EQ(enabled, 1);
    EXPECT_FALSE(display.TableDisp.ControlsDisabled());
}

TEST_F(DisplayTableTest, AnErrorInsideTheFillPassesOnAfterTheCleanUp) {
    for (int id = 1; id <= 3; ++id) {
        AddBook(id, "t", DaysAgo(id));
    }
    state.viewMode = ViewMode::SearchResult;
    state.NextRowID = 0;
    state.SetStatusText("検索中...");
    // Row 2's test throws. The exception reaches the caller only after the fill has re-enabled the
    // controls, restored the filter and status text, and raised NextRowID for the one row copied
    // before it, which stays shown.
    display.MatchSearch = [](TDataSet& row) {
        if (row.FieldByName("RowID").AsInteger() == 2) {
            throw std::runtime_error("pattern error");
        }
        return true;
    };
    EXPECT_THROW(display.FillDisplay(false), std::runtime_error);
    EXPECT_FALSE(display.TableDisp.ControlsDisabled());
    EXPECT_TRUE(display.TableDisp.Filtered());
    EXPECT_EQ(state.StatusText(), "検索中...");
    EXPECT_EQ(state.NextRowID, 1);
    EXPECT_EQ(Shown(), (std::vector<int>{1}));
}

TEST_F(DisplayTableTest, ThePurchaseListTakesMarkedBooksAndLeavesTheBookTableUnfiltered) {
    AddBook(1, "a", DaysAgo(20), FlagMark);
    AddBook(2, "b", DaysAgo(20), 0);
    AddBook(3, "c", DaysAgo(20), FlagMark | FlagOrder);
    AddBook(4, "d", DaysAgo(20), FlagMark | FlagDelete);
    // The purchase list takes books with FlagMark, including row 3, which also has FlagOrder. Row
    // 4 is marked but excluded, so it does not show, and TableMas is left unfiltered afterwards.
    state.viewMode = ViewMode::PurchaseList;
    display.FillDisplay(false);
    EXPECT_EQ(Shown(), (std::vector<int>{1, 3})) << "excluded rows stay hidden";
    EXPECT_FALSE(data.tables.TableMas.Filtered());
    EXPECT_EQ(data.tables.TableMas.RecordCount(), 4);
    ASSERT_TRUE(display.TableDisp.Locate("RowID", Variant(1), 0));
    EXPECT_EQ(display.TableDisp.FieldByName("Order").AsString(), "") << "no ○ in view 2";
}

TEST_F(DisplayTableTest, SearchViewsWithoutATestTakeNoRows) {
    AddBook(1, "a", DaysAgo(1));
    // With neither MatchSearch nor MatchFavorite set, both search views copy nothing. The loop
    // leaves the mode at FavoriteSearch, so setting MatchFavorite alone is enough for the next
    // fill.
    for (ViewMode mode : {ViewMode::SearchResult, ViewMode::FavoriteSearch}) {
        state.viewMode = mode;
        EXPECT_EQ(display.FillDisplay(false), 0) << static_cast<int>(mode);
    }
    display.MatchFavorite = [](TDataSet& row) { return row.FieldByName("RowID").AsInteger() == 1; };
    EXPECT_EQ(display.FillDisplay(false), 1);
}

TEST_F(DisplayTableTest, AnAppendAddsOnlyBooksNotShownYet) {
    for (int id = 1; id <= 5; ++id) {
        AddBook(id, "t", DaysAgo(30), id == 2 ? FlagDelete : 0);
    }
    state.viewMode = ViewMode::SearchResult;
    display.MatchSearch = [](TDataSet& row) { return row.FieldByName("RowID").AsInteger() <= 3; };
    // Row 2 is excluded, so the first fill copies rows 1 to 3 but shows only 1 and 3.
    EXPECT_EQ(display.FillDisplay(false), 3);
    display.MatchSearch = [](TDataSet& row) { return row.FieldByName("RowID").AsInteger() >= 2; };
    // With append, rows 2 and 3 are already in TableDisp and are skipped. Only 4 and 5 are added,
    // so the return is 2.
    EXPECT_EQ(display.FillDisplay(true), 2) << "2 is there though hidden, 3 is shown";
    display.SetDisplayFilter(TitleFilter::AllTitle);
    std::vector<int> ids = Shown();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(DisplayTableTest, TheCursorGoesToTodaysReleaseOrOneOfTheSevenDaysBefore) {
    AddBook(1, "future", DaysAgo(-3));
    AddBook(2, "eight days", DaysAgo(8));
    AddBook(3, "week", DaysAgo(7));
    AddBook(4, "older", DaysAgo(30));
    state.viewMode = ViewMode::AllBooks;
    display.FillDisplay(false);
    // Sorted newest first, the cursor goes to the newest row dated from seven days ago up to
    // today. That is row 3 at seven days, not future row 1 or row 2 at eight days.
    EXPECT_EQ(Shown(), (std::vector<int>{1, 3, 2, 4})) << "newest first";
    EXPECT_EQ(CurrentRowId(), 3);

    AddBook(5, "yesterday", DaysAgo(1));
    AddBook(6, "today", DaysAgo(0));
    display.FillDisplay(false);
    // Once a release today exists, it is chosen over yesterday's.
    EXPECT_EQ(CurrentRowId(), 6);
}

// Above 20 rows a sorted list can be searched by halves; a list sorted newest first must still
// give the recent release.
TEST_F(DisplayTableTest, TheCursorFindsTheRecentReleaseAmongManyRows) {
    // For i below 25, the dates run from 25 days to 1 day in the future. From 25 on, they run from
    // 2 to 26 days ago. So row 26 (i = 25) is the newest release of the last week, and row 1 is
    // the newest of all.
    for (int i = 0; i < 50; ++i) {
        AddBook(i + 1, "day " + std::to_string(i), DaysAgo(i < 25 ? i - 25 : i - 23));
    }
    state.viewMode = ViewMode::AllBooks;
    display.FillDisplay(false);
    ASSERT_EQ(Shown().size(), 50u);
    EXPECT_EQ(Shown().front(), 1) << "newest first";
    EXPECT_EQ(CurrentRowId(), 26) << "two days ago, the newest of the last week";

    AddBook(51, "today", DaysAgo(0));
    display.FillDisplay(false);
    EXPECT_EQ(CurrentRowId(), 51);
}

TEST_F(DisplayTableTest, WithoutAReleaseInTheLastEightDaysTheFirstRowStaysCurrent) {
    AddBook(1, "eight days", DaysAgo(8));
    AddBook(2, "future", DaysAgo(-1));
    state.viewMode = ViewMode::AllBooks;
    display.FillDisplay(false);
    // Neither book falls between seven days ago and today, so the cursor stays on the first row,
    // which is the future book.
    EXPECT_EQ(CurrentRowId(), 2);
    EXPECT_EQ(display.TableDisp.RecNo(), 1);
}

TEST_F(DisplayTableTest, TheDisplayFilterShowsKeptExcludedOrAllRows) {
    AddBook(1, "kept", DaysAgo(3));
    AddBook(2, "excluded", DaysAgo(2), FlagDelete);
    AddBook(3, "marked and excluded", DaysAgo(1), FlagMark | FlagDelete);
    state.viewMode = ViewMode::AllBooks;
    display.FillDisplay(false);
    // The default filter shows only rows without FlagDelete. Delete shows only those with it,
    // AllTitle drops the filter, and NoDelete brings the default back.
    EXPECT_EQ(Shown(), (std::vector<int>{1}));
    display.SetDisplayFilter(TitleFilter::Delete);
    EXPECT_EQ(Shown(), (std::vector<int>{3, 2}));
    display.SetDisplayFilter(TitleFilter::AllTitle);
    EXPECT_FALSE(display.TableDisp.Filtered());
    EXPECT_EQ(Shown(), (std::vector<int>{3, 2, 1}));
    display.SetDisplayFilter(TitleFilter::NoDelete);
    EXPECT_EQ(Shown(), (std::vector<int>{1}));
}

TEST_F(DisplayTableTest, ACancelledFillKeepsTheRowsFoundSortedAndPlaced) {
    for (int id = 1; id <= 6; ++id) {
        // Releases fall from 9 to 4 days ago, with row 1 the oldest.
        AddBook(id, "t", DaysAgo(10 - id));
    }
    state.viewMode = ViewMode::SearchResult;
    int tested = 0;
    display.MatchSearch = [&](TDataSet&) {
        if (++tested == 3) {
            wait.cancelled = true; // the Cancel button, pressed while the row is tested
        }
        return true;
    };
    // The cancel is seen after the third row's test, so that row is still copied. The three rows
    // are then sorted newest first, and the cursor is placed as in a full fill.
    EXPECT_EQ(display.FillDisplay(false), 3);
    EXPECT_EQ(tested, 3);
    EXPECT_EQ(Shown(), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(CurrentRowId(), 3) << "released 7 days ago";

    wait.cancelled = false;
    tested = 0;
    display.MatchSearch = [&](TDataSet&) {
        // Setting state.cancelRequested ends the fill the same way, here after the second row.
        state.cancelRequested = ++tested == 2;
        return true;
    };
    EXPECT_EQ(display.FillDisplay(false), 2);
}

TEST_F(DisplayTableTest, AFillWithoutAWaitWindowCopiesNothing) {
    AddBook(1, "a", DaysAgo(1));
    state.viewMode = ViewMode::AllBooks;
    wait.exists = false;
    // When the wait window no longer exists, or none is set, the fill copies nothing and returns
    // 0.
    EXPECT_EQ(display.FillDisplay(false), 0);
    EXPECT_TRUE(display.TableDisp.IsEmpty());
    display.SetWaitWindow(nullptr);
    EXPECT_EQ(display.FillDisplay(false), 0);
}

TEST_F(DisplayTableTest, SortingAColumnStartsDescendingAndTogglesOnTheSameColumn) {
    AddBook(1, "b", DaysAgo(1), FlagOrder);
    AddBook(2, "C", DaysAgo(3), FlagMark);
    AddBook(3, "a", TDateTime(0));
    state.viewMode = ViewMode::AllBooks;
    // Before any sort, window state holds ReleaseDate with marker 1, which the shown order proves
    // descending.
    EXPECT_EQ(windowState.SortField, "ReleaseDate");
    EXPECT_EQ(windowState.SortMarker, 1);
    display.FillDisplay(false);
    EXPECT_EQ(Shown(), (std::vector<int>{1, 2, 3})) << "ReleaseDate descending at first";

    // Column 0 is Syoname. A new column starts at marker 1, descending, and comparing without case
    // puts C above b above a.
    display.SortBy(0); // Syoname
    EXPECT_EQ(windowState.SortField, "Syoname");
    EXPECT_EQ(windowState.SortMarker, 1);
    EXPECT_EQ(Shown(), (std::vector<int>{2, 1, 3})) << "case-insensitive";
    // A second click on the same column switches to marker 2, ascending, and a third click
    // switches back.
    display.SortBy(0);
    EXPECT_EQ(windowState.SortMarker, 2);
    EXPECT_EQ(Shown(), (std::vector<int>{3, 1, 2}));
    display.SortBy(0);
    EXPECT_EQ(windowState.SortMarker, 1);

    display.SortBy(2); // ReleaseDateS sorts on the date itself, 0 last when descending
    EXPECT_EQ(windowState.SortField, "ReleaseDateS");
    EXPECT_EQ(windowState.SortMarker, 1);
    EXPECT_EQ(Shown(), (std::vector<int>{1, 2, 3}));
    display.SortBy(2);
    // Ascending puts date 0 first.
    EXPECT_EQ(Shown(), (std::vector<int>{3, 2, 1}));

    display.SortBy(9); // Order sorts on the flag
    EXPECT_EQ(windowState.SortField, "Order");
    EXPECT_EQ(Shown(), (std::vector<int>{1, 2, 3}));

    state.busyGrid = true;
    display.SortBy(0);
    EXPECT_EQ(windowState.SortField, "Order") << "a running sort keeps another from starting";
    state.busyGrid = false;

    // With a stored field the table lacks, SortBy(-1) falls back to ReleaseDate, descending by the
    // order shown.
    windowState.SortField = "NoSuchField";
    display.SortBy(-1);
    EXPECT_EQ(windowState.SortField, "ReleaseDate");
    EXPECT_EQ(Shown(), (std::vector<int>{1, 2, 3}));
}

TEST_F(DisplayTableTest, ABookWithoutADateSortsAsDateZero) {
    AddBook(1, "b", DaysAgo(1));
    TVaskMemTable& books = data.tables.TableMas;
    books.Append(); // as the import leaves a book the store gave no date
    books.FieldByName("RowID").SetAsInteger(2);
    books.FieldByName("SyoName").SetAsString("a");
    books.Post();
    // Row 2 has no ReleaseDate at all and sorts like date 0: last when descending, and first after
    // two clicks on column 2 make ReleaseDateS ascending.
    state.viewMode = ViewMode::AllBooks;
    display.FillDisplay(false);
    EXPECT_EQ(Shown(), (std::vector<int>{1, 2})) << "descending: date 0 last";
    display.SortBy(2);
    display.SortBy(2);
    EXPECT_EQ(Shown(), (std::vector<int>{2, 1})) << "ascending: date 0 first";
}

TEST_F(DisplayTableTest, AShiftClickAfterASortSelectsFromTheRowCurrentAfterIt) {
    for (int id = 1; id <= 5; ++id) {
        AddBook(id, "t", DaysAgo(20 + id));
    }
    state.viewMode = ViewMode::AllBooks;
    display.FillDisplay(false);
    display.UpdateRows();
    display.GotoRow(3);
    // After the re-sort and UpdateRows, CurrentRow still reports 3, which the next shift-click
    // uses as its anchor.
    display.SortBy(-1);
    display.UpdateRows();
    const int anchor = display.CurrentRow();
    EXPECT_EQ(anchor, 3);
    // A shift-click on row 1 selects from 1 to the anchor 3 and moves the current row to 1.
    const RowRange range = display.ClickRow(1, true);
    EXPECT_EQ(range.first, 1);
    EXPECT_EQ(range.last, 3);
    EXPECT_EQ(display.CurrentRow(), 1);
    // A plain click moves the anchor to 4, so a later shift-click on 2 ends at 4.
    display.ClickRow(4, false);
    EXPECT_EQ(display.ClickRow(2, true).last, 4);
}

TEST_F(DisplayTableTest, NarrowingKeepsTheShownRowsThatMatch) {
    for (int id = 1; id <= 6; ++id) {
        AddBook(id, "t", DaysAgo(id), id == 6 ? FlagDelete : 0);
    }
    state.viewMode = ViewMode::AllBooks;
    display.FillDisplay(false);
    // Narrowing tests only rows already shown and keeps the even ones. Row 6 is even but excluded,
    // so it does not show.
    state.viewMode = ViewMode::SearchResult;
    display.MatchSearch = [](TDataSet& row) {
        return row.FieldByName("RowID").AsInteger() % 2 == 0;
    };
    display.NarrowDisplay();
    EXPECT_EQ(Shown(), (std::vector<int>{2, 4}));
    EXPECT_EQ(CurrentRowId(), 2);
    // TableSub is left inactive once the narrowing ends.
    EXPECT_FALSE(display.TableSub.Active());

    display.MatchSearch = [&](TDataSet& row) {
        // Cancel is requested while row 2 is tested, and row 2 is still kept, as in a fill.
        state.cancelRequested = row.FieldByName("RowID").AsInteger() == 2;
        return true;
    };
    display.NarrowDisplay();
    EXPECT_EQ(Shown(), (std::vector<int>{2})) << "a cancel keeps the rows found so far";
}

TEST_F(DisplayTableTest, TheGridReadsRowsByPositionWithoutMovingTheCursor) {
    AddBook(1, "old", DaysAgo(40), FlagMark);
    AddBook(2, "new", DaysAgo(1), FlagDelete);
    state.viewMode = ViewMode::AllBooks;
    display.FillDisplay(false);
    display.SetDisplayFilter(TitleFilter::AllTitle);
    // UpdateRows reports whether the shown rows changed since its last call.
    EXPECT_TRUE(display.UpdateRows());
    EXPECT_FALSE(display.UpdateRows()) << "nothing changed";
    ASSERT_EQ(display.RowCount(), 2);
    // GotoRow moves the cursor to row 1. The CellText and Facts reads of other rows after it leave
    // the cursor there.
    display.GotoRow(1);
    EXPECT_EQ(display.CellText(0, 0), "new");
    // Column 9 is Order: the excluded row shows one mark and the marked row another. Column 12 is
    // maintdate.
    EXPECT_EQ(display.CellText(0, 9), "×");
    EXPECT_EQ(display.CellText(1, 9), "○");
    EXPECT_EQ(display.CellText(1, 3), "未定");
    EXPECT_EQ(display.CellText(1, 12), "2026/12/01");
    EXPECT_EQ(display.Facts(0).flag, FlagDelete);
    EXPECT_EQ(display.Facts(1).releaseDate, DaysAgo(40));
    EXPECT_EQ(display.CurrentRow(), 1);
    EXPECT_EQ(CurrentRowId(), 1);
}

TEST_F(DisplayTableTest, SetViewModeStoresAndShowsTheMode) {
    ViewMode shownMode = ViewMode::SearchResult;
    ViewModeColors shownColors{};
    display.OnViewModeShown = [&](ViewMode mode, const ViewModeColors& colors) {
        shownMode = mode;
        shownColors = colors;
    };
    // SetViewMode stores the mode in state and passes it, with its colours, to OnViewModeShown.
    display.SetViewMode(ViewMode::PurchaseList);
    EXPECT_EQ(state.viewMode, ViewMode::PurchaseList);
    EXPECT_EQ(shownMode, ViewMode::PurchaseList);
    EXPECT_EQ(shownColors.memo, RgbColor(192, 220, 192));
}

} // namespace
} // namespace kurofel
