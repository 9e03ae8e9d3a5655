/*
 * Pins the binary stream layout byte for byte and checks that reading it back restores records,
 * definitions and indexes. `Written` turns a table into a stream with `WriteBinaryStream`.
 * `ReadBinaryStream` or `ReadBinaryTable` load it into a table set up by the fixture helpers.
 * Every expected stream is `kPrefix`, then records that share a fixed opening and closing pattern,
 * then one closing byte, so expectations are built by concatenating per-record pieces. Error cases
 * compare the exact `EMemTableError` message. `PieceOps` overrides `FileOps::Write` to count calls
 * and to fail like a full disk.
 */
#include "memtable/files/BinaryLayout.h"

#include "memtable/dataset/BooleanField.h"
#include "memtable/dataset/DatabaseError.h"
#include "memtable/files/PersistentMessages.h"
#include "memtable/files/ValueStream.h"
#include "memtable/tests/MemTableFixture.h"
#include "platform/FileOps.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace kurofel {
namespace {

using test::Hex;
using test::ShowBytes;

// Every stream written without definitions starts with these 12 bytes.
const std::string kPrefix = Hex("54 50 46 30 03 FB 00 01 00 01 00 01");

// By default only records are written; tests add definition, index or blob bits when they need
// them.
std::string Written(TVaskMemTable& table, TVaskMemTableSaveFlags flags = SaveBit(mtfSaveData)) {
    std::string out;
    WriteBinaryStream(table, out, flags);
    return out;
}

TEST(BinaryLayout, EmptyTableIsThirteenBytes) {
    TVaskMemTable table;
    test::MakeNameNumTable(table);
    // 13 bytes: the 12-byte prefix plus the single byte that closes the empty record list.
    EXPECT_EQ(ShowBytes(Written(table)), ShowBytes(Hex("54 50 46 30 03 FB 00 01 00 01 00 01 00")));
    ReadBinaryStream(table, Written(table));
    // Reading the stream back leaves the table with no records.
    EXPECT_EQ(table.RecordCount(), 0);
}

// Each pair of cases straddles a signed width: 127/128, -128/-129, 32767/32768 and -32768/-32769.
// So every boundary shows the one-, two- and four-byte forms and where one gives way to the next.
TEST(BinaryLayout, IntegersTakeTheShortestForm) {
    TVaskMemTable table;
    table.AddField<TIntegerField>("Num");
    table.Open();
    const struct {
        int value;
        const char* bytes;
    } cases[] = {
        {127, "02 7F"},       {128, "03 80 00"},          {-128, "02 80"},
        {-129, "03 7F FF"},   {32767, "03 FF 7F"},        {32768, "04 00 80 00 00"},
        {-32768, "03 00 80"}, {-32769, "04 FF 7F FF FF"}, {2147483647, "04 FF FF FF 7F"},
    };
    std::string expected = kPrefix;
    for (const auto& c : cases) {
        table.Append();
        table.FieldByName("Num").SetAsInteger(c.value);
        table.Post();
        // Each appended record contributes its own framed piece, in append order.
        expected += Hex("01 02 00 08") + Hex(c.bytes) + Hex("00");
    }
    expected += Hex("00");
    EXPECT_EQ(ShowBytes(Written(table)), ShowBytes(expected));
}

TEST(BinaryLayout, TextFormsByLengthAndBytes) {
    TVaskMemTable table;
    table.AddField<TStringField>("Text", 400);
    table.Open();
    const std::string t255(255, 'a');
    const std::string t256(256, 'b');
    // 255 is the longest text whose length fits one byte, and 256 the shortest that needs four.
    // The empty string checks that empty text is written as a value.
    for (const std::string& text : {t255, t256, std::string("日"), std::string()}) {
        table.Append();
        table.FieldByName("Text").SetAsString(text);
        table.Post();
    }
    table.Append();
    table.Post(); // null
    // The null record gets its own short marker, distinct from the zero-length empty text before
    // it.
    const std::string expected = kPrefix + Hex("01 02 00 08 06 FF") + t255 + Hex("00") +
                                 Hex("01 02 00 08 0C 00 01 00 00") + t256 + Hex("00") +
                                 Hex("01 02 00 08 14 03 00 00 00 E6 97 A5 00") +
                                 Hex("01 02 00 08 06 00 00") + Hex("01 02 00 09 00") + Hex("00");
    const std::string written = Written(table);
    EXPECT_EQ(ShowBytes(written), ShowBytes(expected));

    TVaskMemTable copy;
    copy.AddField<TStringField>("Text", 400);
    copy.Open();
    ReadBinaryStream(copy, written);
    ASSERT_EQ(copy.RecordCount(), 5);
    copy.First();
    EXPECT_EQ(copy.FieldByName("Text").AsString(), t255);
    copy.Next();
    EXPECT_EQ(copy.FieldByName("Text").AsString(), t256);
    copy.Next();
    EXPECT_EQ(copy.FieldByName("Text").AsString(), "日");
    copy.Next();
    // Empty text reads back as a non-null value, and the null record as null.
    EXPECT_FALSE(copy.FieldByName("Text").IsNull());
    copy.Next();
    EXPECT_TRUE(copy.FieldByName("Text").IsNull());
}

// Each case is compared both ways: the ten bytes from `DoubleToExtended`, and the exact double
// that `ExtendedToDouble` gives back.
TEST(BinaryLayout, ExtendedNumbersByHand) {
    const struct {
        double value;
        const char* bytes;
    } cases[] = {
        {0.0, "00 00 00 00 00 00 00 00 00 00"},
        {1.0, "00 00 00 00 00 00 00 80 FF 3F"},
        {-1.0, "00 00 00 00 00 00 00 80 FF BF"},
        {-2.5, "00 00 00 00 00 00 00 A0 00 C0"},
        {0.1, "00 D0 CC CC CC CC CC CC FB 3F"},
        {0.5, "00 00 00 00 00 00 00 80 FE 3F"},
        // 2007-01-15 and 2007-01-15 12:00.
        {39097.0, "00 00 00 00 00 00 B9 98 0E 40"},
        {39097.5, "00 00 00 00 00 80 B9 98 0E 40"},
    };
    for (const auto& c : cases) {
        std::uint8_t bytes[10];
        DoubleToExtended(c.value, bytes);
        EXPECT_EQ(ShowBytes(std::string(reinterpret_cast<char*>(bytes), 10)),
                  ShowBytes(Hex(c.bytes)))
            << c.value;
        EXPECT_EQ(ExtendedToDouble(bytes), c.value);
    }
    // The smallest subnormal double survives the wider format.
    const double tiny = 4.9406564584124654e-324;
    std::uint8_t bytes[10];
    DoubleToExtended(tiny, bytes);
    EXPECT_EQ(ExtendedToDouble(bytes), tiny);
}

TEST(BinaryLayout, DatesAndZeroDate) {
    TVaskMemTable table;
    table.AddField<TDateTimeField>("When");
    table.Open();
    // 0.0 is written as ten zero bytes, not as null, yet reads back as null; the third record is a
    // true null.
    for (double v : {39097.5, 0.0}) {
        table.Append();
        table.FieldByName("When").SetAsDateTime(TDateTime{v});
        table.Post();
    }
    table.Append();
    table.Post();
    const std::string written = Written(table);
    EXPECT_EQ(ShowBytes(written),
              ShowBytes(kPrefix + Hex("01 02 00 08 05 00 00 00 00 00 80 B9 98 0E 40 00") +
                        Hex("01 02 00 08 05 00 00 00 00 00 00 00 00 00 00 00") +
                        Hex("01 02 00 09 00 00")));
    TVaskMemTable copy;
    copy.AddField<TDateTimeField>("When");
    copy.Open();
    ReadBinaryStream(copy, written);
    ASSERT_EQ(copy.RecordCount(), 3);
    copy.First();
    EXPECT_EQ(copy.FieldByName("When").AsDateTime().Value, 39097.5);
    copy.Next();
    // The zero date written for the second record comes back null.
    EXPECT_TRUE(copy.FieldByName("When").IsNull());
}

// One field definition "Name" String 10, an optional index definition, and two records ("ab",
// null or 7 by version) framed as each version frames them.
std::string OldVersionFile(int version) {
    // Each version adds framing to the one before it: 200 adds the index list, 230 wraps each row
    // in a list starting with 0, 249 puts a boolean before each value, and 250 and 251 add texts
    // to each field definition.
    std::string out;
    TValueWriter w(out);
    w.WriteRaw("TPF0");
    // Version 100 has no version number after the signature.
    if (version != 100) {
        w.WriteInteger(version);
    }
    w.WriteListBegin();
    for (const char* name : {"Name", "Num"}) {
        const bool text = std::strcmp(name, "Name") == 0;
        w.WriteText(name);
        w.WriteText(text ? "String" : "Integer");
        w.WriteInteger(text ? 10 : 0);
        w.WriteText(text ? "名前" : name);
        w.WriteText("");
        w.WriteInteger(12);
        w.WriteBoolean(false);
        w.WriteBoolean(false);
        if (version >= 250) {
            w.WriteText("Data");
        }
        if (version >= 251) {
            w.WriteText("");
        }
    }
    w.WriteListEnd();
    if (version >= 200) {
        w.WriteListBegin();
        w.WriteText("ByNum");
        w.WriteText("Num");
        w.WriteText("ByNum");
        for (int i = 0; i < 4; ++i) {
            w.WriteBoolean(i == 0);
        }
        w.WriteListEnd();
    }
    w.WriteListBegin();
    for (int row = 0; row < 2; ++row) {
        if (version >= 230) {
            w.WriteListBegin();
            w.WriteInteger(0);
        }
        if (version >= 249) {
            w.WriteBoolean(false);
        }
        w.WriteText(row == 0 ? "ab" : "漢字");
        // From 249 on, the second record's `Num` is written as a true flag with no value, so it
        // reads back as null. Earlier versions write 7.
        if (version >= 249 && row == 1) {
            w.WriteBoolean(true);
        } else {
            if (version >= 249) {
                w.WriteBoolean(false);
            }
            w.WriteInteger(row == 0 ? 300 : 7);
        }
        if (version >= 230) {
            w.WriteListEnd();
        }
    }
    w.WriteListEnd();
    return out;
}

TEST(BinaryLayout, ReadsEveryOlderVersion) {
    for (int version : {100, 200, 230, 249, 250, 251}) {
        SCOPED_TRACE(version);
        TVaskMemTable table;
        // The file's field definitions replace this field, so the count of 2 below comes from the
        // file.
        table.AddField<TIntegerField>("Placeholder");
        table.Open();
        ReadBinaryStream(table, OldVersionFile(version));
        ASSERT_EQ(table.FieldCount(), 2);
        EXPECT_EQ(table.Field(0).DisplayLabel(), "名前");
        // Only files from version 200 on carry the index list.
        EXPECT_EQ(table.IndexDefs().Count(), version >= 200 ? 1 : 0);
        ASSERT_EQ(table.RecordCount(), 2);
        table.First();
        EXPECT_EQ(table.FieldByName("Name").AsString(), "ab");
        EXPECT_EQ(table.FieldByName("Num").AsInteger(), 300);
        table.Next();
        EXPECT_EQ(table.FieldByName("Name").AsString(), "漢字");
        // Only versions with the boolean before each value can mark `Num` null.
        EXPECT_EQ(table.FieldByName("Num").IsNull(), version >= 249);
    }
}

TEST(BinaryLayout, DefinitionsRoundTrip) {
    TVaskMemTable table;
    table.AddField<TStringField>("Title", 20).SetDisplayLabel("題");
    table.AddField<TFloatField>("Price");
    table.AddField<TBooleanField>("Done");
    table.IndexDefs().Add("ByPrice", "Price", ixDescending);
    table.Open();
    table.Append();
    table.FieldByName("Title").SetAsString("x");
    table.FieldByName("Price").SetAsFloat(12.25);
    table.FieldByName("Done").SetAsBoolean(true);
    table.Post();
    // Definitions and index definitions are saved, so the reader replaces the placeholder field
    // with these three and their labels, types and index options.
    const std::string written =
        Written(table, SaveBit(mtfSaveData) | SaveBit(mtfSaveDef) | SaveBit(mtfSaveIndexDef));

    TVaskMemTable copy;
    copy.AddField<TIntegerField>("Placeholder");
    copy.Open();
    ReadBinaryStream(copy, written);
    ASSERT_EQ(copy.FieldCount(), 3);
    EXPECT_EQ(copy.Field(0).DisplayLabel(), "題");
    EXPECT_EQ(copy.Field(1).DataType(), ftFloat);
    ASSERT_EQ(copy.IndexDefs().Count(), 1);
    // The descending option survives the round trip.
    EXPECT_EQ(copy.IndexDefs()[0].Options, ixDescending);
    copy.First();
    EXPECT_EQ(copy.FieldByName("Price").AsFloat(), 12.25);
    EXPECT_TRUE(copy.FieldByName("Done").AsBoolean());
}

TEST(BinaryLayout, ReadErrors) {
    // One complete record whose list is never closed. Two of them end the stream where the closing
    // byte of the list should come.
    const std::string record = Hex("01 02 00 08 06 01 61 08 02 05 00");
    const struct {
        std::string bytes;
        const char* message;
    } cases[] = {
        {"TPF1" + Hex("03 FB 00 01 00 01 00 01 00"), msg::SInvalidImage},
        {"TPF0", msg::SReadError},
        {"TP", msg::SReadError},
        {kPrefix + Hex("01 02 00 08 06 05 61"), msg::SReadError},
        {kPrefix + Hex("01 02 00 08 0C FF FF FF FF 61"), msg::SReadError},
        {kPrefix + Hex("01 02 00 08 14 FF FF FF 7F"), msg::SReadError},
        {kPrefix + Hex("01 02 00 08 12 FF FF FF 7F 41 00"), msg::SReadError},
        {kPrefix + Hex("01 02 00 08 02 05 08 02 05 00 00"), msg::SInvalidPropertyValue},
        {kPrefix + Hex("01 02 00 05 06 01 61 08 02 05 00 00"), msg::SInvalidPropertyValue},
        {kPrefix + Hex("01 02 07 08 06 01 61 08 02 05 00 00"), msg::SInvalidPropertyValue},
        {Hex("54 50 46 30 03 FB 00 01 06 01 41 06 04 4E 6F 6E 65"), "Unknown field type (None)"},
        {kPrefix + record + record, msg::SReadError},
    };
    // The cases cover a wrong signature (invalid image) and streams that end early or give a
    // length past the end (read error). They also cover bytes in the wrong place (invalid property
    // value) and an unknown field type, whose message names the type.
    for (const auto& c : cases) {
        SCOPED_TRACE(ShowBytes(c.bytes));
        TVaskMemTable table;
        test::MakeNameNumTable(table);
        try {
            ReadBinaryStream(table, c.bytes);
            ADD_FAILURE() << "no error";
        } catch (const EMemTableError& e) {
            // The message is compared as text, so a change of wording fails here.
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // Records read before the error stay.
    TVaskMemTable table;
    test::MakeNameNumTable(table);
    EXPECT_THROW(ReadBinaryStream(table, kPrefix + record + record), EMemTableError);
    // Both complete records were loaded before the stream ended.
    EXPECT_EQ(table.RecordCount(), 2);
}

TEST(BinaryLayout, BlobsWithSaveBlobs) {
    TVaskMemTable table;
    test::MakeBlobTable(table);
    // 87 90 comes back from UTF-8 as 81 E0 (one character, two codes): kept as raw bytes.
    const std::string raw("\x87\x90\x00\xFF", 4);
    const struct {
        int num;
        std::string data;
        const char* note;
    } rows[] = {{1, raw, "日本"}, {2, "日", nullptr}};
    for (const auto& row : rows) {
        table.Append();
        table.FieldByName("Num").SetAsInteger(row.num);
        table.FieldByName("Data").SetAsString(row.data);
        if (row.note != nullptr) {
            table.FieldByName("Note").SetAsString(row.note);
        }
        table.Post();
    }
    // With blobs saved, each row carries `Data` and `Note` after `Num`. The unset `Note` of the
    // second row is written as the null marker.
    const std::string written = Written(table, SaveBit(mtfSaveData) | SaveBit(mtfSaveBlobs));
    EXPECT_EQ(ShowBytes(written),
              ShowBytes(kPrefix +
                        Hex("01 02 00 08 02 01 08 06 04 87 90 00 FF"
                            " 08 14 06 00 00 00 E6 97 A5 E6 9C AC 00") +
                        Hex("01 02 00 08 02 02 08 14 03 00 00 00 E6 97 A5 09 00") + Hex("00")));
    // Without `mtfSaveBlobs` the blob fields are left out entirely, and each record holds only
    // `Num`.
    EXPECT_EQ(ShowBytes(Written(table)),
              ShowBytes(kPrefix + Hex("01 02 00 08 02 01 00 01 02 00 08 02 02 00 00")));

    TVaskMemTable copy;
    test::MakeBlobTable(copy);
    ReadBinaryStream(copy, written);
    copy.First();
    for (const auto& row : rows) {
        EXPECT_EQ(copy.FieldByName("Num").AsInteger(), row.num);
        EXPECT_EQ(ShowBytes(copy.FieldByName("Data").AsString()), ShowBytes(row.data));
        EXPECT_EQ(copy.FieldByName("Note").IsNull(), row.note == nullptr);
        // A null `Note` reads back as an empty string.
        EXPECT_EQ(copy.FieldByName("Note").AsString(), row.note != nullptr ? row.note : "");
        copy.Next();
    }

    // A blob longer than the bytes left.
    TVaskMemTable cut;
    test::MakeBlobTable(cut);
    EXPECT_THROW(ReadBinaryStream(cut, kPrefix + Hex("01 02 00 08 02 01 08 0C 00 00 00 01 41")),
                 EMemTableError);
    // The cut record is not kept, so nothing from it reaches the table.
    EXPECT_EQ(cut.RecordCount(), 0);
}

TEST(BinaryLayout, LoadLimitAndEmptyStream) {
    TVaskMemTable table;
    test::MakeNameNumTable(table);
    for (int i = 0; i < 25; ++i) {
        test::AppendRow(table, "r", i);
    }
    const std::string written = Written(table);
    TVaskMemTable copy;
    test::MakeNameNumTable(copy);
    // Reading stops after ten records, and `LoadedCompletely` reports that the stream held more.
    copy.Persistence().LoadLimit = 10;
    ReadBinaryStream(copy, written);
    EXPECT_EQ(copy.RecordCount(), 10);
    EXPECT_FALSE(copy.LoadedCompletely());

    TVaskMemTable whole;
    test::MakeNameNumTable(whole);
    // A limit equal to the record count still loads every record and counts as complete.
    whole.Persistence().LoadLimit = 25;
    ReadBinaryStream(whole, written);
    EXPECT_EQ(whole.RecordCount(), 25);
    EXPECT_TRUE(whole.LoadedCompletely());
    EXPECT_EQ(test::Nums(whole).back(), 24);

    // An empty stream adds nothing and leaves the 25 records in place.
    ReadBinaryStream(whole, "");
    EXPECT_EQ(whole.RecordCount(), 25);
}

// Texts read into a narrower field are cut to whole characters, raw and converted forms
// alike, and a table whose field has handlers sees every value through them with the same
// result.
TEST(BinaryLayout, LoadedTextsAsTheFieldTakesThem) {
    TVaskMemTable source;
    source.AddField<TStringField>("Name", 20);
    source.AddField<TIntegerField>("Num");
    source.Open();
    // The six-byte second name cannot fit the five-byte field whole. Cutting at 5 would split its
    // last two-byte character, so it is cut at 4. The empty name is never set, so that record's
    // field is null.
    const std::vector<std::string> names = {"abcdefg", "ab" + Hex("82 A0 82 A2"), "", "x"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        source.Append();
        if (!names[i].empty()) {
            source.FieldByName("Name").SetAsString(names[i]);
        }
        source.FieldByName("Num").SetAsInteger(static_cast<int>(i));
        source.Post();
    }
    const std::string written = Written(source);

    struct Loaded {
        std::vector<std::string> names;
        std::vector<bool> nulls;
        bool modified;
    };
    // Loads the same stream into a table whose `Name` is 5 bytes wide. With `watched`, every value
    // the field takes is recorded through `OnChange`.
    auto load = [&](bool watched, std::vector<std::string>* seen) {
        TVaskMemTable table;
        TField& name = table.AddField<TStringField>("Name", 5);
        table.AddField<TIntegerField>("Num");
        if (watched) {
            name.OnChange = [seen](TField& f) { seen->push_back(f.AsString()); };
        }
        table.Open();
        ReadBinaryStream(table, written);
        // `Modified` is read right after loading, so both loads must leave it the same.
        Loaded loaded{{}, {}, table.Modified()};
        for (table.First(); !table.Eof(); table.Next()) {
            loaded.names.push_back(ShowBytes(table.FieldByName("Name").AsString()));
            loaded.nulls.push_back(table.FieldByName("Name").IsNull());
        }
        return loaded;
    };
    std::vector<std::string> seen;
    const Loaded plain = load(false, nullptr);
    const Loaded watched = load(true, &seen);
    const std::vector<std::string> expected = {ShowBytes("abcde"), ShowBytes("ab" + Hex("82 A0")),
                                               "", ShowBytes("x")};
    EXPECT_EQ(plain.names, expected);
    EXPECT_EQ(plain.nulls, (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(watched.names, plain.names);
    EXPECT_EQ(watched.nulls, plain.nulls);
    EXPECT_EQ(watched.modified, plain.modified);
    // The handler sees the already cut texts, and sees the null record's value as an empty string.
    EXPECT_EQ(seen, (std::vector<std::string>{"abcde", "ab" + Hex("82 A0"), "", "x"}));
}

// A saved file holds exactly these bytes: other programs read it byte for byte.
TEST(BinaryLayout, SavedFileHoldsPinnedBytes) {
    TVaskMemTable table;
    table.AddField<TStringField>("Name", 10);
    table.AddField<TIntegerField>("Num");
    table.AddField<TDateTimeField>("When");
    table.Open();
    table.Append();
    table.FieldByName("Name").SetAsString("abc");
    table.FieldByName("Num").SetAsInteger(300);
    table.FieldByName("When").SetAsDateTime(TDateTime{39097.5});
    table.Post();
    table.Append();
    table.FieldByName("Name").SetAsString("日");
    table.FieldByName("Num").SetAsInteger(-1);
    table.Post();

    // Writing to a real file must give exactly the stream bytes, including the null marker for the
    // second record's unset `When`.
    test::TempProgramFolder folder;
    WriteBinaryTable(table, (folder / "Books.dat").string(), SaveBit(mtfSaveData));
    const std::string expected =
        kPrefix +
        Hex("01 02 00 08 06 03 61 62 63 08 03 2C 01 08 05 00 00 00 00 00 80 B9 98 0E 40 00") +
        Hex("01 02 00 08 14 03 00 00 00 E6 97 A5 08 02 FF 09 00") + Hex("00");
    EXPECT_EQ(ShowBytes(folder.ReadFile("Books.dat")), ShowBytes(expected));
}

// Counts the pieces a file is written in; with room set, a write past it fails as on a full
// disk.
class PieceOps : public FileOps {
public:
    // Counts every call, including the one that fails.
    int writes = 0;
    // `SIZE_MAX` means unlimited. A write larger than what is left returns `ENOSPC` and does not
    // reach the file.
    std::size_t room = SIZE_MAX;
    int Write(int fd, std::string_view bytes) override {
        ++writes;
        if (bytes.size() > room) {
            return ENOSPC;
        }
        // Room shrinks only by pieces actually written, so a later piece can fail after earlier
        // ones succeeded.
        room -= bytes.size();
        return FileOps::Write(fd, bytes);
    }
};

// A table too large to be written in one piece.
void FillLargeTable(TVaskMemTable& table, int rows) {
    table.AddField<TStringField>("Name", 400);
    table.AddField<TIntegerField>("Num");
    table.Open();
    for (int i = 0; i < rows; ++i) {
        table.Append();
        // Each name has 250 to 349 letters plus one non-ASCII character, so 6000 rows make a
        // stream of well over a megabyte.
        table.FieldByName("Name").SetAsString(
            std::string(250 + i % 100, static_cast<char>('a' + i % 26)) + "本");
        table.FieldByName("Num").SetAsInteger(i);
        table.Post();
    }
}

TEST(BinaryLayout, LargeFileWrittenInPiecesIsTheStream) {
    constexpr int kRows = 6000;
    TVaskMemTable table;
    FillLargeTable(table, kRows);
    const std::string stream = Written(table);
    test::TempProgramFolder folder;
    const std::string path = (folder / "Large.dat").string();
    PieceOps ops;
    WriteBinaryTable(table, path, SaveBit(mtfSaveData), &ops);
    // More than one write call shows the file went out in pieces, yet the file equals the
    // in-memory stream.
    EXPECT_GT(ops.writes, 1);
    EXPECT_EQ(folder.ReadFile("Large.dat"), stream);

    TVaskMemTable copy;
    copy.AddField<TStringField>("Name", 400);
    copy.AddField<TIntegerField>("Num");
    copy.Open();
    ReadBinaryTable(copy, path);
    EXPECT_EQ(copy.RecordCount(), kRows);
    copy.Last();
    EXPECT_EQ(copy.FieldByName("Num").AsInteger(), kRows - 1);

    // A disk that fills after the first piece: the failure is reported, and the table is
    // still written whole afterwards.
    PieceOps full;
    // Three quarters of the stream fits, so at least one piece succeeds before one fails.
    full.room = stream.size() * 3 / 4;
    try {
        WriteBinaryTable(table, path, SaveBit(mtfSaveData), &full);
        ADD_FAILURE() << "a full disk was taken for success";
    } catch (const EMemTableError& error) {
        // The message joins the write error text and the system text for `ENOSPC`.
        EXPECT_EQ(error.what(), std::string(msg::SWriteError) + ": " + std::strerror(ENOSPC));
    }
    EXPECT_GT(full.writes, 1);
    // The failed write leaves the table unchanged, so writing it again gives the same stream.
    EXPECT_EQ(Written(table), stream);
}

} // namespace
} // namespace kurofel
