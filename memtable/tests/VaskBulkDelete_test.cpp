/*
 * Tests DeleteBookmarks on a six-row table: which bookmarks count as deleted, that every index and
 * the default order forget the removed records, and where the cursor stands afterwards. The
 * fixture builds rows "f" to "a" with Num 1 to 6, and BookmarkOf finds a row by its Num and
 * returns its bookmark.
 */
#include "memtable/records/VaskMemTable.h"

#include "memtable/tests/MemTableFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kurofel::test {
namespace {

// Rows "f".."a" with Num 1..6, so that the name order reverses the row order.
class BulkDeleteTest : public ::testing::Test {
protected:
    void SetUp() override {
        MakeNameNumTable(table);
        for (int num = 1; num <= 6; ++num) {
            // 'g' - num gives "f" for Num 1, down to "a" for Num 6.
            AppendRow(table, std::string(1, static_cast<char>('g' - num)), num);
        }
    }

    TBookmark BookmarkOf(int num) {
        EXPECT_TRUE(table.Locate("Num", Variant(num), 0));
        return table.GetBookmark();
    }

    TVaskMemTable table;
};

TEST_F(BulkDeleteTest, RemovesTheRecordsFromEveryIndexAndKeepsTheOrderOfTheRest) {
    // A key search first builds the equality index that must forget the deleted records.
    ASSERT_TRUE(table.Locate("Name", Variant("d"), 0));
    table.SortByFields("Name", 0);
    const TBookmark stale = BookmarkOf(4);
    table.Delete();

    const std::vector<TBookmark> doomed = {BookmarkOf(2), BookmarkOf(3), BookmarkOf(6),
                                           BookmarkOf(2), stale};
    // Of the five bookmarks, only those of Num 2, 3 and 6 remove a record. The repeated Num 2 and
    // the bookmark of the already deleted Num 4 count for nothing.
    EXPECT_EQ(table.DeleteBookmarks(doomed), 3);

    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(Nums(table), (std::vector<int>{5, 1})); // by name: "b", "f"
    table.SortByFields("", 0);
    EXPECT_EQ(Nums(table), (std::vector<int>{1, 5}));
    EXPECT_FALSE(table.Locate("Name", Variant("d"), 0));
    EXPECT_FALSE(table.Locate("Name", Variant("e"), 0));
    EXPECT_TRUE(table.Locate("Name", Variant("b"), 0));
    EXPECT_EQ(table.FieldByName("Num").AsInteger(), 5);
}

TEST_F(BulkDeleteTest, LeavesTheTableAtItsFirstRecordReadyForChanges) {
    // Deleting Num 1 leaves the cursor on the first remaining record, Num 2, and the table is
    // ready for the append that follows.
    EXPECT_EQ(table.DeleteBookmarks({BookmarkOf(1)}), 1);
    EXPECT_EQ(table.FieldByName("Num").AsInteger(), 2);
    AppendRow(table, "z", 7);
    EXPECT_EQ(Nums(table), (std::vector<int>{2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(table.DeleteBookmarks({}), 0);
}

} // namespace
} // namespace kurofel::test
