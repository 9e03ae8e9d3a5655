/*
 * Checks SearchBar, the box set that holds the search criteria, one behaviour per test. It covers
 * what leaving a box does to its text and dates, what Enter reports, how each box's history grows,
 * persists and reloads, and how clearing and GUI text conversion behave. It also covers how
 * Snapshot builds SearchCriteria. Each test builds its own SearchBar, so no state passes between
 * tests; only the history round trip writes a registry file, inside a temporary program folder.
 */
#include "mainwindow/SearchBar.h"

#include "platform/cp932.h"
#include "settings/RegistryStore.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kurofel {
namespace {

using test::ShowBytes;
using test::Utf8;

// Each case puts text into one box, leaves it, and checks both the validity Leave returns and the
// text left behind. The ISBN cases rest on the standard check digits. For 4061234560 the weighted
// sum 4×10+0×9+6×8+…+0×1 is 165, a multiple of 11, so ending in 1 instead fails; in 406000006X the
// X counts as 10 and the sum is 110. Blank-only text is accepted unchanged.
TEST(SearchBarTest, LeavingABoxNormalisesItsText) {
    struct Case {
        SearchControl control;
        // Passed straight to Leave; the cases show it stops the full-width conversion of plain
        // keyword text but not of the publisher.
        bool useRegExp;
        std::string typed;
        std::string left;
        // What Leave must return; every false case keeps the typed text unchanged.
        bool valid;
    };
    const Case cases[] = {
        {SearchControl::ComboSyoname, false, " abc ", "ａｂｃ", true},
        {SearchControl::ComboChoname, false, "ＡＢ（ＣＤ）", "ＡＢ(ＣＤ)", true},
        {SearchControl::ComboKeyword, false, "アニメ新作", "アニメ新作", true},
        // A special character keeps the text as typed, and so does the setting.
        {SearchControl::ComboSriName, false, "a.b", "a.b", true},
        {SearchControl::ComboKeyword, true, "abc", "abc", true},
        // The publisher goes full width whatever the setting says.
        {SearchControl::ComboSyuname, true, " abc. ", "ａｂｃ．", true},
        {SearchControl::ComboISBN, false, "4-06-123456-0", "4061234560", true},
        {SearchControl::ComboISBN, false, "　４０６１２３４５６０　", "4061234560", true},
        {SearchControl::ComboISBN, false, "406000006.", "406000006X", true},
        {SearchControl::ComboISBN, false, "406000006x", "406000006X", true},
        {SearchControl::ComboISBN, false, "9784061234567", "9784061234567", true},
        {SearchControl::ComboISBN, false, "4061234561", "4061234561", false},
        {SearchControl::ComboISBN, false, "9784061234568", "9784061234568", false},
        {SearchControl::ComboISBN, false, "abc", "abc", false},
        {SearchControl::ComboISBN, false, "  ", "  ", true},
    };
    for (const Case& c : cases) {
        // Labels a failure with the typed text converted by Utf8, since the box holds the bar's
        // own encoding.
        SCOPED_TRACE(Utf8(c.typed));
        // A fresh bar per case, so no text or history carries over.
        SearchBar bar;
        bar.Combo(c.control)->text = c.typed;
        EXPECT_EQ(bar.Leave(c.control, c.useRegExp), c.valid);
        EXPECT_EQ(bar.Combo(c.control)->text, c.left) << ShowBytes(bar.Combo(c.control)->text);
    }
}

// Leaving the start box copies it into an empty end, and a later start pulls the end along with
// it. Emptying the end (0) and leaving it clears the start too, so a half range is filled or
// cleared on leaving.
TEST(SearchBarTest, LeavingADateBoxPutsTheRangeInOrder) {
    const TDateTime early = EncodeDate(2027, 1, 5);
    const TDateTime late = EncodeDate(2027, 2, 1);
    SearchBar bar;
    bar.DateEditStart = early;
    bar.Leave(SearchControl::DateEditStart, false);
    EXPECT_EQ(bar.DateEditEnd.Value, early.Value) << "an empty end takes the start";

    // The end is now earlier than the new start, so leaving the start moves the end up to it.
    bar.DateEditStart = late;
    bar.Leave(SearchControl::DateEditStart, false);
    EXPECT_EQ(bar.DateEditEnd.Value, late.Value);

    // TDateTime(0) is the empty date for these boxes.
    bar.DateEditEnd = TDateTime(0);
    bar.Leave(SearchControl::DateEditEnd, false);
    EXPECT_EQ(bar.DateEditStart.Value, 0) << "emptying the end empties the start";
}

// Enter on the ISBN box validates and normalises like Leave, but it reports InvalidIsbn or Search,
// and a refused text is left as typed. The other listed combos only move focus on, and a date box
// reports None.
TEST(SearchBarTest, EnterSearchesFromTheIsbnBoxAndMovesOnElsewhere) {
    SearchBar bar;
    bar.ComboISBN.text = "4-06-123456-1";
    EXPECT_EQ(bar.Enter(SearchControl::ComboISBN), EnterResult::InvalidIsbn);
    EXPECT_EQ(bar.ComboISBN.text, "4-06-123456-1") << "the text stays as typed";
    // The full-width 13-digit form is turned into half-width digits and accepted; its check digit
    // 7 follows from 113, the 1-3 weighted sum of the first twelve digits.
    bar.ComboISBN.text = "９７８４０６１２３４５６７";
    EXPECT_EQ(bar.Enter(SearchControl::ComboISBN), EnterResult::Search);
    EXPECT_EQ(bar.ComboISBN.text, "9784061234567");
    // Enter knows no "." for "X".
    bar.ComboISBN.text = "406000006.";
    // Leave would turn this into 406000006X, but Enter refuses it.
    EXPECT_EQ(bar.Enter(SearchControl::ComboISBN), EnterResult::InvalidIsbn);

    for (const SearchControl control : {SearchControl::ComboKeyword, SearchControl::ComboSyoname,
                                        SearchControl::ComboSyuname, SearchControl::ComboBunrui}) {
        EXPECT_EQ(bar.Enter(control), EnterResult::NextControl) << InfoOf(control).name;
    }
    EXPECT_EQ(bar.Enter(SearchControl::DateEditStart), EnterResult::None);
}

// AddComboHistory puts the current text at the front, skips an empty text, drops a repeat from its
// old place and trims to kHistoryLength.
TEST(SearchBarTest, TheHistoryKeepsTenEntriesNewestFirst) {
    HistoryCombo combo;
    SearchBar::AddComboHistory(combo);
    EXPECT_TRUE(combo.items.empty()) << "an empty text is no entry";
    // Eleven additions into ten slots, so 本1, the oldest, falls off the back.
    for (int i = 1; i <= 11; ++i) {
        combo.text = "本" + std::to_string(i);
        SearchBar::AddComboHistory(combo);
    }
    ASSERT_EQ(combo.items.size(), kHistoryLength);
    EXPECT_EQ(combo.items.front(), "本11");
    EXPECT_EQ(combo.items.back(), "本2") << "the first entry was pushed out";

    // Re-adding an entry moves it to the front without growing the list, and the box text is kept.
    combo.text = "本5";
    SearchBar::AddComboHistory(combo);
    EXPECT_EQ(combo.items.size(), kHistoryLength);
    EXPECT_EQ(combo.items[0], "本5");
    EXPECT_EQ(combo.items[1], "本11");
    EXPECT_EQ(std::count(combo.items.begin(), combo.items.end(), "本5"), 1);
    EXPECT_EQ(combo.text, "本5");
}

// Every combo's text goes into its history and is written through RegistryChanges into an
// ini-backed RegistryStore; a fresh bar then reads it back. The genre box's history is not
// overwritten on load.
TEST(SearchBarTest, HistoriesComeBackFromTheStoredValuesExceptTheGenre) {
    test::TempProgramFolder folder;
    RegistryStore registry(folder / "registry.ini");
    {
        SearchBar bar;
        for (const SearchControl control : kSearchControls) {
            if (HistoryCombo* combo = bar.Combo(control)) {
                combo->text = std::string("履歴 ") + InfoOf(control).name;
            }
        }
        // SaveFindHistory makes each box's text a history entry; the keyword then gets a second,
        // newer one.
        bar.SaveFindHistory();
        bar.ComboKeyword.text = "二つ目";
        SearchBar::AddComboHistory(bar.ComboKeyword);
        RegistryChanges changes;
        // AddHistories only records changes; nothing reaches the file until Apply.
        bar.AddHistories(changes);
        registry.Apply(changes);
    }
    // Stored as a Count value plus Item0, Item1, …, with the newest entry at Item0.
    EXPECT_EQ(registry.ReadString("TForm1.ComboKeyword_Items", "Count"), "2");
    EXPECT_EQ(registry.ReadString("TForm1.ComboKeyword_Items", "Item0"), "二つ目");

    SearchBar bar;
    // A genre history set before loading, to show that LoadHistories leaves it as it is.
    bar.ComboBunrui.items = {"そのまま"};
    bar.LoadHistories(registry);
    for (const SearchControl control : kSearchControls) {
        const HistoryCombo* combo = bar.Combo(control);
        if (combo == nullptr || control == SearchControl::ComboBunrui) {
            continue;
        }
        ASSERT_FALSE(combo->items.empty()) << InfoOf(control).name;
        // The oldest entry sits at the back, so back() is the text saved first.
        EXPECT_EQ(combo->items.back(), std::string("履歴 ") + InfoOf(control).name);
    }
    EXPECT_EQ(bar.ComboKeyword.items.size(), 2u);
    EXPECT_EQ(bar.ComboBunrui.items, std::vector<std::string>{"そのまま"});

    // An emptied history is stored as none, and loading none leaves a history alone.
    SearchBar empty;
    // An empty history removes the whole key rather than writing a zero count.
    RegistryChanges changes;
    empty.AddHistories(changes);
    registry.Apply(changes);
    EXPECT_FALSE(registry.KeyExists("TForm1.ComboKeyword_Items"));
    // With the key gone, loading keeps the two entries already in the bar.
    bar.LoadHistories(registry);
    EXPECT_EQ(bar.ComboKeyword.items.size(), 2u);
}

// ClearFindFields empties every criterion but keeps each history: texts become empty, both dates 0
// and the category index -1.
TEST(SearchBarTest, ClearingEmptiesEveryCriterion) {
    SearchBar bar;
    for (const SearchControl control : kSearchControls) {
        if (HistoryCombo* combo = bar.Combo(control)) {
            combo->text = "x";
            combo->items = {"x"};
        }
    }
    bar.DateEditStart = EncodeDate(2027, 1, 1);
    bar.DateEditEnd = EncodeDate(2027, 1, 2);
    bar.ComboISBNC = 3;
    bar.ClearFindFields();
    for (const SearchControl control : kSearchControls) {
        if (const HistoryCombo* combo = bar.Combo(control)) {
            EXPECT_EQ(combo->text, "") << InfoOf(control).name;
            EXPECT_EQ(combo->items.size(), 1u) << "the history stays";
        }
    }
    EXPECT_EQ(bar.DateEditStart.Value, 0);
    EXPECT_EQ(bar.DateEditEnd.Value, 0);
    EXPECT_EQ(bar.ComboISBNC, -1);
}

// SetTextFromGui takes UTF-8 from the GUI and stores cp932. A character the test expects cp932 to
// lack becomes the geta mark 〓 while the rest passes through, and TextForGui converts the stored
// text back to UTF-8.
TEST(SearchBarTest, GuiTextThatCp932CannotHoldBecomesTheGetaMark) {
    SearchBar bar;
    bar.SetTextFromGui(SearchControl::ComboKeyword, "\xF0\x9F\x93\x9A"
                                                    "abc");
    EXPECT_EQ(bar.ComboKeyword.text, "〓abc") << ShowBytes(bar.ComboKeyword.text);
    EXPECT_EQ(bar.TextForGui(SearchControl::ComboKeyword), cp932::ToUtf8("〓abc"));
}

// Snapshot reads the criteria and may write back into the bar's date boxes. With a valid ISBN the
// dates stay as they are and the ISBN reaches criteria.isbn in 10-digit form. Without one, a
// missing end becomes today plus 60 days for the argument 30, and a missing start becomes today.
TEST(SearchBarTest, TheSnapshotCompletesAHalfGivenRangeUnlessTheIsbnDecides) {
    const TDateTime today = EncodeDate(2026, 12, 14);
    SearchBar bar;
    bar.DateEditStart = EncodeDate(2027, 1, 1);
    bar.ComboISBN.text = "９７８４０６１２３４５６７";
    // 9784061234567 drops its 978 and takes a new check digit, giving 4061234560 as in the
    // 10-digit cases.
    SearchCriteria criteria = bar.Snapshot(today, 30);
    EXPECT_EQ(criteria.isbn, "4061234560");
    EXPECT_EQ(bar.DateEditEnd.Value, 0);

    bar.ComboISBN.text.clear();
    criteria = bar.Snapshot(today, 30);
    // The completed end goes both into the box and into the criteria.
    EXPECT_EQ(bar.DateEditEnd.Value, today.Value + 60);
    EXPECT_EQ(criteria.endDate.Value, today.Value + 60);

    bar.DateEditStart = TDateTime(0);
    criteria = bar.Snapshot(today, 30);
    // With only the end given, the start becomes today.
    EXPECT_EQ(bar.DateEditStart.Value, today.Value);
    EXPECT_EQ(criteria.startDate.Value, today.Value);
}

} // namespace
} // namespace kurofel
