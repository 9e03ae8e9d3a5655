/*
 * Checks that LocateRecordPosition, which can answer through the table's equality indexes, gives
 * the same position as ScanPosition's plain search. The first test runs a seeded random mix of
 * appends, edits, deletes, sorts, filter toggles and cursor moves over texts that collide, and
 * compares every locate with the scan. The second test does the same for each integer field type
 * across inserts, an edit and deletes. The third test appends with index upkeep off and checks
 * that Close drops the equality indexes. EqualityIndexes().Count() shows whether the locates built
 * an index at all.
 */
#include "memtable/dataset/NumericField.h"
#include "memtable/dataset/StringField.h"
#include "memtable/records/VaskEqualityIndex.h"
#include "memtable/records/VaskMemTable.h"
#include "memtable/tests/MemTableFixture.h"
#include "tests/support/Cat.h"
#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace kurofel {
namespace {

// The plain search: the current index's own search or its scan, never the
// equality index.
int ScanPosition(TVaskMemTable& table, const char* fields, const Variant& value, bool ignoreCase) {
    TVaskFieldList list;
    table.BuildFieldList(list, fields);
    // Setting mtcoCaseInsensitive on the listed fields makes the scan match a locate made with
    // loCaseInsensitive.
    if (ignoreCase) {
        table.SetFieldListOptions(list, mtcoCaseInsensitive, fields);
    }
    // The key is a record taken from the table's common store, so it is handed back with
    // DisposeRecord once the search is done.
    TVaskRecord* key = table.Common().NewRecord();
    table.SetKeyField(*list.Fields(0), key, value);
    int position = -1;
    const int result = table.Indexes().SearchRecords(list, key, position, true, false);
    table.Common().DisposeRecord(key, true, false);
    // A non-zero result means no record holds the key, and -1 is also what LocateRecordPosition
    // reports for a miss.
    return result == 0 ? position : -1;
}

// Texts that collide in awkward ways: case, width, the NEC and IBM codes of one character,
// texts longer than the field, the empty text and null.
std::vector<Variant> Vocabulary() {
    // The two twelve-character texts agree in their first ten bytes, which is the width of Name,
    // so whatever the field keeps of them must compare the same way in the index and in the scan.
    return {Variant("abc"),
            Variant("ABC"),
            Variant("Abc"),
            Variant("ａｂｃ"),
            Variant("ｱｲ"),
            Variant("アイ"),
            Variant("あい"),
            Variant(test::Hex("8754")),
            Variant(test::Hex("FA4A")),
            Variant("abcdefghijKL"),
            Variant("abcdefghijXY"),
            Variant(""),
            Variant::Null(),
            Variant("x")};
}

TEST(VaskEqualityIndex, AnswersAsTheScanDoesThroughRandomChanges) {
    TVaskMemTable table;
    test::MakeNameNumTable(table); // Name is ten bytes
    int filterMod = 0;
    // The filter accepts records whose Num is not a multiple of filterMod. Action 15 sets
    // filterMod to 2, 3 or 4 just before each toggle.
    table.OnFilterRecord = [&filterMod](TDataSet& ds, bool& accept) {
        accept = ds.FieldByName("Num").AsInteger() % filterMod != 0;
    };
    const std::vector<Variant> words = Vocabulary();
    // The fixed seed makes every run take the same steps, so a failing step number can be
    // replayed.
    std::mt19937 random(20261214);
    // pick(n) gives a value from 0 to n-1.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto setName = [&](const Variant& word) {
        if (word.IsNull()) {
            table.FieldByName("Name").Clear();
        } else {
            table.FieldByName("Name").SetAsString(word.AsString());
        }
    };
    int used = 0;
    for (int step = 0; step < 1500; ++step) {
        // Out of 20: actions 0-8 append, 9-11 edit, 12-13 delete, 14 sorts, 15 toggles the filter
        // and 16-19 compare. An empty table always appends, so Edit and Delete always have a
        // current record.
        const int action = pick(20);
        if (action < 9 || table.RecordCount() == 0) {
            table.Append();
            setName(words[static_cast<std::size_t>(pick(static_cast<int>(words.size())))]);
            // Num takes the step number, so it is unique per append and its remainders spread the
            // filter over the records.
            table.FieldByName("Num").SetAsInteger(step);
            table.Post();
        } else if (action < 12) {
            table.Edit();
            setName(words[static_cast<std::size_t>(pick(static_cast<int>(words.size())))]);
            table.Post();
        } else if (action < 14) {
            table.Delete();
        } else if (action == 14) {
            const char* sorts[] = {"", "Num", "Num;Name", "Name"};
            // The second argument runs through 0 to 3, so it covers every mix of its two low
            // option bits. An empty field text is one of the sorts.
            table.SortByFields(sorts[pick(4)], static_cast<unsigned>(pick(4)));
        } else if (action == 15) {
            filterMod = 2 + pick(3);
            table.SetFiltered(!table.Filtered());
        } else {
            const Variant& word =
                words[static_cast<std::size_t>(pick(static_cast<int>(words.size())))];
            const bool ignoreCase = pick(2) == 1;
            const int expected = ScanPosition(table, "Name", word, ignoreCase);
            const int position = table.LocateRecordPosition(
                "Name", word, ignoreCase ? loCaseInsensitive : TLocateOptions{0});
            // The key is shown as bytes because most of the vocabulary is multibyte text.
            ASSERT_EQ(position, expected) << "step " << step << " key "
                                          << test::ShowBytes(word.IsNull() ? "" : word.AsString());
            ++used;
        }
        if (table.RecordCount() > 0 && pick(3) == 0) {
            // Moving by -2 to 2 spreads the edits and deletes over different records.
            table.MoveBy(pick(5) - 2);
        }
    }
    // About 4 steps in 20 compare, so roughly 300 of the 1500 steps are expected to reach this
    // point.
    EXPECT_GT(used, 200);
    EXPECT_GT(table.EqualityIndexes().Count(), 0); // the searches went through the index
}

struct IntegerCase {
    const char* name;
    // addKey adds a field named Key of the case's type to an unopened table.
    std::function<void(TVaskMemTable&)> addKey;
    // Values the field holds; repeats and the extremes of the type included.
    std::vector<Variant> values;
};

std::vector<IntegerCase> IntegerCases() {
    // The null pointer only carries the field type. The returned lambda adds a Key field of that
    // type.
    const auto add = [](auto* tag) {
        using F = std::remove_pointer_t<decltype(tag)>;
        return [](TVaskMemTable& t) { t.AddField<F>("Key"); };
    };
    return {
        {"Smallint",
         add(static_cast<TSmallintField*>(nullptr)),
         {Variant(-32768), Variant(-1), Variant(0), Variant(7), Variant(32767)}},
        {"Word",
         add(static_cast<TWordField*>(nullptr)),
         {Variant(0), Variant(7), Variant(40000), Variant(65535)}},
        {"Integer",
         add(static_cast<TIntegerField*>(nullptr)),
         {Variant(-2147483647 - 1), Variant(-1), Variant(0), Variant(7), Variant(2147483647)}},
        {"AutoInc",
         add(static_cast<TAutoIncField*>(nullptr)),
         {Variant(1), Variant(2), Variant(7), Variant(100000)}},
        {"Largeint",
         add(static_cast<TLargeintField*>(nullptr)),
         {Variant(std::int64_t{-1}), Variant(std::int64_t{7}), Variant(std::int64_t{1} << 40),
          Variant((std::int64_t{1} << 40) + 7), Variant(std::int64_t{0x7FFFFFFFFFFFFFFF})}},
    };
}

TEST(VaskEqualityIndex, IntegerFieldsAnswerAsTheScanDoesAfterInsertEditAndDelete) {
    for (const IntegerCase& c : IntegerCases()) {
        SCOPED_TRACE(c.name);
        TVaskMemTable table;
        c.addKey(table);
        table.AddField<TStringField>("Name", 10);
        table.Open();
        TField& keyField = table.FieldByName("Key");
        // A null value leaves Key unset, so the record's key is null.
        const auto append = [&](const Variant& value, int n) {
            table.Append();
            if (!value.IsNull()) {
                keyField.SetAsVariant(value);
            }
            // The names r0, r1, … are distinct, and their text order (r10 before r2) has nothing
            // to do with Key.
            table.FieldByName("Name").SetAsString(test::Cat("r", std::to_string(n)));
            table.Post();
        };
        // Each held value is tried, plus null, plus 3, which no case holds. Integer keys have no
        // case, so both locate options must agree with the case-sensitive scan.
        const auto expectAsScan = [&](const char* when) {
            std::vector<Variant> keys = c.values;
            keys.push_back(Variant::Null());
            keys.push_back(Variant(3)); // held by no record
            for (const Variant& v : keys) {
                const int expected = ScanPosition(table, "Key", v, false);
                EXPECT_EQ(table.LocateRecordPosition("Key", v, 0), expected)
                    << when << " key " << (v.IsNull() ? std::string("null") : v.AsString());
                EXPECT_EQ(table.LocateRecordPosition("Key", v, loCaseInsensitive), expected)
                    << when;
            }
        };
        // Every value twice, and a record without a value, in an order the key does not follow.
        int n = 0;
        // The values are appended in reverse, twice. For Smallint this gives 32767, 7, 0, -1,
        // -32768 twice, and then a null record, 11 records in all.
        for (int round = 0; round < 2; ++round) {
            for (auto it = c.values.rbegin(); it != c.values.rend(); ++it) {
                append(*it, n++);
            }
        }
        append(Variant::Null(), n++);
        // Sorting on Name makes the current index's order unrelated to Key.
        table.SortByFields("Name", 0);
        expectAsScan("after the inserts");
        // Locates with and without loCaseInsensitive still leave a single equality index on Key.
        EXPECT_EQ(table.EqualityIndexes().Count(), 1);

        // After this edit, values[0] is held by three records. The append then brings values[1]
        // back to two holders.
        ASSERT_TRUE(table.Locate("Key", c.values[1], 0));
        table.Edit();
        keyField.SetAsVariant(c.values[0]);
        table.Post();
        append(c.values[1], n++);
        expectAsScan("after an edit and an insert");

        // Two of the three holders of values[0] are removed, so exactly one must still be found.
        ASSERT_TRUE(table.Locate("Key", c.values[0], 0));
        table.Delete();
        ASSERT_TRUE(table.Locate("Key", c.values[0], 0));
        table.Delete();
        expectAsScan("after deletes");
        EXPECT_EQ(table.EqualityIndexes().Count(), 1);
    }
}

TEST(VaskEqualityIndex, CatchesUpWithRecordsAddedBehindItsBack) {
    TVaskMemTable table;
    test::MakeNameNumTable(table);
    test::AppendRow(table, "a", 1);
    // This first locate on Name misses, because only "a" exists yet.
    EXPECT_EQ(table.LocateRecordPosition("Name", Variant("b"), 0), -1);
    // Without index upkeep the table's indexes fall stale and are rebuilt; the equality index
    // must notice too.
    table.SetEnableIndexes(false);
    test::AppendRow(table, "b", 2);
    table.SetEnableIndexes(true);
    table.Indexes().RebuildAll();
    // "b" is the second record in row order, so it is found at position 1.
    EXPECT_EQ(table.LocateRecordPosition("Name", Variant("b"), 0), 1);
    table.Close();
    // Closing drops every equality index, so nothing built before Close can answer afterwards.
    EXPECT_EQ(table.EqualityIndexes().Count(), 0);
    table.Open();
    test::AppendRow(table, "b", 3);
    // The new row is expected at position 0, ahead of anything appended before Close.
    EXPECT_EQ(table.LocateRecordPosition("Name", Variant("b"), 0), 0);
}

} // namespace
} // namespace kurofel
