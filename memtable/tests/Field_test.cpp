/*
 * Tests TField and its subclasses on a TVaskMemTable. SetUp adds one field of each kind, gives
 * Price and ReleaseDate display formats, opens the table and appends, so every field starts
 * writable in insert state. The tests cover text cut at its size, numeric ranges and conversions,
 * display and edit texts, date and time parts, boolean texts, Variants, validation and change
 * handlers, and field properties.
 */
#include "memtable/dataset/Field.h"

#include "memtable/dataset/BooleanField.h"
#include "memtable/dataset/DatabaseError.h"
#include "memtable/tests/MemTableFixture.h"
#include "tests/support/Cat.h"
#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

#include <functional>

namespace kurofel {
namespace {

class FieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Name holds at most 6 bytes.
        name = &table.AddField<TStringField>("Name", 6);
        price = &table.AddField<TIntegerField>("Price");
        // Sections separated by ';' are used for positive, negative and zero values, so 0 shows
        // the third section.
        price->SetDisplayFormat("#,##0;-#,##0;未定");
        small = &table.AddField<TSmallintField>("Small");
        word = &table.AddField<TWordField>("Word");
        big = &table.AddField<TLargeintField>("Big");
        ratio = &table.AddField<TFloatField>("Ratio");
        money = &table.AddField<TCurrencyField>("Money");
        flag = &table.AddField<TBooleanField>("Flag");
        release = &table.AddField<TDateTimeField>("ReleaseDate");
        release->SetDisplayFormat("mm/dd");
        day = &table.AddField<TDateField>("Day");
        time = &table.AddField<TTimeField>("Time");
        table.Open();
        table.Append();
    }

    TVaskMemTable table;
    TStringField* name;
    TIntegerField* price;
    TSmallintField* small;
    TWordField* word;
    TLargeintField* big;
    TFloatField* ratio;
    TCurrencyField* money;
    TBooleanField* flag;
    TDateTimeField* release;
    TDateField* day;
    TTimeField* time;
};

// Text is cut at the last whole character within the 6 bytes: "あいう" fills them exactly. A lone
// lead byte at the end is kept as a character of its own.
TEST_F(FieldTest, TextIsCutAtItsSizeOnACharacterBoundary) {
    const struct {
        std::string value, stored;
    } cases[] = {
        {"abcdefgh", "abcdef"},
        {"あいう", "あいう"},
        {"aあいう", "aあい"}, // the third character would need bytes 6 and 7
        {"abcde" + test::Hex("82"), "abcde" + test::Hex("82")}, // a stray byte is a character
        {"", ""},
    };
    for (const auto& c : cases) {
        name->SetAsString(c.value);
        EXPECT_EQ(name->AsString(), c.stored) << test::ShowBytes(c.value);
        EXPECT_FALSE(name->IsNull()); // an empty text is a value
    }
    name->Clear();
    EXPECT_TRUE(name->IsNull());
    EXPECT_EQ(name->AsString(), "");
    // A string field converts integers both ways, but text that is not a number throws
    // EConvertError on reading.
    name->SetAsInteger(-12);
    EXPECT_EQ(name->AsInteger(), -12);
    name->SetAsString("x1");
    EXPECT_THROW(name->AsInteger(), EConvertError);
}

TEST_F(FieldTest, NumbersKeepToTheirTypeRange) {
    small->SetAsInteger(-32768);
    EXPECT_EQ(small->AsInteger(), -32768);
    word->SetAsString("65535");
    EXPECT_EQ(word->AsInteger(), 65535);
    try {
        // Smallint is bounded to -32768..32767 and Word to 0..65535; values outside throw
        // EDatabaseError with the field's range in the message.
        small->SetAsInteger(32768);
        ADD_FAILURE();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(),
                     "32768 は項目 'Small' の範囲 (-32768 から 32767 まで) を外れています");
    }
    EXPECT_THROW(word->SetAsInteger(-1), EDatabaseError);
    // MinValue and MaxValue narrow the range of a plain integer field, so -5 is refused.
    price->SetMinValue(0);
    price->SetMaxValue(100000);
    EXPECT_THROW(price->SetAsInteger(-5), EDatabaseError);
    try {
        price->SetAsString("12abc");
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'12abc' は項目 'Price' に適した整数値ではありません");
    }
    // A float written to an integer field is converted: 2.5 reads back as 2.
    price->SetAsFloat(2.5);
    EXPECT_EQ(price->AsInteger(), 2);
    // An empty string writes null rather than zero.
    price->SetAsString("");
    EXPECT_TRUE(price->IsNull());
    big->SetAsString("-9000000000");
    EXPECT_EQ(big->AsLargeInt(), -9000000000LL);
    // -9000000000 fits a Largeint but not an int, so AsInteger throws.
    EXPECT_THROW(big->AsInteger(), EDatabaseError);
    ratio->SetAsString("1.25");
    EXPECT_EQ(ratio->AsFloat(), 1.25);
    // Float text uses '.' as its decimal point; a comma is refused.
    EXPECT_THROW(ratio->SetAsString("1,25"), EConvertError);
}

TEST_F(FieldTest, DisplayFormatsShapeTheTexts) {
    const struct {
        int value;
        const char* text;
    } prices[] = {{0, "未定"}, {1500, "1,500"}, {-20, "-20"}, {1234567, "1,234,567"}};
    for (const auto& p : prices) {
        price->SetAsInteger(p.value);
        EXPECT_EQ(price->DisplayText(), p.text);
        // Without an edit format, Text falls back to the display format; after SetEditFormat("0"),
        // 1500 reads as "1500" without grouping.
        EXPECT_EQ(price->Text(), p.text); // no edit format: the display format serves
        EXPECT_EQ(price->AsString(), std::to_string(p.value));
    }
    price->SetEditFormat("0");
    price->SetAsInteger(1500);
    EXPECT_EQ(price->Text(), "1500");
    price->Clear();
    EXPECT_EQ(price->DisplayText(), "");

    release->SetAsDateTime(TDateTime(EncodeDate(2003, 10, 15).Value + 0.5));
    EXPECT_EQ(release->DisplayText(), "10/15");
    // Text and AsString ignore the "mm/dd" display format and give the full date and time.
    EXPECT_EQ(release->Text(), "2003/10/15 12:00:00");
    EXPECT_EQ(release->AsString(), "2003/10/15 12:00:00");
    release->SetDisplayFormat("yyyy/m/dd");
    EXPECT_EQ(release->DisplayText(), "2003/10/15");

    money->SetAsFloat(1234);
    // Currency gets a currency display text while Text keeps the plain number.
    EXPECT_EQ(money->DisplayText(), "\\1,234");
    EXPECT_EQ(money->Text(), "1234");
    ratio->SetAsFloat(0.1 + 0.2);
    // Text shows 0.1 + 0.2 as "0.3", not with all its binary digits.
    EXPECT_EQ(ratio->Text(), "0.3");
}

TEST_F(FieldTest, DatesKeepTheirPart) {
    const TDateTime moment(EncodeDate(2003, 10, 15).Value + EncodeTime(9, 30, 15, 250).Value);
    release->SetAsDateTime(moment);
    // The date field keeps only the day and the time field only the time of day from the same
    // moment.
    day->SetAsDateTime(moment);
    time->SetAsDateTime(moment);
    EXPECT_DOUBLE_EQ(release->AsDateTime().Value, moment.Value);
    EXPECT_DOUBLE_EQ(day->AsDateTime().Value, EncodeDate(2003, 10, 15).Value);
    EXPECT_DOUBLE_EQ(time->AsDateTime().Value, EncodeTime(9, 30, 15, 250).Value);
    EXPECT_EQ(day->Text(), "2003/10/15");
    EXPECT_EQ(time->Text(), "9:30:15");
    // Before 1899-12-30 the time of day still counts forward from the day.
    const TDateTime early(-1.25);
    release->SetAsDateTime(early);
    EXPECT_DOUBLE_EQ(release->AsDateTime().Value, -1.25);
    // Zero is a value, not null, and shows as 1899/12/30 with no time part.
    release->SetAsFloat(0);
    EXPECT_FALSE(release->IsNull());
    EXPECT_EQ(release->AsString(), "1899/12/30");
    release->SetAsString("2007/1/15 13:05");
    EXPECT_EQ(release->AsString(), "2007/01/15 13:05:00");
    try {
        release->SetAsString("2007/13/01");
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'2007/13/01' は項目 'ReleaseDate' に適した日付時刻ではありません");
    }
}

TEST_F(FieldTest, BooleansReadTheirTexts) {
    // Boolean text is read without regard to case ("t", "FALSE"), and words outside the accepted
    // set throw.
    flag->SetAsString("t");
    EXPECT_TRUE(flag->AsBoolean());
    EXPECT_EQ(flag->AsString(), "True");
    flag->SetAsString("FALSE");
    EXPECT_FALSE(flag->AsBoolean());
    EXPECT_THROW(flag->SetAsString("yes"), EConvertError);
    // Display values give the true and false texts, separated by ';'; once set, they are also
    // accepted as input.
    flag->SetDisplayValues("はい;いいえ");
    flag->SetAsString("はい");
    EXPECT_EQ(flag->DisplayText(), "はい");
    flag->SetAsBoolean(false);
    EXPECT_EQ(flag->Text(), "いいえ");
    EXPECT_THROW(flag->AsDateTime(), EDatabaseError);
}

TEST_F(FieldTest, VariantsCarryTheValueAndNull) {
    const struct {
        TField* field;
        Variant value;
        TVarType type;
    } cases[] = {
        {name, Variant("abc"), TVarType::String},
        {price, Variant(42), TVarType::Integer},
        {big, Variant(std::int64_t{1} << 40), TVarType::Int64},
        {ratio, Variant(1.5), TVarType::Float},
        {money, Variant(9.5), TVarType::Currency},
        {flag, Variant(true), TVarType::Boolean},
        {release, Variant(TDateTime(EncodeDate(2003, 10, 15))), TVarType::Date},
    };
    for (const auto& c : cases) {
        // Each field returns a Variant of its own type with the same text. A Null Variant clears
        // the field, and a cleared field gives a Null Variant.
        c.field->SetAsVariant(c.value);
        const Variant read = c.field->AsVariant();
        EXPECT_EQ(read.Type(), c.type) << c.field->FieldName();
        EXPECT_EQ(read.AsString(), c.value.AsString()) << c.field->FieldName();
        c.field->SetAsVariant(Variant::Null());
        EXPECT_TRUE(c.field->IsNull()) << c.field->FieldName();
        EXPECT_TRUE(c.field->AsVariant().IsNull()) << c.field->FieldName();
    }
    // A string Variant is converted to fit an integer field.
    price->SetAsVariant(Variant("7"));
    EXPECT_EQ(price->AsInteger(), 7);
}

TEST_F(FieldTest, ValidationSeesTheNewValueAndARefusalKeepsTheOldOne) {
    price->SetAsInteger(10);
    std::vector<int> seen;
    // OnValidate sees the new value already in the field. A throw restores the old value, so 500
    // is refused and 50 stays. Clear is validated too and shows up as -1, giving 50, 500, -1.
    price->OnValidate = [&seen](TField& f) {
        seen.push_back(f.IsNull() ? -1 : f.AsInteger());
        if (!f.IsNull() && f.AsInteger() > 100) {
            throw EDatabaseError("too dear");
        }
    };
    price->SetAsInteger(50);
    EXPECT_THROW(price->SetAsInteger(500), EDatabaseError);
    EXPECT_EQ(price->AsInteger(), 50);
    price->Clear();
    EXPECT_EQ(seen, (std::vector<int>{50, 500, -1}));
    EXPECT_TRUE(price->IsNull());
}

TEST_F(FieldTest, ChangeHandlersMayWriteOtherFields) {
    std::vector<std::string> changes;
    // Price's handler writes Name while Price's own write is still in progress. Name's handlers
    // then run nested, so the changes list has Price before Name, and Name's validation already
    // reads the new price.
    price->OnChange = [&changes, this](TField& f) {
        changes.push_back("Price");
        name->SetAsString(test::Cat("p", f.AsString())); // a nested write
    };
    name->OnChange = [&changes](TField&) { changes.push_back("Name"); };
    name->OnValidate = [this](TField& f) {
        // The price being changed reads its new value while the name validates.
        EXPECT_EQ(f.AsString(), test::Cat("p", price->AsString()));
    };
    price->SetAsInteger(7);
    EXPECT_EQ(name->AsString(), "p7");
    EXPECT_EQ(changes, (std::vector<std::string>{"Price", "Name"}));
    EXPECT_TRUE(table.Modified());
}

TEST(Field, PropertiesAndNames) {
    TVaskMemTable table;
    TField& syoname = table.CreateField("SyoName", ftString, 80);
    syoname.SetDisplayLabel("タイトル");
    EXPECT_EQ(syoname.DisplayName(), "タイトル");
    // DisplayWidth follows the size of 80, while DataSize is one more.
    EXPECT_EQ(syoname.DisplayWidth(), 80);
    EXPECT_EQ(syoname.Index(), 0);
    EXPECT_EQ(syoname.DataSize(), 81);
    EXPECT_EQ(&table.FieldByName("syoname"), &syoname);
    // ftVarBytes is not accepted by CreateField.
    EXPECT_THROW(table.CreateField("Bytes", ftVarBytes, 8), EDatabaseError);
    table.Open();
    // FieldNo counts from 1 once open and is 0 while closed; renaming a field or creating one
    // while open throws.
    EXPECT_EQ(syoname.FieldNo(), 1);
    EXPECT_THROW(syoname.SetFieldName("Other"), EDatabaseError);
    EXPECT_THROW(table.CreateField("More", ftInteger), EDatabaseError);
    table.Close();
    EXPECT_EQ(syoname.FieldNo(), 0);
}

} // namespace
} // namespace kurofel
