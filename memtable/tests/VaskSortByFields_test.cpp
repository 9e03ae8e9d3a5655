/*
 * Tests SortByFields, which orders the table by a semicolon-separated field list using a numeric
 * option and keeps that order in an index named __MT__DEFSORT. Each call replaces the earlier sort
 * index; blank text returns the table to row order; the current record is kept across a sort; and
 * rows posted later take their place in the sort. A field name that does not exist, or a closed
 * table, throws EDatabaseError and leaves the table unchanged.
 */
#include "memtable/dataset/DatabaseError.h"
#include "memtable/records/VaskMemTable.h"
#include "memtable/tests/MemTableFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace kurofel {
namespace {

using test::AppendRow;
using test::Nums;

// Rows (Name, Num): b 1, a 2, B 3, a 4.
void MakeRows(TVaskMemTable& table) {
    test::MakeNameNumTable(table);
    AppendRow(table, "b", 1);
    AppendRow(table, "a", 2);
    AppendRow(table, "B", 3);
    AppendRow(table, "a", 4);
}

TEST(VaskSortByFields, OrdersByTheFieldsWithItsOptions) {
    TVaskMemTable table;
    MakeRows(table);
    // Option 1 sorts Num descending: 4, 3, 2, 1.
    table.SortByFields("Num", 1);
    EXPECT_EQ(Nums(table), (std::vector<int>{4, 3, 2, 1}));
    // Name first, Num breaking ties: a 2, a 4, b 1, B 3.
    table.SortByFields("Name;Num", 0);
    EXPECT_EQ(Nums(table), (std::vector<int>{2, 4, 1, 3})); // lower case first, case kept
    table.SortByFields("Name", 2);
    const std::vector<int> nums = Nums(table);
    ASSERT_EQ(nums.size(), 4u);
    // Only the first two positions are checked, since the test does not fix the order of b and B
    // under option 2.
    EXPECT_EQ((std::vector<int>{nums[0], nums[1]}), (std::vector<int>{2, 4}));
    ASSERT_NE(table.SortIndex(), nullptr);
    EXPECT_EQ(table.SortIndex()->Name(), "__MT__DEFSORT");
    EXPECT_EQ(table.CurrentIndex(), table.SortIndex());
    // The row order index plus the one current sort index.
    EXPECT_EQ(table.Indexes().Count(), 2); // the earlier sort indexes were freed
    EXPECT_TRUE(table.IndexFieldNames().empty());
    EXPECT_FALSE(table.FieldByName("Name").IsIndexField());

    // Blank text drops the sort index, and the rows return to the order they were appended: 1, 2,
    // 3, 4.
    table.SortByFields("  ", 0);
    EXPECT_EQ(table.SortIndex(), nullptr);
    EXPECT_EQ(table.CurrentIndex(), table.Indexes().RowOrderIndex());
    EXPECT_EQ(table.Indexes().Count(), 1);
    EXPECT_EQ(Nums(table), (std::vector<int>{1, 2, 3, 4}));
}

TEST(VaskSortByFields, KeepsTheCurrentRecordAndLaterPostsInOrder) {
    TVaskMemTable table;
    MakeRows(table);
    // Stands on the row with Num 3, which must stay current through both the sort and the unsort.
    table.Locate("Num", Variant(3), 0);
    table.SortByFields("Name", 0);
    EXPECT_EQ(table.FieldByName("Num").AsInteger(), 3);
    table.SortByFields("", 0);
    EXPECT_EQ(table.FieldByName("Num").AsInteger(), 3);

    table.SortByFields("Name", 0);
    // The new a row lands before the a rows already there, and c lands after B, giving 5, 2, 4, 1,
    // 3, 6.
    AppendRow(table, "a", 5); // in front of the equal keys
    AppendRow(table, "c", 6);
    EXPECT_EQ(Nums(table), (std::vector<int>{5, 2, 4, 1, 3, 6}));
}

TEST(VaskSortByFields, ABadFieldTextLeavesTheTableAsItWas) {
    TVaskMemTable table;
    MakeRows(table);
    table.SortByFields("Num", 1);
    // The call throws before replacing anything, so the descending order and its index remain.
    EXPECT_THROW(table.SortByFields("Nothing", 0), EDatabaseError);
    EXPECT_EQ(Nums(table), (std::vector<int>{4, 3, 2, 1}));
    EXPECT_EQ(table.Indexes().Count(), 2);
    TVaskMemTable closed;
    EXPECT_THROW(closed.SortByFields("Num", 0), EDatabaseError);
}

} // namespace
} // namespace kurofel
