/*
 * Tests how TVaskMemTable's Locate and Lookup find the first record that matches one or several
 * key fields in the order currently shown. They cover case-insensitive and partial-key options,
 * filters, null versus empty text, keys cut to the field size, bad-key errors and a pending
 * insert. The sorted-table tests build their expected answer from a plain First/Next walk over the
 * same rows, so any index shortcut must agree with that walk. Locate moves the cursor and sets
 * Found. A miss leaves the cursor where it was, which many checks read back through CurrentNum.
 */
#include "memtable/dataset/DatabaseError.h"
#include "memtable/records/VaskMemTable.h"
#include "memtable/tests/MemTableFixture.h"
#include "platform/CompareText.h"
#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kurofel {
namespace {

using test::AppendRow;
using test::MakeNameNumTable;

// Num is unique in every table built in this file, so reading it tells which row Locate or Lookup
// landed on.
int CurrentNum(TVaskMemTable& table) {
    return table.FieldByName("Num").AsInteger();
}

// Rows (Name, Num): b 1, a 2, b 3, A 4, abc 5.
void MakeRows(TVaskMemTable& table) {
    MakeNameNumTable(table);
    // The two b rows and the case twins a/A give Locate more than one candidate, so the
    // first-in-order rule and the case option both show in the results.
    AppendRow(table, "b", 1);
    AppendRow(table, "a", 2);
    AppendRow(table, "b", 3);
    AppendRow(table, "A", 4);
    AppendRow(table, "abc", 5);
}

TEST(VaskLocate, FindsTheFirstMatchInTheCurrentOrder) {
    TVaskMemTable table;
    MakeRows(table);
    // In row order the first b is Num 1, at position 0, which LocateRecordPosition also reports.
    EXPECT_TRUE(table.Locate("Name", Variant("b"), 0));
    EXPECT_TRUE(table.Found());
    EXPECT_EQ(CurrentNum(table), 1);
    EXPECT_EQ(table.LocateRecordPosition("Name", Variant("b"), 0), 0);

    // Descending by Num, the order is 5, 4, 3, 2, 1, so the first b shown is now Num 3 rather than
    // 1.
    table.SortByFields("Num", 1); // descending
    EXPECT_TRUE(table.Locate("Name", Variant("b"), 0));
    EXPECT_EQ(CurrentNum(table), 3);

    table.SortByFields("Name", 0); // sorted on the key itself: the index's own search
    EXPECT_TRUE(table.Locate("Name", Variant("b"), 0));
    // Of the two tied b rows the test expects Num 1, the earlier row, so the index search must
    // return the first of equal keys.
    EXPECT_EQ(CurrentNum(table), 1);
    // Num is not the sort key here, so this search cannot use the Name order and must still reach
    // row 4, whose Name is A.
    EXPECT_TRUE(table.Locate("Num", Variant(4), 0));
    EXPECT_EQ(table.FieldByName("Name").AsString(), "A");
}

TEST(VaskLocate, OptionsAndSeveralKeyFields) {
    TVaskMemTable table;
    MakeRows(table);
    // num 0 marks a miss. Case-insensitive A reaches a (Num 2) because a comes before A in row
    // order. Partial ab reaches abc (5). The text 5 matches the integer Num 5. Name;Num takes one
    // array element per field, in that order.
    struct Case {
        const char* fields;
        Variant values;
        TLocateOptions options;
        int num; // 0: not found
    } cases[] = {
        {"Name", Variant("A"), 0, 4},
        {"Name", Variant("A"), loCaseInsensitive, 2},
        {"Name", Variant("ab"), 0, 0},
        {"Name", Variant("ab"), loPartialKey, 5},
        {"Name", Variant("AB"), loPartialKey | loCaseInsensitive, 5},
        {"Name;Num", Variant::Array({Variant("b"), Variant(3)}), 0, 3},
        {"Name;Num", Variant::Array({Variant("b"), Variant(2)}), 0, 0},
        {"Num", Variant("5"), 0, 5},
        {"Name", Variant("zzz"), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        // First resets the cursor to Num 1, so a miss can be checked as the cursor staying on 1,
        // whatever the previous case found.
        table.First();
        EXPECT_EQ(table.Locate(c.fields, c.values, c.options), c.num != 0);
        EXPECT_EQ(CurrentNum(table), c.num != 0 ? c.num : 1); // not found: the cursor stays
    }
}

// Above 20 records a sorted index answers by binary search; it may do so only when it is
// ordered as the search compares. Every record is looked for under every pair of sort and
// search options, and the answer must be the first match in the shown order.
TEST(VaskLocate, ASortedTableFindsEveryRecordWhateverTheOptionsOfSortAndSearch) {
    TVaskMemTable table;
    MakeNameNumTable(table);
    // Case variants, exact twins (lower case twice) and prefixes of one another.
    const char* stems[] = {"x", "xy", "xyz", "m", "mn", "q", "qr", "b", "bc", "k"};
    // Block i/10 chooses the form: 0 and 3 lower case, 1 all upper, 2 first letter upper. For
    // example, i=4 and i=34 are both mn, i=14 is MN and i=24 is Mn. The 40 rows exceed the 20 that
    // bring in binary search.
    for (int i = 0; i < 40; ++i) {
        std::string name = stems[i % 10];
        if (i / 10 == 1) {
            std::transform(name.begin(), name.end(), name.begin(), ::toupper);
        } else if (i / 10 == 2) {
            name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        }
        AppendRow(table, name, i);
    }
    // The lowercasing mirrors loCaseInsensitive for these ASCII names, so the expected match uses
    // the same equality the search is asked for.
    const auto fold = [](std::string text, bool ignoreCase) {
        if (ignoreCase) {
            std::transform(text.begin(), text.end(), text.begin(), ::tolower);
        }
        return text;
    };
    struct Sort {
        const char* fields;
        // The Num sorts give an order unrelated to Name, so the Name search cannot take the sort
        // as its own ordering.
        unsigned options; // bit 0 descending, bit 1 case-insensitive
    } sorts[] = {{"", 0},     {"Name", 0}, {"Name", 1}, {"Name", 2},
                 {"Name", 3}, {"Num", 0},  {"Num", 1}};
    const TLocateOptions searches[] = {0, loCaseInsensitive, loPartialKey,
                                       loCaseInsensitive | loPartialKey};
    for (const Sort& sort : sorts) {
        table.SortByFields(sort.fields, sort.options);
        // Expected answers come from this captured order, not from the table, so an index that
        // reorders matches is caught.
        std::vector<std::pair<std::string, int>> shown; // (Name, Num) in the current order
        for (table.First(); !table.Eof(); table.Next()) {
            shown.emplace_back(table.FieldByName("Name").AsString(), CurrentNum(table));
        }
        for (const TLocateOptions options : searches) {
            const bool ignoreCase = options & loCaseInsensitive;
            for (const auto& [name, num] : shown) {
                SCOPED_TRACE(std::string(sort.fields) + " " + std::to_string(sort.options) +
                             ", options " + std::to_string(options) + ", key " + name);
                const std::string key = fold(name, ignoreCase);
                // The key's own row always matches itself, so expected never stays -1 and the
                // search below must succeed.
                int expected = -1;
                for (const auto& [other, otherNum] : shown) {
                    const std::string value = fold(other, ignoreCase);
                    // For example, the partial key x also matches xy and xyz, and case-insensitive
                    // x also matches X; the first such row in shown wins.
                    if ((options & loPartialKey) ? value.starts_with(key) : value == key) {
                        expected = otherNum;
                        break;
                    }
                }
                ASSERT_TRUE(table.Locate("Name", Variant(name), options));
                EXPECT_EQ(CurrentNum(table), expected);
            }
        }
        // Each row is also looked up by its integer Num under the same sort, so every row must be
        // reachable through the integer path too.
        for (const auto& [name, num] : shown) {
            ASSERT_TRUE(table.Locate("Num", Variant(num), 0)) << sort.fields << num;
            EXPECT_EQ(CurrentNum(table), num);
        }
    }
}

// Titles of a few pieces, many sharing a long beginning (so that their sort keys agree well past
// the first bytes), with exact twins and near twins in case, width, kana type and the NEC and
// IBM codes of one character.
std::string RandomTitle(std::mt19937& random) {
    static const std::vector<std::string> pieces = {"a",
                                                    "A",
                                                    "ａ",
                                                    "Ａ",
                                                    "ｶ",
                                                    "カ",
                                                    "か",
                                                    "ガ",
                                                    "ka",
                                                    "KA",
                                                    "1",
                                                    "１",
                                                    "ー",
                                                    test::Hex("8754"),
                                                    test::Hex("FA4A"),
                                                    "x",
                                                    "漢",
                                                    "字"};
    // About half the titles carry the shared prefix, so their sort keys tie for many bytes before
    // differing.
    std::string title = random() % 2 == 0 ? "長い共通の書名" : "";
    // One to three pieces follow the prefix, giving both twins and titles that are prefixes of
    // others.
    for (unsigned n = 1 + random() % 3; n > 0; --n) {
        title += pieces[random() % pieces.size()];
    }
    return title;
}

TEST(VaskLocate, ASortedTableAnswersAsAPlainScanThroughRandomChanges) {
    TVaskMemTable table;
    table.AddField<TStringField>("Name", 24);
    table.AddField<TIntegerField>("Num");
    table.Open();
    // The filter hides every Num divisible by 3. It is only switched on in some rounds below.
    table.OnFilterRecord = [](TDataSet& ds, bool& accept) {
        accept = ds.FieldByName("Num").AsInteger() % 3 != 0;
    };
    std::mt19937 random(20261214);
    int next = 0;
    const auto append = [&] {
        table.Append();
        // About one row in 25 keeps a null Name, which the reference scan skips and Locate must
        // skip as well.
        if (random() % 25 != 0) {
            table.FieldByName("Name").SetAsString(RandomTitle(random));
        }
        table.FieldByName("Num").SetAsInteger(next++);
        table.Post();
    };
    // The first Locate of the plain scan: the first row shown in the current order whose
    // name matches, the key cut to the field as the table cuts it.
    const auto scan = [&](const std::string& key, TLocateOptions options) {
        const bool ignoreCase = options & loCaseInsensitive;
        for (table.First(); !table.Eof(); table.Next()) {
            TField& name = table.FieldByName("Name");
            if (name.IsNull()) {
                continue;
            }
            std::string value = name.AsString();
            // For a partial key the stored value is cut to the key's length, so a prefix test
            // becomes an equality test under the same locale comparison.
            if ((options & loPartialKey) && value.size() > key.size()) {
                value.resize(key.size());
            }
            if (LocaleEqual(value, key, ignoreCase)) {
                return CurrentNum(table);
            }
        }
        return -1;
    };
    // All four combinations of the descending and case-insensitive sort bits on Name are tried in
    // turn.
    for (unsigned sortOptions = 0; sortOptions < 4; ++sortOptions) {
        table.SetFiltered(false);
        while (table.RecordCount() < 150) {
            append();
        }
        // Sorting after the top-up builds the index once; later changes must then be kept in order
        // incrementally.
        table.SortByFields("Name", sortOptions);
        for (int round = 0; round < 12; ++round) {
            // Inserts, edits and deletes carried into the sorted index one by one.
            for (int change = 0; change < 8; ++change) {
                const unsigned action = random() % 3;
                if (action == 0) {
                    append();
                    continue;
                }
                // A Num already deleted, or hidden by a filter left on from the previous round, is
                // not found, and that change is skipped.
                table.Locate("Num", Variant(static_cast<int>(random() % next)), 0);
                if (!table.Found()) {
                    continue;
                }
                if (action == 1) {
                    table.Edit();
                    table.FieldByName("Name").SetAsString(RandomTitle(random));
                    table.Post();
                } else {
                    table.Delete();
                }
            }
            // The filter is on in rounds 2, 5, 8 and 11, so Locate's answers are checked both with
            // and without hidden rows.
            table.SetFiltered(round % 3 == 2);
            std::vector<std::string> keys;
            // Up to 20 keys come from names in the table, about one row in four, so most of them
            // must be found.
            for (table.First(); !table.Eof() && keys.size() < 20; table.Next()) {
                if (random() % 4 == 0 && !table.FieldByName("Name").IsNull()) {
                    keys.push_back(table.FieldByName("Name").AsString());
                }
            }
            for (int k = 0; k < 10; ++k) {
                keys.push_back(RandomTitle(random));
            }
            // keys.front() exists because ten titles were just added. Half of its bytes gives a
            // key aimed at partial matching.
            keys.push_back(keys.front().substr(0, keys.front().size() / 2));
            for (const std::string& key : keys) {
                for (const TLocateOptions options :
                     {TLocateOptions{0}, loCaseInsensitive, loPartialKey,
                      TLocateOptions(loCaseInsensitive | loPartialKey)}) {
                    SCOPED_TRACE(test::ShowBytes(key) + ", sort " + std::to_string(sortOptions) +
                                 ", options " + std::to_string(options));
                    // The scan moves the cursor itself, so Locate starts from wherever the scan
                    // stopped and must not depend on that position.
                    const int expected = scan(key, options);
                    ASSERT_EQ(table.Locate("Name", Variant(key), options), expected >= 0);
                    if (expected >= 0) {
                        EXPECT_EQ(CurrentNum(table), expected);
                    }
                }
            }
        }
    }
}

TEST(VaskLocate, HonoursTheFilterAndLeavesTheCursorWhenNothingMatches) {
    TVaskMemTable table;
    MakeRows(table);
    table.OnFilterRecord = [](TDataSet& ds, bool& accept) {
        // Only b 3, A 4 and abc 5 stay visible.
        accept = ds.FieldByName("Num").AsInteger() != 1 && ds.FieldByName("Num").AsInteger() != 2;
    };
    table.SetFiltered(true);
    // The cursor is placed on a visible row so that a later miss can be seen leaving it in place.
    table.Locate("Num", Variant(4), 0);
    // b 1 is hidden, so the first visible b is Num 3.
    EXPECT_TRUE(table.Locate("Name", Variant("b"), 0));
    EXPECT_EQ(CurrentNum(table), 3);
    // a is Num 2, which the filter hides, so this is a miss and the cursor stays on 3.
    EXPECT_FALSE(table.Locate("Name", Variant("a"), 0));
    EXPECT_FALSE(table.Found());
    EXPECT_EQ(CurrentNum(table), 3);

    // Clearing the event leaves the filter expression as the only rule, and that expression hides
    // Num 1 again.
    table.OnFilterRecord = nullptr;
    table.SetFilter("Num<>1");
    EXPECT_FALSE(table.Locate("Num", Variant(1), 0));
    EXPECT_TRUE(table.Locate("Name", Variant("b"), 0));
    EXPECT_EQ(CurrentNum(table), 3);
}

TEST(VaskLocate, KeysAreCutToTheFieldOnACharacterBoundary) {
    TVaskMemTable table;
    table.AddField<TStringField>("Name", 5);
    table.AddField<TIntegerField>("Num");
    table.Open();
    AppendRow(table, "abcde", 1);
    AppendRow(table, "あい", 2);
    // The 5-byte field cuts the key to abcde, which equals row 1.
    EXPECT_TRUE(table.Locate("Name", Variant("abcdeXYZ"), 0));
    EXPECT_EQ(CurrentNum(table), 1);
    // Five bytes would split う: the key keeps the two whole characters.
    EXPECT_TRUE(table.Locate("Name", Variant("あいう"), 0));
    EXPECT_EQ(CurrentNum(table), 2);
}

TEST(VaskLocate, EmptyTextMatchesEmptyTextAndNullMatchesNull) {
    TVaskMemTable table;
    MakeNameNumTable(table);
    // Row 1 holds a null Name and row 2 holds empty text. Locate must keep them apart both in row
    // order and once sorted.
    table.Append();
    table.FieldByName("Num").SetAsInteger(1); // Name null
    table.Post();
    AppendRow(table, "", 2);
    for (int pass = 0; pass < 2; ++pass) { // row order, then sorted on the key
        EXPECT_TRUE(table.Locate("Name", Variant(""), 0));
        EXPECT_EQ(CurrentNum(table), 2);
        EXPECT_TRUE(table.Locate("Name", Variant::Null(), 0));
        EXPECT_EQ(CurrentNum(table), 1);
        // The second pass repeats the same checks through the sorted index on Name.
        table.SortByFields("Name", 0);
    }
}

TEST(VaskLocate, LookupReadsTheMatchWithoutMoving) {
    TVaskMemTable table;
    table.AddField<TStringField>("Name", 10);
    table.AddField<TIntegerField>("Num");
    table.CreateField("Twice", ftInteger, 0, fkCalculated);
    table.OnCalcFields = [](TDataSet& ds) {
        ds.FieldByName("Twice").SetAsInteger(ds.FieldByName("Num").AsInteger() * 2);
    };
    table.Open();
    AppendRow(table, "a", 1);
    AppendRow(table, "b", 7);
    // Lookup starts and must end on Num 1, the row checked at the end of the test.
    table.First();
    const Variant one = table.Lookup("Name", Variant("b"), "Num");
    EXPECT_EQ(one.AsInteger(), 7);
    EXPECT_TRUE(table.Found());
    // The result fields, separated with a space after the semicolon, come back as an array in the
    // order listed, with the calculated Twice (7*2=14) computed for the match.
    const Variant both = table.Lookup("Name", Variant("b"), "Twice; Name");
    ASSERT_EQ(both.Elements().size(), 2u);
    EXPECT_EQ(both.Elements()[0].AsInteger(), 14);
    EXPECT_EQ(both.Elements()[1].AsString(), "b");
    // A miss gives an empty Variant and clears Found.
    EXPECT_TRUE(table.Lookup("Name", Variant("x"), "Num").IsEmpty());
    EXPECT_FALSE(table.Found());
    EXPECT_EQ(CurrentNum(table), 1);
    // Twice shows 2 for the current row, so after the lookup the calculated fields again show the
    // cursor's record.
    EXPECT_EQ(table.FieldByName("Twice").AsInteger(), 2);
}

TEST(VaskLocate, BadKeysRaiseTheirMessages) {
    TVaskMemTable table;
    MakeRows(table);
    // The first three cases are a nested array, fewer values than fields given as a scalar or as a
    // short array, and an empty field list. Each must throw its exact message.
    struct Case {
        const char* fields;
        Variant values;
        const char* message;
    } cases[] = {
        {"Name", Variant::Array({Variant::Array({Variant("a")})}),
         "Values variant array has invalid dimension count"},
        {"Name;Num", Variant("a"), "More fields than values"},
        {"Name;Num", Variant::Array({Variant("a")}), "More fields than values"},
        {"", Variant("a"), "There must be at least one field"},
    };
    for (const Case& c : cases) {
        try {
            table.Locate(c.fields, c.values, 0);
            // Reaching this line means Locate returned instead of throwing, which is recorded as a
            // failure.
            ADD_FAILURE() << c.message;
        } catch (const EMemTableError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // An unknown field name is expected to raise EDatabaseError.
    EXPECT_THROW(table.Locate("Nothing", Variant("a"), 0), EDatabaseError);
}

TEST(VaskLocate, APendingChangeIsSettledFirst) {
    TVaskMemTable table;
    MakeRows(table);
    // The insert is left unposted. Locate must post it first, so the new row is found and the
    // count reaches 6.
    table.Append();
    table.FieldByName("Name").SetAsString("new");
    table.FieldByName("Num").SetAsInteger(9);
    EXPECT_TRUE(table.Locate("Name", Variant("new"), 0)); // the modified insert was posted
    EXPECT_EQ(CurrentNum(table), 9);
    EXPECT_EQ(table.RecordCount(), 6);
}

} // namespace
} // namespace kurofel
