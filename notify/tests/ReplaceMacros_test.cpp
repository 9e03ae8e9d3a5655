/*
 * Tests how book notifications turn templates into text. ReplaceMacros fills %-macros from a
 * BookInfo through a TAWKStr, and MacroReleaseDate and MacroPrice give the date and price formats
 * it uses. BookInfoFromRow builds the BookInfo from a table row. SplitTextLines breaks text at
 * line ends. AddMailEntry expands each template line, splits the result into lines and appends
 * them with a marker to a mail body. Most cases are tables checked in a loop, with the input
 * streamed so a failure names its case.
 */
#include "notify/ReplaceMacros.h"

#include "database/tests/MainDataFixture.h"
#include "notify/MailEntry.h"
#include "notify/tests/SampleBook.h"
#include "regexp/AWKStr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kurofel {
namespace {

using test::SampleBook;

// One template and the exact text it must expand to for SampleBook.
struct MacroCase {
    const char* templateText;
    const char* expected;
};

TEST(ReplaceMacros, EachMacroTakesItsValueAtItsFirstOccurrenceOnly) {
    // A repeated macro keeps its later copies: "[%タイトル][%タイトル]" becomes "[星の本][%タイトル]". In "%価格円"
    // only "%価格" is a macro, giving " 1,200" followed by the literal 円.
    const MacroCase cases[] = {
        {"%タイトル", "星の本"},
        {"%著者名", "山田太郎"},
        {"%出版社名", "北出版"},
        {"%シリーズ名", "文庫"},
        {"%発売日", "05年3月8日(火)"},
        {"%価格円", " 1,200円"},
        {"%ISBNコード", "4-06-123456-7"},
        {"%メモ", "初版"},
        {"%分類", "1079"},
        {"%URL", "http://books.example.jp/1"},
        {"[%タイトル][%タイトル]", "[星の本][%タイトル]"},
        {"%URL/%分類/%URL", "http://books.example.jp/1/1079/%URL"},
        {"本:%タイトル 著:%著者名\r\n%メモ", "本:星の本 著:山田太郎\r\n初版"},
        {"macro-free text", "macro-free text"},
    };
    // One TAWKStr is shared by every case, so expansion must not leave state that alters the next
    // case.
    TAWKStr awk;
    for (const MacroCase& c : cases) {
        EXPECT_EQ(ReplaceMacros(awk, c.templateText, SampleBook()), c.expected) << c.templateText;
    }
}

// A zero date and a zero price become placeholder words, and the literal text between the macros
// is kept.
TEST(ReplaceMacros, AnUndatedUnpricedBookKeepsTheTextAroundTheMacros) {
    BookInfo book = SampleBook();
    book.ReleaseDate = TDateTime(0);
    book.Price = 0;
    TAWKStr awk;
    EXPECT_EQ(ReplaceMacros(awk, "発売:%発売日。価格:%価格", book),
              "発売:発売日未定。価格:価格未定");
    EXPECT_EQ(ReplaceMacros(awk, "%価格", book), "価格未定");
}

TEST(ReplaceMacros, DatesAndPricesInTheirFormats) {
    // Two-digit year, unpadded month and day, and the weekday in parentheses; the rows cover every
    // weekday from Sunday through Saturday.
    const std::pair<TDateTime, const char*> dates[] = {
        {EncodeDate(2005, 3, 8), "05年3月8日(火)"},
        {EncodeDate(2010, 1, 3), "10年1月3日(日)"},
        {EncodeDate(2027, 12, 31), "27年12月31日(金)"},
        {EncodeDate(2000, 7, 1), "00年7月1日(土)"},
        {EncodeDate(2026, 2, 16), "26年2月16日(月)"},
        {EncodeDate(2026, 2, 18), "26年2月18日(水)"},
        {EncodeDate(2026, 2, 19), "26年2月19日(木)"},
    };
    for (const auto& [date, expected] : dates) {
        EXPECT_EQ(MacroReleaseDate(date), expected);
    }
    // Prices are right-aligned to six characters with thousands commas, so 480 gives "   480".
    // 123456 needs seven characters and gets no padding, and 0 gives the placeholder.
    const std::pair<int, const char*> prices[] = {
        {480, "   480"}, {500, "   500"}, {1200, " 1,200"}, {123456, "123,456"}, {0, "価格未定"}};
    for (const auto& [price, expected] : prices) {
        EXPECT_EQ(MacroPrice(price), expected) << price;
    }
}

// The macros are replaced in turn on the text as it stands. After the title, the text is "題%URL
// %メモ %URL". After the memo, it is "題%URL %タイトル %URL". The first %URL now lies inside the title,
// so that copy is replaced and the inserted %タイトル stays literal.
TEST(ReplaceMacros, ReplacementsAreSoughtInTheTextAsChangedSoFar) {
    BookInfo book = SampleBook();
    book.Syoname = "題%URL";
    book.Memo = "%タイトル";
    TAWKStr awk;
    EXPECT_EQ(ReplaceMacros(awk, "%タイトル %メモ %URL", book),
              "題http://books.example.jp/1 %タイトル %URL");
}

// The full-width ％ must not count as a macro even with fuzzy matching on.
TEST(ReplaceMacros, MacrosAreExactEvenWithTheFuzzyDictionaryOn) {
    TAWKStr awk;
    awk.SetUseFuzzyCharDic(true);
    EXPECT_EQ(ReplaceMacros(awk, "％タイトル %タイトル", SampleBook()), "％タイトル 星の本");
    // Expansion must leave the caller's fuzzy setting as it found it.
    EXPECT_TRUE(awk.UseFuzzyCharDic());
}

class BookInfoTest : public test::MainDataTest {};

// The ten-digit ISBN comes back hyphenated, and the integer ISBNC column comes back as the Bunrui
// string "1079".
TEST_F(BookInfoTest, FilledFromTheRowWithHyphenatedIsbnAndDecimalCategory) {
    TVaskMemTable& t = data.tables.TableMas;
    t.Open();
    t.Append();
    t.FieldByName("ISBN").SetAsString("4061234567");
    t.FieldByName("SyoName").SetAsString("星の本");
    t.FieldByName("ChoName").SetAsString("山田");
    t.FieldByName("SriName").SetAsString("文庫");
    t.FieldByName("SyuName").SetAsString("北出版");
    t.FieldByName("Price").SetAsInteger(480);
    t.FieldByName("ReleaseDate").SetAsDateTime(EncodeDate(2005, 3, 8));
    t.FieldByName("Memo").SetAsString("初版");
    t.FieldByName("filename").SetAsString("http://books.example.jp/1");
    t.FieldByName("ISBNC").SetAsInteger(1079);
    t.Post();

    const BookInfo book = BookInfoFromRow(t);
    EXPECT_EQ(book.ISBN, "4-06-123456-7");
    EXPECT_EQ(book.Syoname, "星の本");
    EXPECT_EQ(book.Choname, "山田");
    EXPECT_EQ(book.Sriname, "文庫");
    EXPECT_EQ(book.Syuname, "北出版");
    EXPECT_EQ(book.Price, 480);
    EXPECT_EQ(book.ReleaseDate, EncodeDate(2005, 3, 8));
    EXPECT_EQ(book.Memo, "初版");
    EXPECT_EQ(book.URL, "http://books.example.jp/1");
    EXPECT_EQ(book.Bunrui, "1079");
}

TEST(SplitTextLines, LineEndsAsAStringListTakesThem) {
    // A final line end adds no empty line, a lone CR or LF each end a line, and "\r\n" alone is
    // one empty line.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\r\n", {""}},
    };
    for (const auto& [text, lines] : cases) {
        EXPECT_EQ(SplitTextLines(text), lines) << text;
    }
}

TEST(AddMailEntry, AppendsTheExpandedLinesAndTheMarker) {
    TAWKStr awk;
    BookInfo book = SampleBook();
    book.Memo = "一行目\n二行目";
    std::vector<std::string> mailBody{"前の本", "end>"};
    // The memo's embedded newline splits into two body lines. The "end>" marker follows the new
    // lines, after the one already present.
    AddMailEntry(mailBody, awk, {"%タイトル(%価格円)", "%メモ"}, book);
    EXPECT_EQ(mailBody, (std::vector<std::string>{"前の本", "end>", "星の本( 1,200円)", "一行目",
                                                  "二行目", "end>"}));
}

TEST(AddMailEntry, AnEmptyTemplateAppendsNothing) {
    TAWKStr awk;
    std::vector<std::string> mailBody;
    // Neither an empty template nor one empty line adds anything, not even the marker.
    AddMailEntry(mailBody, awk, {}, SampleBook());
    AddMailEntry(mailBody, awk, {""}, SampleBook());
    EXPECT_TRUE(mailBody.empty());
}

} // namespace
} // namespace kurofel
