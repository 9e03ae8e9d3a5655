/*
 * Tests the book-view commands and their helpers against a real MainController built over a
 * three-book table in a temporary program folder. The fixture writes the table, lets the
 * controller load it and fill the grid, then wires a BookViewCommands to the controller's data,
 * display and registry. Its URL slot and details-window hook are replaced by recorders, so each
 * test reads back which addresses and titles would have been opened. Use counters stored in the
 * registry choose the double-click action and are raised by the commands. The HTML list tests
 * compare the written page byte for byte, check the mode of the cache folder it lives in, and
 * check that the next start empties that folder.
 */
#include "mainwindow/BookViewCommands.h"

#include "common/Exceptions.h"
#include "common/Folders.h"
#include "database/BookTables.h"
#include "database/tests/DataFiles.h"
#include "mainwindow/MainController.h"
#include "mainwindow/UrlSlot.h"
#include "mainwindow/UseCounters.h"
#include "mainwindow/tests/helpers/FakeMainView.h"
#include "settings/RegistryStore.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedRuntimeDir.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kurofel::test {
namespace {

// Records each URL passed to SetURL in call order instead of opening it, so a test can check both
// what was opened and that nothing was.
class RecordingSlot : public UrlSlot {
public:
    void SetURL(std::string url) override { urls.push_back(std::move(url)); }
    std::vector<std::string> urls;
};

// Three books, newest first in the list: one with full-width Latin letters, a price and a
// web source; one whose title and author are markup, without price or date and with a source
// that is no web address; one without ISBN.
std::vector<TableRow> Books() {
    // maintdate rises with RowID from 1 to 3. Row 2's price 0 and TDateTime(0) are the values the
    // formatting tests expect to show as undecided, and row 3's empty ISBN and missing filename
    // leave it without shop or source page.
    return {
        {{"RowID", 1},
         {"ISBN", "4000000011"},
         {"SyoName", "ＡＢＣ入門"},
         {"Choname", "著者一"},
         {"SriName", "叢書"},
         {"Syuname", "出版社"},
         {"Price", 1500},
         {"ReleaseDate", EncodeDate(2026, 12, 10)},
         {"maintdate", EncodeDate(2026, 11, 1)},
         {"ISBNC", 100},
         {"Bunrui2", "小説"},
         {"NDC", "913"},
         {"Memo", "解説一"},
         {"filename", "http://example.com/b?x=1&y=2"}},
        {{"RowID", 2},
         {"ISBN", "4000000022"},
         {"SyoName", "<script>"},
         {"Choname", "＜script＞"},
         {"Price", 0},
         {"ReleaseDate", TDateTime(0)},
         {"maintdate", EncodeDate(2026, 11, 2)},
         {"Memo", "解説二"},
         {"filename", "javascript:alert(1)"}},
        {{"RowID", 3},
         {"ISBN", ""},
         {"SyoName", "本三"},
         {"Choname", "著者三"},
         {"Price", 800},
         {"ReleaseDate", EncodeDate(2026, 12, 5)},
         {"maintdate", EncodeDate(2026, 11, 3)}},
    };
}

// Owns a whole main window over the test table; every test builds a fresh one, so counters, files
// and grid state never carry over between tests.
class BookViewFixture {
public:
    BookViewFixture() {
        // The table file must exist before the controller is made so that it finds the three books
        // in the folder.
        WriteTableFile(DefineTableMas, folder / "KurofelMas.dat", Books());
        main = std::make_unique<MainController>(folder.Path(), view, false, clock,
                                                folder / "registry.ini");
        main->FormCreate();
        main->ApplySettings();
        // Free space is reported as 2^40 bytes for any path, so the results do not depend on the
        // disk the tests run on.
        main->data.FreeSpace = [](const std::filesystem::path&) {
            return std::optional<std::uintmax_t>(std::uintmax_t{1} << 40);
        };
        // ShowAllBooks chooses all books and UpdateRows fills the grid, so RowOf and the row-based
        // commands see all three rows.
        main->ShowAllBooks();
        main->display.UpdateRows();
        // The commands hold the controller's data, display and registry. commands is declared
        // after main, so it is destroyed first and never outlives them.
        commands = std::make_unique<BookViewCommands>(main->data, main->display, main->registry);
        commands->urlSlot = &slot;
        // Stands in for the details window: it records the book title and reports success, so
        // tests see which books were opened and in what order.
        commands->OpenViewForm = [this](const BookDetails& book) {
            opened.push_back(book.BookTitle);
            return true;
        };
    }

    // Scans the grid from the top and returns the first row whose column 0 equals title, or -1
    // when no row matches.
    int RowOf(const std::string& title) {
        for (int row = 0; row < main->display.RowCount(); ++row) {
            if (main->display.CellText(row, 0) == title) {
                return row;
            }
        }
        return -1;
    }

    // Members are built in declaration order and destroyed in reverse, so commands and main go
    // before the view, clock, folder and runtime directory they were built on.
    ScopedRuntimeDir runtime;
    TempProgramFolder folder;
    FixedClock clock{EncodeDate(2026, 12, 14)};
    FakeView view;
    std::unique_ptr<MainController> main;
    std::unique_ptr<BookViewCommands> commands;
    RecordingSlot slot;
    std::vector<std::string> opened;
};

// Yields 0 to kGridColumns.size() - 1, every grid column in grid order, which is the column list
// the full-page tests print.
std::vector<int> AllColumns() {
    std::vector<int> columns;
    for (int column = 0; column < static_cast<int>(kGridColumns.size()); ++column) {
        columns.push_back(column);
    }
    return columns;
}

// Ends every line, the last one included, with CRLF, so the result matches the page's line endings
// byte for byte.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

// The expected values fit nine tenths rounded with halves up: 9 gives 8.1, so 8; 5 gives 4.5, so
// 5; 15 gives 13.5, so 14; 999999 gives 899999.1, so 899999. 1 stays 1 and a negative count comes
// out as 0.
TEST(UseCounters, DecayRoundsHalvesUpAndStaysInRange) {
    const std::vector<std::pair<int, int>> cases = {
        {9, 8}, {6, 5}, {1, 1}, {0, 0}, {10, 9}, {5, 5}, {15, 14}, {-3, 0}, {999999, 899999}};
    for (const auto& [before, after] : cases) {
        EXPECT_EQ(DecayedUseCount(before), after) << before;
    }
}

TEST(UseCounters, RaisingOneDecaysEveryOtherValueOfTheSubkey) {
    TempProgramFolder folder;
    RegistryStore registry(folder / "registry.ini");
    registry.WriteInteger(kMenuCountKey, "ViewBook", 5);
    registry.WriteInteger(kMenuCountKey, "ViewHP", 9);
    registry.WriteInteger(kMenuCountKey, "ViewShop", 6);
    registry.WriteInteger(kMenuCountKey, "Other", 1);
    registry.WriteString(kMenuCountKey, "Broken", "abc");

    // The lower-case name still raises ViewBook from 5 to 6, while every other value in the subkey
    // decays: 9 to 8, 6 to 5, and 1 stays 1. The non-numeric Broken reads as 0.
    IncMenuCount(registry, "viewbook");
    EXPECT_EQ(GetMenuCount(registry, "ViewBook"), 6);
    EXPECT_EQ(GetMenuCount(registry, "ViewHP"), 8);
    EXPECT_EQ(GetMenuCount(registry, "ViewShop"), 5);
    EXPECT_EQ(GetMenuCount(registry, "Other"), 1);
    EXPECT_EQ(GetMenuCount(registry, "Broken"), 0);

    // A missing counter starts from 0; the top of the range holds.
    IncMenuCount(registry, "ViewNew");
    // A counter that did not exist reads as 0 before the raise, so it becomes 1.
    EXPECT_EQ(GetMenuCount(registry, "ViewNew"), 1);
    // At kMaxUseCount a raise leaves the value where it is instead of passing the top.
    registry.WriteInteger(kMenuCountKey, "ViewBook", kMaxUseCount);
    IncMenuCount(registry, "ViewBook");
    EXPECT_EQ(GetMenuCount(registry, "ViewBook"), kMaxUseCount);
}

// The cases show that each action competes only with ViewBook. The shop page wins when there is an
// ISBN and its count is strictly above ViewBook's, even when ViewHP is higher (5, 9, 6 gives
// ViewShop). Otherwise the source page wins when there is a URL and its count is above ViewBook's.
// Ties (5, 5, 5) and missing data fall back to ViewBook.
TEST(UseCounters, DoubleClickComparesEachActionWithTheDetailsWindowAlone) {
    struct Case {
        int viewBook, viewHP, viewShop;
        bool hasUrl, hasIsbn;
        DoubleClickAction expected;
    };
    const std::vector<Case> cases = {
        {5, 9, 6, true, true, DoubleClickAction::ViewShop},
        {5, 9, 6, true, false, DoubleClickAction::ViewHP},
        {5, 9, 6, false, false, DoubleClickAction::ViewBook},
        {5, 5, 5, true, true, DoubleClickAction::ViewBook},
        {5, 9, 4, true, true, DoubleClickAction::ViewHP},
        {0, 0, 1, false, true, DoubleClickAction::ViewShop},
    };
    for (const Case& c : cases) {
        TempProgramFolder folder;
        RegistryStore registry(folder / "registry.ini");
        registry.WriteInteger(kMenuCountKey, "ViewBook", c.viewBook);
        registry.WriteInteger(kMenuCountKey, "ViewHP", c.viewHP);
        registry.WriteInteger(kMenuCountKey, "ViewShop", c.viewShop);
        EXPECT_EQ(ChooseDoubleClickAction(registry, c.hasUrl, c.hasIsbn), c.expected)
            << c.viewBook << " " << c.viewHP << " " << c.viewShop << " " << c.hasUrl << c.hasIsbn;
    }
    // With no counters stored, all three read 0, so no action beats the details window.
    TempProgramFolder empty;
    EXPECT_EQ(ChooseDoubleClickAction(RegistryStore(empty / "none.ini"), true, true),
              DoubleClickAction::ViewBook);
}

// The screen is 1000 x 800 at (100, 50) and the window 400 x 300. Slot 0 is centred at (100 + 300,
// 50 + 250), and each slot moves 16 pixels right and down, so slot 3 adds 48.
TEST(CascadePlace, StepsFromTheCentreAndStartsAgainAtTheTopLeft) {
    const ScreenArea screen{100, 50, 1000, 800};
    EXPECT_EQ(CascadePlace(0, screen, 400, 300).left, 100 + 300);
    EXPECT_EQ(CascadePlace(0, screen, 400, 300).top, 50 + 250);
    EXPECT_EQ(CascadePlace(3, screen, 400, 300).left, 100 + 300 + 48);
    EXPECT_EQ(CascadePlace(3, screen, 400, 300).top, 50 + 250 + 48);
    // Slot 15 would reach y = 250 + 240 + 300 = 790 (fits); slot 16 would pass the bottom.
    EXPECT_EQ(CascadePlace(15, screen, 400, 300).top, 50 + 250 + 240);
    // Whatever the slot number, the window must stay wholly inside the screen once the cascade
    // from the centre has run out.
    for (int slot = 16; slot < 100; ++slot) {
        const WindowPlace place = CascadePlace(slot, screen, 400, 300);
        EXPECT_GE(place.left, screen.left);
        EXPECT_GE(place.top, screen.top);
        EXPECT_LE(place.left + 400, screen.left + screen.width) << slot;
        EXPECT_LE(place.top + 300, screen.top + screen.height) << slot;
    }
    // From the top left there is room for 32 steps (500 / 16 = 31 beyond the first place).
    EXPECT_EQ(CascadePlace(16, screen, 400, 300).top, 50 + 16 * 16);
    EXPECT_EQ(CascadePlace(16, screen, 400, 300).left, 100 + 16 * 16);
    // Slot 32 is back at the top edge and slot 16 sits 16 steps down, so these expectations fit
    // the slot number taken modulo 32 once the restart happens.
    EXPECT_EQ(CascadePlace(32, screen, 400, 300).top, 50);
    // A window larger than the screen goes to the screen's top left whatever its slot, without any
    // step added.
    const WindowPlace tooLarge = CascadePlace(2, screen, 2000, 2000);
    EXPECT_EQ(tooLarge.left, 100);
    EXPECT_EQ(tooLarge.top, 50);
}

// The rows are passed in a different order from the grid. The test checks that the windows open in
// the order given, that the cursor returns to the row it was on, that busyGrid is clear
// afterwards, and that one call counts once however many books it opens.
TEST(BookViewCommands, ShowBookViewOpensTheSelectedRowsInOrderAndCounts) {
    BookViewFixture f;
    MainController& main = *f.main;
    ASSERT_TRUE(main.display.GotoRow(f.RowOf("本三")));
    const int current = main.display.CurrentRow();
    EXPECT_TRUE(f.commands->ShowBookView({f.RowOf("<script>"), f.RowOf("ＡＢＣ入門")}));
    EXPECT_EQ(f.opened, (std::vector<std::string>{"<script>", "ＡＢＣ入門"}));
    EXPECT_EQ(main.display.CurrentRow(), current);
    EXPECT_FALSE(main.state.busyGrid);
    EXPECT_EQ(GetMenuCount(main.registry, kViewBookCounter), 1);

    f.opened.clear();
    // An empty row list opens only the book under the cursor.
    EXPECT_TRUE(f.commands->ShowBookView({}));
    EXPECT_EQ(f.opened, (std::vector<std::string>{"本三"}));

    // Refused while a loading command runs: no window, no count.
    f.opened.clear();
    main.state.busy = true;
    EXPECT_FALSE(f.commands->ShowBookView({}));
    main.state.busy = false;
    main.state.busyGrid = true;
    EXPECT_FALSE(f.commands->ShowBookView({}));
    main.state.busyGrid = false;
    EXPECT_TRUE(f.opened.empty());
    // Two, from the two accepted calls; the refused calls left the counter unchanged.
    EXPECT_EQ(GetMenuCount(main.registry, kViewBookCounter), 2);
}

TEST(BookViewCommands, DetailsCopyTheBookWithTheirFormats) {
    BookViewFixture f;
    TVaskMemTable& disp = f.main->display.TableDisp;
    ASSERT_TRUE(f.main->display.GotoRow(f.RowOf("ＡＢＣ入門")));
    const BookDetails first = ReadBookDetails(disp);
    EXPECT_EQ(first.caption, "ＡＢＣ入門");
    // The ten-digit ISBN 4000000011 is split as 4-00-000001-1 and prefixed with ISBN.
    EXPECT_EQ(first.EditISBN, "ISBN4-00-000001-1");
    // The Bunrui text is read back from the table, so this does not depend on the category rule.
    // When Bunrui2 is present it follows after " / ", and without it the label ends at Bunrui.
    EXPECT_EQ(first.LabelISBNC, "分類　" + disp.FieldByName("Bunrui").AsString() + " / 小説");
    EXPECT_EQ(first.LabelRelease, "発売日 2026年12月10日");
    // 1500 gets a thousands separator and two spaces between the label and the number.
    EXPECT_EQ(first.LabelPrice, "価格  1,500円");
    EXPECT_EQ(first.LabelNDC, "NDC 913");
    EXPECT_EQ(first.SourceURL, "http://example.com/b?x=1&y=2");
    ASSERT_TRUE(f.main->display.GotoRow(f.RowOf("<script>")));
    const BookDetails second = ReadBookDetails(disp);
    // A zero release date and a zero price both show as 未定. The empty NDC leaves the label as NDC
    // alone, with no trailing space.
    EXPECT_EQ(second.LabelRelease, "発売日 未定");
    EXPECT_EQ(second.LabelPrice, "価格 未定");
    EXPECT_EQ(second.LabelNDC, "NDC");
    EXPECT_EQ(second.LabelISBNC, "分類　" + disp.FieldByName("Bunrui").AsString());
}

// Only http and https, in any letter case, reach the slot. Every other text is written to
// Kurofel.log after kNotWebAddressText.
TEST(BookViewCommands, OnlyWebAddressesFromBookDataAreOpened) {
    BookViewFixture f;
    f.commands->OpenBookUrl("http://example.com/a");
    f.commands->OpenBookUrl("HTTPS://example.com/b");
    f.commands->OpenBookUrl("javascript:alert(1)");
    f.commands->OpenBookUrl("file:///etc/passwd");
    f.commands->OpenBookUrl("/usr/bin/xterm\nforged");
    EXPECT_EQ(f.slot.urls,
              (std::vector<std::string>{"http://example.com/a", "HTTPS://example.com/b"}));
    const std::string log = f.folder.ReadFile("Kurofel.log");
    EXPECT_NE(log.find(std::string(kNotWebAddressText) + "javascript:alert(1)"), std::string::npos);
    // The newline in the rejected text appears as ? in the log, so one rejected address stays on
    // one log line.
    EXPECT_NE(log.find(std::string(kNotWebAddressText) + "/usr/bin/xterm?forged"),
              std::string::npos);
}

// Counts of 5, 9 and 6 make the shop page the choice for a book with both ISBN and source. The two
// hooks record the page chosen instead of opening it.
TEST(BookViewCommands, DoubleClickRunsWhatTheCountersChoose) {
    BookViewFixture f;
    MainController& main = *f.main;
    std::vector<std::string> ran;
    f.commands->OpenSourcePage = [&] { ran.push_back("source"); };
    f.commands->OpenFirstShopPage = [&] { ran.push_back("shop"); };
    main.registry.WriteInteger(kMenuCountKey, "ViewBook", 5);
    main.registry.WriteInteger(kMenuCountKey, "ViewHP", 9);
    main.registry.WriteInteger(kMenuCountKey, "ViewShop", 6);

    ASSERT_TRUE(main.display.GotoRow(f.RowOf("ＡＢＣ入門")));
    EXPECT_EQ(f.commands->GridDoubleClick(), DoubleClickAction::ViewShop);
    ASSERT_TRUE(main.display.GotoRow(f.RowOf("本三"))); // no ISBN, no source
    EXPECT_EQ(f.commands->GridDoubleClick(), DoubleClickAction::ViewBook);
    // Exactly one shop run and one details window happened, each for the book chosen.
    EXPECT_EQ(ran, (std::vector<std::string>{"shop"}));
    EXPECT_EQ(f.opened, (std::vector<std::string>{"本三"}));
    // The details window's use decayed the others.
    EXPECT_EQ(GetMenuCount(main.registry, "ViewBook"), 6);
    // ViewHP decayed only once, from 9 to 8, so the stubbed shop run added no count of its own.
    EXPECT_EQ(GetMenuCount(main.registry, "ViewHP"), 8);
}

TEST(PrintListAsHtml, WritesThePageOfTheViewByteForByte) {
    BookViewFixture f;
    // The page goes to tempfile.html in the given folder, and that file's path is the one URL the
    // slot receives.
    ASSERT_TRUE(f.commands->PrintListAsHtml(AllColumns(), f.folder.Path()));
    const std::filesystem::path file = f.folder / "tempfile.html";
    EXPECT_EQ(f.slot.urls, (std::vector<std::string>{file.string()}));
    const std::string font = "<FONT color=\"#000000\">";
    // Rows follow the grid order and bands alternate #FFFFFF and #E0E0FF. The full-width ＡＢＣ is
    // written as ABC, the title links only to a web source with & written as &amp;, and prices are
    // right-aligned in six characters. In this page a zero price prints as 0 and an empty ISBN as
    // an empty cell.
    const std::string expected = Lines({
        "<HTML>",
        "<HEAD>",
        "<TITLE>新刊一覧表</TITLE>",
        "<META http-equiv=\"Content-Type\" content=\"text/html; charset=x-sjis\">",
        "",
        "</head>",
        "<BODY>",
        "<TABLE BORDER=\"0\" CELLSPACING=\"2\" BORDERCOLOR=\"#ffffff\" CELLPADDING=\"2\" "
        "WIDTH=\"100%\">",
        "<tr bgcolor=\"#cccccc\">",
        "<th>タイトル</th>",
        "<th>著者名</th>",
        "<th>発売日</th>",
        "<th>価格</th>",
        "<th>シリーズ名</th>",
        "<th>出版社</th>",
        "<th>ISBN</th>",
        "<th>" + f.main->display.TableDisp.FieldByName("Order").DisplayLabel() + "</th>",
        "<th>更新日</th>",
        "</tr>",
        "<tr bgcolor=\"#FFFFFF\">",
        "<td><a href=\"http://example.com/b?x=1&amp;y=2\">ABC入門</a></td>",
        "<td>" + font + "著者一</FONT></td>",
        "<td>" + font + "12/10</FONT></td>",
        "<td><p ALIGN=\"RIGHT\">" + font + " 1,500</FONT></td>",
        "<td>" + font + "叢書</FONT></td>",
        "<td>" + font + "出版社</FONT></td>",
        "<td>" + font + "4000000011</FONT></td>",
        "<td>" + font + "</FONT></td>",
        "<td>" + font + "2026/11/01</FONT></td>",
        "</tr>",
        "<tr bgcolor=\"#E0E0FF\">",
        "<td>本三</td>",
        "<td>" + font + "著者三</FONT></td>",
        "<td>" + font + "12/05</FONT></td>",
        "<td><p ALIGN=\"RIGHT\">" + font + "   800</FONT></td>",
        "<td>" + font + "</FONT></td>",
        "<td>" + font + "</FONT></td>",
        "<td>" + font + "</FONT></td>",
        "<td>" + font + "</FONT></td>",
        "<td>" + font + "2026/11/03</FONT></td>",
        "</tr>",
        "<tr bgcolor=\"#FFFFFF\">",
        "<td>&lt;script&gt;</td>",
        "<td>" + font + "&lt;script&gt;</FONT></td>",
        "<td>" + font + "未定</FONT></td>",
        "<td><p ALIGN=\"RIGHT\">" + font + "     0</FONT></td>",
        "<td>" + font + "</FONT></td>",
        "<td>" + font + "</FONT></td>",
        "<td>" + font + "4000000022</FONT></td>",
        "<td>" + font + "</FONT></td>",
        "<td>" + font + "2026/11/02</FONT></td>",
        "</tr>",
        "</table>",
        "</BODY>",
        "</html>",
    });
    // Compared byte for byte, so any change of spacing, case or line ending fails. busy must be
    // clear again once the page is written.
    EXPECT_EQ(ReadFileBytes(file), expected);
    EXPECT_FALSE(f.main->state.busy);
}

// XDG_CACHE_HOME points into the temporary folder for this test, so PrintListFolder resolves to
// cache/kurofel/print there and is created with owner-only permissions.
TEST(PrintListAsHtml, ThePageStaysInTheUsersCacheUntilTheNextStart) {
    BookViewFixture f;
    const test::ScopedEnv cache("XDG_CACHE_HOME", (f.folder / "cache").c_str());
    const std::filesystem::path folder = PrintListFolder();
    EXPECT_EQ(folder, f.folder / "cache" / "kurofel" / "print");
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    ASSERT_TRUE(f.commands->PrintListAsHtml(AllColumns(), folder));
    const std::filesystem::path page = folder / "tempfile.html";
    ASSERT_TRUE(std::filesystem::exists(page));
    // Not in the process's own temporary folder, which goes when the process ends.
    EXPECT_FALSE(page.string().starts_with(GetTempDir()));

    // A second controller over the same folder stands for the next start. Its FormCreate removes
    // the old page but keeps the folder.
    MainController next(f.folder.Path(), f.view, false, f.clock, f.folder / "registry.ini");
    next.FormCreate();
    EXPECT_FALSE(std::filesystem::exists(page)) << "the next start empties the folder";
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// A folder made earlier with every permission bit set is narrowed to owner_all when
// PrintListFolder returns it.
TEST(PrintListAsHtml, AFolderThereBeforeWithAWiderModeIsNarrowed) {
    BookViewFixture f;
    const test::ScopedEnv cache("XDG_CACHE_HOME", (f.folder / "cache").c_str());
    const std::filesystem::path wide = f.folder / "cache" / "kurofel" / "print";
    std::filesystem::create_directories(wide);
    std::filesystem::permissions(wide, std::filesystem::perms::all);
    ASSERT_EQ(PrintListFolder(), wide);
    EXPECT_EQ(std::filesystem::status(wide).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

TEST(PrintListAsHtml, MarkupInBookDataStaysText) {
    BookViewFixture f;
    // The memo column first: kept although it is left out elsewhere, and linked.
    ASSERT_TRUE(f.commands->PrintListAsHtml({11, 0, 1, 10}, f.folder.Path()));
    const std::string page = ReadFileBytes(f.folder / "tempfile.html");
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("javascript"), std::string::npos);
    // Title and author, one written in ASCII and one in full width.
    EXPECT_NE(
        page.find("<td>解説二</td>\r\n<td><FONT color=\"#000000\">&lt;script&gt;</FONT></td>\r\n"
                  "<td><FONT color=\"#000000\">&lt;script&gt;</FONT></td>"),
        std::string::npos);
    // The memo of the book with a web source is linked to it, with & written as &amp;.
    EXPECT_NE(page.find("<td><a href=\"http://example.com/b?x=1&amp;y=2\">解説一</a></td>"),
              std::string::npos);
    EXPECT_EQ(page.find("<th>NDC</th>"), std::string::npos);
    EXPECT_NE(page.find("<th>解説</th>\r\n<th>タイトル</th>\r\n<th>著者名</th>\r\n</tr>"),
              std::string::npos);
}

// The missing folder makes creating the file fail with EInOutError carrying kCannotCreateFileText.
// Nothing is opened, busy is cleared, and the print command is disabled and then enabled again, in
// that order.
TEST(PrintListAsHtml, AFileThatCannotBeMadeIsReportedAndTheListComesBack) {
    BookViewFixture f;
    std::vector<bool> printEnabled;
    f.commands->OnPrintCommandEnabled = [&](bool enabled) { printEnabled.push_back(enabled); };
    try {
        f.commands->PrintListAsHtml(AllColumns(), f.folder / "missing");
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& error) {
        EXPECT_EQ(std::string(error.what()), kCannotCreateFileText);
    }
    EXPECT_TRUE(f.slot.urls.empty());
    EXPECT_FALSE(f.main->state.busy);
    EXPECT_EQ(printEnabled, (std::vector<bool>{false, true}));

    // While busy is set, the command refuses at once and leaves no file behind.
    f.main->state.busy = true;
    EXPECT_FALSE(f.commands->PrintListAsHtml(AllColumns(), f.folder.Path()));
    EXPECT_FALSE(f.folder.Exists("tempfile.html"));
}

} // namespace
} // namespace kurofel::test
