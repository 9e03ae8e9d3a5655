/*
 * Tests the pure display rules of the main grid. They cover category text from the ISBN category
 * code, release-date and countdown text, the list mark and title filter chosen by flag bits and
 * view mode, and shift-click ranges. They also cover the row and cell colours taken from
 * GridColorSettings or from SetupConfig with its fallbacks. Each rule is called directly with
 * table-driven cases, so nothing beyond a temporary folder for the settings test is needed.
 */
#include "mainwindow/DisplayRules.h"
#include "mainwindow/GridColors.h"
#include "settings/SetupConfig.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace kurofel {
namespace {

using test::Utf8;

// Short names for the three view modes most cases use.
constexpr ViewMode kAll = ViewMode::AllBooks;
constexpr ViewMode kSearch = ViewMode::SearchResult;
constexpr ViewMode kPurchase = ViewMode::PurchaseList;

TEST(DisplayRules, BunruiReadsTheCategoryCodeAsFiveDigits) {
    const struct {
        int isbnc;
        const char* text;
    } cases[] = {{1, "書籍"},    {100, "文庫"}, {79, "コミック"}, {10000, "CD"},
                 {20079, "DVD"}, {40000, ""},   {193, "文庫"},    {0, "書籍"}};
    // The code is read as five digits, 79 as 00079 and 1 as 00001. Both 100 and 193 give the same
    // text, and 40000 gives none.
    for (const auto& c : cases) {
        EXPECT_EQ(Bunrui(c.isbnc), c.text) << c.isbnc << " gave " << Utf8(Bunrui(c.isbnc));
    }
}

TEST(DisplayRules, ReleaseDateSShowsMonthAndTwoDigitDayOrUndecided) {
    // The zero date means no date is known. The month has no leading zero, while the day always
    // has two digits.
    EXPECT_EQ(ReleaseDateS(TDateTime(0)), "未定");
    EXPECT_EQ(ReleaseDateS(EncodeDate(2026, 12, 5)), "12/05");
    EXPECT_EQ(ReleaseDateS(EncodeDate(2027, 1, 15)), "1/15");
}

TEST(DisplayRules, TheMarkOfTheListDependsOnTheFlagAndThePurchaseList) {
    const struct {
        int flag;
        ViewMode viewMode;
        const char* mark;
    } cases[] = {
        {0, kAll, ""},       {1, kAll, "○"},    {1, kPurchase, ""},  {2, kSearch, "×"},
        {3, kPurchase, "×"}, {3, kSearch, "○"}, {8, kPurchase, "★"}, {9, kAll, "★"},
        {10, kSearch, "★"},  {4, kSearch, ""},
    };
    // Flag 1 shows ○ except in the purchase list. Flag 3 shows × there but ○ in a search, flags 8,
    // 9 and 10 all show ★, and flag 4 shows nothing.
    for (const auto& c : cases) {
        EXPECT_EQ(OrderMark(c.flag, c.viewMode), c.mark)
            << c.flag << " in view " << static_cast<int>(c.viewMode);
    }
}

TEST(DisplayRules, TheDisplayFilterChoosesByTheExcludedBit) {
    // In these cases the excluded bit is 2. NoDelete accepts 1 and rejects 3, Delete accepts 2 and
    // rejects 9, and AllTitle accepts anything.
    EXPECT_TRUE(AcceptDisplayRow(TitleFilter::NoDelete, 1));
    EXPECT_FALSE(AcceptDisplayRow(TitleFilter::NoDelete, 3));
    EXPECT_TRUE(AcceptDisplayRow(TitleFilter::Delete, 2));
    EXPECT_FALSE(AcceptDisplayRow(TitleFilter::Delete, 9));
    EXPECT_TRUE(AcceptDisplayRow(TitleFilter::AllTitle, 2));
    EXPECT_TRUE(AcceptDisplayRow(TitleFilter::AllTitle, 0));
}

TEST(DisplayRules, TheCountdownHasNinePlacesAndCommasWhateverTheLocale) {
    // The number is right-aligned in nine characters before 件. 12,345,678 needs ten and is not
    // cut.
    EXPECT_EQ(CountdownText(0), "        0件");
    EXPECT_EQ(CountdownText(199999), "  199,999件");
    EXPECT_EQ(CountdownText(1234567), "1,234,567件");
    EXPECT_EQ(CountdownText(12345678), "12,345,678件");
}

TEST(DisplayRules, AShiftClickSelectsFromTheAnchorToTheClickedRow) {
    // The pair is ordered whichever way the click went. With kNoAnchorRow, the range is the
    // clicked row alone.
    EXPECT_EQ(ShiftClickRows(2, 5).first, 2);
    EXPECT_EQ(ShiftClickRows(2, 5).last, 5);
    EXPECT_EQ(ShiftClickRows(7, 3).first, 3);
    EXPECT_EQ(ShiftClickRows(7, 3).last, 7);
    EXPECT_EQ(ShiftClickRows(kNoAnchorRow, 4).first, 4);
    EXPECT_EQ(ShiftClickRows(kNoAnchorRow, 4).last, 4);
}

TEST(GridColors, TheViewModeShowsInTheMemoAndTitleColours) {
    EXPECT_EQ(ViewModeColorsOf(kAll).memo, RgbColor(238, 170, 238));
    EXPECT_EQ(ViewModeColorsOf(kAll).title, RgbColor(238, 170, 238));
    EXPECT_EQ(ViewModeColorsOf(kPurchase).memo, RgbColor(192, 220, 192));
    EXPECT_EQ(ViewModeColorsOf(kPurchase).title, RgbColor(192, 220, 192));
    // Every other mode shares a white memo and a grey 0xC0C0C0 title.
    for (ViewMode mode : {kSearch, ViewMode::FavoriteSearch, ViewMode::UpdateRunning}) {
        EXPECT_EQ(ViewModeColorsOf(mode).memo, 0xFFFFFF);
        EXPECT_EQ(ViewModeColorsOf(mode).title, 0xC0C0C0);
    }
}

TEST(GridColors, TheTextColourIsTheFirstRuleThatApplies) {
    GridColorSettings colors;
    // The five text colours are 100 to 104, so each expected value names the rule that chose it.
    colors.text = {100, 101, 102, 103, 104};
    const TDateTime today = EncodeDate(2026, 12, 14);
    const TDateTime before = EncodeDate(2026, 12, 13);
    const TDateTime after = EncodeDate(2026, 12, 15);
    const struct {
        int flag;
        TDateTime release;
        ViewMode viewMode;
        bool allTitle;
        TColor expected;
    } cases[] = {
        {2, after, kSearch, true, 103},  // excluded, shown with every title
        {3, after, kSearch, true, 103},  // excluded beats marked
        {2, after, kSearch, false, 102}, // excluded but not all titles: by date
        {1, before, kSearch, false, 104},
        {1, before, kPurchase, false, 100}, // the purchase list is all marked: by date
        {0, after, kAll, false, 102},
        {0, TDateTime(today.Value + 0.5), kAll, false, 101},
        {0, before, kAll, false, 100},
        {0, TDateTime(0), kAll, false, 100}, // no date counts as released
    };
    for (const auto& c : cases) {
        // Half a day past today still counts as today (101), so only the date decides. An excluded
        // row uses 103 only when all titles are shown, and a marked row before today uses 104 in a
        // search but falls back to the date in the purchase list.
        EXPECT_EQ(RowTextColor(colors, c.flag, c.release, today, c.viewMode, c.allTitle),
                  c.expected)
            << "flag " << c.flag << " release " << c.release.Value;
    }
}

TEST(GridColors, BandsAlternateTheRowColoursAndSelectionHighlights) {
    GridColorSettings colors;
    colors.text = {100, 101, 102, 103, 104};
    colors.oddColor = 0xE0FFE0;
    colors.eveColor = 0xFFFFFF;
    const TDateTime today = EncodeDate(2026, 12, 14);
    // Release date and today are equal, so plain text takes the today colour, 101.
    auto cell = [&](CellState state, int band) {
        return GridCellColors(colors, state, band, 0, today, today, kSearch, false);
    };
    // The first data row lies under the title row, in band 1.
    EXPECT_EQ(RowBand(0), 1);
    CellColors plain = cell({}, RowBand(0));
    EXPECT_FALSE(plain.highlightBackground);
    EXPECT_EQ(plain.background, 0xFFFFFF);
    EXPECT_EQ(plain.text, 101);
    // RowBand(1) is band 2, which takes oddColor, while band 1 takes eveColor.
    EXPECT_EQ(cell({}, RowBand(1)).background, 0xE0FFE0);

    EXPECT_TRUE(cell({true, false, false}, 2).highlightBackground);
    EXPECT_TRUE(cell({true, false, false}, 2).highlightText);
    // The current cell of an unfocused grid: highlighted in odd bands only, text by the rules.
    EXPECT_FALSE(cell({false, true, false}, 2).highlightBackground);
    EXPECT_TRUE(cell({false, true, false}, 3).highlightBackground);
    EXPECT_FALSE(cell({false, true, false}, 3).highlightText);
    EXPECT_EQ(cell({false, true, false}, 3).text, 101);
    // With the third flag also set, the current cell highlights both background and text, even in
    // an even band.
    EXPECT_TRUE(cell({false, true, true}, 2).highlightBackground);
    EXPECT_TRUE(cell({false, true, true}, 2).highlightText);
}

TEST(GridColors, TheRowColoursComeFromTheSettingsWithTheirFallbacks) {
    test::TempProgramFolder folder;
    SetupConfig setup(folder.Path());
    // An empty settings folder gives the defaults: odd rows 0xFFE0E0 and even rows white.
    GridColorSettings colors = GridColorsOf(setup);
    EXPECT_EQ(colors.text[0], 8388608);
    EXPECT_EQ(colors.text[3], 12632256);
    EXPECT_EQ(colors.oddColor, 0xFFE0E0);
    EXPECT_EQ(colors.eveColor, 0xFFFFFF);
    setup.SetText("OddColor_Caption", "green");
    setup.SetText("EveColor_Caption", "");
    // The caption "green" gives RGB(224, 255, 224), and an empty caption falls back to clWindow.
    colors = GridColorsOf(setup);
    EXPECT_EQ(colors.oddColor, RgbColor(224, 255, 224));
    EXPECT_EQ(colors.eveColor, clWindow);
}

} // namespace
} // namespace kurofel
