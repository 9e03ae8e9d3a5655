/*
 * Tests favourite searches: escaping text into patterns within a byte width, normalising typed
 * keywords, and FavoriteSort's column toggling around a pending editor post. A fixture builds a
 * MainController over four books written to KurofelMas.dat. It then drives the commands that add
 * favourites from the grid selection, the search bar or keyword lists, search with them, and write
 * KurofelFav.csv with the previous file kept as KurofelFav.old. StoredFavorites reads that file
 * back on its own, so tests check what reached the file. The last test walks the after-search
 * question through each answer and checks the settings in memory and as saved.
 */
#include "mainwindow/Favorites.h"

#include "database/BookTables.h"
#include "database/tests/DataFiles.h"
#include "mainwindow/MainController.h"
#include "mainwindow/tests/helpers/FakeMainView.h"
#include "tests/support/Cat.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/FixedClock.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace kurofel::test {
namespace {

using Ids = std::vector<int>;
// The four favourite columns in stored order, used to join each stored row.
const std::vector<std::string> kAllFields = {"Syoname", "Choname", "Sriname", "Syuname"};

TEST(EscapeRegexChars, EscapesWholeCharactersAndCutsBetweenThem) {
    struct Case {
        std::string text;
        std::size_t width;
        std::string escaped;
    } const cases[] = {
        {"C++入門", 40, "C\\+\\+入門"},
        {"ダンジョン飯[新装版]", 40, "ダンジョン飯\\[新装版\\]"},
        {"[]{}()^$*.-|?+/\\", 40, "\\[\\]\\{\\}\\(\\)\\^\\$\\*\\.\\-\\|\\?\\+\\/\\\\"},
        // "ソ" and "表" end in byte 5C, which is no backslash there.
        {"ソード表", 40, "ソード表"},
        {"AB+", 3, "AB"},
        {"A+B", 3, "A\\+"},
        {"本+", 3, "本"},
        {"1本", 2, "1"},
        {"", 40, ""},
    };
    // Every pattern character gets a backslash, and the result is cut to width bytes only between
    // whole characters, never inside an escape pair. In CP932 本 takes two bytes, so "本+" at width
    // 3 would need 4 bytes and stops at "本". "A+B" fits exactly in 3 as "A\\+", and "1本" at width
    // 2 keeps only "1".
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeRegexChars(c.text, c.width), c.escaped) << ShowBytes(c.text);
    }
}

TEST(NormalizeTypedKeyword, FullWidthAndTrimmedUnlessPatternsAreTyped) {
    // Half-width kana and ASCII become full-width, and blanks at both ends are trimmed. With the
    // patterns flag true, the text stays exactly as typed.
    EXPECT_EQ(NormalizeTypedKeyword("ｱｲｳ  ", false), "アイウ");
    EXPECT_EQ(NormalizeTypedKeyword(" ab1 ", false), "ａｂ１");
    EXPECT_EQ(NormalizeTypedKeyword("ｱｲｳ  ", true), "ｱｲｳ  ");
}

TEST(FavoriteSort, TheSameTitleSortsDescendingThenAscendingAndAPendingEditIsPosted) {
    TVaskMemTable favorites;
    DefineTableFavo(favorites);
    favorites.Open();
    for (const char* title : {"b", "c", "a"}) {
        AppendFavorite(favorites, {title, "", "", ""});
    }
    FavoriteSort sort;
    FavoriteRows rows;
    const auto titles = [&] {
        rows.Fill(favorites);
        std::string joined;
        for (int i = 0; i < rows.Count(); ++i) {
            joined += rows.At(i)[0];
        }
        return joined;
    };
    int posts = 0;
    const auto post = [&] {
        ++posts;
        // A sort started from inside the editor's post is refused.
        EXPECT_TRUE(sort.Sorting());
        EXPECT_FALSE(sort.SortByColumn(favorites, 1, {}));
    };
    struct Step {
        int field;
        int dir;
        std::string titles;
    } const steps[] = {{0, 1, "cba"}, {0, 2, "abc"}, {0, 1, "cba"}, {1, 1, "cba"}, {0, 1, "cba"}};
    for (const Step& step : steps) {
        ASSERT_TRUE(sort.SortByColumn(favorites, step.field, post));
        EXPECT_EQ(sort.GridSortField(), kFavoriteFields[static_cast<std::size_t>(step.field)]);
        EXPECT_EQ(sort.GridSortDir(), step.dir);
        if (step.field == 0) {
            EXPECT_EQ(titles(), step.titles);
        }
    }
    // post ran once per step, and Sorting is false again after the last one.
    EXPECT_EQ(posts, 5);
    EXPECT_FALSE(sort.Sorting());
}

class FavoriteCommandsTest : public ::testing::Test {
protected:
    FavoriteCommandsTest() {
        // Titles 1 and 2 hold pattern characters and book 2's author has parentheses, so stored
        // favourites show the escaping. Every book has the same publisher text, which contains a
        // dot.
        const char* const titles[] = {"C++入門", "ダンジョン飯[新装版]", "Cの入門", "ダンジョン飯"};
        std::vector<TableRow> books;
        for (int id = 1; id <= 4; ++id) {
            books.push_back({{"RowID", id},
                             {"ISBN", "40" + std::to_string(id)},
                             {"SyoName", titles[id - 1]},
                             {"ChoName", id == 2 ? "九井(諒子)" : "著者"},
                             {"SriName", ""},
                             {"SyuName", "社.A"},
                             {"Flag", 0}});
        }
        WriteTableFile(DefineTableMas, folder / "KurofelMas.dat", books);
        main = std::make_unique<MainController>(folder.Path(), view, false, clock,
                                                folder / "registry.ini");
        main->FormCreate();
        // FreeSpace reports 2^40 bytes for any path.
        main->data.FreeSpace = [](const std::filesystem::path&) { return std::uintmax_t{1} << 40; };
        main->ApplySettings();
        // OpenFavoEditor only counts openings, so tests can check how many adds reached the
        // editor.
        main->OpenFavoEditor = [this] { ++editorsOpened; };
        main->ShowAllBooks();
        main->display.UpdateRows();
    }

    // Each row of the favourites file as its four fields joined by "|".
    std::vector<std::string> StoredFavorites(const char* file = "KurofelFav.csv") {
        // A separate table reads the file, so the controller's TableFavo is not used.
        // CloseWithoutSaving leaves the file as it was read.
        TVaskMemTable table;
        DefineTableFavo(table);
        table.SetPersistentFile((folder / file).string());
        table.Open();
        std::vector<std::string> rows;
        for (table.First(); !table.Eof(); table.Next()) {
            std::string row;
            for (const std::string& name : kAllFields) {
                row +=
                    Cat(name == kAllFields.front() ? "" : "|", table.FieldByName(name).AsString());
            }
            rows.push_back(std::move(row));
        }
        table.CloseWithoutSaving();
        return rows;
    }

    int RowOfBook(int id) {
        // Walks the grid with GotoRow, so it also leaves the cursor on the found book. When no
        // book matches, it returns -1 with the cursor on the last row.
        for (int row = 0; row < main->display.RowCount(); ++row) {
            main->display.GotoRow(row);
            if (main->display.TableDisp.FieldByName("RowID").AsInteger() == id) {
                return row;
            }
        }
        return -1;
    }

    Ids Shown() {
        Ids ids;
        TVaskMemTable& t = main->display.TableDisp;
        for (t.First(); !t.Eof(); t.Next()) {
            ids.push_back(t.FieldByName("RowID").AsInteger());
        }
        // Sorted by RowID, so tests ignore display order.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    TempProgramFolder folder;
    FixedClock clock{EncodeDate(2026, 12, 14)};
    FakeView view;
    std::unique_ptr<MainController> main;
    int editorsOpened = 0;
};

TEST_F(FavoriteCommandsTest, CopiedFavouritesFindTheirOwnBooksOnly) {
    const int first = RowOfBook(1);
    const int second = RowOfBook(2);
    // RowOfBook(4) runs last, which leaves book 4 current.
    const int current = RowOfBook(4);
    // The selection is given as row positions, second before first. It is stored in that order
    // with pattern characters escaped, and the purchase list then shows both books.
    main->AddFavoFromSelection({second, first});
    EXPECT_EQ(main->display.CurrentRow(), current) << "the grid cursor stays";
    EXPECT_EQ(editorsOpened, 1);
    EXPECT_FALSE(main->state.busy);
    EXPECT_TRUE(main->state.Enabled(Command::ActionSendFavo));

    main->FindFavoriteBooks();
    EXPECT_EQ(StoredFavorites(),
              (std::vector<std::string>{"ダンジョン飯\\[新装版\\]|九井\\(諒子\\)||社.A",
                                        "C\\+\\+入門|著者||社.A"}))
        << "in selection order; the publisher is compared by containment and stays as it is";
    main->ShowPurchaseList();
    EXPECT_EQ(Shown(), (Ids{1, 2}));
}

TEST_F(FavoriteCommandsTest, WithoutSelectionTheCurrentBookIsAddedOnce) {
    // Called for its side effect: book 3 becomes current, and an empty selection adds just that
    // book.
    RowOfBook(3);
    main->AddFavoFromSelection({});
    main->data.tables.TableFavo.Close();
    EXPECT_EQ(StoredFavorites(), std::vector<std::string>{"Cの入門|著者||社.A"});
}

TEST_F(FavoriteCommandsTest, TheSearchBarGivesOneFavourite) {
    struct Case {
        const char* keyword;
        const char* title;
        const char* stored;
    } const cases[] = {
        {"鍵", "", "鍵|著|叢|社"},
        {"鍵", "題", "題|著|叢|社"},
        {"", "題", "題|著|叢|社"},
        {"", "", "|著|叢|社"},
    };
    std::vector<std::string> expected;
    // The keyword fills the title when no title is typed, and a typed title takes its place when
    // both are given. Author, series and publisher are stored as typed, and every add opens the
    // editor.
    for (const Case& c : cases) {
        SearchBar& bar = main->searchBar;
        bar.ClearFindFields();
        bar.ComboKeyword.text = c.keyword;
        bar.ComboSyoname.text = c.title;
        bar.ComboChoname.text = "著";
        bar.ComboSriName.text = "叢";
        bar.ComboSyuname.text = "社";
        main->AddFavoFromFindExecute();
        expected.push_back(c.stored);
    }
    main->data.tables.TableFavo.Close();
    EXPECT_EQ(StoredFavorites(), expected);
    EXPECT_EQ(editorsOpened, 4);
}

TEST_F(FavoriteCommandsTest, KeywordsAllEmptyAddNoFavourite) {
    main->AddFavoKeywords({});
    // Patterns stay as typed: blanks alone are still no keyword.
    main->AddFavoKeywords({"  ", "", "\x81\x40", ""});
    main->searchBar.ClearFindFields();
    // A start date alone is no keyword either, so no add opens the editor, TableFavo is never
    // opened and no file is written.
    main->searchBar.DateEditStart = EncodeDate(2026, 12, 1);
    main->AddFavoFromFindExecute();
    EXPECT_EQ(editorsOpened, 0);
    EXPECT_FALSE(main->data.tables.TableFavo.Active());
    EXPECT_FALSE(std::filesystem::exists(folder / "KurofelFav.csv"));
}

TEST_F(FavoriteCommandsTest, NothingIsAddedWhileBusyButTheCardsComeForward) {
    int cardsShown = 0;
    main->ShowFavoCards = [&] { ++cardsShown; };
    // While busy, each add only brings the favourite cards forward: two calls give two showings,
    // no editor and no table.
    main->state.busy = true;
    main->AddFavoFromSelection({});
    main->searchBar.ComboSyoname.text = "題";
    main->AddFavoFromFindExecute();
    main->state.busy = false;
    EXPECT_EQ(cardsShown, 2);
    EXPECT_EQ(editorsOpened, 0);
    EXPECT_FALSE(main->data.tables.TableFavo.Active());
}

TEST_F(FavoriteCommandsTest, CommandsThatWriteTheTablePostTheEditorsEditAndReopenIt) {
    TVaskMemTable& favorites = main->data.tables.TableFavo;
    main->searchBar.ComboSyoname.text = "旧";
    main->AddFavoFromFindExecute();
    bool editorOpen = true;
    std::string typed = "C\\+\\+";
    // These two callbacks play an open editor whose Syoname typing is still unposted.
    main->FavoEditorOpen = [&] { return editorOpen; };
    // An editor whose typing is still in the record buffer.
    main->PostFavoEdit = [&] {
        if (favorites.State() == dsBrowse && !typed.empty()) {
            favorites.First();
            favorites.Edit();
            favorites.FieldByName("Syoname").SetAsString(typed);
        }
    };
    const std::function<void()> commands[] = {
        [&] { main->FindFavoriteBooks(); },
        [&] { main->ShowPurchaseList(); },
        [&] { main->ReloadBooks(); },
    };
    // Each command must post that edit first and leave the table open and browsing. The file holds
    // the typed text before the next command appends "!".
    for (const auto& command : commands) {
        command();
        EXPECT_TRUE(favorites.Active());
        EXPECT_EQ(favorites.State(), dsBrowse);
        EXPECT_EQ(StoredFavorites(), std::vector<std::string>{typed + "|||"});
        typed += "!";
    }
    // As a pattern, C\+\+ matches only book 1's title.
    EXPECT_EQ(Shown(), Ids{1}) << "the favourites search saw the edit";

    // With the editor closed there is nothing to post, and the purchase list leaves TableFavo
    // closed.
    editorOpen = false;
    typed.clear();
    main->ShowPurchaseList();
    EXPECT_FALSE(favorites.Active());
}

TEST_F(FavoriteCommandsTest, FavouritesSurviveTheirFileWithTheOldOneKept) {
    TVaskMemTable& favorites = main->data.tables.TableFavo;
    // A title with a comma and quotes, an all-empty row and half-width kana must come back
    // unchanged from the file.
    const FavoriteKeywords rows[] = {
        {"題, \"引用\"", "著者", "", "社"},
        {"", "", "", ""},
        {"ｶﾅ", "", "シリーズ", ""},
    };
    main->searchBar.ComboSyoname.text = "最初";
    main->AddFavoFromFindExecute();
    // Reopening after the first add's file exists and closing again keeps that first file's
    // content as KurofelFav.old.
    favorites.Close();
    favorites.Open();
    for (const FavoriteKeywords& row : rows) {
        AppendFavorite(favorites, row);
    }
    favorites.Close();
    EXPECT_EQ(StoredFavorites(), (std::vector<std::string>{"最初|||", "題, \"引用\"|著者||社",
                                                           "|||", "ｶﾅ||シリーズ|"}));
    EXPECT_EQ(StoredFavorites("KurofelFav.old"), std::vector<std::string>{"最初|||"});
}

TEST_F(FavoriteCommandsTest, TheAfterSearchQuestionsChangeTheSettingsAsAnswered) {
    SetupConfig& setup = main->Setup;
    // As the start-up does.
    setup.Load();
    struct Case {
        const char* name;
        bool autoBefore;
        AddFavoAnswer answer;
        bool dontAsk;
        bool autoAfter;
        bool askAfter;
        AddFavoCloseSteps steps;
    } const cases[] = {
        {"yes", false, AddFavoAnswer::Yes, false, true, true, {false, true}},
        {"no", true, AddFavoAnswer::No, false, false, true, {false, false}},
        {"title bar", true, AddFavoAnswer::Closed, false, true, true, {false, false}},
        {"title bar, unticked", false, AddFavoAnswer::Closed, false, false, true, {false, false}},
        {"yes, ask no more", false, AddFavoAnswer::Yes, true, true, false, {true, true}},
        {"no, ask no more", true, AddFavoAnswer::No, true, false, false, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setup.SetChecked("AskAddFavo_Checked", true);
        setup.SetChecked("AskAutoAddFavo_Checked", c.autoBefore);
        setup.Save();
        EXPECT_EQ(AddFavoDefaultYes(setup), c.autoBefore);
        // Yes sets AskAutoAddFavo_Checked, No clears it, and a title-bar close keeps it. Ticking
        // don't-ask clears AskAddFavo_Checked. askAlways follows the tick, and addKeywords is true
        // only for Yes.
        const AddFavoCloseSteps steps = CloseAddFavo(setup, c.answer, c.dontAsk);
        EXPECT_EQ(steps.askAlways, c.steps.askAlways);
        EXPECT_EQ(steps.addKeywords, c.steps.addKeywords);
        EXPECT_EQ(setup.Checked("AskAutoAddFavo_Checked"), c.autoAfter);
        EXPECT_EQ(setup.Checked("AskAddFavo_Checked"), c.askAfter);
        // What Kurofel.ini holds: Yes and the ticked box are saved at once.
        SetupConfig stored(folder.Path());
        stored.Load();
        // Only Yes or the ticked box save the auto setting at once. After No or a title-bar close,
        // the file still holds autoBefore, while AskAddFavo_Checked is stored as expected in every
        // case.
        const bool saved = c.answer == AddFavoAnswer::Yes || c.dontAsk;
        EXPECT_EQ(stored.Checked("AskAutoAddFavo_Checked"), saved ? c.autoAfter : c.autoBefore);
        EXPECT_EQ(stored.Checked("AskAddFavo_Checked"), c.askAfter);
    }
    // The question text follows AskAutoAddFavo_Checked. AnswerAutoFavo(true) sets that setting and
    // saves it, as the reload shows.
    setup.SetChecked("AskAutoAddFavo_Checked", false);
    EXPECT_STREQ(AutoFavoQuestion(setup), kAutoFavoFromNextText);
    AnswerAutoFavo(setup, true);
    EXPECT_STREQ(AutoFavoQuestion(setup), kAutoFavoAlwaysText);
    SetupConfig stored(folder.Path());
    stored.Load();
    EXPECT_TRUE(stored.Checked("AskAutoAddFavo_Checked"));
}

} // namespace
} // namespace kurofel::test
