/*
 * Drives MainController's search commands end to end against a thirteen-book table written to a
 * temporary program folder, with a fake view, a fixed clock and an ini-backed registry. The
 * fixture replaces the free-space check, shop caption, shop search and favourite question with
 * lambdas, and the last two count their calls, so a test can read off what a command triggered.
 * Each test fills the search bar and runs a command such as FindBooks, AppendFind or NarrowFind.
 * It then compares the sorted RowIDs of the display table, the status text, the view mode and the
 * fake view's messages, beeps and questions.
 */
#include "mainwindow/MainController.h"

#include "common/Waits.h"
#include "database/BookTables.h"
#include "database/tests/DataFiles.h"
#include "mainwindow/Favorites.h"
#include "mainwindow/tests/helpers/FakeMainView.h"
#include "platform/cp932.h"
#include "regexp/ERegExpParser.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/FixedClock.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kurofel::test {
namespace {

namespace fs = std::filesystem;
using Ids = std::vector<int>;

// One row of the book table; the fixture maps each field onto a column name.
struct Book {
    int id;
    const char* isbn;
    const char* title;
    const char* author;
    const char* publisher;
    TDateTime release; // 0: undated
    // The value the category items select on, as EachCategoryFindsItsBooks shows.
    int isbnc;
    // Defaulted so only books 10 and 11 need a memo.
    const char* memo = "";
};

// Today is 2026/12/14.
const Book kBooks[] = {
    {1, "4061234560", "魔法の本", "山田太郎", "講談社", EncodeDate(2026, 12, 20), 0},
    {2, "4101010102", "文庫の旅", "佐藤花子", "新潮社", EncodeDate(2027, 1, 10), 100},
    {3, "4081111111", "ソードの表", "田中一郎", "集英社", EncodeDate(2026, 12, 24), 79},
    {4, "4090000009", "表紙のない本", "田中一郎", "小学館", EncodeDate(2026, 12, 25), 179},
    {5, "4988000000012", "歌のアルバム", "歌手", "音楽社", EncodeDate(2026, 12, 26), 10000},
    {6, "4988000000029", "映画の円盤", "監督", "映像社", EncodeDate(2026, 12, 26), 20000},
    {7, "4988000000036", "遊びのゲーム", "開発", "遊戯社", EncodeDate(2026, 12, 27), 40000},
    {8, "4040000005", "アニメの本", "鈴木", "アニメ新社", EncodeDate(2026, 12, 28), 0},
    {9, "4030000010", "山田の庭", "高橋", "＄書房", EncodeDate(2027, 1, 5), 0},
    {10, "4030000029", "庭の本", "小山田次郎", "講談社", EncodeDate(2027, 1, 6), 0, "解説は山田"},
    {11, "4030000037", "冬の本", "伊藤", "光文社", EncodeDate(2027, 2, 12), 0, "山田による解説"},
    {12, "4060000230", "春の本", "渡辺", "光文社", EncodeDate(2027, 2, 13), 0},
    {13, "4000000000", "未定の本", "中村", "光文社", TDateTime(0), 0},
};

class SearchCommandsTest : public ::testing::Test {
protected:
    // Writes the book table before the controller is created, then wires the lambdas after
    // FormCreate and ApplySettings.
    SearchCommandsTest() {
        std::vector<TableRow> rows;
        for (const Book& b : kBooks) {
            TableRow row = {{"RowID", b.id},          {"ISBN", b.isbn},
                            {"SyoName", b.title},     {"ChoName", b.author},
                            {"SyuName", b.publisher}, {"ISBNC", b.isbnc},
                            {"Memo", b.memo},         {"Flag", 0}};
            // An undated book gets no ReleaseDate column at all, rather than a zero date.
            if (b.release.Value != 0) {
                row.emplace_back("ReleaseDate", b.release);
            }
            rows.push_back(std::move(row));
        }
        WriteTableFile(DefineTableMas, folder / "KurofelMas.dat", rows);
        main = std::make_unique<MainController>(folder.Path(), view, false, clock,
                                                folder / "registry.ini");
        main->FormCreate();
        // Any path reports 1 << 40 bytes free.
        main->data.FreeSpace = [](const fs::path&) { return std::uintmax_t{1} << 40; };
        main->ApplySettings();
        main->SecondShopCaption = [] { return std::string("本屋"); };
        // The shop search and the add-favourite question only count calls, so tests see whether
        // they were offered.
        main->ActionFindAmazon = [this] { ++shopSearches; };
        main->ShowAddFavoQuestion = [this](const FavoriteKeywords&) { ++favoQuestions; };
    }

    // RowIDs of the display table, sorted so expectations ignore display order.
    Ids Shown() {
        Ids ids;
        TVaskMemTable& t = main->display.TableDisp;
        for (t.First(); !t.Eof(); t.Next()) {
            ids.push_back(t.FieldByName("RowID").AsInteger());
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // A fresh search bar with `text` in `control`.
    void Criterion(SearchControl control, const std::string& text) {
        // Clearing drops every other text, both dates and the category, so the search has only the
        // one criterion given.
        main->searchBar.ClearFindFields();
        main->searchBar.Combo(control)->text = text;
    }

    // Writes the favourites CSV that FindFavoriteBooks reads.
    void WriteFavorites(const std::vector<TableRow>& rows) {
        WriteTableFile(DefineTableFavo, folder / "KurofelFav.csv", rows);
    }

    // Declared before main, so the folder is created first and destroyed last, after the
    // controller.
    TempProgramFolder folder;
    // Fixes today for date completion and ranges.
    FixedClock clock{EncodeDate(2026, 12, 14)};
    FakeView view;
    std::unique_ptr<MainController> main;
    int shopSearches = 0;
    int favoQuestions = 0;
};

// A valid ISBN in the focused box overrides the other criteria: the unrelated title and category 5
// are ignored and only book 1 is shown, for the hyphenated, full-width and 13-digit forms alike.
// Enter on the same text leaves the same normalised text and finds the same book. With both
// favourite settings on, neither the question nor the silent add happens.
TEST_F(SearchCommandsTest, TheIsbnAloneDecidesHoweverItIsTyped) {
    main->Setup.SetChecked("AskAddFavo_Checked", true);
    main->Setup.SetChecked("AskAutoAddFavo_Checked", true);
    int silentAdds = 0;
    main->AddFavoFromFind = [&silentAdds] { ++silentAdds; };
    for (const std::string typed : {"4-06-123456-0", "４０６１２３４５６０", "9784061234567"}) {
        SCOPED_TRACE(Utf8(typed));
        Criterion(SearchControl::ComboSyoname, "ほかの本");
        main->searchBar.ComboISBNC = 5;
        // Goes in as UTF-8, as the GUI would send it.
        main->searchBar.SetTextFromGui(SearchControl::ComboISBN, cp932::ToUtf8(typed));
        main->searchBar.SetFocused(SearchControl::ComboISBN);
        main->FindBooks();
        EXPECT_EQ(Shown(), Ids{1});
        const std::string searched = main->searchBar.ComboISBN.text;

        // Back to the raw typed form, so Enter does the normalising itself.
        main->searchBar.ComboISBN.text = typed;
        EXPECT_EQ(main->SearchControlEnter(SearchControl::ComboISBN), EnterResult::Search);
        EXPECT_EQ(main->searchBar.ComboISBN.text, searched) << "Enter searches as the button";
        EXPECT_EQ(Shown(), Ids{1});
    }
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(favoQuestions + silentAdds, 0) << "the title the ISBN search ignored is not kept";
}

// FindBooks and Enter must agree on every case. An accepted text finds its book and shows no
// message; a refused one adds exactly one kInvalidIsbnText message, keeps the all-books view and
// leaves the text as typed. Accepted forms include an ISBN prefix in either case or width, blanks,
// several dash characters and a single colon right after the prefix.
TEST_F(SearchCommandsTest, AnIsbnTypedAsPrintedFindsItsBookAndAnyOtherTextIsRefused) {
    struct Case {
        const char* typed;
        Ids found; // empty: the message, and no search
    };
    const Case cases[] = {
        {"978-4-06-123456-7", {1}},
        {"ISBN978-4-06-123456-7", {1}},
        {"ISBN9784061234567", {1}},
        {"isbn 4-06-123456-0", {1}},
        {"978 4 06 123456 7", {1}},
        {"ＩＳＢＮ４－０６－１２３４５６－０", {1}},
        {"4-10-101010-2", {2}},
        // A letter O for the zero, a wrong check digit, a letter inside, no number at all.
        {"4O61234560", {}},
        {"978-4-06-123456-8", {}},
        {"97840612345A7", {}},
        {"ISBN", {}},
        {"ISBN 978-4-06-12345６-X", {}},
        // The minus key in the input method's kana mode, full and half width, and the other
        // dashes a page may show.
        {"９７８ー４ー０６ー１２３４５６ー７", {1}},
        {"978ｰ4ｰ06ｰ123456ｰ7", {1}},
        {"978‐4‐06―123456―7", {1}},
        // A colon after "ISBN", half or full width, with or without blanks.
        {"ISBN:978-4-06-123456-7", {1}},
        {"ISBN：978-4-06-123456-7", {1}},
        {" ISBN : 978 4 06 123456 7 ", {1}},
        {"ＩＳＢＮ　：　４－０６－１２３４５６－０", {1}},
        {"isbn:4-10-101010-2", {2}},
        // A colon anywhere else, other words, a kanji inside the digits.
        {"ISBN:978:4-06-123456-7", {}},
        {"978-4-06-123456-7:", {}},
        {"ISBN::4061234560", {}},
        {"abc", {}},
        {"978-4-06-12345漢6-7", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.typed));
        // Resets to all books and no criteria, so a refusal can be told apart from a search.
        main->searchBar.ClearFindFields();
        main->ShowAllBooks();
        // Counted before the command, since messages pile up across cases.
        const std::size_t messages = view.messages.size();
        main->searchBar.ComboISBN.text = c.typed;
        main->searchBar.SetFocused(SearchControl::ComboISBN);
        main->FindBooks();
        // What FindBooks left in the box; Enter must leave the same.
        const std::string searched = main->searchBar.ComboISBN.text;
        if (c.found.empty()) {
            ASSERT_EQ(view.messages.size(), messages + 1);
            EXPECT_EQ(view.messages.back(), kInvalidIsbnText);
            EXPECT_EQ(main->state.viewMode, ViewMode::AllBooks) << "no search ran";
            EXPECT_EQ(Shown().size(), std::size(kBooks));
            EXPECT_EQ(searched, c.typed) << "the refused text stays as typed";
        } else {
            EXPECT_EQ(view.messages.size(), messages);
            EXPECT_EQ(Shown(), c.found);
        }

        // Back to all books, so Enter's result is judged on its own.
        main->ShowAllBooks();
        main->searchBar.ComboISBN.text = c.typed;
        EXPECT_EQ(main->SearchControlEnter(SearchControl::ComboISBN),
                  c.found.empty() ? EnterResult::InvalidIsbn : EnterResult::Search);
        EXPECT_EQ(main->searchBar.ComboISBN.text, searched);
        if (c.found.empty()) {
            EXPECT_EQ(Shown().size(), std::size(kBooks));
        } else {
            EXPECT_EQ(Shown(), c.found) << "Enter searches as the button";
        }
    }
}

// Only a search with a publisher or keyword criterion offers to keep it. With AskAddFavo on, the
// question is asked; with it off and AskAutoAddFavo on, AddFavoFromFind runs silently instead.
// Either way the two text searches give two offers, and the empty, date-only and ISBN-only
// searches give none.
TEST_F(SearchCommandsTest, OnlyASearchWithAKeywordOffersToKeepIt) {
    int silentAdds = 0;
    main->AddFavoFromFind = [&silentAdds] { ++silentAdds; };
    const auto search = [this](SearchControl control, const std::string& text) {
        Criterion(control, text);
        main->FindBooks();
        EXPECT_FALSE(Shown().empty()) << "the search found books";
    };
    for (const bool ask : {true, false}) {
        SCOPED_TRACE(ask);
        main->Setup.SetChecked("AskAddFavo_Checked", ask);
        main->Setup.SetChecked("AskAutoAddFavo_Checked", true);
        favoQuestions = 0;
        silentAdds = 0;
        // Nothing at all, a date range alone, an ISBN alone: nothing to keep.
        search(SearchControl::ComboKeyword, "");
        // Date range alone, set after the empty search cleared the bar.
        main->searchBar.DateEditStart = EncodeDate(2026, 12, 20);
        main->searchBar.DateEditEnd = EncodeDate(2026, 12, 31);
        main->FindBooks();
        EXPECT_FALSE(Shown().empty());
        search(SearchControl::ComboISBN, "4061234560");
        EXPECT_EQ(favoQuestions + silentAdds, 0);

        search(SearchControl::ComboSyuname, "講談社");
        search(SearchControl::ComboKeyword, "本");
        EXPECT_EQ(ask ? favoQuestions : silentAdds, 2);
        EXPECT_EQ(ask ? silentAdds : favoQuestions, 0);
    }
}

// With an invalid ISBN in the focused box, FindBooks, AppendFind and NarrowFind each stop at the
// message. No wait window appears, and the status, the all-books view and the typed text all stay.
TEST_F(SearchCommandsTest, AnInvalidIsbnInTheFocusedBoxStartsNothing) {
    main->ShowAllBooks();
    const int waits = view.waitWindowsShown;
    const std::string status = main->state.StatusText();
    Criterion(SearchControl::ComboISBN, "4-06-123456-1");
    main->searchBar.SetFocused(SearchControl::ComboISBN);
    // Calls each command through a member pointer, so all three get the same check.
    for (const auto command :
         {&MainController::FindBooks, &MainController::AppendFind, &MainController::NarrowFind}) {
        ((*main).*command)();
    }
    EXPECT_EQ(view.messages, std::vector<std::string>(3, kInvalidIsbnText));
    EXPECT_EQ(main->searchBar.ComboISBN.text, "4-06-123456-1");
    EXPECT_EQ(view.waitWindowsShown, waits);
    EXPECT_EQ(main->state.StatusText(), status);
    EXPECT_EQ(main->state.viewMode, ViewMode::AllBooks);
    EXPECT_EQ(Shown().size(), std::size(kBooks));

    // Enter shows the same message, the fourth in all.
    EXPECT_EQ(main->SearchControlEnter(SearchControl::ComboISBN), EnterResult::InvalidIsbn);
    EXPECT_EQ(view.messages.size(), 4u);
}

// With only a start date, FindBooks fills in the end (DataDeleteDays is 30 here) and only book 11
// falls in the range. When the start box is focused, leaving it first copies the start into the
// empty end, so the range is that single day and finds book 9 alone.
TEST_F(SearchCommandsTest, AStartDateAloneIsCompletedFromDataDeleteDays) {
    main->Setup.SetText("DataDeleteDays_Text", "30");
    main->searchBar.DateEditStart = EncodeDate(2027, 2, 1);
    main->FindBooks();
    EXPECT_EQ(main->searchBar.DateEditEnd.Value, EncodeDate(2027, 2, 12).Value);
    EXPECT_EQ(Shown(), Ids{11});

    // Leaving the start box had already put the start into the empty end.
    main->searchBar.DateEditStart = EncodeDate(2027, 1, 5);
    main->searchBar.DateEditEnd = TDateTime(0);
    main->searchBar.SetFocused(SearchControl::DateEditStart);
    main->FindBooks();
    EXPECT_EQ(main->searchBar.DateEditEnd.Value, EncodeDate(2027, 1, 5).Value);
    EXPECT_EQ(Shown(), Ids{9});
}

// Publisher matching must start on character boundaries. "$" turns full width on leaving and
// matches book 9. A trailing blank is trimmed, so books 1 and 10 match. "新" finds books 2 and 8,
// where it stands as a whole character.
TEST_F(SearchCommandsTest, ThePublisherIsFoundOnCharacterBoundaries) {
    struct Case {
        std::string typed;
        Ids found;
    };
    // "$" goes full width on leaving; "アニメ新社" holds its bytes across two characters.
    const Case cases[] = {{"$", {9}}, {"アニメ", {8}}, {"講談社 ", {1, 10}}, {"新", {2, 8}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.typed));
        Criterion(SearchControl::ComboSyuname, c.typed);
        main->searchBar.SetFocused(SearchControl::ComboSyuname);
        main->FindBooks();
        EXPECT_EQ(Shown(), c.found);
    }
}

// Selects each category item in turn with no other criterion, and the ISBNC values decide. Item 0
// gives every book, item 1 those with 0, item 2 those with 100 and 179, and item 3 those with 79
// and 179. Item 4 gives every book below 10000, and items 5 to 7 the books with 10000, 20000 and
// 40000.
TEST_F(SearchCommandsTest, EachCategoryFindsItsBooks) {
    const Ids plain = {1, 8, 9, 10, 11, 12, 13};
    // Books 5, 6 and 7 are left out.
    Ids allBooks = {1, 2, 3, 4, 8, 9, 10, 11, 12, 13};
    const std::vector<Ids> expected = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
                                       plain,
                                       {2, 4},
                                       {3, 4},
                                       allBooks,
                                       {5},
                                       {6},
                                       {7}};
    for (int item = 0; item < kCategoryItemCount; ++item) {
        main->searchBar.ClearFindFields();
        main->searchBar.ComboISBNC = item;
        main->FindBooks();
        EXPECT_EQ(Shown(), expected[static_cast<std::size_t>(item)]) << Utf8(kCategoryItems[item]);
    }
}

// A leading ^ anchors at the start of each line of the title, author and memo fields, with or
// without regular expressions, and the box text is not changed. Book 10 has 山田 only inside its
// author and memo, so it is not found. The last search combines an author box and a title box.
TEST_F(SearchCommandsTest, ACaretMatchesAtTheStartOfEveryFieldLine) {
    for (const bool useRegExp : {false, true}) {
        main->Setup.SetChecked("UseRegExp_Checked", useRegExp);
        Criterion(SearchControl::ComboKeyword, "^山田");
        main->searchBar.SetFocused(SearchControl::ComboKeyword);
        main->FindBooks();
        EXPECT_EQ(main->searchBar.ComboKeyword.text, "^山田");
        EXPECT_EQ(Shown(), (Ids{1, 9, 11})) << "title, author and memo lines";
    }
    main->Setup.SetChecked("UseRegExp_Checked", false);
    Criterion(SearchControl::ComboChoname, "田中");
    main->searchBar.ComboSyoname.text = "表";
    main->FindBooks();
    EXPECT_EQ(Shown(), (Ids{3, 4}));
}

// An unbalanced pattern throws ERegExpParser out of FindBooks, yet the controller is left idle:
// not busy, no wait window, Find enabled and Cancel disabled. The next search then runs normally.
TEST_F(SearchCommandsTest, APatternTheEngineCannotReadEndsTheCommandCleanly) {
    main->Setup.SetChecked("UseRegExp_Checked", true);
    Criterion(SearchControl::ComboKeyword, "(本");
    EXPECT_THROW(main->FindBooks(), ERegExpParser);
    EXPECT_FALSE(main->state.busy);
    EXPECT_FALSE(view.waitShown);
    EXPECT_TRUE(main->state.Enabled(Command::ActionFind));
    EXPECT_FALSE(main->state.Enabled(Command::ActionCancel));

    Criterion(SearchControl::ComboKeyword, "本");
    main->FindBooks();
    EXPECT_EQ(Shown().size(), 7u) << "the next search works";
}

// Runs each command with one keyword through a StatusLog observer. It checks the final status
// text, the texts shown while the command ran, which commands were held, the view mode, beeps and
// questions. Counts are right-aligned to six places. The commands share state in order: AppendFind
// adds to the found list, NarrowFind searches within it and ReloadBooks searches the whole table
// again.
TEST_F(SearchCommandsTest, EachCommandShowsItsTextsAndView) {
    StatusLog log;
    main->state.SetObserver(&log);
    // Clears the log, so each command's checks see only its own states.
    const auto run = [&](void (MainController::*command)(), const std::string& keyword) {
        log.texts.clear();
        log.commandStates.clear();
        Criterion(SearchControl::ComboKeyword, keyword);
        ((*main).*command)();
        return main->state.StatusText();
    };
    // Whether the command held `command` while `other` stayed enabled.
    const auto held = [&](Command command, Command other) {
        return std::any_of(
            log.commandStates.begin(), log.commandStates.end(),
            [&](const CommandStates& s) { return !s.Enabled(command) && s.Enabled(other); });
    };

    // Cancel came on while the whole command set stayed enabled.
    const auto cancellableAlone = [&] {
        return std::any_of(
            log.commandStates.begin(), log.commandStates.end(), [](const CommandStates& s) {
                return s.Enabled(Command::ActionCancel) && s.Enabled(Command::ActionExit) &&
                       s.Enabled(Command::ActionFind);
            });
    };

    // Seven titles contain 本; the found result gives one beep and one favourite question.
    EXPECT_EQ(run(&MainController::FindBooks, "本"), "     7件見つかりました. ");
    EXPECT_TRUE(log.Saw("検索中..."));
    EXPECT_TRUE(held(Command::ActionExit, Command::ActionCancel));
    EXPECT_EQ(main->state.viewMode, ViewMode::SearchResult);
    EXPECT_EQ(view.beeps, 1);
    EXPECT_EQ(favoQuestions, 1);

    // One new book for 歌, eight in all. Repeating it finds nothing new and the total stays eight,
    // and each of the three searches so far beeped once.
    EXPECT_EQ(run(&MainController::AppendFind, "歌"), "     1件見つかりました.(計      8件) ");
    EXPECT_TRUE(log.Saw("追加検索中..."));
    EXPECT_TRUE(held(Command::mAppendFind, Command::ActionExit));
    EXPECT_TRUE(held(Command::ActionFind, Command::ActionExit));
    EXPECT_EQ(run(&MainController::AppendFind, "歌"), "見つかりませんでした.(計      8件) ");
    EXPECT_EQ(view.beeps, 3);

    // Of the eight, only book 10 has 庭; book 9 was never in the list.
    EXPECT_EQ(run(&MainController::NarrowFind, "庭"), "     1件見つかりました. ");
    EXPECT_TRUE(log.Saw("絞込み検索中..."));
    EXPECT_TRUE(held(Command::mMoreFind, Command::ActionExit));
    EXPECT_EQ(Shown(), Ids{10});

    // The reload searches the whole book table again, in the view it finds.
    EXPECT_EQ(run(&MainController::ReloadBooks, "庭"), "     2件見つかりました. ");
    EXPECT_TRUE(log.Saw("書籍を再読み込み中..."));
    // Reload keeps Cancel on beside Exit and Find.
    EXPECT_TRUE(cancellableAlone());
    EXPECT_EQ(main->state.viewMode, ViewMode::SearchResult);

    EXPECT_TRUE(view.questions.empty());
    // The fake view answers No, then Yes, to the shop question.
    view.answers = {false, true};
    EXPECT_EQ(run(&MainController::FindBooks, "存在しない"), "見つかりませんでした. ");
    EXPECT_EQ(run(&MainController::FindBooks, "存在しない"), "見つかりませんでした. ");
    EXPECT_EQ(view.questions,
              std::vector<std::string>(2, "見つかりませんでした. 本屋で検索してみますか?"));
    EXPECT_EQ(shopSearches, 1) << "only the Yes searches the shop";

    // ShowAllBooks, and a reload from the all-books view, both give all thirteen books and stay in
    // that view.
    EXPECT_EQ(run(&MainController::ShowAllBooks, ""), "    13件見つかりました. ");
    EXPECT_EQ(run(&MainController::ReloadBooks, ""), "    13件見つかりました. ");
    EXPECT_EQ(main->state.viewMode, ViewMode::AllBooks);
    EXPECT_EQ(run(&MainController::ShowPurchaseList, ""), "購入予定の本はありません. ");
    EXPECT_EQ(main->state.viewMode, ViewMode::PurchaseList);
    main->state.SetObserver(nullptr);

    // The keyword history, newest first, with repeats merged; the empty keywords never entered it.
    EXPECT_EQ(main->searchBar.ComboKeyword.items,
              (std::vector<std::string>{"存在しない", "庭", "歌", "本"}));
    EXPECT_FALSE(view.waitShown);
}

// Favourite rows are matched like searches. The empty first row is skipped, and so is the second,
// whose pattern cannot be read and which is logged. 魔法 finds book 1, and the author plus publisher
// row finds book 3. The found books get Flag 1 in the book file, the tables are closed afterwards,
// and the purchase list then reads back the same two.
TEST_F(SearchCommandsTest, TheFavouritesSearchMarksWhatItFindsAndSkipsUnusableRows) {
    WriteFavorites({{},
                    {{"Syoname", "(壊れた"}},
                    {{"Syoname", "魔法"}},
                    {{"Choname", "田中"}, {"Syuname", "集英社"}}});
    main->FindFavoriteBooks();
    EXPECT_EQ(main->state.StatusText(), "     2件見つかりました. ");
    EXPECT_EQ(main->state.viewMode, ViewMode::PurchaseList);
    EXPECT_EQ(Shown(), (Ids{1, 3}));
    EXPECT_EQ(view.beeps, 1);
    EXPECT_FALSE(main->data.tables.TableFavo.Active());
    EXPECT_FALSE(main->data.tables.TableMas.Active()) << "written";

    const std::vector<std::string> flags =
        ReadTableFile(DefineTableMas, folder / "KurofelMas.dat", {"RowID", "Flag"});
    // Rows come back as "RowID|Flag"; only books 1 and 3 may carry 1.
    for (const std::string& row : flags) {
        const bool marked = row == "1|1" || row == "3|1";
        EXPECT_TRUE(marked || row.ends_with("|0")) << row;
    }
    const std::string log = folder.ReadFile("Kurofel.log");
    EXPECT_NE(log.find("お気に入りの2行目は検索パターンが正しくないので使いません: "),
              std::string::npos)
        << Utf8(log);

    // Reading the purchase list reports loaded books rather than found ones.
    main->ShowPurchaseList();
    EXPECT_EQ(main->state.StatusText(), "     2件読み込みました. ");
    EXPECT_EQ(Shown(), (Ids{1, 3}));
}

// With no favourite rows, or only rows without a keyword, the search finds nothing and shows
// nothing.
TEST_F(SearchCommandsTest, FavouritesWithoutKeywordsFindNothing) {
    for (const bool anyRow : {false, true}) {
        WriteFavorites(anyRow ? std::vector<TableRow>{{}, {{"Syoname", ""}}}
                              : std::vector<TableRow>{});
        main->FindFavoriteBooks();
        EXPECT_EQ(main->state.StatusText(), "見つかりませんでした. ");
        EXPECT_EQ(Shown(), Ids{});
    }
}

// The message pump runs during the fill and cancels at once. The fill stops after the row in hand,
// so of the seven books 本 would match only book 1 is shown, and the controller is idle again.
TEST_F(SearchCommandsTest, CancelEndsTheFillAfterTheCurrentRow) {
    WriteFavorites({{{"Syoname", "本"}}});
    SetMessagePump([this] { main->state.ActionCancelExecute(); });
    main->FindFavoriteBooks();
    // An empty pump again, so later code is not cancelled.
    SetMessagePump({});
    EXPECT_EQ(Shown(), Ids{1}) << "the first book, and nothing after the cancel";
    EXPECT_EQ(main->state.StatusText(), "     1件見つかりました. ");
    EXPECT_FALSE(main->state.busy);
}

} // namespace
} // namespace kurofel::test
