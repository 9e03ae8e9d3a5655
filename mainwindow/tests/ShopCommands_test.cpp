/*
 * Drives ShopCommands over a real MainController built on a three-book table in a temporary
 * program folder. A stepped worker opens pages only when the test advances it. Each test first
 * waits for the worker's first pause, then acts through OpenShopPage, OpenSourcePage or the
 * search-bar action, then lets one pass run and reads what was opened. Use counts land in the
 * controller's registry and menu raises are collected in raised, so the page, the counter and the
 * raise can be checked apart. The busy flags, the on-connect question and automatic mode decide
 * whether anything opens.
 */
#include "mainwindow/ShopCommands.h"

#include "database/BookTables.h"
#include "database/tests/DataFiles.h"
#include "mainwindow/BookDetails.h"
#include "mainwindow/MainController.h"
#include "mainwindow/UrlSlot.h"
#include "mainwindow/tests/helpers/FakeMainView.h"
#include "mainwindow/tests/helpers/JumpHomepageFakes.h"
#include "platform/ProgramDir.h"
#include "platform/cp932.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScopedRuntimeDir.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kurofel::test {
namespace {

// Book 1 has an ISBN and a web source. Book 2 has neither, and a blank in its title. Book 3 has an
// ISBN, but its source is a file address carrying CR and LF.
std::vector<TableRow> Books() {
    return {
        {{"RowID", 1},
         {"ISBN", std::string("4061234560")},
         {"SyoName", std::string("本一")},
         {"filename", std::string("http://source.example/1")},
         {"ReleaseDate", EncodeDate(2026, 12, 1)}},
        {{"RowID", 2},
         {"ISBN", std::string("")},
         {"SyoName", std::string("本 二")},
         {"filename", std::string("")},
         {"ReleaseDate", EncodeDate(2026, 12, 2)}},
        {{"RowID", 3},
         {"ISBN", std::string("4000000003")},
         {"SyoName", std::string("本三")},
         {"filename", std::string("file:///etc/passwd\r\nforged")},
         {"ReleaseDate", EncodeDate(2026, 12, 3)}},
    };
}

// A site for each shop that has none of its own.
constexpr std::string_view kAllShopHosts = "[Shops]\r\nHost2=shop2.example\r\n"
                                           "Host4=shop4.example\r\nHost5=shop5.example\r\n"
                                           "Host6=shop6.example\r\nHost7=shop7.example\r\n";

// A main window over three books, with shop commands of their own that hand their pages to a
// worker the test steps.
class ShopCommandsTest : public ::testing::Test {
protected:
    // The settings turn the on-connect question off so pages open without asking, and name a host
    // for every shop that has no built-in site.
    void SetUp() override {
        WriteTableFile(DefineTableMas, folder / "KurofelMas.dat", Books());
        folder.WriteFile("Kurofel.ini",
                         "[TSetup]\r\nQonConnect_Checked=False\r\n" + std::string(kAllShopHosts));
        Start(false);
    }

    void Start(bool startedWithArgument) {
        // The old ShopCommands is dropped first, since it was built from members of the controller
        // about to be replaced.
        shops.reset();
        main = std::make_unique<MainController>(folder.Path(), view, startedWithArgument, clock,
                                                folder / "registry.ini");
        main->FormCreate();
        main->ApplySettings();
        main->ShowAllBooks();
        main->display.UpdateRows();
        // This ShopCommands is separate from the controller's own main->shops, and its menu-count
        // hook records into raised. Both read the sites, so their captions agree.
        shops = std::make_unique<ShopCommands>(main->data, main->display, main->windowState,
                                               main->registry, jump, startedWithArgument);
        shops->IncMenuCount = [this](std::string_view name) { raised.emplace_back(name); };
        shops->ReadSites();
        main->shops.ReadSites();
        shops->MakeShopMenu();
    }

    // Returns the grid row whose first column equals the title, or -1 after recording a failure.
    int RowOf(const std::string& title) {
        for (int row = 0; row < main->display.RowCount(); ++row) {
            if (main->display.CellText(row, 0) == title) {
                return row;
            }
        }
        ADD_FAILURE() << "no row " << title;
        return -1;
    }

    // What the worker opens on its next pass.
    std::vector<std::string> OpenedAfterNextPass() {
        // Advancing lets the worker run one pass, and waiting for pause number passes confirms the
        // pass finished. Opened() then holds every page opened so far, as the source-page test
        // shows, not only this pass's pages.
        ++passes;
        pause.Advance();
        EXPECT_TRUE(pause.WaitForPause(passes));
        return opener.Opened();
    }

    void AskOnConnect() {
        // Rewrites the settings with the question turned on and with no shop hosts, then reloads
        // them into the controller.
        folder.WriteFile("Kurofel.ini", "[TSetup]\r\nQonConnect_Checked=True\r\n");
        main->LoadSettings();
    }

    ScopedRuntimeDir runtime;
    TempProgramFolder folder;
    FixedClock clock{EncodeDate(2026, 12, 14)};
    FakeView view;
    SteppedPause pause;
    RecordingOpener opener;
    // The worker opens pages through the recorder and stops at every pause the test controls.
    TJumpHomepage jump{opener.Opener(), pause.Pause()};
    // Counts the pauses expected so far. The worker's first pause is number 1, which every test
    // waits for before acting.
    int passes = 1;
    std::unique_ptr<MainController> main;
    std::unique_ptr<ShopCommands> shops;
    std::vector<std::string> raised;
};

TEST_F(ShopCommandsTest, AShopPageOpensForTheSelectedBookAndCountsTheUse) {
    ASSERT_TRUE(pause.WaitForPause(1));
    const std::string pelbo = ShopCaption(1, shops->sites);
    const std::string second = ShopCaption(2, shops->sites);
    // Opening a shop page also moves the grid cursor to that book, as the next line checks.
    ASSERT_TRUE(shops->OpenShopPage(2, second, {RowOf("本一")}));
    EXPECT_EQ(main->display.TableDisp.FieldByName("Syoname").AsString(), "本一");
    EXPECT_EQ(OpenedAfterNextPass(),
              (std::vector<std::string>{"http://shop2.example/exec/obidos/ASIN/4061234560/"}));
    // The used shop's count rises from 0 to 1, one ViewShop raise is recorded, and busyGrid is
    // false again afterwards.
    EXPECT_EQ(GetShopUseCount(main->registry, second), 1);
    EXPECT_EQ(raised, (std::vector<std::string>{"ViewShop"}));
    EXPECT_FALSE(main->state.busyGrid);

    // Without an ISBN the title is searched; the book's text reaches the worker as UTF-8.
    ASSERT_TRUE(shops->OpenShopPage(3, ShopCaption(3, shops->sites), {RowOf("本 二")}));
    EXPECT_EQ(OpenedAfterNextPass().back(),
              cp932::ToUtf8(MakeShopURL("", "本 二", 3, shops->sites)));
    EXPECT_EQ(GetShopUseCount(main->registry, second), 1) << "0.9 x 1 rounds to 1";
    EXPECT_EQ(GetShopUseCount(main->registry, pelbo), 0);
}

TEST_F(ShopCommandsTest, TheDetailsWindowsShopPageIsTheOneTheMenuOpens) {
    ASSERT_TRUE(pause.WaitForPause(1));
    // Covers every shop, with one book that has an ISBN and one that has none. The address the
    // details window builds from the current row must equal the one the menu sent to the worker.
    for (int shop = 1; shop <= kShopCount; ++shop) {
        for (const std::string title : {"本一", "本 二"}) {
            ASSERT_TRUE(shops->OpenShopPage(shop, ShopCaption(shop, shops->sites), {RowOf(title)}));
            const std::vector<std::string> opened = OpenedAfterNextPass();
            ASSERT_FALSE(opened.empty());
            // What the details window of the same book keeps of it.
            const BookDetails book = ReadBookDetails(main->display.TableDisp);
            EXPECT_EQ(cp932::ToUtf8(shops->ShopURL(shop, book.BookISBN, book.BookTitle)),
                      opened.back())
                << "shop " << shop << " " << cp932::ToUtf8(title);
        }
    }
}

TEST_F(ShopCommandsTest, AShopWithoutASiteIsNotOfferedNorItsSearch) {
    folder.WriteFile("Kurofel.ini", "[TSetup]\r\nQonConnect_Checked=False\r\n");
    Start(false);
    ASSERT_TRUE(pause.WaitForPause(1));
    std::vector<int> menu;
    // Without host lines only shops 1 and 3 have sites. The menu and the window's shop list hold
    // just those two, and the second shop has no caption.
    for (const ShopMenuItem& item : shops->MakeShopMenu()) {
        menu.push_back(item.shop);
    }
    EXPECT_EQ(menu, (std::vector<int>{1, 3}));
    EXPECT_EQ(main->windowState.ShopList, (std::vector<std::string>{ShopCaption(1, shops->sites),
                                                                    ShopCaption(3, shops->sites)}));
    EXPECT_EQ(main->SecondShopCaption(), "");

    main->searchBar.ComboKeyword.text = "魔法";
    // With no site for shop 2 this queues nothing, which the empty list after the next pass
    // confirms.
    shops->ActionFindAmazon(main->searchBar);
    // A search that finds nothing offers no search at a shop.
    main->searchBar.ComboKeyword.text = "存在しない";
    main->FindBooks();
    EXPECT_EQ(main->state.StatusText(), "見つかりませんでした. ");
    EXPECT_TRUE(view.questions.empty());
    EXPECT_TRUE(OpenedAfterNextPass().empty());
}

TEST_F(ShopCommandsTest, DecliningTheOnLineQuestionKeepsOnlyTheShopCount) {
    ASSERT_TRUE(pause.WaitForPause(1));
    AskOnConnect();
    view.answers = {false};
    const std::string caption = ShopCaption(4, shops->sites);
    // Declining makes OpenShopPage return false. The count was still raised, yet no menu raise
    // happens and no page opens.
    EXPECT_FALSE(shops->OpenShopPage(4, caption, {RowOf("本一")}));
    EXPECT_EQ(view.questions.size(), 1u);
    EXPECT_EQ(GetShopUseCount(main->registry, caption), 1);
    EXPECT_TRUE(raised.empty());
    EXPECT_TRUE(OpenedAfterNextPass().empty());
}

TEST_F(ShopCommandsTest, NothingStartsWhileAnOperationRuns) {
    ASSERT_TRUE(pause.WaitForPause(1));
    const int row = RowOf("本三");
    ASSERT_TRUE(main->display.GotoRow(RowOf("本一")));
    // Either busy flag alone blocks both commands, and the grid cursor stays on the book chosen
    // before.
    for (bool* flag : {&main->state.busy, &main->state.busyGrid}) {
        *flag = true;
        EXPECT_FALSE(shops->OpenShopPage(1, ShopCaption(1, shops->sites), {row}));
        EXPECT_FALSE(shops->OpenSourcePage({row}));
        *flag = false;
    }
    EXPECT_EQ(main->display.TableDisp.FieldByName("Syoname").AsString(), "本一");
    EXPECT_EQ(GetShopUseCount(main->registry, ShopCaption(1, shops->sites)), 0);
    EXPECT_TRUE(raised.empty());
    EXPECT_TRUE(OpenedAfterNextPass().empty());
}

TEST_F(ShopCommandsTest, ASourcePageOpensOnlyWhenItIsAWebPage) {
    ASSERT_TRUE(pause.WaitForPause(1));
    ASSERT_TRUE(shops->OpenSourcePage({RowOf("本一")}));
    EXPECT_EQ(OpenedAfterNextPass(), (std::vector<std::string>{"http://source.example/1"}));

    // An empty source and a file address both return true and raise ViewHP, but open nothing.
    // After the next pass the list still holds only the first page.
    ASSERT_TRUE(shops->OpenSourcePage({RowOf("本 二")}));
    ASSERT_TRUE(shops->OpenSourcePage({RowOf("本三")}));
    EXPECT_EQ(OpenedAfterNextPass(), (std::vector<std::string>{"http://source.example/1"}));
    EXPECT_EQ(raised, (std::vector<std::string>{"ViewHP", "ViewHP", "ViewHP"}));
    // The refused address is logged after kNotWebAddressText, with its CR and LF written as
    // question marks.
    const std::string log = folder.ReadFile("Kurofel.log");
    EXPECT_NE(log.find(std::string(kNotWebAddressText) + "file:///etc/passwd??forged"),
              std::string::npos);
}

TEST_F(ShopCommandsTest, AnAutomaticRunOpensTheSourcePageWithoutAsking) {
    // Starting in automatic mode skips the question, even with the question turned on and a
    // prepared answer of no.
    Start(true);
    ASSERT_TRUE(pause.WaitForPause(1));
    AskOnConnect();
    view.answers = {false};
    ASSERT_TRUE(shops->OpenSourcePage({RowOf("本一")}));
    EXPECT_TRUE(view.questions.empty());
    EXPECT_EQ(OpenedAfterNextPass(), (std::vector<std::string>{"http://source.example/1"}));
}

TEST_F(ShopCommandsTest, TheSecondShopsSearchTakesTheSearchBar) {
    ASSERT_TRUE(pause.WaitForPause(1));
    main->searchBar.ComboKeyword.text = "魔法";
    main->searchBar.ComboChoname.text = "山田 ";
    // The second shop's search is built from the keyword and author boxes.
    shops->ActionFindAmazon(main->searchBar);
    main->searchBar.ComboISBN.text = "978-4-06-123456-7";
    OpenedAfterNextPass();
    shops->ActionFindAmazon(main->searchBar);
    shops->OpenHelp();
    main->searchBar.ComboISBN.text = "";
    // The search run while the ISBN box held a code adds no page. The list holds the first search
    // and the help page from the program files.
    EXPECT_EQ(OpenedAfterNextPass(),
              (std::vector<std::string>{
                  "http://shop2.example/exec/obidos/external-search?mode=books-jp&keyword="
                  "%96%82%96@++%8ER%93c&tag=&encoding-string-jp=%93%FA%96%7B%8C%EA",
                  (ProgramFilesDir() / "help" / "kurofel.html").string()}));
    // The command caption and the window's caption both come from the second shop's host.
    EXPECT_EQ(shops->FindAmazonCaption(), "shop2.exampleで探す");
    EXPECT_EQ(main->SecondShopCaption(), "shop2.example");
}

} // namespace
} // namespace kurofel::test
