// The main window's search bar steps and the loading commands beyond the two of the start-up:
// search, append search, narrowing search, favourites search and reload.
#include "common/EndStep.h"
#include "common/NumberText.h"
#include "common/Waits.h"
#include "database/BookTables.h"
#include "database/DiskSpace.h"
#include "mainwindow/Favorites.h"
#include "mainwindow/MainController.h"
#include "mainwindow/WaitWindow.h"

#include <utility>

namespace kurofel {

// The status and question texts. CountText and AppendFind put a count in front of a found text,
// and an empty result shows its text alone.
const char* const kFindBooksText = "検索中...";
const char* const kNotFoundText = "見つかりませんでした. ";
const char* const kAppendFindText = "追加検索中...";
const char* const kAppendFoundText = "件見つかりました.(計 ";
const char* const kAppendNotFoundText = "見つかりませんでした.(計 ";
const char* const kTotalEndText = "件) ";
const char* const kNarrowFindText = "絞込み検索中...";
const char* const kFindFavoriteText = "お気に入りを検索中...";
const char* const kReloadBooksText = "書籍を再読み込み中...";
const char* const kAskShopSearchText = "見つかりませんでした. ";
const char* const kAskShopSearchEndText = "で検索してみますか?";
// Used by FindBooks only when no SecondShopCaption callback is set.
const char* const kSecondShopCaption = "books.example.jp";

namespace {

// The width of the counts in the result texts.
constexpr int kCountWidth = 6;

// `row` is the 1-based row number that FavoriteMatcher reports for a favourite whose pattern did
// not compile.
std::string SkippedFavoriteLine(int row, const std::string& error) {
    return "お気に入りの" + std::to_string(row) +
           "行目は検索パターンが正しくないので使いません: " + error;
}

// The searches that take the whole window.
OperationFrame WholeWindowFrame() {
    return OperationFrame{};
}

// The searches that take only their own menu item and the search tool button.
OperationFrame OwnItemFrame(Command item) {
    OperationFrame frame;
    // Holds back the command's own menu item and the search tool button, with the two flags as
    // given.
    frame.commands = HeldCommands{false, {item, Command::ActionFind}, true};
    return frame;
}

} // namespace

// Example: a count of 42 gives FormatCountN(42, 6) followed by foundText, while 0 or less gives
// emptyText with no number.
std::string MainController::CountText(int count, const char* foundText, const char* emptyText) {
    return count > 0 ? FormatCountN(count, kCountWidth) + foundText : std::string(emptyText);
}

// A Busy frame tests state.busy and any other frame tests state.busyGrid. A frame may also refuse
// while ActionExit is disabled.
bool MainController::Refuses(const OperationFrame& frame) const {
    const bool flag = frame.flag == BusyFlag::Busy ? state.busy : state.busyGrid;
    return flag || (frame.refuseWhileExitDisabled && !state.Enabled(Command::ActionExit));
}

// Returns false without calling body when the operation does not start. The end step unhooks the
// display from the wait window before closing it and drops the matchers, so the next command
// builds its own.
bool MainController::RunLoadCommand(const char* startText, OperationFrame frame,
                                    const std::function<std::string()>& body) {
    LongOperation operation(state, startText, std::move(frame));
    if (!operation.Started()) {
        return false;
    }
    view_.ShowWaitWindow();
    display.SetWaitWindow(&view_.WaitWindowState());
    RunThenEnd([&] { operation.SetResultText(body()); },
               [&] {
                   DropMatchers();
                   display.SetWaitWindow(nullptr);
                   view_.CloseWaitWindow();
                   YieldMessages();
               });
    return true;
}

// The matchers ask this for every row, so a stop makes every remaining row fail.
bool MainController::SearchStopped() const {
    const WaitWindow& wait = view_.WaitWindowState();
    return state.cancelRequested || (wait.Exists() && wait.Cancelled());
}

// Leave is false only after a failed ISBN check; the text then stays as typed and only the message
// follows.
void MainController::SearchControlExit(SearchControl control) {
    if (!searchBar.Leave(control, Setup.Checked("UseRegExp_Checked"))) {
        view_.ShowMessage(kInvalidIsbnText);
    }
}

// Returns the result so the widget can move the focus or swallow the key.
EnterResult MainController::SearchControlEnter(SearchControl control) {
    const EnterResult result = searchBar.Enter(control);
    if (result == EnterResult::InvalidIsbn) {
        view_.ShowMessage(kInvalidIsbnText);
    } else if (result == EnterResult::Search) {
        FindBooks();
    }
    return result;
}

// With no focused control there is nothing to leave, and the command goes on. False stops the
// command after the message.
bool MainController::LeaveFocusedControl() {
    const std::optional<SearchControl> focused = searchBar.Focused();
    if (!focused || searchBar.Leave(*focused, Setup.Checked("UseRegExp_Checked"))) {
        return true;
    }
    view_.ShowMessage(kInvalidIsbnText);
    return false;
}

void MainController::PrepareMatchers(ViewMode mode) {
    // Set before the matchers compile, since KeywordPatterns compiles with the dictionaries as
    // they stand.
    AWKStr1.SetUseFuzzyCharDic(Setup.Checked("UseFuzzyDic_Checked"));
    if (mode == ViewMode::SearchResult) {
        // Compiling here, inside the command's body, makes a bad pattern raise before any row is
        // read. The snapshot also completes a half-given date range in the boxes.
        searchMatcher_.emplace(
            AWKStr1,
            searchBar.Snapshot(data.Today(), Setup.DataDeleteDays(kDataDeleteDaysForSearch)));
        // Dereferences searchMatcher_ through this, so it holds only until DropMatchers.
        display.MatchSearch = [this](TDataSet& row) {
            return !SearchStopped() && searchMatcher_->Matches(row);
        };
    } else if (mode == ViewMode::FavoriteSearch) {
        TVaskMemTable& favorites = data.tables.TableFavo;
        if (!favorites.Active()) {
            favorites.Open();
        }
        // Runs before the matcher reads the favourites, which it reads only once per command.
        PostPendingFavoEdit();
        // A row that does not compile is logged and skipped instead of ending the command.
        favoriteMatcher_.emplace(AWKStr1, favorites, [this](int row, const std::string& error) {
            data.LogError(SkippedFavoriteLine(row, error));
        });
        display.MatchFavorite = [this](TDataSet& row) {
            if (SearchStopped()) {
                return false;
            }
            const bool match =
                favoriteMatcher_->Matches(row, [this] { return state.cancelRequested; });
            // Once per book: a book's walk over the favourites is short, and the clock
            // reading of the throttle would cost more than a favourite's test.
            state.YieldAfterRecord();
            return match;
        };
    }
}

// The callbacks are cleared before the matchers they dereference are destroyed.
void MainController::DropMatchers() {
    display.MatchSearch = nullptr;
    display.MatchFavorite = nullptr;
    searchMatcher_.reset();
    favoriteMatcher_.reset();
}

void MainController::BeginSearchView(bool closeBookTable) {
    // The boxes' texts go into their histories before the search reads them.
    searchBar.SaveFindHistory();
    display.SetViewMode(ViewMode::SearchResult);
    PrepareMatchers(ViewMode::SearchResult);
    // NarrowFind passes false and keeps TableMas open.
    if (closeBookTable && data.tables.TableMas.Active()) {
        data.tables.TableMas.Close();
    }
}

// Leaves the focused box first; a failed ISBN check ends the command before it starts. `found` is
// set inside the body, and nothing after it runs when the operation did not start.
void MainController::FindBooks() {
    const OperationFrame frame = WholeWindowFrame();
    if (Refuses(frame) || !LeaveFocusedControl()) {
        return;
    }
    if (WithdrawAddFavoQuestion) {
        WithdrawAddFavoQuestion();
    }
    int found = 0;
    const bool ran = RunLoadCommand(kFindBooksText, frame, [&] {
        BeginSearchView(true);
        display.FillDisplay(false);
        found = display.TableDisp.RecordCount();
        return CountText(found, kAllBooksFoundText, kNotFoundText);
    });
    if (!ran) {
        return;
    }
    view_.Beep();
    if (found > 0) {
        // A search by dates or category alone has nothing to keep as a favourite, and one by
        // ISBN used none of the keywords the boxes may hold.
        const FavoriteKeywords keywords = KeywordsFromFind(searchBar);
        if (searchBar.SearchesByIsbn() || !HasKeywords(keywords)) {
            return;
        }
        // The question wins over automatic adding, and each runs only when its callback is set.
        if (Setup.Checked("AskAddFavo_Checked")) {
            if (ShowAddFavoQuestion) {
                ShowAddFavoQuestion(keywords);
            }
        } else if (Setup.Checked("AskAutoAddFavo_Checked") && AddFavoFromFind) {
            AddFavoFromFind();
        }
        return;
    }
    // In auto mode an empty result asks no question.
    if (state.autoMode) {
        return;
    }
    // An empty caption means no second shop, and then no question is asked.
    const std::string caption = SecondShopCaption ? SecondShopCaption() : kSecondShopCaption;
    if (caption.empty()) {
        return;
    }
    if (view_.AskYesNo(kAskShopSearchText + caption + kAskShopSearchEndText) && ActionFindAmazon) {
        ActionFindAmazon();
    }
}

// Example: 3 added and 10 in all give FormatCountN(3, 6) + kAppendFoundText + FormatCountN(10, 6)
// + kTotalEndText.
void MainController::AppendFind() {
    const OperationFrame frame = OwnItemFrame(Command::mAppendFind);
    if (Refuses(frame) || !LeaveFocusedControl()) {
        return;
    }
    const bool ran = RunLoadCommand(kAppendFindText, frame, [&] {
        BeginSearchView(true);
        const int added = display.FillDisplay(true);
        const std::string total =
            FormatCountN(display.TableDisp.RecordCount(), kCountWidth) + kTotalEndText;
        return added > 0 ? FormatCountN(added, kCountWidth) + kAppendFoundText + total
                         : kAppendNotFoundText + total;
    });
    if (ran) {
        view_.Beep();
    }
}

// Narrows the rows already shown; it keeps TableMas open and does not beep.
void MainController::NarrowFind() {
    const OperationFrame frame = OwnItemFrame(Command::mMoreFind);
    if (Refuses(frame) || !LeaveFocusedControl()) {
        return;
    }
    RunLoadCommand(kNarrowFindText, frame, [&] {
        BeginSearchView(false);
        display.NarrowDisplay();
        return CountText(display.TableDisp.RecordCount(), kAllBooksFoundText, kNotFoundText);
    });
}

// ORs FlagMark into the Flag of each shown book found by RowID in TableMas. A row that is missing
// is skipped, and a second mark changes nothing.
void MainController::MarkFavoriteBooks() {
    TVaskMemTable& shown = display.TableDisp;
    TVaskMemTable& books = data.tables.TableMas;
    const TField& shownRowId = shown.FieldByName("RowID");
    for (shown.First(); !shown.Eof(); shown.Next()) {
        if (books.Locate("RowID", Variant(shownRowId.AsInteger()), 0)) {
            TField& flag = books.FieldByName("Flag");
            books.Edit();
            flag.SetAsInteger(flag.AsInteger() | FlagMark);
            books.Post();
        }
        state.YieldAfterRecord();
    }
}

void MainController::FindFavoriteBooks() {
    const OperationFrame frame = WholeWindowFrame();
    // Checks the disk space instead of leaving a search box; the search bar plays no part.
    if (Refuses(frame) || !CheckDiskSpace(data)) {
        return;
    }
    const bool ran = RunLoadCommand(kFindFavoriteText, frame, [&] {
        display.SetViewMode(ViewMode::FavoriteSearch);
        PrepareMatchers(ViewMode::FavoriteSearch);
        display.FillDisplay(false);
        // The count is taken before the marking and the switch to the purchase list.
        const int found = display.TableDisp.RecordCount();
        MarkFavoriteBooks();
        display.SetViewMode(ViewMode::PurchaseList);
        CloseFavoriteTable();
        if (data.tables.TableMas.Active()) {
            data.tables.TableMas.Close();
        }
        return CountText(found, kAllBooksFoundText, kNotFoundText);
    });
    if (ran) {
        view_.Beep();
    }
}

void MainController::ReloadBooks() {
    OperationFrame frame;
    frame.commands = HeldCommands{false, {}, true};
    // A refused reload leaves alone the favourites table of the command that runs.
    if (Refuses(frame)) {
        return;
    }
    RunThenEnd(
        [&] {
            RunLoadCommand(kReloadBooksText, frame, [&] {
                if (!data.tables.TableFavo.Active()) {
                    data.tables.TableFavo.Open();
                }
                // Rebuilds the matchers of whatever view mode is current, including the favourites
                // view that needs the table opened just above.
                PrepareMatchers(state.viewMode);
                if (data.tables.TableMas.Active()) {
                    data.tables.TableMas.Close();
                }
                display.FillDisplay(false);
                return CountText(display.TableDisp.RecordCount(), kAllBooksFoundText,
                                 kAllBooksEmptyText);
            });
        },
        [this] { CloseFavoriteTable(); });
}

} // namespace kurofel
