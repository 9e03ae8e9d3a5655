/*
 * Checks the CSV layout. `WriteCsvStream` writes a header of quoted display labels and one line
 * per record, with every non-null value quoted and each line ending in a comma and CRLF.
 * `ReadCsvStream` maps columns back to fields by that header. Tests pin the writer's exact bytes,
 * feed awkward inputs to the reader, and round-trip fixed and random byte strings through the
 * four-field table from `MakeFavourites`. `AppendFavourite`, `Favourites` and `Show` turn rows
 * into text that keeps null and empty apart. Further cases cover the definition block, six-bit
 * blob text, `%` escapes and the refusals that throw `EMemTableError`.
 */
#include "memtable/files/CsvLayout.h"

#include "memtable/dataset/BooleanField.h"
#include "memtable/dataset/DatabaseError.h"
#include "memtable/files/PersistentMessages.h"
#include "memtable/tests/MemTableFixture.h"
#include "tests/support/Cat.h"
#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>

namespace kurofel {
namespace {

using test::ShowBytes;

// Hidden fields are saved too, so every field gets a column.
const TVaskMemTableSaveFlags kFlags = SaveBit(mtfSaveData) | SaveBit(mtfSaveNonVisible);

std::string Written(TVaskMemTable& table, TVaskMemTableSaveFlags flags = kFlags) {
    std::string out;
    WriteCsvStream(table, out, flags);
    return out;
}

void MakeFavourites(TVaskMemTable& table) {
    const char* names[] = {"Syoname", "Choname", "Sriname", "Syuname"};
    const char* labels[] = {"タイトル", "著者名", "シリーズ", "出版社"};
    for (int i = 0; i < 4; ++i) {
        // The last field is 20 wide, the others 40.
        table.AddField<TStringField>(names[i], i == 3 ? 20 : 40).SetDisplayLabel(labels[i]);
    }
    table.Open();
}

TEST(CsvLayout, FavouritesFileBytes) {
    TVaskMemTable table;
    MakeFavourites(table);
    table.Append();
    table.FieldByName("Syoname").SetAsString("猫の本");
    table.FieldByName("Choname").SetAsString("");
    table.FieldByName("Syuname").SetAsString("出版");
    table.Post();
    // The header takes the display labels. An empty string is written as two quotes, while the
    // never-set `Sriname` is written as nothing between commas.
    EXPECT_EQ(ShowBytes(Written(table)),
              ShowBytes("\"タイトル\",\"著者名\",\"シリーズ\",\"出版社\",\r\n"
                        "\"猫の本\",\"\",,\"出版\",\r\n"));
    EXPECT_EQ(ShowBytes([] {
                  TVaskMemTable empty;
                  MakeFavourites(empty);
                  // An empty table still writes its header line.
                  return Written(empty);
              }()),
              ShowBytes("\"タイトル\",\"著者名\",\"シリーズ\",\"出版社\",\r\n"));
}

// Name|Num per record, "-" for null.
std::vector<std::string> Rows(TVaskMemTable& table) {
    std::vector<std::string> rows;
    table.First();
    while (!table.Eof()) {
        const TField& name = table.FieldByName("Name");
        const TField& num = table.FieldByName("Num");
        rows.push_back((name.IsNull() ? "-" : name.AsString()) + "|" +
                       (num.IsNull() ? "-" : num.AsString()));
        table.Next();
    }
    return rows;
}

TEST(CsvLayout, AwkwardInputs) {
    const struct {
        const char* what;
        std::string file;
        std::vector<std::string> rows;
    } cases[] = {
        {"LF only", "\"Name\",\"Num\",\n\"a\",\"1\",\n\"b\",\"2\",\n", {"a|1", "b|2"}},
        {"blank lines",
         "\"Name\",\"Num\"\r\n\r\n\"a\",\"1\"\r\n\r\n\r\n\"b\",\"2\"",
         {"a|1", "b|2"}},
        {"header case", "\"NAME\",\"num\"\r\n\"a\",\"1\"\r\n", {"a|1"}},
        {"extra column", "\"X\",\"Name\",\"Num\"\r\n\"z\",\"a\",\"1\"\r\n", {"a|1"}},
        {"other order", "\"Num\",\"Name\"\r\n\"1\",\"a\"\r\n", {"a|1"}},
        {"unquoted", "Name,Num\r\na,1\r\n", {"-|-"}},
        {"starts blank", "\r\n\"a\",\"1\"\r\n", {"a|1"}},
        {"quoted delimiter", "\"Name\",\"Num\"\r\n\"a,b\",\"1\"\r\n", {"a,b|1"}},
        {"doubled quote", "\"Name\",\"Num\"\r\n\"say \"\"hi\"\"\",\"1\"\r\n", {"say \"hi\"|1"}},
        {"escapes", "\"Name\",\"Num\"\r\n\"x%%y%nz%c\",\r\n", {"x%y\nz\r|-"}},
        {"null and empty", "\"Name\",\"Num\"\r\n\"\",\r\n,\"2\"\r\n", {"|-", "-|2"}},
        {"short line", "\"Name\",\"Num\"\r\n\"a\"\r\n", {"a|-"}},
        {"unclosed quote", "\"Name\",\"Num\"\r\n\"ab\"\"cd\r\n", {"ab\"|-"}},
        {"empty file", "", {}},
    };
    // In each case `%%`, `%n` and `%c` turn into `%`, LF and CR, and a line with too few values
    // leaves the rest null. Unquoted values, as the `unquoted` case shows, read as null.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TVaskMemTable table;
        table.AddField<TStringField>("Name", 20);
        table.AddField<TIntegerField>("Num");
        table.Open();
        // An empty file gives no records.
        ReadCsvStream(table, c.file);
        EXPECT_EQ(Rows(table), c.rows);
    }
}

// The four keywords of one favourite; nullopt for a keyword that was never set.
using Favourite = std::array<std::optional<std::string>, 4>;

void AppendFavourite(TVaskMemTable& table, const Favourite& row) {
    table.Append();
    // A `nullopt` keyword is never set, so the field stays null rather than empty.
    for (int i = 0; i < 4; ++i) {
        if (row[i]) {
            table.Field(i).SetAsString(*row[i]);
        }
    }
    table.Post();
}

std::vector<Favourite> Favourites(TVaskMemTable& table) {
    std::vector<Favourite> rows;
    for (table.First(); !table.Eof(); table.Next()) {
        Favourite row;
        for (int i = 0; i < 4; ++i) {
            if (!table.Field(i).IsNull()) {
                row[i] = table.Field(i).AsString();
            }
        }
        rows.push_back(row);
    }
    return rows;
}

// Brackets around each value keep an empty string distinct from null in failure output.
std::string Show(const std::vector<Favourite>& rows) {
    std::string text;
    for (const Favourite& row : rows) {
        for (const auto& value : row) {
            text += value ? test::Cat("[", ShowBytes(*value), "]") : "null";
            text += " ";
        }
        text += "\n";
    }
    return text;
}

std::vector<Favourite> ReadFavourites(const std::string& file) {
    TVaskMemTable table;
    MakeFavourites(table);
    ReadCsvStream(table, file);
    return Favourites(table);
}

TEST(CsvLayout, QuotesAfterALeadByteAreDoubledLikeAnyOther) {
    // The value is a lead byte, so the byte after it would belong to the same character in
    // multibyte text.
    const std::string lead = test::Hex("99");
    const struct {
        const char* what;
        std::string value;
        std::string quoted;
    } cases[] = {
        {"lead byte, quote", "AB" + lead + "\"CD\",\"EF", "\"AB" + lead + "\"\"CD\"\",\"\"EF\""},
        {"lead byte, two quotes", lead + "\"\"", "\"" + lead + "\"\"\"\"\""},
        {"lead byte last", "AB" + lead, "\"AB" + lead + "\""},
        {"lead byte, comma", lead + ",x", "\"" + lead + ",x\""},
        {"characters", "漢\"字", "\"漢\"\"字\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TVaskMemTable table;
        MakeFavourites(table);
        // The third keyword is null and the fourth empty, so each line also checks that the two
        // stay apart.
        AppendFavourite(table, {c.value, "author", std::nullopt, ""});
        const std::string written = Written(table);
        // Quotes after the lead byte are doubled like any other quote; the `lead byte last` case
        // shows a lead byte right before the closing quote.
        EXPECT_EQ(ShowBytes(written),
                  ShowBytes("\"タイトル\",\"著者名\",\"シリーズ\",\"出版社\",\r\n" + c.quoted +
                            ",\"author\",,\"\",\r\n"));
        const std::vector<Favourite> expected = {{c.value, "author", std::nullopt, ""}};
        EXPECT_EQ(Show(ReadFavourites(written)), Show(expected));
    }
}

TEST(CsvLayout, AFileOfEarlierVersionsWithAQuoteAfterALeadByteReadsAsItAlwaysDid) {
    // Earlier versions wrote the title AB 99 "CD","EF with the quote after the lead byte
    // single; the reader has always closed the value there and skipped the byte after it.
    const std::string lead = test::Hex("99");
    const std::string file = "\"タイトル\",\"著者名\",\"シリーズ\",\"出版社\",\r\n"
                             "\"AB" +
                             lead + "\"CD\"\",\"\"EF\",\"author\",,,\r\n";
    // With the value closed early and a byte skipped, the rest of the line is split at other
    // places, so the fields read back differently from what was meant.
    const std::vector<Favourite> expected = {{"AB" + lead, "", "", ","}};
    EXPECT_EQ(Show(ReadFavourites(file)), Show(expected));
}

TEST(CsvLayout, EveryByteStringReadsBackAsItWasWritten) {
    // Bytes that the layout treats specially, lead bytes of both ranges, trail bytes and
    // plain text; no zero byte, which a text field cannot hold.
    const std::string alphabet = "\",\r\n% aZ" + test::Hex("81 9F E0 FC 40 7E 80");
    const unsigned seed = 20261215;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto value = [&]() -> std::optional<std::string> {
        // One length in 25 (24) gives null, and the rest give 0 to 23 bytes.
        const unsigned length = random() % 25;
        if (length == 24) {
            return std::nullopt;
        }
        std::string text;
        // Capping at 20 bytes keeps every value within the narrowest field (`Syuname`, 20), so no
        // value is cut on reading.
        for (unsigned i = 0; i < length && text.size() < 20; ++i) {
            text.push_back(alphabet[random() % alphabet.size()]);
        }
        return text;
    };
    // The fixed seed makes a failing round repeat, and the trace names it.
    for (int round = 0; round < 200; ++round) {
        TVaskMemTable table;
        MakeFavourites(table);
        for (int row = 0; row < 5; ++row) {
            AppendFavourite(table, {value(), value(), value(), value()});
        }
        const std::vector<Favourite> stored = Favourites(table);
        const std::string written = Written(table);
        // `ASSERT` stops at the first failing round and shows the written bytes.
        ASSERT_EQ(Show(ReadFavourites(written)), Show(stored))
            << "round " << round << ": " << ShowBytes(written);
    }
}

TEST(CsvLayout, ValuesRoundTrip) {
    TVaskMemTable table;
    table.AddField<TStringField>("Name", 40);
    table.AddField<TIntegerField>("Num");
    table.AddField<TBooleanField>("Flag");
    table.AddField<TDateField>("Day");
    table.AddField<TFloatField>("Price");
    table.Open();
    table.Append();
    table.FieldByName("Name").SetAsString("a\"b%c\r\nd,e漢");
    table.FieldByName("Num").SetAsInteger(-5);
    table.FieldByName("Flag").SetAsBoolean(true);
    table.FieldByName("Day").SetAsDateTime(TDateTime{39097});
    table.FieldByName("Price").SetAsFloat(1234.5);
    table.Post();
    const std::string written = Written(table);
    // Every value is quoted. The boolean is written as True, the date as day/month/year, and CR,
    // LF and `%` are escaped while quotes are doubled.
    EXPECT_EQ(ShowBytes(written),
              ShowBytes("\"Name\",\"Num\",\"Flag\",\"Day\",\"Price\",\r\n"
                        "\"a\"\"b%%c%c%nd,e漢\",\"-5\",\"True\",\"15/01/2007\",\"1234.5\",\r\n"));
    TVaskMemTable copy;
    copy.AddField<TStringField>("Name", 40);
    copy.AddField<TIntegerField>("Num");
    copy.AddField<TBooleanField>("Flag");
    copy.AddField<TDateField>("Day");
    copy.AddField<TFloatField>("Price");
    copy.Open();
    ReadCsvStream(copy, written);
    ASSERT_EQ(copy.RecordCount(), 1);
    copy.First();
    EXPECT_EQ(copy.FieldByName("Name").AsString(), "a\"b%c\r\nd,e漢");
    EXPECT_EQ(copy.FieldByName("Num").AsInteger(), -5);
    EXPECT_TRUE(copy.FieldByName("Flag").AsBoolean());
    EXPECT_EQ(copy.FieldByName("Day").AsDateTime().Value, 39097);
    EXPECT_EQ(copy.FieldByName("Price").AsFloat(), 1234.5);

    // Only the exact true text is True.
    TVaskMemTable flags;
    flags.AddField<TBooleanField>("Flag");
    flags.Open();
    // The header line gives three records, and only the exact text True reads as true.
    ReadCsvStream(flags, "\"Flag\"\r\n\"True\"\r\n\"true\"\r\n\"1\"\r\n");
    std::vector<bool> values;
    for (flags.First(); !flags.Eof(); flags.Next()) {
        values.push_back(flags.FieldByName("Flag").AsBoolean());
    }
    EXPECT_EQ(values, (std::vector<bool>{true, false, false}));
}

TEST(CsvLayout, DefinitionBlockRoundTrip) {
    TVaskMemTable table;
    table.AddField<TStringField>("Title", 30).SetDisplayLabel("題\"名");
    table.AddField<TIntegerField>("Num").SetVisible(false);
    table.IndexDefs().Add("ByNum", "Num", ixDescending | ixUnique);
    table.Open();
    table.Append();
    table.FieldByName("Title").SetAsString("x");
    table.FieldByName("Num").SetAsInteger(1);
    table.Post();
    // `Num` is hidden but still saved, because `kFlags` includes `mtfSaveNonVisible`.
    const std::string written =
        Written(table, kFlags | SaveBit(mtfSaveDef) | SaveBit(mtfSaveIndexDef));
    // The version line comes first, then the start of the definition block with the first field's
    // line.
    EXPECT_EQ(written.substr(0, 58),
              "\"@@FILE VERSION@@\",\"251\"\r\n\"@@TABLEDEF START@@\"\r\n\"Title=Str");
    TVaskMemTable copy;
    copy.AddField<TIntegerField>("Placeholder");
    copy.Open();
    ReadCsvStream(copy, written);
    ASSERT_EQ(copy.FieldCount(), 2);
    // A quote inside a display label survives the definition line.
    EXPECT_EQ(copy.Field(0).DisplayLabel(), "題\"名");
    EXPECT_EQ(copy.Field(0).Size(), 30);
    ASSERT_EQ(copy.IndexDefs().Count(), 1);
    EXPECT_EQ(copy.IndexDefs()[0].Options, ixDescending | ixUnique);
    copy.First();
    EXPECT_EQ(copy.FieldByName("Title").AsString(), "x");
    EXPECT_EQ(copy.FieldByName("Num").AsInteger(), 1);

    TVaskMemTable bad;
    bad.AddField<TIntegerField>("Placeholder");
    bad.Open();
    try {
        ReadCsvStream(bad, "\"@@TABLEDEF START@@\"\r\n\"A=Nope,1\"\r\n\"@@TABLEDEF END@@\"\r\n");
        ADD_FAILURE();
    } catch (const EMemTableError& e) {
        // The error message quotes the definition line as read.
        EXPECT_STREQ(e.what(), "Unknown field type (Nope) in CSV file. (A=Nope,1)");
    }
    // A file that ends inside its definition block leaves the table as it was.
    try {
        ReadCsvStream(bad, "\"@@TABLEDEF START@@\"\r\n\"A=Integer,0\"\r\n");
        ADD_FAILURE();
    } catch (const EMemTableError& e) {
        // Reading stops at the end of the file, before the block's end marker.
        EXPECT_STREQ(e.what(), msg::SReadError);
    }
    // The failed load leaves the table open with its one original field.
    EXPECT_TRUE(bad.Active());
    ASSERT_EQ(bad.FieldCount(), 1);
    EXPECT_EQ(bad.Field(0).FieldName(), "Placeholder");
}

TEST(CsvLayout, BlobsAsSixBitTextAndMemosEscaped) {
    TVaskMemTable table;
    test::MakeBlobTable(table);
    const std::string bytes("\x00\xFF\x87\x90", 4);
    table.Append();
    table.FieldByName("Data").SetAsString(bytes);
    table.FieldByName("Note").SetAsString("a\r\nb%");
    table.Post();
    table.Append();
    table.Post();
    // The blob is written as six-bit text and the memo through `%` escapes. `Num` and the second
    // row are null and written as nothing.
    const std::string written = Written(table, kFlags | SaveBit(mtfSaveBlobs));
    // The six-bit text of the bytes is ` \_A0"`; its quote is doubled.
    EXPECT_EQ(written, "\"Num\",\"Data\",\"Note\",\r\n,\" \\_A0\"\"\",\"a%c%nb%%\",\r\n,,,\r\n");
    // Without `mtfSaveBlobs`, the blob and memo columns keep their header but carry no values.
    EXPECT_EQ(Written(table), "\"Num\",\"Data\",\"Note\",\r\n,,,\r\n,,,\r\n");

    TVaskMemTable copy;
    test::MakeBlobTable(copy);
    ReadCsvStream(copy, written);
    ASSERT_EQ(copy.RecordCount(), 2);
    copy.First();
    EXPECT_EQ(ShowBytes(copy.FieldByName("Data").AsString()), ShowBytes(bytes));
    EXPECT_EQ(copy.FieldByName("Note").AsString(), "a\r\nb%");
    copy.Next();
    // The all-null second row reads back null, not empty.
    EXPECT_TRUE(copy.FieldByName("Data").IsNull());
    EXPECT_TRUE(copy.FieldByName("Note").IsNull());
}

TEST(CsvLayout, ErrorsAndRefusals) {
    TVaskMemTable table;
    test::MakeNameNumTable(table);
    test::AppendRow(table, "a", 1);
    std::string out;
    try {
        // Saving deltas to CSV is refused before anything is written, so `out` stays empty.
        WriteCsvStream(table, out, kFlags | SaveBit(mtfSaveDeltas));
        ADD_FAILURE();
    } catch (const EMemTableError& e) {
        EXPECT_STREQ(e.what(), msg::SCsvDeltas);
    }
    EXPECT_TRUE(out.empty());

    TVaskMemTable copy;
    test::MakeNameNumTable(copy);
    // The second value of `Num` is not a number, so reading throws while that record is still
    // being edited.
    EXPECT_ANY_THROW(ReadCsvStream(copy, "\"Name\",\"Num\"\r\n\"a\",\"1\"\r\n\"b\",\"x\"\r\n"));
    // `Cancel` drops the record that failed, leaving only the first.
    copy.Cancel();
    EXPECT_EQ(copy.RecordCount(), 1);
}

TEST(CsvLayout, EscapesAndSixBit) {
    // The zero byte becomes `%0`, next to the escapes for LF, CR and `%`.
    EXPECT_EQ(EscapeCsvText(std::string("a\0b\nc\rd%", 8)), "a%0b%nc%cd%%");
    // An unknown escape and a trailing `%` are kept as they are.
    EXPECT_EQ(UnescapeCsvText("a%0b%nc%cd%%e%x%"), std::string("a\0b\nc\rd%e%x%", 12));
    EXPECT_EQ(EncodeSixBit(std::string(1, '\0')), "  ");
    EXPECT_EQ(EncodeSixBit("\xFF"), "_#");
    EXPECT_EQ(EncodeSixBit("\x01\x02\x03"), "!(P ");
    EXPECT_EQ(EncodeSixBit(""), "");
    for (const std::string& bytes :
         {std::string("\x01\x02\x03"), std::string("\xFF\x00\x7F\x80", 4)}) {
        EXPECT_EQ(DecodeSixBit(EncodeSixBit(bytes)), bytes);
        // n bytes give (4n+2)/3 characters. For example, 1 byte gives (4+2)/3 = 2, 3 bytes give
        // 14/3 = 4, and 4 bytes give 18/3 = 6.
        EXPECT_EQ(EncodeSixBit(bytes).size(), (4 * bytes.size() + 2) / 3);
    }
}

} // namespace
} // namespace kurofel
