/*
 * Tests TVaskMemTable outside Locate: default property values, refusal of unsupported features
 * with fixed messages, fields built from FieldDefs, closing, index choice by name or by field
 * names, auto repositioning, read-only guards, field defaults and auto-increment, progress
 * reporting, destruction with a failing close, and how SetKeyField stores values in a key record.
 * Several tests make a key record through Common().NewRecord, show it with SetRecordOverride or
 * pass it to SearchIndex, and release it with DisposeRecord.
 */
#include "memtable/records/VaskMemTable.h"

#include "memtable/dataset/BooleanField.h"
#include "memtable/dataset/DatabaseError.h"
#include "memtable/tests/MemTableFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace kurofel {
namespace {

using test::AppendRow;
using test::Nums;

TEST(VaskMemTable, PropertiesStartAtTheirDefaults) {
    TVaskMemTable table;
    EXPECT_EQ(TVaskMemTable::Version(), "2.53g");
    EXPECT_EQ(table.AttachMaxCount(), 1);
    EXPECT_FALSE(table.Standalone());
    EXPECT_EQ(table.Performance(), TVaskPerformance::mtpfFast);
    EXPECT_EQ(table.LocaleID(), 1024);
    EXPECT_FALSE(table.EnableVersioning());
    EXPECT_EQ(table.VersioningMode(), TVaskVersioningMode::mtvm1SinceCheckPoint);
    EXPECT_TRUE(table.EnableIndexes());
    EXPECT_FALSE(table.AutoReposition());
    EXPECT_TRUE(table.AttachedAutoRefresh());
    EXPECT_FALSE(table.RecalcOnIndex());
    EXPECT_TRUE(table.RecalcOnFetch());
    EXPECT_FALSE(table.ReadOnly());
    // Load, save and copy are reported by default. Sort and search are not, which the progress
    // test relies on.
    EXPECT_EQ(table.ProgressFlags(),
              ProgressBit(mtpcLoad) | ProgressBit(mtpcSave) | ProgressBit(mtpcCopy));
    EXPECT_EQ(table.IndexFieldNames(), "");
    EXPECT_EQ(table.IndexName(), "");
    // With no index chosen, the current index is still an index, the row-order one under this
    // name.
    EXPECT_EQ(table.CurrentIndex()->Name(), "__MT__ROWORDER");
    EXPECT_EQ(table.TableNo(), 0);
    EXPECT_TRUE(table.AutoCalcFields());
}

TEST(VaskMemTable, FeaturesItDoesNotProvideAreRefusedClearly) {
    TVaskMemTable table;
    TVaskMemTable other;
    const struct {
        std::function<void()> use;
        const char* message;
    } cases[] = {
        {[&] { table.SetEnableVersioning(true); }, "Versioning is not available."},
        {[&] { table.SetAttachedTo(&other); }, "Attaching tables is not available."},
        {[&] { table.SetMasterFields("Num"); }, "Master/detail links are not available."},
        {[&] { table.SetDetailFields("Num"); }, "Master/detail links are not available."},
        {[&] { table.OpenTransaction(); }, "Transactioning requires multiversion versioning."},
    };
    // Each case calls one setter that must throw. ADD_FAILURE records a call that returned.
    for (const auto& c : cases) {
        try {
            c.use();
            ADD_FAILURE() << c.message;
        } catch (const EMemTableError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // Turning these features off, or setting them to nothing, must not throw.
    table.SetEnableVersioning(false);
    table.SetAttachedTo(nullptr);
    table.SetMasterFields("");
}

TEST(VaskMemTable, FieldsComeFromTheDefinitionsWhenTheTableHasNone) {
    TVaskMemTable table;
    // The table has no fields of its own, so Open builds them from these definitions.
    table.FieldDefs().Add("RowID", ftInteger);
    table.FieldDefs().Add("ISBN", ftString, 13);
    table.FieldDefs().Add("maintdate", ftDateTime);
    table.Open();
    ASSERT_EQ(table.FieldCount(), 3);
    EXPECT_TRUE(table.DefaultFields());
    // Field names match without regard to case.
    EXPECT_EQ(table.FieldByName("isbn").Size(), 13);
    EXPECT_EQ(table.FieldByName("MaintDate").DataType(), ftDateTime);
    table.Append();
    table.FieldByName("ISBN").SetAsString("4123456789012345");
    table.Post();
    // Sixteen characters put into the size-13 field keep their first 13.
    EXPECT_EQ(table.FieldByName("ISBN").AsString(), "4123456789012");
    // Close drops the fields made from definitions but keeps the definitions themselves.
    table.Close();
    EXPECT_EQ(table.FieldCount(), 0);
    EXPECT_EQ(table.FieldDefs().Count(), 3);
    table.Open();
    EXPECT_EQ(table.RecordCount(), 0); // the store is emptied at close
}

TEST(VaskMemTable, ClosingInEditStateDropsThePendingChange) {
    TVaskMemTable table;
    test::MakeNameNumTable(table);
    AppendRow(table, "a", 1);
    table.Edit();
    table.FieldByName("Num").SetAsInteger(2);
    bool sawOldValue = false;
    // BeforeClose already sees browse state and the old value 1, so the pending edit is cancelled
    // before the event runs.
    table.BeforeClose = [&](TDataSet& ds) {
        EXPECT_EQ(ds.State(), dsBrowse);
        sawOldValue = ds.FieldByName("Num").AsInteger() == 1;
    };
    table.Close();
    EXPECT_TRUE(sawOldValue);
    EXPECT_FALSE(table.Active());
}

TEST(VaskMemTable, ChoosingAnIndexKeepsTheCurrentRecord) {
    TVaskMemTable table;
    table.AddField<TStringField>("Name", 10);
    table.AddField<TIntegerField>("Num");
    table.IndexDefs().Add("ByName", "Name");
    table.IndexDefs().Add("ByNumDown", "Num", ixDescending);
    // While closed the names are only kept. At open they resolve to ByName, whose field list is
    // Name.
    table.SetIndexFieldNames("Name"); // kept while closed, applied at open
    table.Open();
    EXPECT_EQ(table.IndexName(), "ByName");
    const struct {
        const char* name;
        int num;
    } rows[] = {{"c", 1}, {"a", 2}, {"d", 3}, {"b", 4}};
    for (const auto& r : rows) {
        AppendRow(table, r.name, r.num);
    }
    // In Name order: a 2, b 4, c 1, d 3.
    EXPECT_EQ(Nums(table), (std::vector<int>{2, 4, 1, 3}));
    EXPECT_TRUE(table.FieldByName("Name").IsIndexField());
    EXPECT_FALSE(table.FieldByName("Num").IsIndexField());

    table.First();
    table.Next(); // b, 4
    table.SetIndexName("ByNumDown");
    // The current record stays b 4 across the index change.
    EXPECT_EQ(table.FieldByName("Num").AsInteger(), 4);
    EXPECT_EQ(table.IndexFieldNames(), "Num");
    // RecNo counts from 1, and Num 4 comes first in the descending order.
    EXPECT_EQ(table.RecNo(), 1);
    EXPECT_EQ(Nums(table), (std::vector<int>{4, 3, 2, 1}));
    // No index covers these field names, so the current selection is kept.
    table.SetIndexFieldNames("NoSuchIndex"); // nothing changes
    EXPECT_EQ(table.IndexName(), "ByNumDown");
    // An empty list returns to row order and to an empty IndexName.
    table.SetIndexFieldNames("");
    EXPECT_EQ(table.CurrentIndex(), table.Indexes().RowOrderIndex());
    EXPECT_EQ(table.IndexName(), "");
    EXPECT_EQ(Nums(table), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_FALSE(table.FieldByName("Name").IsIndexField());
}

TEST(VaskMemTable, AutoRepositionFollowsAPostedRecordToItsPlace) {
    for (bool follow : {false, true}) {
        TVaskMemTable table;
        table.AddField<TStringField>("Name", 10);
        table.AddField<TIntegerField>("Num");
        table.IndexDefs().Add("ByNum", "Num");
        table.Open();
        table.SetIndexFieldNames("Num");
        table.SetAutoReposition(follow);
        for (int n : {10, 20, 30}) {
            AppendRow(table, "", n);
        }
        // Changing 10 to 25 moves the row between 20 and 30 in Num order, while position 0 now
        // holds 20.
        table.First(); // 10
        table.Edit();
        table.FieldByName("Num").SetAsInteger(25);
        table.Post();
        // Without repositioning the cursor keeps its position, which now shows 20.
        EXPECT_EQ(table.FieldByName("Num").AsInteger(), follow ? 25 : 20) << follow;
    }
}

TEST(VaskMemTable, ReadOnlyTablesAndFieldsRefuseWrites) {
    TVaskMemTable table;
    test::MakeNameNumTable(table);
    AppendRow(table, "a", 1);
    // A read-only field refuses the assignment itself. The read-only table below refuses Append
    // and Delete.
    table.FieldByName("Num").SetReadOnly(true);
    table.Edit();
    try {
        table.FieldByName("Num").SetAsInteger(2);
        ADD_FAILURE();
    } catch (const EMemTableError& e) {
        EXPECT_STREQ(e.what(), "Field Num is read only");
    }
    // The edit is cancelled before the table is made read-only.
    table.Cancel();
    table.SetReadOnly(true);
    EXPECT_FALSE(table.CanModify());
    try {
        table.Append();
        ADD_FAILURE();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "読み出し専用のデータセットは変更できません");
    }
    EXPECT_THROW(table.Delete(), EDatabaseError);
}

TEST(VaskMemTable, NewRecordsTakeDefaultsAndTheNextAutoIncrement) {
    TVaskMemTable table;
    table.AddField<TAutoIncField>("ID");
    TField& name = table.AddField<TStringField>("Name", 10);
    name.SetDefaultExpression("none");
    // The three empty posts take 100, 101 and 102. The explicit 200 then makes the next value 201.
    table.SetAutoIncMinValue(100);
    table.Open();
    for (int i = 0; i < 3; ++i) {
        table.Append();
        table.Post();
    }
    table.Append();
    table.FieldByName("ID").SetAsInteger(200);
    table.Post();
    table.Append();
    EXPECT_EQ(table.FieldByName("ID").AsInteger(), 201);
    // The default expression fills Name already at Append, before Post.
    EXPECT_EQ(table.FieldByName("Name").AsString(), "none");
    table.Post();
    std::vector<int> ids;
    for (table.First(); !table.Eof(); table.Next()) {
        ids.push_back(table.FieldByName("ID").AsInteger());
    }
    EXPECT_EQ(ids, (std::vector<int>{100, 101, 102, 200, 201}));
}

TEST(VaskMemTable, ProgressIsReportedForTheCodesAskedFor) {
    TVaskMemTable table;
    table.AddField<TIntegerField>("Num");
    table.IndexDefs().Add("ByNum", "Num");
    table.Open();
    for (int i = 0; i < 250; ++i) {
        table.Append();
        table.FieldByName("Num").SetAsInteger(i);
        table.Post();
    }
    std::vector<std::pair<int, TVaskProgressCode>> reports;
    table.OnProgress = [&](TVaskMemTable&, int percent, TVaskProgressCode code) {
        reports.emplace_back(percent, code);
    };
    // Rebuilding sorts, but sorting is not among the default codes, so nothing is reported yet.
    table.Indexes().IndexByName("ByNum")->RebuildIndex();
    EXPECT_TRUE(reports.empty()); // sorting is not among the default codes
    table.SetProgressFlags(ProgressBit(mtpcSort) | ProgressBit(mtpcSearch));
    table.Indexes().IndexByName("ByNum")->RebuildIndex();
    EXPECT_EQ(reports,
              (std::vector<std::pair<int, TVaskProgressCode>>{{0, mtpcSort}, {100, mtpcSort}}));
    reports.clear();
    TVaskRecord* key = table.Common().NewRecord();
    // The key record holds 249 for SearchIndex to compare against.
    table.SetKeyField(table.FieldByName("Num"), key, Variant(249));
    TVaskFieldList byNum;
    table.BuildFieldList(byNum, "Num");
    int position = -1;
    // The row-order index has no Num order, so the search scans; 249 is the last of the 250 rows.
    table.Indexes().RowOrderIndex()->SearchIndex(&byNum, key, position, false, false);
    EXPECT_EQ(position, 249);
    // A scan reports every hundred references: 0, 40 and 80 percent.
    EXPECT_EQ(reports, (std::vector<std::pair<int, TVaskProgressCode>>{{0, mtpcSearch},
                                                                       {0, mtpcSearch},
                                                                       {40, mtpcSearch},
                                                                       {80, mtpcSearch},
                                                                       {100, mtpcSearch}}));
    // The key record came from NewRecord and must be returned here.
    table.Common().DisposeRecord(key, true, false);
}

TEST(VaskMemTable, ADestroyedOpenTableReportsACloseErrorInsteadOfThrowing) {
    std::string reported;
    {
        TVaskMemTable table;
        test::MakeNameNumTable(table);
        AppendRow(table, "a", 1);
        table.Edit();
        table.FieldByName("Num").SetAsInteger(3);
        // The table is destroyed while open and editing. The throw from BeforeClose must reach
        // OnDestroyError instead of leaving the destructor.
        table.BeforeClose = [](TDataSet&) { throw EDatabaseError("cannot close"); };
        table.OnDestroyError = [&reported](TVaskMemTable&, const std::exception& e) {
            reported = e.what();
        };
    }
    // The message was delivered during destruction, after the table left scope.
    EXPECT_EQ(reported, "cannot close");
}

TEST(VaskMemTable, KeyFieldsTakeTheirValueForm) {
    TVaskMemTable table;
    table.AddField<TStringField>("Name", 4);
    table.AddField<TDateField>("Day");
    table.AddField<TBooleanField>("Flag");
    table.Open();
    TVaskRecord* key = table.Common().NewRecord();
    // Name holds 4 bytes. With two-byte characters these hold exactly あい, and う is dropped whole.
    table.SetKeyField(table.FieldByName("Name"), key, Variant("あいう"));
    // The date text is converted to the field's date value.
    table.SetKeyField(table.FieldByName("Day"), key, Variant("2003/10/15"));
    table.SetKeyField(table.FieldByName("Flag"), key, Variant::Null());
    // The override makes the fields read from the key record, so the checks see what SetKeyField
    // stored. It is reset before the record is freed.
    table.SetRecordOverride(key);
    EXPECT_EQ(table.FieldByName("Name").AsString(), "あい");
    EXPECT_EQ(table.FieldByName("Day").AsDateTime().Value, EncodeDate(2003, 10, 15).Value);
    EXPECT_TRUE(table.FieldByName("Flag").IsNull());
    table.SetKeyField(table.FieldByName("Name"), key, Variant(""));
    EXPECT_FALSE(table.FieldByName("Name").IsNull()); // an empty text stays a value
    table.SetRecordOverride(nullptr);
    table.Common().DisposeRecord(key, true, false);
}

} // namespace
} // namespace kurofel
