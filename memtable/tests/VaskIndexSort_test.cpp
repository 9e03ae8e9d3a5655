#include "memtable/records/VaskIndexSort.h"

#include "memtable/dataset/BooleanField.h"
#include "memtable/records/VaskIndex.h"
#include "memtable/tests/MemTableFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kurofel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Random tables of every orderable kind of field, few distinct values (duplicates) and about one
// null in five, sorted on random field lists with random options: the order through prepared
// keys must be exactly the order of the comparison of the records.
class PreparedKeysTest : public ::testing::TestWithParam<TVaskPerformance> {
protected:
    static constexpr int kRows = 300;
    static constexpr const char* kFields[] = {"Txt", "Int",  "Small", "Word", "Big",  "Flt",
                                              "Cur", "Flag", "Day",   "Time", "Stamp"};
    static constexpr const char* kLetters[] = {"", ":D", ":C", ":N", ":DC", ":DN"};

    void SetUp() override {
        // At Size 16 the small layout keeps the texts out of line.
        table.SetPerformance(GetParam());
        table.AddField<TStringField>("Txt", 16);
        table.AddField<TIntegerField>("Int");
        table.AddField<TSmallintField>("Small");
        table.AddField<TWordField>("Word");
        table.AddField<TLargeintField>("Big");
        table.AddField<TFloatField>("Flt");
        table.AddField<TCurrencyField>("Cur");
        table.AddField<TBooleanField>("Flag");
        table.AddField<TDateField>("Day");
        table.AddField<TTimeField>("Time");
        table.AddField<TDateTimeField>("Stamp");
        table.Open();
        for (int i = 0; i < kRows; ++i) {
            AddRow();
        }
    }

    template <class T, std::size_t N> T Pick(const T (&values)[N]) { return values[rng() % N]; }
    bool Null() { return rng() % 5 == 0; }

    void AddRow() {
        static constexpr const char* texts[] = {
            "", "a", "A", "ab", "Ab", "b", "あ", "ア", "ｱ", "ａ", "亜", "あい", "ABCDEFGHIJKLMNOP"};
        static constexpr int ints[] = {std::numeric_limits<int>::min(), -2, -1, 0, 1, 7,
                                       std::numeric_limits<int>::max()};
        static constexpr int smalls[] = {-32768, -1, 0, 1, 32767};
        static constexpr int words[] = {0, 1, 255, 65535};
        static constexpr std::int64_t bigs[] = {
            std::numeric_limits<std::int64_t>::min(), -1, 0, 1, std::int64_t{1} << 40,
            std::numeric_limits<std::int64_t>::max()};
        static constexpr double floats[] = {-kInf, -1e300, -1.5, -5e-324, -0.0,
                                            0.0,   5e-324, 2.5,  1e300,   kInf};
        static constexpr double currencies[] = {-12.34, 0.0, 0.01, 99.99};
        static constexpr double days[] = {-700.0, 0.0, 1.0, 46000.0, 46001.0};
        static constexpr double times[] = {0.0, 0.25, 0.5, 0.99};
        static constexpr double stamps[] = {-700.75, -0.5, 0.0, 46000.25, 46000.5, 46001.0};

        table.Append();
        auto set = [&](const char* name, auto write) {
            if (!Null()) {
                write(table.FieldByName(name));
            }
        };
        set("Txt", [&](TField& f) { f.SetAsString(Pick(texts)); });
        set("Int", [&](TField& f) { f.SetAsInteger(Pick(ints)); });
        set("Small", [&](TField& f) { f.SetAsInteger(Pick(smalls)); });
        set("Word", [&](TField& f) { f.SetAsInteger(Pick(words)); });
        set("Big", [&](TField& f) { f.SetAsLargeInt(Pick(bigs)); });
        set("Flt", [&](TField& f) { f.SetAsFloat(Pick(floats)); });
        set("Cur", [&](TField& f) { f.SetAsFloat(Pick(currencies)); });
        set("Flag", [&](TField& f) { f.SetAsBoolean(rng() % 2 == 0); });
        set("Day", [&](TField& f) { f.SetAsDateTime(TDateTime(Pick(days))); });
        set("Time", [&](TField& f) { f.SetAsDateTime(TDateTime(Pick(times))); });
        set("Stamp", [&](TField& f) { f.SetAsDateTime(TDateTime(Pick(stamps))); });
        table.Post();
    }

    // One to three different fields, each with random option letters.
    std::string RandomFieldText() {
        std::vector<std::string> names(std::begin(kFields), std::end(kFields));
        std::shuffle(names.begin(), names.end(), rng);
        const int count = 1 + static_cast<int>(rng() % 3);
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += (i > 0 ? ";" : "") + names[static_cast<std::size_t>(i)] + Pick(kLetters);
        }
        return text;
    }

    // Records placed in an index (IndexPos >= 0) tie with each other, so their order is the
    // algorithm's; unplaced ones tie-break by slot. Some rounds mix both.
    void PlaceRecords(int percentPlaced) {
        for (int slot = 0; slot < table.Common().StoredCount(); ++slot) {
            if (TVaskRecord* record = table.Common().Slot(slot)) {
                record->IndexPos = static_cast<int>(rng() % 100) < percentPlaced ? slot : -1;
            }
        }
    }

    struct Sorted {
        std::vector<int> slots;
        bool prepared;
    };
    Sorted SortWith(const TVaskIndex& index, bool prepareKeys) {
        std::vector<TVaskRecord*> refs = index.References();
        TVaskIndexSorter sorter(index, table.Common(), prepareKeys);
        sorter.Sort(refs, 0, static_cast<int>(refs.size()) - 1);
        return {SlotsOf(refs), sorter.Prepared()};
    }
    static std::vector<int> SlotsOf(const std::vector<TVaskRecord*>& refs) {
        std::vector<int> slots;
        for (const TVaskRecord* r : refs) {
            slots.push_back(r->SlotNo);
        }
        return slots;
    }

    TVaskMemTable table;
    std::mt19937 rng{20240611};
};

TEST_P(PreparedKeysTest, SortsAsTheComparisonOfTheRecords) {
    constexpr TIndexOptions optionSets[] = {0, ixDescending, ixCaseInsensitive,
                                            ixDescending | ixCaseInsensitive};
    for (int round = 0; round < 120; ++round) {
        const std::string fieldText = RandomFieldText();
        const TIndexOptions options = Pick(optionSets);
        const int percentPlaced = round % 3 == 0 ? 0 : round % 3 == 1 ? 100 : 50;
        SCOPED_TRACE(fieldText + " options " + std::to_string(options) + " placed " +
                     std::to_string(percentPlaced));
        PlaceRecords(percentPlaced);
        TVaskIndex index(table, "Test", fieldText, options, false, false);
        index.LoadReferences();
        ASSERT_EQ(index.Count(), kRows);

        const Sorted prepared = SortWith(index, true);
        const Sorted plain = SortWith(index, false);
        ASSERT_TRUE(prepared.prepared);
        ASSERT_FALSE(plain.prepared);
        EXPECT_EQ(prepared.slots, plain.slots);

        // With no record placed the tie-break decides every tie, so any correct sort gives this
        // one order. A null key that skips its field (N) orders nothing and is left out.
        if (percentPlaced == 0 && fieldText.find('N') == std::string::npos) {
            std::vector<TVaskRecord*> refs = index.References();
            std::stable_sort(refs.begin(), refs.end(), [&](TVaskRecord* a, TVaskRecord* b) {
                return index.CompareInIndex(nullptr, a, false, true, b) < 0;
            });
            EXPECT_EQ(prepared.slots, SlotsOf(refs));
        }
    }
}

// A sort on fields and an index rebuild go through the same sorter.
TEST_P(PreparedKeysTest, SortByFieldsGivesThePlainOrder) {
    PlaceRecords(50);
    table.SortByFields("Stamp;Txt;Int", 3);
    ASSERT_NE(table.SortIndex(), nullptr);
    TVaskIndex reference(table, "Test", "Stamp;Txt;Int", ixDescending | ixCaseInsensitive, false,
                         false);
    reference.LoadReferences();
    EXPECT_EQ(SlotsOf(table.SortIndex()->References()), SortWith(reference, false).slots);
}

// Where no key can copy the comparison (a NaN equals every number, a partial text key stops at
// the key's length) the records are compared, and the order stays that of the comparison.
TEST_P(PreparedKeysTest, FallsBackWhereNoKeyCopiesTheComparison) {
    for (int slot = 0; slot < kRows; slot += 7) {
        table.First();
        table.MoveBy(slot);
        table.Edit();
        table.FieldByName("Flt").SetAsFloat(std::nan(""));
        table.Post();
    }
    for (const char* fieldText : {"Flt;Int", "Int;Flt:D", "Txt:P;Int"}) {
        SCOPED_TRACE(fieldText);
        PlaceRecords(50);
        TVaskIndex index(table, "Test", fieldText, 0, false, false);
        index.LoadReferences();
        const Sorted prepared = SortWith(index, true);
        EXPECT_FALSE(prepared.prepared);
        EXPECT_EQ(prepared.slots, SortWith(index, false).slots);
    }
}

INSTANTIATE_TEST_SUITE_P(VaskIndexSort, PreparedKeysTest,
                         ::testing::Values(TVaskPerformance::mtpfFast, TVaskPerformance::mtpfSmall),
                         [](const auto& info) {
                             return info.param == TVaskPerformance::mtpfFast ? "InLine"
                                                                             : "OutOfLine";
                         });

} // namespace
} // namespace kurofel
