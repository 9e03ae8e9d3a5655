/*
 * Tests the shared record store behind TVaskMemTable: slot and serial numbering, the serial limit,
 * and comparison of field values and multi-field keys. It also covers the parts of the locale
 * identifier, layout checks at Open, text size bounds, the bookmark area, out-of-line text blocks
 * with optional compression, and the record pool and text arena that supply memory. The fixture
 * builds a Name/Num table, and Stored() creates a record, sets its Name key and stores it, so slot
 * and serial numbers follow the order of Stored() calls. Most other tests build their own table,
 * since the layout is fixed when the table opens.
 */
#include "memtable/records/VaskCommon.h"
#include "memtable/records/VaskRecordPool.h"
#include "memtable/records/VaskTextArena.h"

#include "memtable/dataset/BooleanField.h"
#include "memtable/dataset/DatabaseError.h"
#include "memtable/tests/MemTableFixture.h"
#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace kurofel {

// Moves the serial counter near its end without storing two billion records.
struct TVaskCommonTestAccess {
    // Writes the private counter directly, so the next stored record takes this value as its
    // serial.
    static void SetSerialCounter(TVaskCommon& store, std::int32_t value) {
        store.serialCounter_ = value;
    }
};

namespace {

using test::Hex;

class VaskCommonTest : public ::testing::Test {
protected:
    void SetUp() override { test::MakeNameNumTable(table); }

    // Creates a record, gives it a Name key and stores it; the store assigns its slot and serial
    // numbers.
    TVaskRecord* Stored(const std::string& name = "x") {
        TVaskRecord* record = Store().NewRecord();
        table.SetKeyField(table.FieldByName("Name"), record, Variant(name));
        Store().StoreRecord(record);
        return record;
    }
    TVaskCommon& Store() { return table.Common(); }

    TVaskMemTable table;
};

TEST_F(VaskCommonTest, SlotsOfRemovedRecordsAreReusedLastFreedFirst) {
    std::vector<TVaskRecord*> records;
    for (int i = 0; i < 6; ++i) {
        records.push_back(Stored());
        // On a fresh store, slot and serial both count up from 0 in the order of storing.
        EXPECT_EQ(records.back()->SlotNo, i);
        EXPECT_EQ(records.back()->SerialNo, i);
    }
    Store().UnstoreRecord(records[3]);
    // Unstoring empties the slot, but StoredCount still reports 6.
    EXPECT_EQ(Store().StoredCount(), 6);
    EXPECT_EQ(Store().Slot(3), nullptr);
    Store().UnstoreRecord(records[1]);

    // Slot 1, freed last, is reused first, then slot 3, and only then a new slot 6. Serials keep
    // counting at 6, 7 and 8 and are never reused.
    const struct { int slot, serial; } expected[] = {{1, 6}, {3, 7}, {6, 8}};
    for (const auto& e : expected) {
        const TVaskRecord* record = Stored();
        EXPECT_EQ(record->SlotNo, e.slot);
        EXPECT_EQ(record->SerialNo, e.serial);
        EXPECT_EQ(record->InStore, 1);
    }
}

TEST_F(VaskCommonTest, TheBookmarkCounterLimitRefusesTheRecordAndEmptyingRestartsCounters) {
    // Storing at serial 2147483598 still works; the next serial, 2147483599, is refused with the
    // message below.
    TVaskCommonTestAccess::SetSerialCounter(Store(), 2147483598);
    EXPECT_EQ(Stored()->SerialNo, 2147483598);
    TVaskRecord* refused = Store().NewRecord();
    try {
        Store().StoreRecord(refused);
        ADD_FAILURE() << "no error";
    } catch (const EMemTableError& e) {
        EXPECT_STREQ(e.what(), "Bookmark counter is out of range. Please close and reopen table.");
    }
    // The refused record takes no slot (SlotNo stays -1), and the caller must dispose of it.
    EXPECT_EQ(Store().StoredCount(), 1);
    EXPECT_EQ(refused->SlotNo, -1);
    Store().DisposeRecord(refused, true, true);

    // Emptying the store restarts both counters, so the next record again gets slot 0 and serial
    // 0.
    Store().EmptyStore();
    const TVaskRecord* first = Stored();
    EXPECT_EQ(first->SlotNo, 0);
    EXPECT_EQ(first->SerialNo, 0);
}

TEST_F(VaskCommonTest, ComparesTextsByTheLocaleUnderTheirOptions) {
    const TField& name = table.FieldByName("Name");
    const int size = name.Size();
    const struct {
        std::string key, other;
        TVaskCompareOptions options;
        int sign;
        bool full;
    } cases[] = {
        {"ABC", "abc", 0, 1, true},
        {"ABC", "abc", mtcoCaseInsensitive, 0, true},
        {"Ａ", "A", mtcoCaseInsensitive, 1, true},  // width stays distinguished
        {"ア", "あ", mtcoCaseInsensitive, 1, true}, // and kana type
        {Hex("87 54"), Hex("FA 4A"), 0, 0, true},   // duplicate codes are the same character
        {"abc", "abcd", mtcoPartialKey, 0, false},
        {"abcd", "abc", mtcoPartialKey, 1, true},
        {"ab", "ac", mtcoPartialKey, -1, true},
        {"a", "b", mtcoDescending, 1, true},
        {"B", "a", 0, 1, true},                 // the locale puts a before B
        {"B", "a", mtcoIgnoreLocale, -1, true}, // bytes put B (42) before a (61)
        {"abc", "ABC", mtcoIgnoreLocale | mtcoCaseInsensitive, 0, true},
        // Only single-byte letters fold: the second byte 61 of 83 61 is no letter.
        {Hex("83 41"), Hex("83 61"), mtcoIgnoreLocale | mtcoCaseInsensitive, -1, true},
        {"", "a", 0, -1, true},
    };
    for (const auto& c : cases) {
        // Both buffers are zero-filled to the field size plus one, so every text ends with a NUL
        // and shorter texts are padded.
        std::vector<char> key(static_cast<std::size_t>(size) + 1, 0);
        std::vector<char> other(static_cast<std::size_t>(size) + 1, 0);
        std::memcpy(key.data(), c.key.data(), c.key.size());
        std::memcpy(other.data(), c.other.data(), c.other.size());
        bool full = true;
        const int result =
            Store().CompareFieldValues(key.data(), other.data(), ftString, size, full, c.options);
        const std::string shown = test::ShowBytes(c.key) + " / " + test::ShowBytes(c.other);
        // Only the sign of the result is checked, reduced to -1, 0 or 1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << shown;
        EXPECT_EQ(full, c.full) << shown;
    }
}

TEST_F(VaskCommonTest, NumbersDatesAndBooleansCompareByValue) {
    auto compare = [&](TFieldType type, auto a, auto b) {
        bool full = true;
        // Passes the addresses of the raw values with size 0, so each type reads its own width
        // through the pointer.
        return Store().CompareFieldValues(&a, &b, type, 0, full, 0);
    };
    EXPECT_LT(compare(ftInteger, std::int32_t{-5}, std::int32_t{3}), 0);
    EXPECT_GT(compare(ftInteger, INT32_MAX, INT32_MIN), 0);
    EXPECT_LT(compare(ftSmallint, std::int16_t{-1}, std::int16_t{1}), 0);
    EXPECT_GT(compare(ftWord, std::uint16_t{65535}, std::uint16_t{1}), 0);
    EXPECT_GT(compare(ftLargeint, std::int64_t{1} << 40, std::int64_t{-1}), 0);
    EXPECT_LT(compare(ftFloat, 1.25, 1.5), 0);
    EXPECT_EQ(compare(ftDateTime, 5.0, 5.0), 0);
    EXPECT_LT(compare(ftBoolean, std::uint16_t{0}, std::uint16_t{7}), 0);
    // Booleans compare by truth, not by the stored number: 1 and 7 are equal, and 0 sorts before
    // both.
    EXPECT_EQ(compare(ftBoolean, std::uint16_t{1}, std::uint16_t{7}), 0);
    EXPECT_LT(compare(ftDate, std::int32_t{693594}, std::int32_t{693595}), 0);
    // ftBytes values always compare equal.
    EXPECT_EQ(compare(ftBytes, 1, 2), 0); // never ordered
}

TEST_F(VaskCommonTest, KeysCompareFieldByFieldWithNullsFirst) {
    TVaskFieldList list;
    table.BuildFieldList(list, "Name;Num");
    // Builds an unstored record with each key set either to the given value or to null; the loop
    // disposes of both records after each case.
    auto record = [&](std::optional<std::string> name, std::optional<int> num) {
        TVaskRecord* r = Store().NewRecord();
        table.SetKeyField(table.FieldByName("Name"), r, name ? Variant(*name) : Variant::Null());
        table.SetKeyField(table.FieldByName("Num"), r, num ? Variant(*num) : Variant::Null());
        return r;
    };
    const struct {
        std::optional<std::string> aName;
        std::optional<int> aNum;
        std::optional<std::string> bName;
        std::optional<int> bNum;
        bool partial, ignoreNull;
        int sign;
    } cases[] = {
        {"a", 1, "a", 2, false, false, -1},
        {"b", 1, "a", 2, false, false, 1},
        {std::nullopt, 1, "a", 1, false, false, -1}, // a null orders before any value
        {"a", 1, std::nullopt, 1, false, false, 1},
        {std::nullopt, 1, std::nullopt, 1, false, false, 0},
        {std::nullopt, 1, "a", 1, false, true, 0}, // an ignored null key matches
        {"", 1, std::nullopt, 1, false, true, 1},  // empty text is a value, not null
        {"ab", 9, "abc", 1, true, false, 0},       // a cut text stops the comparison
        {"abc", 9, "abc", 1, true, false, 1},
    };
    for (const auto& c : cases) {
        TVaskRecord* a = record(c.aName, c.aNum);
        TVaskRecord* b = record(c.bName, c.bNum);
        // Compares Name and then Num, starting at field 0. With partial set, a text cut short ends
        // the comparison before Num, so in the "ab"/"abc" case 9 against 1 is never compared.
        const int result = Store().CompareKeys(list, 0, c.partial, c.ignoreNull, a, b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign)
            << c.aName.value_or("null") << "," << c.aNum.value_or(-99) << " / "
            << c.bName.value_or("null") << "," << c.bNum.value_or(-99);
        Store().DisposeRecord(a, true, false);
        Store().DisposeRecord(b, true, false);
    }
    TVaskRecord* a = record("a", 1);
    TVaskRecord* b = record("a", 2);
    EXPECT_EQ(Store().CompareKeys(list, 1, false, false, a, b), 0); // the first field only
    // A missing second record compares as equal.
    EXPECT_EQ(Store().CompareKeys(list, 0, false, false, a, nullptr), 0);
    Store().DisposeRecord(a, true, false);
    Store().DisposeRecord(b, true, false);
}

TEST(VaskCommon, LocaleIdentifierIsMadeOfItsParts) {
    TVaskMemTable table;
    // The default identifier 1024 splits into language 0, sublanguage 1 and sort 0.
    EXPECT_EQ(table.LocaleID(), 1024);
    EXPECT_EQ(table.LanguageID(), 0);
    EXPECT_EQ(table.SubLanguageID(), 1);
    EXPECT_EQ(table.SortID(), 0);
    // 0x50411 >> 16 gives sort 5, and the low part gives sublanguage 1 and language 0x11.
    // SetLanguageID then replaces only the language part, which gives 0x50412.
    table.SetLocaleID(0x50411);
    EXPECT_EQ(table.SortID(), 5);
    EXPECT_EQ(table.SubLanguageID(), 1);
    EXPECT_EQ(table.LanguageID(), 0x11);
    table.SetLanguageID(0x12);
    EXPECT_EQ(table.LocaleID(), 0x50412);
}

TEST(VaskCommon, LayoutRefusesMissingAndUnsupportedDefinitions) {
    const struct {
        std::function<void(TVaskMemTable&)> define;
        const char* message;
    } cases[] = {
        {[](TVaskMemTable&) {}, "There must be at least one field"},
        {[](TVaskMemTable& t) { t.FieldDefs().Add("W", ftWideString, 10); },
         "Fielddef W (W) Datatype 24 not supported.)"},
        {[](TVaskMemTable& t) { t.FieldDefs().Add("B", ftBCD); },
         "項目 'B' の型 BCD は使用できません"},
        {[](TVaskMemTable& t) { t.FieldDefs().Add("V", ftVarBytes, 8); },
         "項目 'V' の型 VarBytes は使用できません"},
    };
    // Each case uses a fresh table. Open must throw EDatabaseError with the exact text and leave
    // the table inactive with no fields created.
    for (const auto& c : cases) {
        TVaskMemTable table;
        c.define(table);
        try {
            table.Open();
            ADD_FAILURE() << "opened: " << c.message;
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_FALSE(table.Active());
        EXPECT_EQ(table.FieldCount(), 0);
    }
}

TEST(VaskCommon, TextSizesAreBounded) {
    TVaskMemTable table;
    // Sizes below 1 and above 8192 are refused, both for field definitions and for fields added
    // directly.
    for (int size : {0, -1, 8193}) {
        EXPECT_THROW(table.FieldDefs().Add("T", ftString, size), EDatabaseError) << size;
        EXPECT_THROW(table.AddField<TStringField>("T", size), EDatabaseError) << size;
    }
    table.FieldDefs().Add("T", ftString, 8192);
    table.Open();
    table.Append();
    // A longer value is cut to the field size of 8192 instead of being refused.
    table.FieldByName("T").SetAsString(std::string(9000, 'x'));
    EXPECT_EQ(table.FieldByName("T").AsString().size(), 8192u);
}

TEST(VaskCommon, AttachMaxCountGrowsTheBookmarkAreaOnlyWhileClosed) {
    TVaskMemTable table;
    table.AddField<TIntegerField>("Num");
    try {
        // A count of 0 is refused as an invalid argument, even while the table is closed.
        table.SetAttachMaxCount(0);
        ADD_FAILURE();
    } catch (const EMemTableError& e) {
        EXPECT_STREQ(e.what(), "Invalid argument.");
    }
    table.Open();
    const int oneTable = table.Common().RecordSize();
    try {
        table.SetAttachMaxCount(3);
        ADD_FAILURE();
    } catch (const EMemTableError& e) {
        EXPECT_STREQ(e.what(), "Table must be closed for this operation.");
    }
    // Standalone mode, like the count, can only be switched while the table is closed.
    EXPECT_THROW(table.SetStandalone(true), EMemTableError);
    table.Close();
    table.SetAttachMaxCount(3);
    table.SetStandalone(true);
    table.Open();
    // With the count at 3, each record carries 2 * 16 more bytes than in the first opening.
    EXPECT_EQ(table.Common().RecordSize(), oneTable + 2 * 16);
    table.Append();
    table.FieldByName("Num").SetAsInteger(5);
    table.Post();
    EXPECT_EQ(table.RecordCount(), 1);
    EXPECT_TRUE(table.BookmarkValid(table.GetBookmark()));
}

// Long texts kept in blocks of their own read, compare and move like in-line ones.
class OutOfLineTest : public ::testing::TestWithParam<TVaskPerformance> {};

TEST_P(OutOfLineTest, ValuesLiveInBlocksOfTheirOwn) {
    TVaskMemTable table;
    table.SetPerformance(GetParam());
    table.AddField<TStringField>("Short", 12);
    table.AddField<TStringField>("Long", 40);
    table.AddField<TIntegerField>("Num");
    table.IndexDefs().Add("ByLong", "Long");
    int compressed = 0;
    // Compression events are set only for the small layout; the balanced run keeps its blocks as
    // written.
    if (GetParam() == TVaskPerformance::mtpfSmall) {
        // Blocks are kept reversed, which only a matching decompression undoes.
        table.OnCompressField = [&](TVaskMemTable&, TField&, const std::uint8_t* buffer, int& size,
                                    std::vector<std::uint8_t>& result) {
            ++compressed;
            // The compressed form is the value's bytes up to its NUL, reversed. size is set to
            // that length so that decompression gets it back.
            result.assign(buffer, buffer + std::strlen(reinterpret_cast<const char*>(buffer)));
            std::reverse(result.begin(), result.end());
            size = static_cast<int>(result.size());
        };
        table.OnDecompressField = [](TVaskMemTable&, TField&, const std::uint8_t* buffer, int& size,
                                     std::vector<std::uint8_t>& result) {
            // Decompression reverses the given size bytes again, which restores the text.
            result.assign(buffer, buffer + size);
            std::reverse(result.begin(), result.end());
        };
    }
    table.Open();
    EXPECT_FALSE(table.Common().OutOfLine(table.FieldByName("Short")));
    EXPECT_TRUE(table.Common().OutOfLine(table.FieldByName("Long")));
    // The long field is compressed exactly when the events are set under the small layout.
    EXPECT_EQ(table.Common().Compressed(table.FieldByName("Long")),
              GetParam() == TVaskPerformance::mtpfSmall);

    const char* longs[] = {"delta", "alpha", "charlie", "ブラボー"};
    for (int i = 0; i < 4; ++i) {
        table.Append();
        table.FieldByName("Long").SetAsString(longs[i]);
        table.FieldByName("Num").SetAsInteger(i);
        table.Post();
    }
    table.Append();
    table.FieldByName("Num").SetAsInteger(4); // Long stays null
    table.Post();
    table.SetIndexFieldNames("Long");
    // In Long order the null value of Num 4 comes first, then alpha (1), charlie (2), delta (0)
    // and ブラボー (3).
    EXPECT_EQ(test::Nums(table), (std::vector<int>{4, 1, 2, 0, 3}));

    table.First();
    table.Next(); // alpha
    table.Edit();
    table.FieldByName("Long").SetAsString("echo");
    EXPECT_EQ(table.FieldByName("Long").AsString(), "echo");
    table.Post();
    // Changing alpha to echo moves Num 1 from second place to after delta.
    EXPECT_EQ(test::Nums(table), (std::vector<int>{4, 2, 0, 1, 3}));
    table.Last();
    EXPECT_EQ(table.FieldByName("Long").AsString(), "ブラボー");
    table.Edit();
    table.FieldByName("Num").SetAsInteger(30); // the block stays with the stored record
    table.Post();
    EXPECT_EQ(table.FieldByName("Long").AsString(), "ブラボー");
    table.First();
    EXPECT_TRUE(table.FieldByName("Long").IsNull());
    table.Next();
    // The cursor stands on charlie (Num 2), the first non-null value, and that row is deleted.
    table.Delete();
    EXPECT_EQ(test::Nums(table), (std::vector<int>{4, 0, 1, 30}));
    if (GetParam() == TVaskPerformance::mtpfSmall) {
        EXPECT_GT(compressed, 0);
    }
}

// The fast layout keeps short texts in the record and only wide ones (notes, addresses) in
// blocks as long as their text, so that a record costs what its values need.
TEST(VaskCommon, FastLayoutKeepsOnlyWideTextsOutOfLine) {
    TVaskMemTable table;
    table.AddField<TStringField>("Title", 80);
    table.AddField<TStringField>("Memo", 256);
    table.AddField<TIntegerField>("Num");
    table.Open();
    EXPECT_FALSE(table.Common().OutOfLine(table.FieldByName("Title")));
    EXPECT_TRUE(table.Common().OutOfLine(table.FieldByName("Memo")));
    // Keeping Memo in a block of its own makes a record smaller than the 256 bytes the memo alone
    // would need.
    EXPECT_LT(table.Common().RecordSize(), 256);

    const std::string full(256, 'x');
    const std::string kanji = "\x8a\xbf\x8e\x9a"; // two double-byte characters
    // Covers an empty memo, one byte, double-byte text, a value filling all 256 bytes, and a value
    // that differs from it only in its last byte.
    const std::vector<std::string> memos = {"", "a", kanji, full, full.substr(0, 255) + "y"};
    for (std::size_t i = 0; i < memos.size(); ++i) {
        table.Append();
        table.FieldByName("Memo").SetAsString(memos[i]);
        table.FieldByName("Num").SetAsInteger(static_cast<int>(i));
        table.Post();
    }
    // A shorter value replaces a longer one without a trace of it.
    table.First();
    // MoveBy(3) from the first record lands on the full 256-byte memo.
    table.MoveBy(3);
    table.Edit();
    table.FieldByName("Memo").SetAsString("b");
    table.Post();
    const std::vector<std::string> expected = {"", "a", kanji, "b", memos[4]};
    table.First();
    for (const std::string& memo : expected) {
        EXPECT_EQ(table.FieldByName("Memo").AsString(), memo);
        table.Next();
    }
    EXPECT_TRUE(table.Locate("Memo", Variant(memos[4]), 0));
    EXPECT_EQ(table.FieldByName("Num").AsInteger(), 4);
    // The full value is gone after the shorter replacement, and the differing last byte keeps
    // memos[4] from matching it.
    EXPECT_FALSE(table.Locate("Memo", Variant(full), 0));
}

INSTANTIATE_TEST_SUITE_P(VaskCommon, OutOfLineTest,
                         ::testing::Values(TVaskPerformance::mtpfBalanced,
                                           TVaskPerformance::mtpfSmall),
                         [](const auto& info) {
                             // Names each instance after the performance setting it runs with.
                             return info.param == TVaskPerformance::mtpfSmall ? "Small"
                                                                              : "Balanced";
                         });

TEST(VaskCommon, ARecordMayOutliveTheLayoutItWasMadeFor) {
    TVaskMemTable table;
    table.AddField<TIntegerField>("Num");
    table.Open();
    TVaskRecord* key = table.Common().NewRecord();
    // The key record is built for the one-field layout and kept across Close.
    table.SetKeyField(table.FieldByName("Num"), key, Variant(7));
    table.Close();
    table.AddField<TStringField>("Name", 100);
    table.Open();
    EXPECT_GT(table.Common().RecordSize(), 100);
    test::AppendRow(table, "after", 1);
    // Disposing of the old record after reopening under a larger layout leaves the new row intact.
    table.Common().DisposeRecord(key, true, false);
    EXPECT_EQ(table.FieldByName("Name").AsString(), "after");
}

TEST(VaskCommon, SetupFieldMayKeepALongFieldInline) {
    TVaskMemTable table;
    table.SetPerformance(TVaskPerformance::mtpfBalanced);
    table.AddField<TStringField>("A", 20);
    table.AddField<TStringField>("B", 20);
    std::vector<std::string> asked;
    // Called once per field, in field order, with the proposed flags; setting them to 0 keeps that
    // field inside the record.
    table.OnSetupField = [&](TVaskMemTable&, TField& field, std::uint8_t& flags) {
        asked.push_back(field.FieldName());
        EXPECT_EQ(flags, kVaskFieldOutOfLine);
        if (field.FieldName() == "B") {
            flags = 0;
        }
    };
    table.Open();
    EXPECT_EQ(asked, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(table.Common().OutOfLine(table.FieldByName("A")));
    EXPECT_FALSE(table.Common().OutOfLine(table.FieldByName("B")));
}

TEST(VaskCommon, AnOutOfLineValueOfARecordWithoutStoredRecordIsInvalid) {
    TVaskMemTable table;
    table.SetPerformance(TVaskPerformance::mtpfBalanced);
    table.AddField<TStringField>("Long", 20);
    table.Open();
    TVaskFieldList list;
    table.BuildFieldList(list, "Long");
    TVaskRecord* a = table.Common().NewRecord();
    TVaskRecord* b = table.Common().NewRecord();
    // A buffer whose entry says "has a value" but holds no block of its own.
    table.Common().FieldSlot(a, table.FieldByName("Long"))[0] = 1;
    table.SetKeyField(table.FieldByName("Long"), b, Variant("x"));
    try {
        // Comparing reads the value of a, finds no block and throws.
        table.Common().CompareKeys(list, 0, false, false, a, b);
        ADD_FAILURE();
    } catch (const EMemTableError& e) {
        EXPECT_STREQ(e.what(), "Invalid record ");
    }
    table.Common().DisposeRecord(a, true, false);
    table.Common().DisposeRecord(b, true, false);
}

// Once every block is back, the pool hands out its kept slabs again from the first block on,
// in the order of the first fill, and takes no new memory for as many blocks; while blocks
// are in use it starts nothing again.
TEST(VaskRecordPool, EmptiedPoolFillsItsSlabsAgain) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under AddressSanitizer every block is an allocation of its own";
#endif
    TVaskRecordPool pool(200);
    std::vector<void*> first;
    for (int i = 0; i < 20000; ++i) {
        // Takes 20000 blocks, so that several slabs are reserved.
        first.push_back(pool.Allocate());
    }
    const std::size_t reserved = pool.Reserved();
    EXPECT_GE(reserved, first.size() * pool.BlockSize());

    // Releasing one block and recycling makes that block the next one handed out.
    pool.Release(first.back());
    pool.Recycle();
    EXPECT_EQ(pool.Allocate(), first.back());
    // The loop also releases the block that was just handed out again, so every block is back
    // before Recycle.
    for (void* block : first) {
        pool.Release(block);
    }
    pool.Recycle();
    std::vector<void*> second;
    for (std::size_t i = 0; i < first.size(); ++i) {
        second.push_back(pool.Allocate());
    }
    // The second fill returns the same addresses in the same order and reserves no more memory.
    EXPECT_EQ(second, first);
    EXPECT_EQ(pool.Reserved(), reserved);
    for (void* block : second) {
        pool.Release(block);
    }
}

// Blocks of mixed sizes fill several slabs without overlapping; the arena knows its own blocks
// and no others; once all are back it carves the same slabs again and takes no new memory.
TEST(VaskTextArena, EmptiedSlabsAreCarvedAgain) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under AddressSanitizer every block is an allocation of its own";
#endif
    TVaskTextArena arena;
    const auto fill = [&arena] {
        std::vector<std::pair<std::uint8_t*, std::size_t>> blocks;
        for (std::size_t i = 0; i < 40000; ++i) {
            // Sizes run from 1 to 300 bytes: for i = 9, 9 * 37 = 333 gives 33 and so a size of 34.
            const std::size_t size = 1 + (i * 37) % 300;
            std::uint8_t* block = arena.Allocate(size);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 8, 0u);
            // Each block is filled with its own index byte, so the check below finds any overlap
            // as a changed byte.
            std::memset(block, static_cast<int>(i & 0xFF), size);
            blocks.emplace_back(block, size);
        }
        return blocks;
    };
    auto first = fill();
    EXPECT_GT(arena.Reserved(), TVaskTextArena::kSlabSize);
    for (std::size_t i = 0; i < first.size(); ++i) {
        const auto [block, size] = first[i];
        for (std::size_t b = 0; b < size; ++b) {
            ASSERT_EQ(block[b], static_cast<std::uint8_t>(i & 0xFF)) << "block " << i;
        }
    }
    EXPECT_EQ(arena.Live(), first.size());
    const std::size_t reserved = arena.Reserved();

    auto* heap = new std::uint8_t[16];
    // A pointer from the heap does not belong to the arena, so Release refuses it.
    EXPECT_FALSE(arena.Release(heap));
    delete[] heap;
    // A block larger than kLargestBlock is not carved from a slab: Release refuses it, and the
    // test frees it with delete[].
    std::uint8_t* large = arena.Allocate(TVaskTextArena::kLargestBlock + 1);
    EXPECT_FALSE(arena.Release(large));
    delete[] large;

    for (const auto& [block, size] : first) {
        ASSERT_TRUE(arena.Release(block));
    }
    // Once every block is back, Live is 0, and the refill below reuses the same slabs.
    EXPECT_EQ(arena.Live(), 0u);
    auto second = fill();
    EXPECT_EQ(arena.Reserved(), reserved);
    for (const auto& [block, size] : second) {
        arena.Release(block);
    }
}

} // namespace
} // namespace kurofel
