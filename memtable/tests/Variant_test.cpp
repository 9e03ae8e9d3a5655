/*
 * Checks how Variant converts between integers, 64-bit integers, floats, booleans, strings, dates
 * and arrays, and checks the exact error text when a conversion is impossible. Each expectation
 * builds a fresh value and calls one accessor on it, so the cases share no state.
 */
#include "memtable/dataset/Variant.h"

#include <gtest/gtest.h>

namespace kurofel {
namespace {

TEST(Variant, ConvertsBetweenKinds) {
    EXPECT_EQ(Variant(42).AsString(), "42");
    EXPECT_EQ(Variant("42").AsInteger(), 42);
    EXPECT_EQ(Variant(" 2.5 ").AsFloat(), 2.5);
    // Rounding to an integer goes half to even: 2.5 gives 2, while 3.5 on the next line gives 4.
    EXPECT_EQ(Variant(2.5).AsInteger(), 2); // half to even
    EXPECT_EQ(Variant(3.5).AsInteger(), 4);
    // A true boolean reads as -1 when an integer is asked for, but as "True" when text is asked
    // for.
    EXPECT_EQ(Variant(true).AsInteger(), -1);
    EXPECT_EQ(Variant(true).AsString(), "True");
    EXPECT_TRUE(Variant("true").AsBoolean());
    EXPECT_FALSE(Variant("0").AsBoolean());
    EXPECT_EQ(Variant(1.5).AsString(), "1.5");
    EXPECT_EQ(Variant(TDateTime(EncodeDate(2003, 10, 15))).AsString(), "2003/10/15");
    EXPECT_EQ(Variant("2003/10/15").AsDateTime().Value, EncodeDate(2003, 10, 15).Value);
    // A default-built Variant reads as an empty string and as zero. Variant::Null() differs: the
    // next test shows it refusing to become a string.
    EXPECT_EQ(Variant().AsString(), "");
    EXPECT_EQ(Variant().AsInteger(), 0);
    EXPECT_EQ(Variant(std::int64_t{1} << 40).AsInt64(), std::int64_t{1} << 40);
    const Variant list = Variant::Array({Variant(1), Variant("a")});
    ASSERT_TRUE(list.IsArray());
    EXPECT_EQ(list.Elements().size(), 2u);
    EXPECT_EQ(list.Elements()[1].AsString(), "a");
}

TEST(Variant, ImpossibleConversionsNameBothTypes) {
    const struct {
        std::function<void()> convert;
        const char* message;
    } cases[] = {
        {[] { Variant::Null().AsBoolean(); },
         "Could not convert variant of type (Null) into type (Boolean)"},
        {[] { Variant::Null().AsString(); },
         "Could not convert variant of type (Null) into type (String)"},
        {[] { Variant("abc").AsFloat(); },
         "Could not convert variant of type (String) into type (Double)"},
        {[] { Variant("abc").AsInteger(); },
         "Could not convert variant of type (String) into type (Integer)"},
        {[] { Variant("maybe").AsBoolean(); },
         "Could not convert variant of type (String) into type (Boolean)"},
        {[] { Variant(std::int64_t{1} << 40).AsInteger(); },
         "Could not convert variant of type (Int64) into type (Integer)"},
        {[] { Variant::Array({}).AsString(); },
         "Could not convert variant of type (Array) into type (String)"},
    };
    // Each case must throw EVariantError with a text that names the source and target types. A
    // case that returns normally is reported through ADD_FAILURE, and any other exception type
    // escapes and fails the test.
    for (const auto& c : cases) {
        try {
            c.convert();
            ADD_FAILURE() << "no error for: " << c.message;
        } catch (const EVariantError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

} // namespace
} // namespace kurofel
