/*
 * Exercises TVaskIndex on small Name/Num tables. The tests cover: the switch from scanning to
 * binary search at 21 references; which of several equal keys a search returns, with and without a
 * filter; how posts, edits, deletes and disabled upkeep affect order and counts; and unique
 * indexes. They also pin the order that sorting leaves equal keys in, placed or stored by a
 * loader, and check sorts and searches against a plain comparison event. The helpers build key
 * records from the table's common store, and every caller disposes of them. Further checks cover
 * slot lookup after reuse, which index SearchRecords uses, option letters in field lists, and
 * index filters.
 */
#include "memtable/records/VaskIndex.h"

#include "memtable/dataset/DatabaseError.h"
#include "memtable/tests/MemTableFixture.h"
#include "platform/CompareText.h"
#include "tests/support/Cat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>

namespace kurofel {
namespace {

// A table of (Name, Num) with one index definition "Idx" on `fields`.
void OpenWithIndex(TVaskMemTable& table, const char* fields, TIndexOptions options = 0) {
    // The index definition is added before Open, so the open table builds Idx.
    table.AddField<TStringField>("Name", 10);
    table.AddField<TIntegerField>("Num");
    table.IndexDefs().Add("Idx", fields, options);
    table.Open();
}

TVaskRecord* KeyOf(TVaskMemTable& table, int num) {
    // Only Num is set in the key. The caller owns the record and returns it with
    // DisposeRecord(key, true, false).
    TVaskRecord* key = table.Common().NewRecord();
    table.SetKeyField(table.FieldByName("Num"), key, Variant(num));
    return key;
}

// The SlotNo of each reference: records appended in turn have SlotNo 0, 1, 2, …
std::vector<int> Slots(const TVaskIndex& index) {
    std::vector<int> slots;
    for (const TVaskRecord* r : index.References()) {
        slots.push_back(r->SlotNo);
    }
    return slots;
}

std::vector<std::string> Names(TVaskMemTable& table) {
    std::vector<std::string> names;
    // The walk follows the current index and the filter, and leaves the cursor at Eof.
    for (table.First(); !table.Eof(); table.Next()) {
        names.push_back(table.FieldByName("Name").AsString());
    }
    return names;
}

TEST(VaskIndex, ScansUpToTwentyReferencesAndSearchesBinaryFromTwentyOne) {
    for (int count : {20, 21}) {
        TVaskMemTable table;
        OpenWithIndex(table, "Num");
        // Appending in descending order puts the searched key, count-1, first in row order but
        // last in Idx, at position count-1.
        for (int i = count - 1; i >= 0; --i) {
            test::AppendRow(table, "", i);
        }
        int comparisons = 0;
        // The event counts each comparison and reads the first four bytes of each value as an
        // int32, Num's stored form, giving -1, 0 or 1.
        table.OnCompareFields = [&](TVaskMemTable&, const void* key, const void* other, TFieldType,
                                    TVaskCompareOptions, bool&, int& result) {
            ++comparisons;
            std::int32_t a, b;
            std::memcpy(&a, key, 4);
            std::memcpy(&b, other, 4);
            result = (a > b) - (a < b);
        };
        TVaskIndex& index = *table.Indexes().IndexByName("Idx");
        TVaskRecord* key = KeyOf(table, count - 1);
        int position = -1;
        EXPECT_EQ(index.SearchIndex(nullptr, key, position, false, false), 0);
        EXPECT_EQ(position, count - 1);
        // With 20 references the scan compares its way to the last one, so 20 comparisons. With 21
        // a binary search needs about five halvings, and the bound of 7 leaves room for settling
        // on the first equal key.
        if (count == 20) {
            EXPECT_EQ(comparisons, 20);
        } else {
            EXPECT_LE(comparisons, 7);
        }
        table.Common().DisposeRecord(key, true, false);
    }
}

// Nums 0,0,0,1,1,1,…: a record with an equal key goes in front of the others, so the last
// appended of each group comes first. Slot i holds the i-th appended record.
class EqualKeysTest : public ::testing::TestWithParam<int> {};

TEST_P(EqualKeysTest, SearchFindsTheFirstEqualKeyAndWithTheFilterTheFirstAccepted) {
    const int count = GetParam();
    TVaskMemTable table;
    OpenWithIndex(table, "Num");
    for (int i = 0; i < count; ++i) {
        // Every third record is named "skip". For Num 2 the records are slots 6, 7 and 8, and slot
        // 8 is a "skip" record.
        test::AppendRow(table, i % 3 == 2 ? "skip" : "keep", i / 3);
    }
    TVaskIndex& index = *table.Indexes().IndexByName("Idx");
    const std::vector<int> slots = Slots(index);
    EXPECT_EQ(std::vector<int>(slots.begin(), slots.begin() + 6),
              (std::vector<int>{2, 1, 0, 5, 4, 3}));
    TVaskRecord* key = KeyOf(table, 2);
    int position = -1;
    // The index holds Num 2's group as 8, 7, 6, and the first equal key is slot 8.
    EXPECT_EQ(index.SearchIndex(nullptr, key, position, true, false), 0);
    EXPECT_EQ(index.Reference(position)->SlotNo, 8);

    table.OnFilterRecord = [](TDataSet& ds, bool& accept) {
        accept = ds.FieldByName("Name").AsString() != "skip";
    };
    table.SetFiltered(true);
    // With the filter on, passing true skips the rejected slot 8 and lands on 7. Passing false
    // ignores the filter and returns 8.
    EXPECT_EQ(index.SearchIndex(nullptr, key, position, true, false), 0);
    EXPECT_EQ(index.Reference(position)->SlotNo, 7);
    EXPECT_EQ(index.SearchIndex(nullptr, key, position, false, false), 0);
    EXPECT_EQ(index.Reference(position)->SlotNo, 8);

    // A key no record holds: nothing, or with nearest the first record after it.
    TVaskRecord* missing = KeyOf(table, count);
    table.SetFiltered(false);
    EXPECT_GT(index.SearchIndex(nullptr, missing, position, false, false), 0);
    // No record follows the missing key, so the position is either -1 or one past the last
    // reference.
    EXPECT_TRUE(position == -1 || position == count);
    table.Common().DisposeRecord(key, true, false);
    table.Common().DisposeRecord(missing, true, false);
}

INSTANTIATE_TEST_SUITE_P(VaskIndex, EqualKeysTest, ::testing::Values(12, 30), [](const auto& info) {
    return info.param > 20 ? "BinarySearch" : "Scan";
});

TEST(VaskIndex, PostsKeepTheIndexInOrder) {
    TVaskMemTable table;
    OpenWithIndex(table, "Num");
    // Making the Num index current is what makes Names walk in Num order.
    table.SetIndexFieldNames("Num");
    const struct {
        const char* name;
        int num;
    } rows[] = {{"a", 1}, {"b", 2}, {"c", 2}, {"d", 3}};
    for (const auto& r : rows) {
        test::AppendRow(table, r.name, r.num);
    }
    // c comes before b because both have key 2 and the record appended later goes in front.
    EXPECT_EQ(Names(table), (std::vector<std::string>{"a", "c", "b", "d"}));

    table.First(); // a: its key moves it to the end
    table.Edit();
    table.FieldByName("Num").SetAsInteger(9);
    table.Post();
    EXPECT_EQ(Names(table), (std::vector<std::string>{"c", "b", "d", "a"}));
    table.First(); // c: a change outside the key leaves it where it is
    table.Edit();
    table.FieldByName("Name").SetAsString("c2");
    table.Post();
    EXPECT_EQ(Names(table), (std::vector<std::string>{"c2", "b", "d", "a"}));
}

// A new key that begins another key, or is empty, still goes to its own place, also in a
// descending order; with 25 other rows the place is found by binary search.
TEST(VaskIndex, PostsPlacePrefixesAndTheEmptyTextInOrder) {
    for (const int others : {0, 25}) {
        for (const unsigned descending : {0u, 1u}) {
            SCOPED_TRACE(std::to_string(others) + (descending ? " descending" : " ascending"));
            TVaskMemTable table;
            test::MakeNameNumTable(table);
            // The second argument is 0 or 1, and 1 must give the reverse of std::sort's order, as
            // the check below expects.
            table.SortByFields("Name", descending);
            std::vector<std::string> expected;
            for (int i = 0; i < others; ++i) {
                // The names m10 to m34 sort after every short name, so with 25 others the short
                // names are placed by binary search at the front or back.
                expected.push_back(test::Cat("m", std::to_string(10 + i)));
            }
            for (const char* name : {"abc", "ab", "", "a", "abcd"}) {
                expected.push_back(name);
            }
            int num = 0;
            for (const std::string& name : expected) {
                test::AppendRow(table, name, num++);
            }
            // These ASCII texts sort bytewise as "" < "a" < "ab" < "abc" < "abcd" < "m10"…, and
            // the index must agree with that order.
            std::sort(expected.begin(), expected.end());
            if (descending) {
                std::reverse(expected.begin(), expected.end());
            }
            EXPECT_EQ(Names(table), expected);
            for (const std::string& name : expected) {
                // Locate must land on the exact text, not on a longer text that begins with it.
                EXPECT_TRUE(table.Locate("Name", Variant(name), 0)) << name;
                EXPECT_EQ(table.FieldByName("Name").AsString(), name);
            }
        }
    }
}

TEST(VaskIndex, WithoutIndexMaintenanceOnlyDeletesReachTheIndexes) {
    TVaskMemTable table;
    OpenWithIndex(table, "Num");
    for (int i = 0; i < 5; ++i) {
        test::AppendRow(table, "", i);
    }
    TVaskIndex& rowOrder = *table.Indexes().RowOrderIndex();
    TVaskIndex& byNum = *table.Indexes().IndexByName("Idx");
    table.SetEnableIndexes(false);
    table.First();
    // A delete still reaches both indexes, and removing a reference leaves Idx in order.
    table.Delete();
    EXPECT_EQ(rowOrder.Count(), 4);
    EXPECT_EQ(byNum.Count(), 4);
    EXPECT_TRUE(byNum.InOrder());

    table.Append();
    table.FieldByName("Num").SetAsInteger(7);
    // With upkeep off the new record is stored (5 stored records) but stays out of the row order,
    // which stays at 4. Both indexes then report themselves out of order.
    table.Post();
    EXPECT_EQ(rowOrder.Count(), 4);
    EXPECT_FALSE(byNum.InOrder());
    EXPECT_FALSE(rowOrder.InOrder());
    EXPECT_EQ(table.Common().StoredCount(), 5);
    table.SetEnableIndexes(true);
    // RebuildAll takes in all five stored records. The appended record reused the freed slot 0.
    table.Indexes().RebuildAll();
    EXPECT_EQ(rowOrder.Count(), 5);
    EXPECT_EQ(Slots(rowOrder), (std::vector<int>{0, 1, 2, 3, 4})); // slot 0 was reused
}

TEST(VaskIndex, AUniqueIndexRefusesADuplicateKey) {
    TVaskMemTable table;
    OpenWithIndex(table, "Num", ixUnique);
    test::AppendRow(table, "a", 1);
    test::AppendRow(table, "b", 2);
    table.Append();
    table.FieldByName("Num").SetAsInteger(2);
    try {
        // The refused Post leaves the table in insert state with the typed value, so Cancel is
        // needed to drop the record.
        table.Post();
        ADD_FAILURE();
    } catch (const EMemTableError& e) {
        EXPECT_STREQ(e.what(), "Duplicate index value. Operation aborted.");
    }
    EXPECT_EQ(table.State(), dsInsert);
    EXPECT_EQ(table.FieldByName("Num").AsInteger(), 2);
    table.Cancel();
    EXPECT_EQ(table.RecordCount(), 2);

    table.First();
    table.Edit();
    table.FieldByName("Name").SetAsString("a2"); // its own key is no duplicate
    table.Post();
    table.Edit();
    // The key 2 is already held by b, so this Post is refused.
    table.FieldByName("Num").SetAsInteger(2);
    EXPECT_THROW(table.Post(), EMemTableError);
    table.Cancel();

    // Equal neighbours found by a rebuild are refused as well.
    table.SetEnableIndexes(false);
    test::AppendRow(table, "c", 1);
    table.SetEnableIndexes(true);
    // Upkeep was off while c was appended, so the rebuild is where the second key 1 is found and
    // refused.
    EXPECT_THROW(table.Indexes().IndexByName("Idx")->RebuildIndex(), EMemTableError);
}

// The order of equal keys reaches the data files, so the sort itself is pinned down: seven
// records with one key, all placed in the row order (IndexPos 0-6), end in the order the
// median-of-three quicksort leaves them.
TEST(VaskIndex, SortingEqualPlacedKeysGivesTheQuicksortOrder) {
    for (TIndexOptions options : {TIndexOptions{0}, ixDescending}) {
        TVaskMemTable table;
        test::MakeNameNumTable(table);
        for (int i = 0; i < 7; ++i) {
            test::AppendRow(table, std::to_string(i), 5);
        }
        TVaskIndex* index = table.Indexes().AddFromIndexDef({"S", "Num", options});
        index->RebuildIndex();
        // All keys are equal and every record is placed, so ascending and descending must give
        // this same order.
        EXPECT_EQ(Slots(*index), (std::vector<int>{0, 4, 5, 3, 1, 2, 6}));
        EXPECT_TRUE(index->InOrder());
    }
}

// Records a loader stored (IndexPos -1) are ordered by slot among equal keys; a descending
// first key reverses that too.
TEST(VaskIndex, SortingEqualUnplacedKeysFollowsTheSlots) {
    TVaskMemTable table;
    test::MakeNameNumTable(table);
    const int nums[] = {2, 1, 2, 1, 2, 1, 2, 3, 1, 2};
    for (int num : nums) {
        TVaskRecord* record = KeyOf(table, num);
        // StoreRecord bypasses Post, so these records carry no IndexPos. The slots run 0-9 in the
        // order of nums.
        table.Common().StoreRecord(record);
    }
    TVaskIndex* up = table.Indexes().AddFromIndexDef({"Up", "Num", 0});
    TVaskIndex* down = table.Indexes().AddFromIndexDef({"Down", "Num", ixDescending});
    up->RebuildIndex();
    down->RebuildIndex();
    // The slots holding 1 are 1, 3, 5 and 8, those holding 2 are 0, 2, 4, 6 and 9, and 7 holds 3.
    // Descending reverses the whole list, ties included.
    EXPECT_EQ(Slots(*up), (std::vector<int>{1, 3, 5, 8, 0, 2, 4, 6, 9, 7}));
    EXPECT_EQ(Slots(*down), (std::vector<int>{7, 9, 6, 4, 2, 0, 8, 5, 3, 1}));
}

// Long runs of texts are sorted through sort keys, and a sorted index keeps each reference's
// key prefix for its binary search; orders and search results must be those of the plain
// comparison, equal keys included. A compare event that does what the engine does forces the
// plain comparison.
class SortKeysTest : public ::testing::Test {
protected:
    // A nullptr entry leaves Name null. Edits pick from the size minus one, so they never choose
    // it.
    static constexpr const char* kNames[] = {"あい", "アイ", "ABC", "abc",        "ａｂｃ", "か",
                                             "が",   "ｶ",    "",    "かかかかか", nullptr};

    void SetUp() override {
        test::MakeNameNumTable(table);
        for (int i = 0; i < 300; ++i) {
            AddRow();
        }
        // A third of the records as a loader stores them: no IndexPos, the slot breaks ties.
        for (int i = 0; i < 100; ++i) {
            // The Num and Name of each stored record are drawn the same way as for posted rows.
            TVaskRecord* record = KeyOf(table, static_cast<int>(rng() % 3));
            if (const char* name = kNames[rng() % std::size(kNames)]) {
                table.SetKeyField(table.FieldByName("Name"), record, Variant(name));
            }
            table.Common().StoreRecord(record);
        }
    }
    void AddRow() {
        table.Append();
        if (const char* name = kNames[rng() % std::size(kNames)]) {
            table.FieldByName("Name").SetAsString(name);
        }
        table.FieldByName("Num").SetAsInteger(static_cast<int>(rng() % 3));
        table.Post();
    }
    static void PlainCompare(TVaskMemTable&, const void* key, const void* other, TFieldType type,
                             TVaskCompareOptions o, bool&, int& result) {
        // Strings are compared with LocaleCompare, honouring the case option. Other fields are
        // read as int32, which fits Num. Descending negates the result.
        if (type == ftString) {
            LocaleCompare(static_cast<const char*>(key), static_cast<const char*>(other),
                          (o & mtcoCaseInsensitive) != 0, result);
        } else {
            std::int32_t a, b;
            std::memcpy(&a, key, 4);
            std::memcpy(&b, other, 4);
            result = (a > b) - (a < b);
        }
        if (o & mtcoDescending) {
            result = -result;
        }
    }
    // (result sign, position) of a search for every name, through each index.
    std::vector<std::pair<int, int>> Searches(TVaskIndex& index, bool plain) {
        // A default-constructed event clears any handler, so the first search list uses the
        // engine's own comparison.
        table.OnCompareFields = plain ? PlainCompare : TVaskMemTable::TVaskCompareFieldsEvent();
        std::vector<std::pair<int, int>> results;
        // "ん", "A" and "0" are held by no record, so the misses and nearest positions are compared
        // too.
        for (const char* name : {"あい", "ABC", "abc", "か", "", "かかかかか", "ん", "A", "0"}) {
            for (int num = 0; num < 3; ++num) {
                TVaskRecord* key = KeyOf(table, num);
                table.SetKeyField(table.FieldByName("Name"), key, Variant(name));
                int position = -1;
                const int result = index.SearchIndex(nullptr, key, position, false, false);
                results.emplace_back((result > 0) - (result < 0), position);
                table.Common().DisposeRecord(key, true, false);
            }
        }
        table.OnCompareFields = nullptr;
        return results;
    }

    TVaskMemTable table;
    std::mt19937 rng{11};
};

TEST_F(SortKeysTest, SortAndSearchAnswerAsThePlainComparison) {
    for (const char* fields : {"Name", "Name:C;Num", "Num;Name:D", "Name:N"}) {
        for (TIndexOptions options : {TIndexOptions{0}, ixDescending, ixCaseInsensitive}) {
            SCOPED_TRACE(std::string(fields) + " " + std::to_string(options));
            TVaskIndex* byKeys = table.Indexes().AddFromIndexDef({"K", fields, options});
            byKeys->RebuildIndex();
            // P is rebuilt while PlainCompare is set, so its order comes from the plain comparison
            // rather than from sort keys.
            table.OnCompareFields = PlainCompare;
            TVaskIndex* plain = table.Indexes().AddFromIndexDef({"P", fields, options});
            plain->RebuildIndex();
            table.OnCompareFields = nullptr;
            EXPECT_EQ(Slots(*byKeys), Slots(*plain));
            // A null key that matches anything (N) gives no order to check against.
            const bool ordered = std::string(fields).find(":N") == std::string::npos;
            for (int i = 0; ordered && i + 1 < byKeys->Count(); ++i) {
                // Each reference must compare no greater than the next one under the index's own
                // comparison.
                ASSERT_LE(byKeys->CompareInIndex(nullptr, byKeys->Reference(i), false, true,
                                                 byKeys->Reference(i + 1)),
                          0)
                    << i;
            }
            EXPECT_EQ(Searches(*byKeys, false), Searches(*plain, true));
            // Posts, edits and deletes keep both in step.
            for (int i = 0; i < 20; ++i) {
                AddRow();
            }
            for (int i = 0; i < 10; ++i) {
                table.First();
                // Each round deletes the record up to 49 steps from the first, then edits the
                // record up to 49 steps further on.
                table.MoveBy(static_cast<int>(rng() % 50));
                table.Delete();
                table.MoveBy(static_cast<int>(rng() % 50));
                table.Edit();
                table.FieldByName("Name").SetAsString(kNames[rng() % (std::size(kNames) - 1)]);
                table.Post();
            }
            EXPECT_EQ(Slots(*byKeys), Slots(*plain));
            EXPECT_EQ(Searches(*byKeys, false), Searches(*plain, true));
            // Both indexes are removed so that the next round can add K and P again.
            table.Indexes().RemoveIndex(byKeys);
            table.Indexes().RemoveIndex(plain);
        }
    }
}

TEST(VaskIndex, RecordsAreFoundByTheirSlotAfterSlotsAreReused) {
    TVaskMemTable table;
    test::MakeNameNumTable(table);
    for (int i = 0; i < 30; ++i) {
        test::AppendRow(table, "", i);
    }
    table.First();
    // Deleting the first record frees slot 0, which the next append reuses.
    table.Delete();                 // frees slot 0
    test::AppendRow(table, "", 99); // takes slot 0 at the end of the row order
    TVaskIndex& rowOrder = *table.Indexes().RowOrderIndex();
    int position = -1;
    // Slot 0 now sits at position 29. Slot 15 moved up to 14 when the first reference went. Slot
    // 77 does not exist, so the result is -1.
    EXPECT_EQ(rowOrder.FindBySlot(0, position), 29);
    EXPECT_EQ(rowOrder.FindBySlot(15, position), 14);
    EXPECT_EQ(rowOrder.FindBySlot(77, position), -1);
    EXPECT_EQ(rowOrder.FindRecordPosition(rowOrder.Reference(29), position, false), 29);
}

TEST(VaskIndex, SearchRecordsUsesTheCurrentIndexOnlyForItsOwnKey) {
    TVaskMemTable table;
    OpenWithIndex(table, "Num");
    for (int i = 0; i < 30; ++i) {
        // Num is i % 10, so 3 is held by slots 3, 13 and 23.
        test::AppendRow(table, i % 2 ? "odd" : "even", i % 10);
    }
    TVaskFieldList byNum;
    table.BuildFieldList(byNum, "Num");
    TVaskRecord* key = KeyOf(table, 3);
    int position = -1;
    // Row order: a scan finds the first 3 in row order.
    EXPECT_EQ(table.Indexes().SearchRecords(byNum, key, position, true, false), 0);
    // In row order the scan stops at the first 3, which is slot 3.
    EXPECT_EQ(position, 3);
    table.SetIndexFieldNames("Num");
    EXPECT_EQ(table.Indexes().SearchRecords(byNum, key, position, true, false), 0);
    // Nums 0, 1 and 2 fill positions 0-8, so the group of 3 starts at 9. Its first member is slot
    // 23, the one appended last.
    EXPECT_EQ(position, 9);
    EXPECT_EQ(table.CurrentIndex()->Reference(position)->SlotNo, 23);
    TVaskRecord* missing = KeyOf(table, 42);
    EXPECT_NE(table.Indexes().SearchRecords(byNum, missing, position, true, false), 0);
    table.Common().DisposeRecord(key, true, false);
    table.Common().DisposeRecord(missing, true, false);
}

TEST(VaskIndex, FieldListsCarryTheirOptionLetters) {
    TVaskMemTable table;
    table.AddField<TStringField>("Syoname", 20);
    table.AddField<TIntegerField>("Num");
    table.CreateField("Calc", ftInteger, 0, fkCalculated);
    table.CreateField("Look", ftInteger, 0, fkLookup);
    table.Open();
    TVaskFieldList list;
    // Field names match regardless of case and surrounding spaces are dropped. The letters map to
    // options: D descending, C case-insensitive, N ignore null key, P partial key, L ignore
    // locale.
    table.BuildFieldList(list, "syoname:DC; Num ;Calc:NPL");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Fields(0)->FieldName(), "Syoname");
    EXPECT_EQ(list.Options(0), mtcoDescending | mtcoCaseInsensitive);
    EXPECT_EQ(list.Options(1), 0);
    EXPECT_EQ(list.Options(2), mtcoIgnoreNullKey | mtcoPartialKey | mtcoIgnoreLocale);
    // A calculated field in a key list turns RecalcOnIndex on.
    EXPECT_TRUE(table.RecalcOnIndex()); // a calculated key field
    // The flag is set on the named fields and cleared from the others, so Syoname keeps D but
    // loses C.
    table.SetFieldListOptions(list, mtcoCaseInsensitive, "Num;Calc");
    EXPECT_EQ(list.Options(0), mtcoDescending);
    EXPECT_EQ(list.Options(1), mtcoCaseInsensitive);
    EXPECT_EQ(list.IndexOf(&table.FieldByName("Num")), 1);

    try {
        // A lookup field can't be a key. An unknown name is raised as EDatabaseError, and an index
        // definition with empty field names is refused.
        table.BuildFieldList(list, "Num;Look");
        ADD_FAILURE();
    } catch (const EMemTableError& e) {
        EXPECT_STREQ(e.what(), "Can't index on field Look");
    }
    try {
        table.BuildFieldList(list, "Nope");
        ADD_FAILURE();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "項目 'Nope' が見つかりません");
    }
    try {
        table.Indexes().AddFromIndexDef({"Empty", "", 0});
        ADD_FAILURE();
    } catch (const EMemTableError& e) {
        EXPECT_STREQ(e.what(), "Missing Name or FieldNames in IndexDef!");
    }
}

TEST(VaskIndex, AnIndexFilterDecidesWhichRecordsAnIndexHolds) {
    TVaskMemTable table;
    OpenWithIndex(table, "Num");
    table.OnFilterIndex = [](TVaskMemTable& t, TVaskIndex& index, bool& accept) {
        // The row-order index accepts every record, while Idx takes only odd Nums, which here are
        // 1, 3 and 5.
        accept = index.RowOrder() || t.FieldByName("Num").AsInteger() % 2 == 1;
    };
    for (int i = 0; i < 6; ++i) {
        test::AppendRow(table, "", i);
    }
    EXPECT_EQ(table.Indexes().IndexByName("Idx")->Count(), 3);
    // The lower-case name still selects Idx, and the cursor then walks only the records that Idx
    // holds.
    table.SetIndexName("idx");
    EXPECT_EQ(test::Nums(table), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(table.IndexFieldNames(), "Num");
}

} // namespace
} // namespace kurofel
