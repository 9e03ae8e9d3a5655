/*
 * Tests the item-XML reader of the second store. Each case writes a document in CP932 literals,
 * converts it to UTF-8, splits it into lines and runs THTMLParser over them. The resulting items
 * then go to AnalyzeItemXml, PelboItemDocumentWhole or PelboReleaseDate, and the test checks the
 * record fields or the answer. Document wraps a DETAILS body in a fixed CATALOG/REQUEST envelope,
 * so each test states only the item's own tags. The two headings passed in are the publisher and
 * series of the list page, and the tests show when they win over the item's own values.
 */
#include "plugins/pelbo/PelboItemXml.h"

#include "common/DateTime.h"
#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

namespace kurofel {
namespace {

const std::string kUrl = "http://pelbo.localhost:18080/contents/rm/item.asp?isbn=4063123456";

// Lines and items of a UTF-8 document written here in CP932 literals.
THTMLParser Parsed(std::string_view cp932Xml) {
    THTMLParser parser;
    std::string utf8 = test::Utf8(cp932Xml);
    std::size_t start = 0;
    // The "<=" lets a trailing newline give one final empty line: "a\n" gives "a" and "". The loop
    // ends through the break once no newline is left.
    while (start <= utf8.size()) {
        const auto end = utf8.find('\n', start);
        // When end is npos, end - start wraps to a huge count, so substr takes the rest of the
        // text.
        parser.Lines.push_back(utf8.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    parser.Execute();
    return parser;
}

std::vector<THTMLItem> Tokens(std::string_view cp932Xml) {
    return Parsed(cp932Xml).Items;
}

// The body must end with its own newline, because it is pasted straight before </DETAILS>; the
// ARG's ISBN matches the one in kUrl.
std::string Document(std::string_view details) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CATALOG>\n<REQUEST>\n<ARGS>\n"
           "<ARG NAME=\"isbn\" VALUE=\"4063123456\"/>\n</ARGS>\n</REQUEST>\n<DETAILS>\n" +
           std::string(details) + "</DETAILS>\n</CATALOG>\n";
}

// Dates are compared through .Value, so tests build their expected values with EncodeDate here.
TDateTime Date(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

TEST(PelboItemXmlTest, ReadsEveryField) {
    const auto items = Tokens(Document("<BIBID>PB406312345</BIBID>\n"
                                       "<ISBN>4063123456</ISBN>\n"
                                       "<PRODUCTNAME>ﾃｽﾄ物語（上）&#x3042;&#0;</PRODUCTNAME>\n"
                                       "<PRODUCTSERIESNAME>ＫＣコミックス</PRODUCTSERIESNAME>\n"
                                       "<AUTHORS>\n<AUTHOR>山田 太郎</AUTHOR>\n"
                                       "<AUTHOR>ｶﾀｶﾅ</AUTHOR>\n</AUTHORS>\n"
                                       "<RELEASEDATE>2004年3月上旬</RELEASEDATE>\n"
                                       "<MANUFACTURER>講文社</MANUFACTURER>\n"
                                       "<AVAILABILITY>予約受付中</AVAILABILITY>\n"
                                       "<LISTPRICE>¥1,260</LISTPRICE>\n"
                                       "<OURPRICE>¥1,260</OURPRICE>\n"));
    // The first heading is the publisher and the second the series; 79 comes back as CategoryCode.
    // The item's own series and manufacturer override both headings here.
    const auto item = AnalyzeItemXml(items, {"一ツ橋", "リスト叢書"}, 79, kUrl);
    const auto& r = item.Record;
    EXPECT_TRUE(item.UnknownTags.empty());
    EXPECT_EQ(r.ISBN, "4063123456");
    // The full-width blanks that replace the brackets end as ASCII blanks.
    EXPECT_EQ(r.Title, "テスト物語 上 あ") << test::Utf8(r.Title);
    // Two AUTHOR entries are joined by "／", and the half-width katakana of the second name comes
    // out full-width.
    EXPECT_EQ(r.Author, "山田 太郎／カタカナ") << test::Utf8(r.Author);
    EXPECT_EQ(r.Series, "ＫＣコミックス") << test::Utf8(r.Series);
    EXPECT_EQ(r.Publisher, "講文社");
    // "¥1,260" is read as 1260, with the currency sign and comma dropped.
    EXPECT_EQ(r.Price, 1260);
    EXPECT_EQ(r.CategoryCode, 79);
    // "上旬" maps to day 8 of the month, as ReleaseDateForms shows for all three thirds.
    EXPECT_EQ(r.ReleaseDate.Value, Date(2004, 3, 8).Value);
    EXPECT_EQ(r.SourceURL, kUrl);
    // A month-third date leaves the memo empty here.
    EXPECT_EQ(r.Memo, "");
}

TEST(PelboItemXmlTest, CoAuthorsAreJoinedByAFullWidthSolidus) {
    const struct {
        const char* authors;
        const char* joined;
    } cases[] = {
        {"<AUTHOR>藤堂葵</AUTHOR>\n<AUTHOR>水瀬円香</AUTHOR>\n", "藤堂葵／水瀬円香"},
        // Blank and empty names add no separator; a blank inside a name stays.
        {"<AUTHOR> Ａ Ｂ </AUTHOR>\n<AUTHOR>　</AUTHOR>\n<AUTHOR></AUTHOR>\n<AUTHOR>ｶ</AUTHOR>\n",
         "A B／カ"},
        {"<AUTHOR>一人</AUTHOR>\n", "一人"},
    };
    for (const auto& c : cases) {
        // Empty headings, so only the AUTHOR entries feed the author field.
        const auto item = AnalyzeItemXml(Tokens(Document(c.authors)), {}, 79, kUrl);
        EXPECT_EQ(item.Record.Author, c.joined) << test::Utf8(c.authors);
    }
}

// Full-width letters become ASCII in the title and author, but the series and publisher keep their
// width, whether they come from the headings or from the item.
TEST(PelboItemXmlTest, OnlyTitleAuthorAndMemoAreMadeHalfWidth) {
    const PelboHeadings headings{"ＳＱ書房", "ガンガンＸコミックス"};
    const auto fromList =
        AnalyzeItemXml(Tokens(Document("<PRODUCTNAME>Ｘ</PRODUCTNAME>\n<AUTHOR>ＡＢ</AUTHOR>\n")),
                       headings, 79, kUrl);
    EXPECT_EQ(fromList.Record.Title, "X");
    EXPECT_EQ(fromList.Record.Author, "AB");
    EXPECT_EQ(fromList.Record.Series, "ガンガンＸコミックス") << test::Utf8(fromList.Record.Series);
    EXPECT_EQ(fromList.Record.Publisher, "ＳＱ書房") << test::Utf8(fromList.Record.Publisher);
    const auto fromItem =
        AnalyzeItemXml(Tokens(Document("<PRODUCTSERIESNAME>ＹＪコミックス</PRODUCTSERIESNAME>\n"
                                       "<MANUFACTURER>ＹＫ社</MANUFACTURER>\n")),
                       headings, 79, kUrl);
    EXPECT_EQ(fromItem.Record.Series, "ＹＪコミックス") << test::Utf8(fromItem.Record.Series);
    EXPECT_EQ(fromItem.Record.Publisher, "ＹＫ社") << test::Utf8(fromItem.Record.Publisher);
}

// A text counts as whole only once the root's close tag has arrived, with nothing but blank lines
// after it. The lower-case root with a blank before ">" counts too. A cut inside the text, before
// the close tag or inside it, a bare declaration or an empty text does not.
TEST(PelboItemXmlTest, ADocumentIsWholeOnlyUpToTheCloseOfItsRoot) {
    const std::string whole = Document("<PRODUCTNAME>ことりコミック</PRODUCTNAME>\n");
    struct Case {
        std::string text;
        bool whole;
    };
    const Case cases[] = {
        {whole, true},
        {whole + "\n\n", true},
        {"<catalog><isbn>4063123456</isbn></Catalog >", true},
        {whole.substr(0, whole.find("ミック")), false},
        {whole.substr(0, whole.rfind("</CATALOG>")), false},
        {whole.substr(0, whole.rfind("LOG>")), false},
        {whole.substr(0, whole.rfind('>')), false},
        {"<?xml version=\"1.0\"?>\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const THTMLParser parser = Parsed(c.text);
        EXPECT_EQ(PelboItemDocumentWhole(parser.Lines, parser.Items), c.whole)
            << test::Utf8(c.text);
    }
}

// Two calls with the same headings: the second record holds no ISBN, author or price from the
// first, and falls back to the headings for series and publisher.
TEST(PelboItemXmlTest, KeepsTheListHeadingsAndNeverCarriesValuesOver) {
    const PelboHeadings headings{"一ツ橋", "リスト叢書"};
    const auto first =
        AnalyzeItemXml(Tokens(Document("<ISBN>4063123456</ISBN>\n<PRODUCTNAME>甲</PRODUCTNAME>\n"
                                       "<PRODUCTSERIESNAME>別叢書</PRODUCTSERIESNAME>\n"
                                       "<AUTHOR>乙</AUTHOR>\n<LISTPRICE>\\500</LISTPRICE>\n")),
                       headings, 193, kUrl);
    EXPECT_EQ(first.Record.Series, "別叢書");
    const auto second =
        AnalyzeItemXml(Tokens(Document("<PRODUCTNAME>丙</PRODUCTNAME>\n")), headings, 193, kUrl);
    EXPECT_EQ(second.Record.Title, "丙");
    EXPECT_EQ(second.Record.ISBN, "");
    EXPECT_EQ(second.Record.Author, "");
    EXPECT_EQ(second.Record.Price, 0);
    EXPECT_EQ(second.Record.Series, "リスト叢書");
    EXPECT_EQ(second.Record.Publisher, "一ツ橋");
    // Checked after the second call to show that the first record kept its own price.
    EXPECT_EQ(first.Record.Price, 500);
}

TEST(PelboItemXmlTest, UnknownTagsAreReportedAndForeignIsbnsDropped) {
    // EXTRA and NOTE are reported once each in document order, and BIBID is known and not
    // reported. The 13-digit ISBN inside EXTRA leaves the ISBN empty.
    const auto item = AnalyzeItemXml(Tokens(Document("<EXTRA>z<ISBN>9784063123456</ISBN>\n"
                                                     "</EXTRA>\n<BIBID>x</BIBID>\n"
                                                     "<NOTE>y</NOTE>\n")),
                                     {}, 79, kUrl);
    EXPECT_EQ(item.UnknownTags, (std::vector<std::string>{"EXTRA", "NOTE"}));
    EXPECT_EQ(item.Record.ISBN, "");
}

// A month third gives day 8, 18 or 28, and a blank before the month is allowed. Dotted or slashed
// full dates are read as given, while "2004-03" gives 1 January of the year. Month 13, a missing
// third, a 年月日 form or plain words give a zero date.
TEST(PelboItemXmlTest, ReleaseDateForms) {
    struct Case {
        std::string_view text;
        TDateTime date;
    };
    const Case cases[] = {
        {"2004年3月上旬", Date(2004, 3, 8)},    {"2004年 3月中旬", Date(2004, 3, 18)},
        {"2004年12月下旬", Date(2004, 12, 28)}, {"2004年13月下旬", TDateTime{0}},
        {"2004年3月旬", TDateTime{0}},          {"2004.03.15", Date(2004, 3, 15)},
        {"2004/03/15", Date(2004, 3, 15)},      {"2004-03", Date(2004, 1, 1)},
        {"2004年3月15日", TDateTime{0}},        {"未定", TDateTime{0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PelboReleaseDate(c.text).Value, c.date.Value) << test::Utf8(c.text);
    }
}

} // namespace
} // namespace kurofel
