/*
 * Checks that CopyFieldProperties gives a target table's field the display and edit settings of a
 * source table's field. This covers the settings that only some field types carry, such as
 * formats, limits and boolean display values. Between fields of different types only the shared
 * settings are copied. The target's OnSetupFieldProperties event runs once for each copy, after
 * the settings are in place, and the calls come in the order the copies were made.
 */
#include "memtable/dataset/BooleanField.h"
#include "memtable/dataset/DateTimeField.h"
#include "memtable/dataset/NumericField.h"
#include "memtable/dataset/StringField.h"
#include "memtable/records/VaskMemTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace kurofel {
namespace {

TEST(VaskFieldProperties, TheTargetTakesTheSourceSettings) {
    TVaskMemTable source;
    auto& price = source.AddField<TIntegerField>("Price");
    price.SetDisplayFormat("#,##0");
    price.SetEditFormat("0");
    price.SetMinValue(0);
    price.SetMaxValue(99999);
    price.SetDisplayLabel("価格");
    price.SetDisplayWidth(7);
    price.SetReadOnly(true);
    price.SetVisible(false);
    price.SetEditMask("99999;0;_");
    price.SetDefaultExpression("0");
    auto& day = source.AddField<TDateTimeField>("Day");
    day.SetDisplayFormat("mm/dd");
    auto& flag = source.AddField<TBooleanField>("Flag");
    flag.SetDisplayValues("はい;いいえ");

    TVaskMemTable target;
    auto& price2 = target.AddField<TIntegerField>("Price");
    auto& day2 = target.AddField<TDateTimeField>("Day");
    auto& flag2 = target.AddField<TBooleanField>("Flag");
    auto& name2 = target.AddField<TStringField>("Name", 10);
    std::vector<TField*> setUp;
    // The event receives the target table. Only the Integer field has the label 価格, so the check
    // shows that the label was already copied when the event ran.
    target.OnSetupFieldProperties = [&](TVaskMemTable& table, TField& field) {
        EXPECT_EQ(&table, &target);
        EXPECT_EQ(field.DataType() == ftInteger, field.DisplayLabel() == "価格"); // already copied
        setUp.push_back(&field);
    };
    target.CopyFieldProperties(price, price2);
    EXPECT_EQ(price2.DisplayFormat(), "#,##0");
    EXPECT_EQ(price2.EditFormat(), "0");
    EXPECT_EQ(price2.MinValue(), 0);
    EXPECT_EQ(price2.MaxValue(), 99999);
    EXPECT_EQ(price2.DisplayLabel(), "価格");
    EXPECT_EQ(price2.DisplayWidth(), 7);
    EXPECT_TRUE(price2.ReadOnly());
    EXPECT_FALSE(price2.Visible());
    EXPECT_EQ(price2.EditMask(), "99999;0;_");
    EXPECT_EQ(price2.DefaultExpression(), "0");
    target.CopyFieldProperties(day, day2);
    EXPECT_EQ(day2.DisplayFormat(), "mm/dd");
    target.CopyFieldProperties(flag, flag2);
    EXPECT_EQ(flag2.DisplayValues(), "はい;いいえ");
    // Day's label was never set, so the label the string field receives is Day's field name.
    target.CopyFieldProperties(day, name2); // only the common settings
    EXPECT_EQ(name2.DisplayLabel(), "Day");
    EXPECT_EQ(setUp, (std::vector<TField*>{&price2, &day2, &flag2, &name2}));
}

} // namespace
} // namespace kurofel
