/*
 * These tests check ReadKurofelMasRecord, which turns one comma-separated line of exactly sixteen
 * quoted or bare fields into a book record. They cover how codes become the match key, how texts
 * are widened and trimmed and cut to their byte widths, how dates and numbers are read and when
 * they count as none, and how doubled quotes and commas inside quotes are undone. A fixed clock
 * supplies the year for dates written without one.
 */
#include "database/NewReleaseRecord.h"

#include "common/DateTime.h"
#include "tests/support/Cat.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/FixedClock.h"

#include <gtest/gtest.h>

#include <string>

namespace kurofel::test {
namespace {

// A line as the plug-ins write it, with the given ISBN, title, release date and category.
std::string Line(const std::string& isbn, const std::string& title,
                 const std::string& date = "20261215", const std::string& category = "0") {
    // Sixteen fields: code, title, an empty field, author, two empty fields, publisher, price,
    // category, genre, NDC, date, two zeros, memo and URL.
    return "\"" + isbn + "\",\"" + title + "\",\"\",\"著者\",\"\",\"\",\"出版社\",1000," +
           category + ",\"\",\"\",\"" + date + "\",0,0,\"\",\"https://store.example/b\"";
}

// The fixed today gives a year-less "12/15" the year 2026.
const FixedClock kClock{EncodeDate(2026, 12, 14)};

// As the assertions show, the reader widens half-width kana and ASCII and turns inner spaces into
// full-width ones. It drops every space from the author and trims both kinds of space from the
// ends of series and memo. Full-width digits in the code and the NDC become half-width.
TEST(NewReleaseRecord, EveryFieldIsNormalised) {
    const auto r = ReadKurofelMasRecord(
        "\"４-06-123456-0\",\"ｶﾞﾝﾀﾞﾑ abc\",\"\",\"山田 太郎　\",\"\",\" ｼﾘｰｽﾞ 1 \",\"ﾌﾞﾝｶﾞｸ社\","
        "1200,193,\"ｺﾐｯｸ\",\"９１３.６\",\"2026/12/15\",0,0,\"　新しい解説 \","
        "\"https://store.example/b?id=1\"",
        kClock);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->key, "4061234560");
    EXPECT_TRUE(r->KeyIsIsbn());
    EXPECT_EQ(r->title, "ガンダム　ａｂｃ") << Utf8(r->title);
    EXPECT_EQ(r->author, "山田太郎") << Utf8(r->author);
    EXPECT_EQ(r->series, "シリーズ　１") << Utf8(r->series);
    EXPECT_EQ(r->publisher, "ブンガク社") << Utf8(r->publisher);
    EXPECT_EQ(r->price, 1200);
    EXPECT_EQ(r->category, 193);
    EXPECT_EQ(r->genre, "コミック") << Utf8(r->genre);
    EXPECT_EQ(r->ndc, "913.6");
    EXPECT_EQ(r->releaseDate, EncodeDate(2026, 12, 15));
    EXPECT_EQ(r->memo, "新しい解説") << Utf8(r->memo);
    EXPECT_EQ(r->url, "https://store.example/b?id=1");
}

// Hyphens are dropped, and a 978-prefixed ISBN-13 becomes its ten-digit form with that form's
// check digit, so the last digit changes from 7 to 0. The 000 padding is cut off. A 979 code and
// an empty code are kept as they are and do not count as ISBN.
TEST(NewReleaseRecord, CodesBecomeTheMatchKey) {
    const struct {
        const char* code;
        const char* key;
        bool isbn;
    } cases[] = {
        {"4061234560", "4061234560", true},        {"4-06-123456-0", "4061234560", true},
        {"9784061234567", "4061234560", true},    // ISBN-13 of a Japanese book
        {"0004061234560", "4061234560", true},    // ISBN-10 padded to 13 digits
        {"4901234567894", "4901234567894", true}, // a JAN that begins with "4" stays as it is
        {"9791234567896", "9791234567896", false}, {"", "", false},
    };
    for (const auto& c : cases) {
        const auto r = ReadKurofelMasRecord(Line(c.code, "本"), kClock);
        ASSERT_TRUE(r.has_value()) << c.code;
        EXPECT_EQ(r->key, c.key) << c.code;
        EXPECT_EQ(r->KeyIsIsbn(), c.isbn) << c.code;
    }
}

// "12/15" takes its year from the clock. "18991230" reads as TDateTime(0), which is the same value
// given for no date. A month of 13 and text that is no date also give 0.
TEST(NewReleaseRecord, DatesThatSayNothingAreNoDate) {
    const struct {
        const char* text;
        TDateTime date;
    } cases[] = {
        {"20261215", EncodeDate(2026, 12, 15)},
        {"12/15", EncodeDate(2026, 12, 15)},
        {"18991230", TDateTime(0)}, // what the stores write for "not announced"
        {"", TDateTime(0)},
        {"20261345", TDateTime(0)},
        {"未定", TDateTime(0)},
    };
    for (const auto& c : cases) {
        const auto r = ReadKurofelMasRecord(Line("4061234560", "本", c.text), kClock);
        ASSERT_TRUE(r.has_value()) << c.text;
        EXPECT_EQ(r->releaseDate, c.date) << Utf8(c.text);
    }
}

// Only price, category, genre and NDC vary; the other fields stay fixed. A quoted "1,200" and
// "abc" read as 0. A full-width zero genre and a "0" NDC become empty, while a full-width "００" NDC
// is kept as half-width "00".
TEST(NewReleaseRecord, NumbersAndNoneMarks) {
    auto read = [](const std::string& price, const std::string& category, const std::string& genre,
                   const std::string& ndc) {
        return ReadKurofelMasRecord("\"4061234560\",\"本\",\"\",\"\",\"\",\"\",\"\"," + price +
                                        "," + category + ",\"" + genre + "\",\"" + ndc +
                                        "\",\"20261215\",0,0,\"\",\"\"",
                                    kClock);
    };
    const auto commas = read("\"1,200\"", "abc", "０", "0");
    ASSERT_TRUE(commas.has_value());
    EXPECT_EQ(commas->price, 0) << "a thousands comma makes no number";
    EXPECT_EQ(commas->category, 0);
    EXPECT_EQ(commas->genre, "");
    EXPECT_EQ(commas->ndc, "");
    const auto zeros = read("980", "40000", "000000", "００");
    ASSERT_TRUE(zeros.has_value());
    EXPECT_EQ(zeros->price, 980);
    EXPECT_EQ(zeros->category, 40000);
    EXPECT_EQ(zeros->genre, "") << "six half-width zeros become the full-width none mark";
    EXPECT_EQ(zeros->ndc, "00");
}

// Widths as the assertions give them: 90 ASCII letters become 180 bytes and are cut to 80; 30
// letters become 60 bytes and are cut to 40 for the author; 11 become 22 and are cut to 20 for the
// publisher. The NDC stays half-width and is cut from 25 to 20 bytes; the memo keeps all 300.
TEST(NewReleaseRecord, TextsAreCutToTheirWidthsOnWholeCharacters) {
    const std::string longTitle(90, 'a'); // 180 bytes once full-width
    const auto r = ReadKurofelMasRecord(
        "\"4061234560\",\"" + longTitle + "\",\"\",\"" + std::string(30, 'b') + "\",\"\",\"\",\"" +
            std::string(11, 'c') + "\",0,0,\"\",\"" + std::string(25, '1') + "\",\"\",0,0,\"" +
            std::string(300, 'm') + "\",\"\"",
        kClock);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->title.size(), 80u);
    EXPECT_EQ(r->title.substr(0, 2), "ａ");
    EXPECT_EQ(r->author.size(), 40u);
    EXPECT_EQ(r->publisher.size(), 20u);
    EXPECT_EQ(r->ndc, std::string(20, '1'));
    EXPECT_EQ(r->memo.size(), 300u) << "the memo is not cut";

    // 79 bytes of title, then a kana that a cut at byte 80 would split: the cut steps back.
    const auto odd = ReadKurofelMasRecord(
        Line("4061234560", test::Cat("\x7f", std::string(39, 'a'), "あ")), kClock);
    // One byte for the leading 0x7f plus 39 widened letters gives 79 bytes. The two-byte kana
    // would end at 81, so the whole kana is left out.
    ASSERT_TRUE(odd.has_value());
    EXPECT_EQ(odd->title.size(), 79u) << ShowBytes(odd->title);
}

// Lines exactly as the plug-ins' record writer writes them (its golden lines), for titles
// and authors full of quotes and commas: each book gets the values of the record it held.
TEST(NewReleaseRecord, QuotesAndCommasOfTheWritersRecords) {
    // Inside a quoted field a doubled quote is one quote, which the import makes full-width.
    // Commas inside quotes stay in the field and are widened too. Leading spaces are dropped and
    // the author loses every space. Bare fields such as 540 and 20040308 are read like quoted
    // ones.
    const struct {
        const char* line;
        const char* title;
        const char* author;
    } cases[] = {
        // Title bytes 22 22 2C 2C, author 22; the writer made the second quote full-width,
        // as the import makes both anyway.
        {"\"4101010013\",\" \"\"”,,\",\"\",\" \"\" \",\"\",\"\",\"新潮社\",540,0,0,0,20040308,0,0,"
         "\"名作\",\"http://tomo-riva.localhost:18080/hst/MV/kinkan/bunko/01_b.html\"",
         "””，，", "”"},
        // He said "Hi", then left / Ann "A"
        {"\"4101010013\",\"He said \"\"Hi\"\", then left\",\"\",\"Ann \"\"A\"\" \",\"\",\"\","
         "\"新潮社\",540,0,0,0,20040308,0,0,\"名作\","
         "\"http://tomo-riva.localhost:18080/hst/MV/kinkan/bunko/01_b.html\"",
         "Ｈｅ　ｓａｉｄ　”Ｈｉ”，　ｔｈｅｎ　ｌｅｆｔ", "Ａｎｎ”Ａ”"},
    };
    for (const auto& c : cases) {
        const auto r = ReadKurofelMasRecord(c.line, kClock);
        ASSERT_TRUE(r.has_value()) << c.line;
        EXPECT_EQ(r->key, "4101010013");
        EXPECT_EQ(r->title, c.title) << Utf8(r->title);
        EXPECT_EQ(r->author, c.author) << Utf8(r->author);
        EXPECT_EQ(r->publisher, "新潮社") << Utf8(r->publisher);
        EXPECT_EQ(r->price, 540);
        EXPECT_EQ(r->releaseDate, EncodeDate(2004, 3, 8));
        EXPECT_EQ(r->memo, "名作") << Utf8(r->memo);
        EXPECT_EQ(r->url, "http://tomo-riva.localhost:18080/hst/MV/kinkan/bunko/01_b.html");
    }
}

// Exactly sixteen fields are accepted. Cutting at the last comma drops the URL and leaves fifteen,
// and an empty line is refused as well.
TEST(NewReleaseRecord, OnlySixteenFieldsMakeARecord) {
    const std::string good = Line("4061234560", "本");
    ASSERT_TRUE(ReadKurofelMasRecord(good, kClock).has_value());
    EXPECT_FALSE(ReadKurofelMasRecord(good + ",\"x\"", kClock).has_value()) << "17 fields";
    EXPECT_FALSE(ReadKurofelMasRecord(good.substr(0, good.rfind(',')), kClock).has_value())
        << "15 fields";
    EXPECT_FALSE(ReadKurofelMasRecord("", kClock).has_value());
}

} // namespace
} // namespace kurofel::test
