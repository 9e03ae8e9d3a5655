#include "memtable/VaskEqualityIndex.h"
#include "memtable/VaskMemTable.h"
#include "memtable/tests/MemTableFixture.h"
#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kurofel {
namespace {

// The plain search: the current index's own search or its scan, never the
// equality index.
int ScanPosition(TVaskMemTable& table, const char* fields, const Variant& value, bool ignoreCase) {
    TVaskFieldList list;
    table.BuildFieldList(list, fields);
    if (ignoreCase) {
        table.SetFieldListOptions(list, mtcoCaseInsensitive, fields);
    }
    TVaskRecord* key = table.Common().NewRecord();
    table.SetKeyField(*list.Fields(0), key, value);
    int position = -1;
    const int result = table.Indexes().SearchRecords(list, key, position, true, false);
    table.Common().DisposeRecord(key, true, false);
    return result == 0 ? position : -1;
}

// Texts that collide in awkward ways: case, width, the NEC and IBM codes of one character,
// texts longer than the field, the empty text and null.
std::vector<Variant> Vocabulary() {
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
    table.OnFilterRecord = [&filterMod](TDataSet& ds, bool& accept) {
        accept = ds.FieldByName("Num").AsInteger() % filterMod != 0;
    };
    const std::vector<Variant> words = Vocabulary();
    std::mt19937 random(20261214);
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
        const int action = pick(20);
        if (action < 9 || table.RecordCount() == 0) {
            table.Append();
            setName(words[static_cast<std::size_t>(pick(static_cast<int>(words.size())))]);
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
            ASSERT_EQ(position, expected) << "step " << step << " key "
                                          << test::ShowBytes(word.IsNull() ? "" : word.AsString());
            ++used;
        }
        if (table.RecordCount() > 0 && pick(3) == 0) {
            table.MoveBy(pick(5) - 2);
        }
    }
    EXPECT_GT(used, 200);
    EXPECT_GT(table.EqualityIndexes().Count(), 0); // the searches went through the index
}

TEST(VaskEqualityIndex, CatchesUpWithRecordsAddedBehindItsBack) {
    TVaskMemTable table;
    test::MakeNameNumTable(table);
    test::AppendRow(table, "a", 1);
    EXPECT_EQ(table.LocateRecordPosition("Name", Variant("b"), 0), -1);
    // Without index upkeep the table's indexes fall stale and are rebuilt; the equality index
    // must notice too.
    table.SetEnableIndexes(false);
    test::AppendRow(table, "b", 2);
    table.SetEnableIndexes(true);
    table.Indexes().RebuildAll();
    EXPECT_EQ(table.LocateRecordPosition("Name", Variant("b"), 0), 1);
    table.Close();
    EXPECT_EQ(table.EqualityIndexes().Count(), 0);
    table.Open();
    test::AppendRow(table, "b", 3);
    EXPECT_EQ(table.LocateRecordPosition("Name", Variant("b"), 0), 0);
}

} // namespace
} // namespace kurofel
