/*
 * Tests the cursor behaviour of TVaskMemTable through its dataset interface. It covers where the
 * cursor lands after append, insert, cancel and delete, and how navigation stops at both ends. It
 * also covers which states allow writes, how filters, bookmarks and calculated fields behave, and
 * in what order observers and event handlers are called. Most tests use DataSetTest, whose SetUp
 * builds a Name/Num table and appends four rows numbered 1 to 4, so each test starts in browse
 * mode with a known order. Row orders are read back with the Nums helper.
 */
#include "memtable/dataset/DataSet.h"

#include "memtable/dataset/DatabaseError.h"
#include "memtable/tests/MemTableFixture.h"
#include "tests/support/Cat.h"

#include <gtest/gtest.h>

namespace kurofel {
namespace {

using test::AppendRow;
using test::Nums;

class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each Num is distinct, so the tests name records by their Num rather than by position.
        test::MakeNameNumTable(table);
        for (int i = 1; i <= 4; ++i) {
            AppendRow(table, test::Cat("n", std::to_string(i)), i);
        }
    }
    // Reads the Num of the current record; every check of where the cursor stands goes through
    // this.
    int Current() { return table.FieldByName("Num").AsInteger(); }
    // Makes the record with that number current.
    void GoTo(int num) {
        // The loop stops at Eof when no row has that number, so the assertion below catches a
        // missing record instead of looping forever.
        for (table.First(); !table.Eof() && Current() != num;) {
            table.Next();
        }
        ASSERT_EQ(Current(), num);
    }

    TVaskMemTable table;
};

TEST_F(DataSetTest, TheCursorAfterAppendInsertAndCancel) {
    // Each case starts on the record numbered from, appends or inserts a row with Num 9, then
    // posts or cancels. Insert places the new row before the current one: from 4 the order becomes
    // 1, 2, 3, 9, 4 and RecNo is 4. Append always puts it last, with RecNo 5. Cancelling an insert
    // returns to the record it started on, while cancelling an append leaves the last record
    // current.
    const struct {
        const char* action;
        int from;               // current record before
        std::vector<int> order; // row order afterwards
        int current;            // current record afterwards
        int recNo;
    } cases[] = {
        {"append", 2, {1, 2, 3, 4, 9}, 9, 5},     {"insert", 2, {1, 9, 2, 3, 4}, 9, 2},
        {"insert", 1, {9, 1, 2, 3, 4}, 9, 1},     {"insert", 4, {1, 2, 3, 9, 4}, 9, 4},
        {"cancel insert", 3, {1, 2, 3, 4}, 3, 3}, {"cancel append", 2, {1, 2, 3, 4}, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        TVaskMemTable t;
        test::MakeNameNumTable(t);
        for (int i = 1; i <= 4; ++i) {
            AppendRow(t, "", i);
        }
        // These rows have empty names, so only Num tells them apart.
        for (t.First(); t.FieldByName("Num").AsInteger() != c.from;) {
            t.Next();
        }
        const std::string action = c.action;
        // Any action containing "append" uses Append; the rest insert. The rfind call below with
        // position 0 tests for a "cancel" prefix.
        if (action.find("append") != std::string::npos) {
            t.Append();
        } else {
            t.Insert();
        }
        EXPECT_EQ(t.State(), dsInsert);
        // A new record being edited has no record number yet, so RecNo reports -1 until it is
        // posted.
        EXPECT_EQ(t.RecNo(), -1);
        t.FieldByName("Num").SetAsInteger(9);
        if (action.rfind("cancel", 0) == 0) {
            t.Cancel();
        } else {
            t.Post();
        }
        EXPECT_EQ(t.State(), dsBrowse);
        EXPECT_EQ(t.FieldByName("Num").AsInteger(), c.current);
        EXPECT_EQ(t.RecNo(), c.recNo);
        EXPECT_EQ(Nums(t), c.order);
    }
}

// Trace from rows 1 to 4: deleting 2 makes 3 current. Deleting 4, the last row, makes 3 current
// again and sets Eof. Two more deletes remove 3 and 1, leaving an empty table with both Bof and
// Eof set, and a fifth Delete throws.
TEST_F(DataSetTest, AfterDeleteTheFollowingRecordIsCurrentAndAfterTheLastThePreviousOne) {
    GoTo(2);
    table.Delete();
    EXPECT_EQ(Current(), 3);
    EXPECT_FALSE(table.Eof());
    table.Last();
    table.Delete();
    EXPECT_EQ(Current(), 3);
    EXPECT_TRUE(table.Eof());
    table.Delete();
    table.Delete();
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_TRUE(table.Bof());
    EXPECT_TRUE(table.Eof());
    try {
        table.Delete();
        ADD_FAILURE();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "データセットが空のため, この操作は実行できません");
    }
}

// Delete already moves to the following record, so the loop calls Next only when it keeps a row;
// calling it after a delete as well would skip the row that moved up. Of rows 1 to 8, deleting the
// even ones and 7 leaves 1, 3, 5, while all eight are still visited once.
TEST_F(DataSetTest, ADeletingLoopVisitsEveryRecordOnce) {
    for (int i = 5; i <= 8; ++i) {
        AppendRow(table, "", i);
    }
    std::vector<int> visited;
    for (table.First(); !table.Eof();) {
        visited.push_back(Current());
        if (Current() % 2 == 0 || Current() == 7) {
            table.Delete();
        } else {
            table.Next();
        }
    }
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Nums(table), (std::vector<int>{1, 3, 5}));
}

TEST_F(DataSetTest, NavigationStopsAtBothEnds) {
    table.First();
    EXPECT_TRUE(table.Bof());
    // MoveBy returns how far it actually moved. From record 1 a request of 10 stops after 3 steps
    // at record 4 and sets Eof. From 4, a move of -2 is made in full.
    EXPECT_EQ(table.MoveBy(10), 3);
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(Current(), 4);
    EXPECT_EQ(table.MoveBy(-2), -2);
    EXPECT_EQ(Current(), 2);
    // From record 2 the first Prior reaches 1; the second finds no earlier row, so it sets Bof and
    // stays on 1.
    table.Prior();
    table.Prior();
    EXPECT_TRUE(table.Bof());
    EXPECT_EQ(Current(), 1);
    table.SetRecNo(3);
    EXPECT_EQ(Current(), 3);
    EXPECT_EQ(table.RecNo(), 3);
}

TEST_F(DataSetTest, EditOnAnEmptyTableAppendsAndCheckBrowseModePostsOnlyChanges) {
    TVaskMemTable empty;
    test::MakeNameNumTable(empty);
    // On an empty table Edit has no record to change, so it switches to insert state instead.
    empty.Edit();
    EXPECT_EQ(empty.State(), dsInsert);
    empty.FieldByName("Num").SetAsInteger(1);
    EXPECT_TRUE(empty.Modified());
    // CheckBrowseMode posts the modified new record, leaving one row.
    empty.CheckBrowseMode();
    EXPECT_EQ(empty.RecordCount(), 1);

    GoTo(3);
    table.Edit();
    // Entering edit alone does not mark the record modified, so the following CheckBrowseMode
    // cancels rather than posts.
    EXPECT_FALSE(table.Modified());
    table.CheckBrowseMode(); // nothing changed: cancelled
    EXPECT_EQ(table.State(), dsBrowse);
    table.Edit();
    table.FieldByName("Num").SetAsInteger(30);
    table.Next(); // leaving the record posts it
    EXPECT_EQ(Nums(table), (std::vector<int>{1, 2, 30, 4}));
}

TEST_F(DataSetTest, WritesNeedAWritableStateAndAnOpenDataset) {
    table.First();
    try {
        // In browse state a field write throws.
        table.FieldByName("Num").SetAsInteger(5);
        ADD_FAILURE();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Dataset is not in edit mode.");
    }
    try {
        table.FieldByName("Nope");
        ADD_FAILURE();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "項目 'Nope' が見つかりません");
    }
    // Field names match without regard to case, so both spellings give the same field.
    EXPECT_EQ(table.FindField("num"), &table.FieldByName("NUM"));
    table.Close();
    try {
        table.RecordCount();
        ADD_FAILURE();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "データセットは閉じているため, この操作は実行できません");
    }
    // After Close, RecordCount throws, but RecNo reports -1 and fields read as null instead of
    // throwing.
    EXPECT_EQ(table.RecNo(), -1);
    EXPECT_TRUE(table.FieldByName("Num").IsNull());
    EXPECT_THROW(table.AddField<TIntegerField>("Num"), EDatabaseError); // a taken name
}

TEST_F(DataSetTest, FilteredRecordsAreSkippedCountedAndNumberedByPosition) {
    // The handler accepts only even numbers, so rows 2 and 4 remain; it has no effect until
    // SetFiltered(true).
    table.OnFilterRecord = [](TDataSet& ds, bool& accept) {
        accept = ds.FieldByName("Num").AsInteger() % 2 == 0;
    };
    EXPECT_EQ(table.RecordCount(), 4); // not filtered yet
    table.SetFiltered(true);
    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(Nums(table), (std::vector<int>{2, 4}));
    table.First();
    EXPECT_EQ(table.RecNo(), 2); // the position in the index, not among the visible records
    table.Next();
    EXPECT_EQ(table.RecNo(), 4);
    // Turning filtering off again moves to the first record, as the check below shows.
    table.SetFiltered(false);
    EXPECT_EQ(table.RecordCount(), 4);
    EXPECT_EQ(Current(), 1); // switching the filter goes to the first record

    // Finding applies the filter even while the dataset is not filtered.
    EXPECT_TRUE(table.FindFirst());
    // FindFirst, FindNext, FindLast and FindPrior use the filter handler even with filtering off;
    // FindNext past 4 returns false and clears Found.
    EXPECT_EQ(Current(), 2);
    EXPECT_TRUE(table.FindNext());
    EXPECT_EQ(Current(), 4);
    EXPECT_FALSE(table.FindNext());
    EXPECT_FALSE(table.Found());
    EXPECT_TRUE(table.FindLast());
    EXPECT_EQ(Current(), 4);
    EXPECT_TRUE(table.FindPrior());
    EXPECT_EQ(Current(), 2);
}

TEST_F(DataSetTest, BookmarksOfDeletedRecordsStayInvalidWhenTheirSlotIsReused) {
    GoTo(3);
    const TBookmark three = table.GetBookmark();
    GoTo(2);
    const TBookmark two = table.GetBookmark();
    // Bookmarks compare by position, so the one taken on 2 orders before the one on 3.
    EXPECT_LT(table.CompareBookmarks(two, three), 0);
    table.Last();
    table.GotoBookmark(three);
    EXPECT_EQ(Current(), 3);

    // Deleting 3 frees its slot and the appended row 5 takes it. The old bookmark must still count
    // as invalid rather than find row 5.
    table.Delete();
    AppendRow(table, "", 5); // reuses the slot of 3
    EXPECT_FALSE(table.BookmarkValid(three));
    EXPECT_TRUE(table.BookmarkValid(two));
    // A stale bookmark orders after any valid one and equals an empty TBookmark. Going to it
    // leaves the cursor where it is, while going to an empty bookmark throws.
    EXPECT_EQ(table.CompareBookmarks(three, two), 1); // a stale bookmark orders last
    EXPECT_EQ(table.CompareBookmarks(three, TBookmark{}), 0);
    table.GotoBookmark(two);
    table.GotoBookmark(three); // leaves the cursor where it is
    EXPECT_EQ(Current(), 2);
    try {
        table.GotoBookmark(TBookmark{});
        ADD_FAILURE();
    } catch (const EMemTableError& e) {
        EXPECT_STREQ(e.what(), "Bookmark -200 not found.");
    }
    table.Close();
    // Closing and reopening empties the record store, so even the bookmark on 2 no longer holds.
    table.Open();
    EXPECT_FALSE(table.BookmarkValid(two)); // the store was emptied
}

TEST_F(DataSetTest, CalculatedFieldsFollowTheRecord) {
    TVaskMemTable t;
    t.AddField<TIntegerField>("Num");
    // A calculated field gets no field number: FieldNo stays 0 even when the table is open.
    TField& twice = t.CreateField("Twice", ftInteger, 0, fkCalculated);
    TField& label = t.CreateField("Label", ftString, 8, fkCalculated);
    t.OnCalcFields = [](TDataSet& ds) {
        const TField& num = ds.FieldByName("Num");
        if (!num.IsNull()) {
            ds.FieldByName("Twice").SetAsInteger(num.AsInteger() * 2);
            ds.FieldByName("Label").SetAsString("#" + num.AsString());
        }
    };
    t.SetReadOnly(false);
    t.Open();
    for (int i = 1; i <= 3; ++i) {
        t.Append();
        t.FieldByName("Num").SetAsInteger(i);
        // OnCalcFields runs again after each write in insert state, so Twice follows Num before
        // the record is posted.
        EXPECT_EQ(twice.AsInteger(), 2 * i); // recomputed as the value changes
        t.Post();
    }
    t.First();
    t.Next();
    EXPECT_EQ(twice.AsInteger(), 4);
    EXPECT_EQ(label.AsString(), "#2");
    EXPECT_EQ(twice.FieldNo(), 0);
    // Each calculated field takes one byte plus its data size. That is 4 for the integer and 9 for
    // the string of size 8, whose DataSize is its size plus one, giving 5 + 10 = 15.
    EXPECT_EQ(t.CalcFieldsSize(), (1 + 4) + (1 + 9));
    // With the table read-only, scrolling still recomputes Twice, but Edit is refused.
    t.SetReadOnly(true); // computing needs no write access
    t.Next();
    EXPECT_EQ(twice.AsInteger(), 6);
    EXPECT_THROW(t.Edit(), EDatabaseError);
}

TEST(DataSet, ErrorEventsMayRetryOrAbortAPost) {
    TVaskMemTable t;
    t.AddField<TIntegerField>("Num");
    // The unique index on Num makes a second row with Num 1 fail on Post.
    t.IndexDefs().Add("U", "Num", ixUnique);
    t.Open();
    auto append = [&t](int num) {
        t.Append();
        t.FieldByName("Num").SetAsInteger(num);
    };
    append(1);
    t.Post();
    int calls = 0;
    // The handler changes Num to 2 and asks for a retry, so the second Post succeeds on its second
    // attempt with one call. The table then has rows 1 and 2.
    t.OnPostError = [&calls](TDataSet& ds, const std::exception& e, TDataAction& action) {
        ++calls;
        EXPECT_STREQ(e.what(), "Duplicate index value. Operation aborted.");
        ds.FieldByName("Num").SetAsInteger(2);
        action = TDataAction::daRetry;
    };
    append(1);
    t.Post();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(t.RecordCount(), 2);
    t.OnPostError = [](TDataSet&, const std::exception&, TDataAction& action) {
        action = TDataAction::daAbort;
    };
    // With daAbort, Post throws EAbort and the record stays in insert state. With no handler, the
    // duplicate error itself propagates; Cancel then drops the pending row.
    append(2);
    EXPECT_THROW(t.Post(), EAbort);
    EXPECT_EQ(t.State(), dsInsert);
    t.OnPostError = nullptr;
    EXPECT_THROW(t.Post(), EMemTableError);
    t.Cancel();
    EXPECT_EQ(test::Nums(t), (std::vector<int>{1, 2}));
}

TEST_F(DataSetTest, ViewsAreToldOfChangesAndHeldBackWhileControlsAreDisabled) {
    struct Recorder : TDataSetObserver {
        std::vector<std::string> events;
        void DataSetChanged() override { events.push_back("changed"); }
        void DataSetScrolled(int d) override { events.push_back("scrolled " + std::to_string(d)); }
        void RecordChanged(TField* f) override {
            events.push_back("record " + (f ? f->FieldName() : std::string("*")));
        }
        void StateChanged() override { events.push_back("state"); }
    } recorder;
    // From here on, First, Next, Edit, the field write and Post each report to the recorder,
    // giving the sequence checked below.
    table.AddObserver(&recorder);
    table.First();
    table.Next();
    table.Edit();
    table.FieldByName("Num").SetAsInteger(20);
    table.Post();
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"changed", "scrolled 1", "state", "record *", "record Num",
                                        "state", "changed"}));
    recorder.events.clear();
    // DisableControls nests: two calls need two EnableControls before views hear anything again.
    // The moves and state changes made meanwhile are not replayed one by one; the last enable
    // sends only "state" and "changed".
    table.DisableControls();
    table.DisableControls();
    table.Last();
    table.Edit();
    table.Cancel();
    table.EnableControls();
    EXPECT_TRUE(recorder.events.empty());
    table.EnableControls();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"state", "changed"}));
    // Once removed, the recorder gets nothing from later moves, so its two events stay.
    table.RemoveObserver(&recorder);
    table.First();
    EXPECT_EQ(recorder.events.size(), 2u);
}

TEST_F(DataSetTest, EventsRunInTheirOrder) {
    std::vector<std::string> events;
    auto note = [&events](const char* name) {
        // Each handler records its name; the names are string literals, so keeping the pointer is
        // enough.
        return [&events, name](TDataSet&) { events.push_back(name); };
    };
    table.BeforeInsert = note("BeforeInsert");
    table.AfterInsert = note("AfterInsert");
    table.OnNewRecord = note("OnNewRecord");
    table.BeforePost = note("BeforePost");
    table.AfterPost = note("AfterPost");
    table.BeforeScroll = note("BeforeScroll");
    table.AfterScroll = note("AfterScroll");
    table.BeforeDelete = note("BeforeDelete");
    table.AfterDelete = note("AfterDelete");
    table.BeforeClose = note("BeforeClose");
    table.AfterClose = note("AfterClose");
    // Append fires BeforeInsert, BeforeScroll, OnNewRecord, AfterInsert and AfterScroll in that
    // order, and Post fires no scroll events. Delete nests its scroll between BeforeDelete and
    // AfterDelete, with AfterScroll after AfterDelete.
    table.Append();
    table.FieldByName("Num").SetAsInteger(5);
    table.Post();
    table.Delete();
    table.Close();
    EXPECT_EQ(events, (std::vector<std::string>{
                          "BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert",
                          "AfterScroll", "BeforePost", "AfterPost", "BeforeDelete", "BeforeScroll",
                          "AfterDelete", "AfterScroll", "BeforeClose", "AfterClose"}));
}

} // namespace
} // namespace kurofel
