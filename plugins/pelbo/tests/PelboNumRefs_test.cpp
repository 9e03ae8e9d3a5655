#include "plugins/pelbo/PelboNumRefs.h"

#include "plugins/pelbo/PelboItemXml.h"
#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

namespace kurofel {
namespace {

TEST(PelboNumRefsTest, ReferencesBecomeUtf8CodePoints) {
    struct Case {
        std::string_view text;
        std::string_view utf8;
    };
    const Case cases[] = {
        {"&#x3042;", "\xE3\x81\x82"},
        {"&#12354;", "\xE3\x81\x82"},
        {"a&#65;b&#x42;c", "aAbBc"},
        {"&#0;x", "x"},
        {"&#200;", "\xC3\x88"},   // a code point, never a raw byte
        {"&#128512;", "?"},       // beyond 16 bits
        {"&#xD800;", "?"},        // a lone surrogate
        {"&#12a;z", "z"},         // an invalid number gives nothing
        {"a;b&#65;", "a;b&#65;"}, // a ";" among the first three characters ends the scan
        {"&#;&#65;", "&#;&#65;"},
        {"x&#65", "x&#65"}, // no ";" at all
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeNumRefs(c.text), c.utf8) << c.text;
    }
}

TEST(PelboNumRefsTest, SingleReference) {
    EXPECT_EQ(DecodeNumRef(" &#x41; "), "A");
    EXPECT_EQ(DecodeNumRef("&#65"), "A");
    EXPECT_EQ(DecodeNumRef("&65;"), "");
    EXPECT_EQ(DecodeNumRef("&#x;"), "");
}

TEST(PelboNumRefsTest, XmlTextIsResolvedBeforeTheConversion) {
    // UTF-8 source bytes: "あ" "¥1,260" and the references.
    EXPECT_EQ(PelboXmlText("\xE3\x81\x82&#x3044;&amp;"), "あい&");
    EXPECT_EQ(PelboXmlText("\xC2\xA5"
                           "1,260"),
              "\\1,260");
    // An accented letter that CP932 lacks becomes "?", raw or as a reference.
    EXPECT_EQ(PelboXmlText("&#200;\xC3\x88&Egrave;"), "???");
    EXPECT_EQ(PelboXmlText("a\n  b"), "a b");
}

TEST(PelboNumRefsTest, NamedAndLatin1ReferencesAreDecodedAllThroughTheText) {
    struct Case {
        std::string_view cp932; // the document's text, converted to UTF-8 for the call
        std::string_view text;
    };
    const Case cases[] = {
        // Blanks, never "?" or a control character the record writer would drop.
        {"山田&nbsp;太郎", "山田 太郎"},
        {"山田&#160;太郎", "山田 太郎"},
        {"山田&#xA0;太郎", "山田 太郎"},
        {"A&#9;B&#10;C&#13;D&#0;E&#31;F", "A B C D E F"},
        // A ";" early in the text stops only the references above 255.
        {"A;B &#38; C", "A;B & C"},
        {"A;B &amp; C &lt;", "A;B & C <"},
        {"a;b &#12354;", "a;b &#12354;"},
        {"&#38;&#x3042;", "&あ"},
        // Each reference is decoded once.
        {"&amp;#12354; &amp;amp;", "&#12354; &amp;"},
        {"&#0065;&#x41;", "AA"},
        {"&#215;", "×"},
        {"&foo; &amp &#; &#256x;", "&foo; &amp &#; &#256x;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PelboXmlText(test::Utf8(c.cp932)), c.text) << test::Utf8(c.cp932);
    }
}

} // namespace
} // namespace kurofel
