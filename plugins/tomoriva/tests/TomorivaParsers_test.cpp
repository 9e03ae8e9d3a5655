// The first store's list-page readers on small pages written the way the store writes them.
#include "plugins/tomoriva/TomorivaParsers.h"

#include "plugins/tomoriva/TomorivaRun.h"
#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kurofel {
namespace {

// Unlike LoadPageItems this strips no CR, which the LF-only test pages do not need.
std::vector<THTMLItem> Items(const std::string& html) {
    THTMLParser parser;
    std::istringstream in(html);
    for (std::string line; std::getline(in, line);) {
        parser.Lines.push_back(line);
    }
    parser.Execute();
    return parser.Items;
}

const std::string kUrl = "http://store.example/list.html";

TDateTime Date(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

// One weekly block: the mark image, the title in STRONG, the author, then the details in
// SMALL.
std::string Block(const std::string& title, const std::string& author, const std::string& day,
                  const std::string& isbn) {
    // The details inside SMALL come in order: publisher, day, price label, price, currency, ISBN,
    // then the new-book mark.
    return "<TR><TD><IMG SRC=\"/img/s.gif\"></TD>\n<TD><STRONG>" + title + "</STRONG><BR>" +
           author + "<SMALL>\n講談社<BR>\n" + day + "<BR>\n定価<BR>\n1,200<BR>\n円<BR>\nISBN：" +
           isbn + "<BR>\n新刊</SMALL></TD></TR>\n";
}

// The same block after the list's end, where the store puts no mark image.
std::string WithoutMark(std::string block) {
    // Removes the mark image, whose absence the first test uses to show a block outside the list
    // being ignored.
    const std::string mark = "<IMG SRC=\"/img/s.gif\">";
    return block.replace(block.find(mark), mark.size(), "");
}

TEST(TomorivaReleaseYearTest, LateAndEarlyMonthsCrossTheYear) {
    // Each case gives today's month, the release month and the expected year, with 2026 as today's
    // year. They show that a January release moves to the next year from November on, February
    // only from December, December moves back through February, and November only in January.
    struct Case {
        int today;
        int release;
        int year;
    } cases[] = {{12, 1, 2027}, {11, 1, 2027}, {12, 2, 2027}, {11, 2, 2026}, {1, 12, 2025},
                 {2, 12, 2025}, {1, 11, 2025}, {2, 11, 2026}, {6, 6, 2026},  {12, 12, 2026}};
    for (const Case& c : cases) {
        EXPECT_EQ(TomorivaReleaseYear(2026, c.today, c.release), c.year)
            << c.today << " " << c.release;
    }
}

// The first record's hyphenated ISBN has more than 10 characters, so it is dropped, while its
// half-width kana and brackets become full-width text and a full-width space. An ISBN starting
// with 9 is also dropped, which leaves the last record with nothing and makes it fail.
TEST(FinishTomorivaRecordTest, TitleIsbnAndUntitledBooks) {
    KurofelMasRecord r;
    r.Title = " ﾜﾝﾋﾟｰｽ（１）";
    r.ISBN = "4-08-870000-1";
    ASSERT_TRUE(FinishTomorivaRecord(r));
    EXPECT_EQ(r.Title, "ワンピース　１");
    EXPECT_EQ(r.ISBN, "");

    KurofelMasRecord untitled;
    untitled.Title = "題未定";
    untitled.Author = "山田";
    untitled.ISBN = "4061234567";
    ASSERT_TRUE(FinishTomorivaRecord(untitled));
    EXPECT_EQ(untitled.Title, "題未定(山田)");
    EXPECT_EQ(untitled.ISBN, "4061234567");

    KurofelMasRecord nothing;
    nothing.ISBN = "9061234567";
    EXPECT_FALSE(FinishTomorivaRecord(nothing));
}

// The first block's ISBN is too short and is emptied, and "12月上旬" becomes day 5 with a memo. The
// January block, seen on 14 December 2026, falls in 2027. The third block, placed after the
// table's end and without a mark, is not read.
TEST(AnalyzeBooksTest, ReadsEveryBlockOfATable) {
    const auto items = Items("<TABLE>\n" + Block("題未定", "山田", "12月上旬", "4-06-123") +
                             Block("海の本", "佐藤", "1月20日", "4061234567") +
                             "</TABLE><A HREF=\"top\">書籍TOP</A>" +
                             WithoutMark(Block("外の本", "鈴木", "1月", "4061234568")));
    const auto records =
        AnalyzeBooks(items, kUrl, "文芸", Date(2026, 12, 14), TomorivaParseHooks{});
    ASSERT_EQ(records.size(), 2u);
    const KurofelMasRecord& a = records[0];
    EXPECT_EQ(a.Title, "題未定(山田)");
    EXPECT_EQ(a.Author, "山田");
    EXPECT_EQ(a.Publisher, "講談社");
    EXPECT_EQ(a.Price, 1200);
    EXPECT_EQ(a.ISBN, "");
    EXPECT_EQ(a.ReleaseDate.Value, Date(2026, 12, 5).Value);
    EXPECT_EQ(a.Memo, "　2026年12月上旬発売　新刊");
    // The genre passed in lands in the formatted line, with category code 0 for weekly books.
    EXPECT_EQ(FormatKurofelMasRecord(a),
              "\"\",\"題未定(山田)\",\"\",\"山田\",\"\",\"\",\"講談社\",1200,0,\"文芸\",0,"
              "20261205,0,0,\"　2026年12月上旬発売　新刊\",\"" +
                  kUrl + "\"\r\n");
    const KurofelMasRecord& b = records[1];
    EXPECT_EQ(b.Title, "海の本");
    EXPECT_EQ(b.Author, "佐藤");
    EXPECT_EQ(b.ISBN, "4061234567");
    EXPECT_EQ(b.ReleaseDate.Value, Date(2027, 1, 20).Value);
    EXPECT_EQ(b.Memo, "　新刊");
}

// For weekly books 中旬 gives day 15 and 下旬 gives day 25, while 未定 gives a zero date and month 0 in
// the memo.
TEST(AnalyzeBooksTest, DayFormsAndUnknownMonth) {
    struct Case {
        const char* day;
        TDateTime date;
        const char* memo;
    } cases[] = {
        {"12月中旬", Date(2026, 12, 15), "　2026年12月中旬発売　新刊"},
        {"12月下旬", Date(2026, 12, 25), "　2026年12月下旬発売　新刊"},
        {"未定", TDateTime{}, "　2026年0月未定発売　発売日未定　新刊"},
    };
    for (const Case& c : cases) {
        const auto records = AnalyzeBooks(Items("<TABLE>" + Block("本", "著者", c.day, "x")), kUrl,
                                          "文芸", Date(2026, 12, 14), {});
        ASSERT_EQ(records.size(), 1u) << c.day;
        EXPECT_EQ(records[0].ReleaseDate.Value, c.date.Value) << c.day;
        EXPECT_EQ(records[0].Memo, c.memo) << c.day;
    }
}

// The abandoned block has a date but no price or ISBN and closes with </HR>; the next block must
// take none of its title, author or memo.
TEST(AnalyzeBooksTest, AnAbandonedBlockLeavesNothingToTheNext) {
    const std::string abandoned =
        "<TR><TD><IMG SRC=\"img/s.gif\"></TD><TD><STRONG>途中</STRONG>残り物<SMALL>社<BR>"
        "12月上旬</SMALL></TD></TR></HR>\n";
    const auto records =
        AnalyzeBooks(Items("<TABLE>" + abandoned + Block("本", "著者", "12月5日", "x")), kUrl,
                     "文芸", Date(2026, 12, 14), {});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Title, "本");
    EXPECT_EQ(records[0].Author, "著者");
    EXPECT_EQ(records[0].Memo, "　新刊");
}

// A hook that always reports cancellation ends the reader before its first record.
TEST(AnalyzeBooksTest, StopsWhenCancelled) {
    TomorivaParseHooks hooks;
    hooks.Cancelled = [] { return true; };
    EXPECT_TRUE(AnalyzeBooks(Items("<TABLE>" + Block("本", "著者", "12月5日", "x")), kUrl, "文芸",
                             Date(2026, 12, 14), hooks)
                    .empty());
}

// Table rows are read only after this header row; the earlier row under a plain "ISBN" paragraph
// is ignored.
const std::string kHeader = "<TABLE><TR><TD>出版社</TD><TD>ISBNコード</TD></TR>\n";

std::string Row(const std::vector<std::string>& cells) {
    std::string row = "<TR>";
    for (const std::string& cell : cells) {
        row += "<TD>" + cell + "</TD>";
    }
    return row + "</TR>\n";
}

// The seven-cell row is skipped. For comics 下旬 gives day 25 and 未定 gives day 28, a bare day "15"
// gives day 15 with an empty memo, and code 79 shows in the formatted line.
TEST(AnalyzeComicTest, ReadsEightColumnRows) {
    const auto items = Items(
        "<P>ISBN</P>" + Row({"先の社", "x", "x", "x", "x", "100", "1", "4000000000"}) + kHeader +
        Row({"集英社", "ジャンプC", "ワンピ（１）", "尾田", "-", "1,000", "下旬", "4088700001"}) +
        Row({"社", "S", "短い行", "著", "-", "500", "3"}) +
        Row({"講談社", "KC", "題未定", "森", "-", "450", "未定", "4063000000"}) +
        Row({"小学館", "SC", "本", "林", "-", "400", "15", "4091000000"}) + "</TABLE>");
    const auto records = AnalyzeComic(items, 2026, 12, 79, kUrl, {});
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].Publisher, "集英社");
    EXPECT_EQ(records[0].Series, "ジャンプC");
    EXPECT_EQ(records[0].Title, "ワンピ　１");
    EXPECT_EQ(records[0].Author, "尾田");
    EXPECT_EQ(records[0].Price, 1000);
    EXPECT_EQ(records[0].ISBN, "4088700001");
    EXPECT_EQ(records[0].ReleaseDate.Value, Date(2026, 12, 25).Value);
    EXPECT_EQ(records[0].Memo, "　2026年12月下旬発売");
    EXPECT_EQ(records[1].Title, "題未定(森)");
    EXPECT_EQ(records[1].Publisher, "講談社") << "the short row leaves nothing behind";
    EXPECT_EQ(records[1].ReleaseDate.Value, Date(2026, 12, 28).Value);
    EXPECT_EQ(records[1].Memo, "　2026年12月未定発売");
    EXPECT_EQ(records[2].ReleaseDate.Value, Date(2026, 12, 15).Value);
    EXPECT_EQ(records[2].Memo, "");
    EXPECT_EQ(FormatKurofelMasRecord(records[2]),
              "\"4091000000\",\"本\",\"\",\"林\",\"\",\"SC\",\"小学館\",400,79,\"\",0,20261215,0,"
              "0,\"\",\"" +
                  kUrl + "\"\r\n");
}

// In paperback tables the sub-series is joined with a full-width space even when it is empty. 中旬
// gives day 18, " 15 " is trimmed to 15, and "12月25日" in a January list falls in 2026. 未定 leaves a
// zero date and logs one error naming the URL.
TEST(AnalyzeBunkoTest, JoinsTheSubSeriesAndReadsEveryDayForm) {
    std::vector<std::string> errors;
    TomorivaParseHooks hooks;
    hooks.LogError = [&](std::string_view line) { errors.emplace_back(line); };
    const auto january = Items(
        kHeader +
        Row({"角川", "角川文庫", "ミステリ", "本（上）", "横溝", "1,000", "中旬", "4041000000"}) +
        Row({"新潮", "新潮文庫", "", "二冊目", "太宰", "500", " 15 ", "4101000000"}) +
        Row({"文春", "文春文庫", "", "三冊目", "松本", "600", "12月25日", "4167000000"}) +
        Row({"光文", "光文社文庫", "", "四冊目", "赤川", "700", "未定", "4334000000"}));
    const auto records = AnalyzeBunko(january, 2027, 1, 193, kUrl, hooks);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].Series, "角川文庫　ミステリ");
    EXPECT_EQ(records[0].Title, "本　上");
    EXPECT_EQ(records[0].Price, 1000);
    EXPECT_EQ(records[0].ReleaseDate.Value, Date(2027, 1, 18).Value);
    EXPECT_EQ(records[0].Memo, "2027年1月中旬発売");
    EXPECT_EQ(records[1].Series, "新潮文庫　");
    EXPECT_EQ(records[1].ReleaseDate.Value, Date(2027, 1, 15).Value);
    EXPECT_EQ(records[1].Memo, "");
    EXPECT_EQ(records[2].ReleaseDate.Value, Date(2026, 12, 25).Value);
    EXPECT_EQ(records[2].Memo, "2026年12月25日発売");
    EXPECT_EQ(records[3].ReleaseDate.Value, 0);
    EXPECT_EQ(errors, std::vector<std::string>{"発売日取得エラー[未定] - " + kUrl});
    EXPECT_NE(FormatKurofelMasRecord(records[0]).find(",193,,,20270118,"), std::string::npos);
}

// The first text with 月発売 wins (3, not 4), a heading alone gives 0, and digits written together
// are taken whole as 200412.
TEST(GetReleaseMonthTest, HeadingForms) {
    EXPECT_EQ(GetReleaseMonth(Items("<H1>近刊情報　１２月発売</H1>")), 12);
    EXPECT_EQ(GetReleaseMonth(Items("<P> </P><P>ご案内</P><B>3月発売の文庫</B><B>4月発売</B>")), 3);
    EXPECT_EQ(GetReleaseMonth(Items("<P>近刊情報</P><P>ほか</P>")), 0);
    EXPECT_EQ(GetReleaseMonth(Items("<P>近刊情報200412月発売</P>")), 200412);
}

} // namespace
} // namespace kurofel
