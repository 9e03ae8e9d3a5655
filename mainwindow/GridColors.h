// The colours of the list: those that show the view mode, and for every cell its background
// (row bands) and its text colour (excluded, marked, released, today, not yet released), as
// plain functions of the settings and the row.
#pragma once

#include "common/DateTime.h"
#include "database/ViewMode.h"

#include <array>

namespace kurofel {

class SetupConfig;

// A colour as the settings keep it: 0x00BBGGRR.
using TColor = int;
constexpr TColor RgbColor(int red, int green, int blue) {
    return red | (green << 8) | (blue << 16);
}
// The system's window background, for a row colour that is no number.
inline constexpr TColor clWindow = static_cast<int>(0xFF000005u);

struct ViewModeColors {
    TColor memo;  // memo pane, memo and link label
    TColor title; // the grid's title row
};
ViewModeColors ViewModeColorsOf(ViewMode viewMode);

struct GridColorSettings {
    // Color0 released, Color1 today, Color2 not yet released, Color3 excluded, Color4 marked.
    std::array<TColor, 5> text{};
    TColor oddColor = 0; // the background of even bands
    TColor eveColor = 0; // the background of odd bands
};
GridColorSettings GridColorsOf(const SetupConfig& setup);

// The band of the row at `visibleRow` (0 at the top of the grid's data area): the title row
// takes band 0, so the first data row lies in band 1.
int RowBand(int visibleRow);

// The text colour of a row that is not highlighted: the first rule that applies.
TColor RowTextColor(const GridColorSettings& colors, int flag, TDateTime releaseDate,
                    TDateTime today, ViewMode viewMode, bool allTitle);

// What the grid knows of a cell while it draws it.
struct CellState {
    bool rowInSelection = false; // one of the grid's selected rows
    bool cellSelected = false;   // the grid's current cell
    bool focused = false;        // the grid has the focus
};

// The colours of one cell; a highlighted part takes the system's highlight colours instead
// of the value beside it.
struct CellColors {
    bool highlightBackground = false;
    TColor background = 0;
    bool highlightText = false;
    TColor text = 0;
};
CellColors GridCellColors(const GridColorSettings& colors, const CellState& cell, int band,
                          int flag, TDateTime releaseDate, TDateTime today, ViewMode viewMode,
                          bool allTitle);

} // namespace kurofel
