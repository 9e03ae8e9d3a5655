/*
 * Works out the list's colours as pure functions. ViewModeColorsOf tints the memo pane and the
 * title row by view mode. GridColorsOf reads the five text colours and two band backgrounds from
 * the settings. GridCellColors chooses a cell's background from its band and selection, then falls
 * back to RowTextColor for any text not highlighted.
 */
#include "mainwindow/GridColors.h"

#include "database/BookTables.h"
#include "settings/SetupConfig.h"

#include <cmath>

namespace kurofel {

// Modes other than AllBooks and PurchaseList share the last pair.
ViewModeColors ViewModeColorsOf(ViewMode viewMode) {
    switch (viewMode) {
    case ViewMode::AllBooks:
        return {RgbColor(238, 170, 238), RgbColor(238, 170, 238)};
    case ViewMode::PurchaseList:
        return {RgbColor(192, 220, 192), RgbColor(192, 220, 192)};
    default:
        return {RgbColor(255, 255, 255), RgbColor(192, 192, 192)};
    }
}

GridColorSettings GridColorsOf(const SetupConfig& setup) {
    GridColorSettings colors;
    // Settings indexes 0 to 4 fill text[0..4] in the order that GridColorSettings lists.
    for (int i = 0; i < 5; ++i) {
        colors.text[static_cast<std::size_t>(i)] = setup.ColorValue(i);
    }
    colors.oddColor = setup.OddColorValue();
    colors.eveColor = setup.EveColorValue(clWindow);
    return colors;
}

int RowBand(int visibleRow) {
    return visibleRow + 1;
}

TColor RowTextColor(const GridColorSettings& colors, int flag, TDateTime releaseDate,
                    TDateTime today, ViewMode viewMode, bool allTitle) {
    // Excluded rows get their colour only under the AllTitle filter. Marked rows get theirs in
    // every mode except PurchaseList.
    if (allTitle && (flag & FlagDelete)) {
        return colors.text[3];
    }
    if ((flag & FlagMark) && viewMode != ViewMode::PurchaseList) {
        return colors.text[4];
    }
    // Only whole days are compared. A release at 45000.7 and today at 45000.2 both floor to 45000,
    // giving the "today" colour text[1].
    const double day = std::floor(releaseDate.Value);
    const double todayDay = std::floor(today.Value);
    if (day > todayDay) {
        return colors.text[2];
    }
    if (day == todayDay) {
        return colors.text[1];
    }
    return colors.text[0];
}

CellColors GridCellColors(const GridColorSettings& colors, const CellState& cell, int band,
                          int flag, TDateTime releaseDate, TDateTime today, ViewMode viewMode,
                          bool allTitle) {
    CellColors result;
    // For example, an unselected row in band 2 whose current cell lies in an unfocused grid gets
    // oddColor and its own text colour. In band 1 the same cell gets a highlighted background, but
    // not highlighted text.
    const bool evenBand = band % 2 == 0;
    if (cell.rowInSelection) {
        result.highlightBackground = true;
    } else if (evenBand) {
        result.highlightBackground = cell.cellSelected && cell.focused;
        result.background = colors.oddColor;
    } else {
        result.highlightBackground = cell.cellSelected;
        result.background = colors.eveColor;
    }
    if (result.highlightBackground) {
        // A highlighted background ignores this value, so it is zeroed.
        result.background = 0;
    }
    result.highlightText = cell.rowInSelection || (cell.cellSelected && cell.focused);
    if (!result.highlightText) {
        result.text = RowTextColor(colors, flag, releaseDate, today, viewMode, allTitle);
    }
    return result;
}

} // namespace kurofel
