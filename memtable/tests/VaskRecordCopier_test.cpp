/*
 * Checks that TVaskRecordCopier gives the same target rows as copying each field through its
 * value. It copies a source stored record into a target whose layout orders and sizes the same
 * fields differently. The first test fills a source with random rows, some values null, and builds
 * one target by values and one by copied records, then compares them field by field. The second
 * test edits, deletes and clears copied rows and refills the table to see the other rows keep
 * their memos. The third test shows the copier refusing pairs of another type, a narrower text, or
 * a different storage place.
 */
#include "memtable/dataset/DateTimeField.h"
#include "memtable/dataset/NumericField.h"
#include "memtable/dataset/StringField.h"
#include "memtable/records/VaskMemTable.h"
#include "memtable/records/VaskRecordCopier.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kurofel {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Num, Code and Title (in the record), When, Memo (wide: out of line).
void MakeSource(TVaskMemTable& table) {
    table.AddField<TIntegerField>("Num");
    table.AddField<TStringField>("Code", 8);
    table.AddField<TStringField>("Title", 40);
    table.AddField<TDateTimeField>("When");
    table.AddField<TStringField>("Memo", 300);
    table.Open();
}

// The same fields in another order, a wider title and memo, and one field of its own.
void MakeTarget(TVaskMemTable& table) {
    table.AddField<TStringField>("Extra", 20);
    table.AddField<TStringField>("Memo", 1024);
    table.AddField<TDateTimeField>("When");
    table.AddField<TStringField>("Title", 60);
    table.AddField<TStringField>("Code", 8);
    table.AddField<TIntegerField>("Num");
    table.Open();
}

// Each source field goes to the target field of the same name; the target's Extra field has no
// pair, so it stays null in both targets.
const Pairs kPairs = {
    {"Num", "Num"}, {"Code", "Code"}, {"Title", "Title"}, {"When", "When"}, {"Memo", "Memo"}};

// n is at most maxBytes / 2 and each step adds one or two bytes, so the text never exceeds
// maxBytes: for maxBytes 7, n is at most 3 and the text at most 6 bytes, within Code's width of 8.
std::string Text(std::mt19937& rng, int maxBytes) {
    // Double-byte characters and ASCII, the empty text included.
    std::string s;
    const int n = std::uniform_int_distribution<int>(0, maxBytes / 2)(rng);
    for (int i = 0; i < n; ++i) {
        if (rng() % 2 == 0) {
            s.push_back(static_cast<char>('a' + rng() % 26));
        } else {
            // The first byte falls in 0x88–0x8F and the second in 0x40–0x7E, so each such step
            // adds a two-byte pair.
            s.push_back(static_cast<char>(0x88 + rng() % 8));
            s.push_back(static_cast<char>(0x40 + rng() % 0x3F));
        }
    }
    return s;
}

TEST(VaskRecordCopier, CopiesTheSameRowsAsTheValuePath) {
    TVaskMemTable source;
    MakeSource(source);
    // A fixed seed makes the random rows the same on every run, so a failing row number can be
    // reproduced.
    std::mt19937 rng(24);
    for (int i = 0; i < 500; ++i) {
        source.Append();
        // About one value in five stays null.
        auto set = [&](const char* name, auto write) {
            if (rng() % 5 != 0) {
                write(source.FieldByName(name));
            }
        };
        set("Num", [&](TField& f) {
            f.SetAsInteger(std::uniform_int_distribution<int>(-1000000, 1000000)(rng));
        });
        set("Code", [&](TField& f) { f.SetAsString(Text(rng, 7)); });
        set("Title", [&](TField& f) { f.SetAsString(Text(rng, 39)); });
        set("When", [&](TField& f) { f.SetAsDateTime(TDateTime(40000 + rng() % 3000 + 0.25)); });
        set("Memo", [&](TField& f) { f.SetAsString(Text(rng, 299)); });
        source.Post();
    }

    TVaskMemTable byValue;
    TVaskMemTable byBytes;
    MakeTarget(byValue);
    MakeTarget(byBytes);
    // Built once from both layouts and the pairs and then reused for every row; Usable must hold
    // before Copy is called.
    const TVaskRecordCopier copier(source, byBytes, kPairs);
    ASSERT_TRUE(copier.Usable());
    for (source.First(); !source.Eof(); source.Next()) {
        byValue.Append();
        for (const auto& [from, to] : kPairs) {
            const TField& in = source.FieldByName(from);
            // The value path leaves a null source value unset, so the null stays null in the
            // target, just as the byte path must keep it.
            if (!in.IsNull()) {
                byValue.FieldByName(to).SetAsString(in.AsString());
            }
        }
        byValue.Post();
        byBytes.AppendStoredRecord(copier.Copy(source.CurrentStoredRecord()));
    }

    ASSERT_EQ(byBytes.RecordCount(), 500);
    byValue.First();
    byBytes.First();
    for (int row = 0; row < 500; ++row) {
        // Field(i) indexes the target layout, which is the same in both tables because both came
        // from MakeTarget.
        for (int i = 0; i < byValue.FieldCount(); ++i) {
            const TField& a = byValue.Field(i);
            const TField& b = byBytes.Field(i);
            ASSERT_EQ(a.IsNull(), b.IsNull()) << "row " << row << " " << a.FieldName();
            ASSERT_EQ(a.AsString(), b.AsString()) << "row " << row << " " << a.FieldName();
        }
        byValue.Next();
        byBytes.Next();
    }
    // The copies own their values: emptying the source leaves them whole.
    byBytes.Last();
    // The last row's memo is read before the source is emptied; moving First and then Last again
    // reloads the field from the copied record, which must still hold its own value.
    const std::string memo = byBytes.FieldByName("Memo").AsString();
    source.ClearRecords();
    byBytes.First();
    byBytes.Last();
    EXPECT_EQ(byBytes.FieldByName("Memo").AsString(), memo);
}

// Copied values live in the target's bulk memory: edits, deletes and a refill after emptying
// the table must each free or reuse them without disturbing the rows that stay.
TEST(VaskRecordCopier, CopiedRowsSurviveEditsDeletesAndARefill) {
    TVaskMemTable source;
    MakeSource(source);
    std::mt19937 rng(7);
    std::vector<std::string> memos;
    // Num equals the row's position, so memos[num] is the memo that row was given.
    for (int i = 0; i < 3000; ++i) {
        source.Append();
        source.FieldByName("Num").SetAsInteger(i);
        memos.push_back(Text(rng, 299));
        source.FieldByName("Memo").SetAsString(memos.back());
        source.Post();
    }
    TVaskMemTable target;
    MakeTarget(target);
    const TVaskRecordCopier copier(source, target, kPairs);
    ASSERT_TRUE(copier.Usable());
    // Copies every source row, in source order, into the target.
    const auto fill = [&] {
        for (source.First(); !source.Eof(); source.Next()) {
            target.AppendStoredRecord(copier.Copy(source.CurrentStoredRecord()));
        }
    };
    // Looks the expected memo up by Num rather than by position, because deleted rows leave gaps.
    const auto check = [&](const std::vector<std::string>& expected) {
        for (target.First(); !target.Eof(); target.Next()) {
            const int num = target.FieldByName("Num").AsInteger();
            ASSERT_EQ(target.FieldByName("Memo").AsString(),
                      expected[static_cast<std::size_t>(num)])
                << "row " << num;
        }
    };
    for (int round = 0; round < 2; ++round) {
        fill();
        std::vector<std::string> expected = memos;
        // Every third row gets a new memo, every seventh row goes.
        target.First();
        while (!target.Eof()) {
            const int num = target.FieldByName("Num").AsInteger();
            if (num % 7 == 0) {
                // No Next follows Delete: the loop goes on from the row where Delete leaves the
                // cursor.
                target.Delete();
                continue;
            }
            if (num % 3 == 0) {
                expected[static_cast<std::size_t>(num)] = Text(rng, 299);
                target.Edit();
                target.FieldByName("Memo").SetAsString(expected[static_cast<std::size_t>(num)]);
                target.Post();
            }
            target.Next();
        }
        // Nums 0 to 2999 that are multiples of 7 are 0, 7, …, 2996, which is 3000 / 7 + 1 = 429
        // rows, so 2571 remain.
        EXPECT_EQ(target.RecordCount(), 3000 - 3000 / 7 - 1);
        check(expected);
        // The second round refills a table that was emptied after edits and deletes, so the memory
        // that freed values held gets reused.
        target.ClearRecords();
        EXPECT_EQ(target.RecordCount(), 0);
    }
    // This last fill has no edits, so every memo must match the original list.
    fill();
    check(memos);
}

TEST(VaskRecordCopier, RefusesPairsWhoseBytesDoNotFit) {
    TVaskMemTable source;
    TVaskMemTable target;
    MakeSource(source);
    MakeTarget(target);
    // Each list holds one pair that the copier must refuse.
    const Pairs refused[] = {
        {{"Num", "Code"}},    // another type
        {{"Title", "Extra"}}, // a narrower text
        {{"Code", "Memo"}},   // in the record on one side, out of line on the other
    };
    for (const Pairs& pairs : refused) {
        SCOPED_TRACE(pairs[0].first + " -> " + pairs[0].second);
        EXPECT_FALSE(TVaskRecordCopier(source, target, pairs).Usable());
    }
}

} // namespace
} // namespace kurofel
