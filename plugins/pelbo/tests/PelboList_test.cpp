/*
 * Tests the walk over a list page. Walk parses the given lines, runs AnalyzeList with a
 * PelboListWalk bound to kBase and records each item URL with the publisher and series headings
 * then in force. An optional KeepGoing callback is passed on to the walk.
 */
#include "plugins/pelbo/PelboList.h"

#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

namespace kurofel {
namespace {

const std::string kBase = "http://pelbo.localhost:18080";

struct Visit {
    std::string url;
    std::string publisher;
    std::string series;
    // The defaulted equality lets a whole vector of visits be compared at once.
    bool operator==(const Visit&) const = default;
};

std::vector<Visit> Walk(std::vector<std::string> lines, std::function<bool()> keepGoing = {}) {
    THTMLParser parser;
    parser.Lines = std::move(lines);
    parser.Execute();
    std::vector<Visit> visits;
    PelboListWalk walk;
    walk.BaseURL = kBase;
    walk.KeepGoing = std::move(keepGoing);
    walk.OnItem = [&](const std::string& url, const PelboHeadings& h) {
        visits.push_back({url, h.Publisher, h.Series});
    };
    AnalyzeList(parser.Items, walk);
    return visits;
}

TEST(PelboListTest, LinksUnderTheirHeadingsAfterTheLoopComment) {
    const auto visits = Walk({
        "<A HREF=\"/before/loop\">【前】</A>",
        "<!-- ここからLOOP処理 -->",
        "<P><B>",
        "【 講文社 】",
        "</B></P>",
        "<P><B>",
        "★ＫＣコミックス",
        "</B></P>",
        "<A HREF=\"/contents/rm/item.asp?isbn=4063000001\">一</A>",
        "<A HREF=\"/contents/rm/item.asp?isbn=4063000001\">[詳細]</A>",
        "<A HREF=\"#top\">上へ</A>",
        "<A HREF=\"/contents/rm/item.asp?isbn=4063000001\">again</A>",
        "<A HREF=\"/contents/index.asp\">top</A>",
        "<A HREF=\"http://other.example/x\">x</A>",
        "<A HREF=\"//evil.example/x\">x</A>",
        "<A HREF=\"@evil.example/x\">x</A>",
        "<A NAME=\"anchor\">x</A>",
        "<B>【集英舎】</B>",
        "<A HREF=\"/contents/rm/item.asp?isbn=4088000002\">二</A>",
        "<B>★ジャンプ</B>",
        "<B>文庫</B>",
        "<A HREF=\"/contents/rm/item.asp?isbn=4088000003\">三</A>",
    });
    // Links before the LOOP comment, a repeated item URL, fragments, other hosts, "//" and "@"
    // links and NAME anchors give no visit. A 【】 heading sets the publisher without its brackets
    // and blanks, and clears the series; a ★ heading sets the series.
    const std::vector<Visit> expected{
        {kBase + "/contents/rm/item.asp?isbn=4063000001", "講文社", "ＫＣコミックス"},
        {kBase + "/contents/rm/item.asp?isbn=4088000002", "集英舎", ""},
        // The series heading ends with its /B: later texts are not added to it.
        {kBase + "/contents/rm/item.asp?isbn=4088000003", "集英舎", "ジャンプ"},
    };
    EXPECT_EQ(visits, expected);
}

TEST(PelboListTest, NothingBeforeTheLoopCommentAndStopEndsTheWalk) {
    EXPECT_TRUE(
        Walk({"【講文社】", "<A HREF=\"/contents/rm/item.asp?isbn=4063000001\">x</A>"}).empty());
    int asked = 0;
    // KeepGoing answers yes three times and then no; the test expects the walk to produce only one
    // visit.
    const auto visits =
        Walk({"<!-- ここからLOOP処理 -->", "<A HREF=\"/a\">a</A>", "<A HREF=\"/b\">b</A>"},
             [&] { return ++asked <= 3; });
    EXPECT_EQ(visits.size(), 1u);
}

TEST(PelboListTest, ItemUrlKeepsTheStoreHost) {
    EXPECT_EQ(PelboItemUrl(kBase, "/x?a=1"), kBase + "/x?a=1");
    // Each of these hrefs is refused: empty, not rooted at "/", "//" or "@" forms, a backslash, a
    // blank, the index page, a fragment or an embedded address.
    for (std::string_view href : {"", "x", "//evil/x", "@evil/x", "/\\evil", "/a b", "/index.asp",
                                  "/a#b", "/r?u=http://e"}) {
        EXPECT_EQ(PelboItemUrl(kBase, href), "") << href;
    }
}

} // namespace
} // namespace kurofel
