// The main window's own state: values that only the window's commands read or write. What
// the data operations share with the window (busy and cancel flags, the view mode, run dates,
// the row count, the plug-in names) stays in MainState, which the lower layers can reach.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kurofel {

// The rubber band of a grid selection, in grid coordinates.
struct GridRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct MainWindowState {
    // The first activation has run the start-up sequence.
    bool activatedOnce = false;
    // The list's sort: a display field name, and 1 descending, 2 ascending. Both persist in
    // Kurofel.ini.
    std::string SortField = "ReleaseDate";
    std::uint8_t SortMarker = 1;
    // The favourites editor opens as a list rather than as cards; persists in Kurofel.ini.
    bool isFavoList = false;
    // RowIDs changed by the exclusions since the last undo.
    std::vector<std::string> UndoList;
    // A rubber band is being drawn from the press point (selectDragX, selectDragY).
    bool selectDragging = false;
    int selectDragX = 0;
    int selectDragY = 0;
    GridRect selectDragRect;
    // Where the next details window goes.
    int ViewTop = 0;
    int ViewLeft = 0;
    // Shop names ordered by use.
    std::vector<std::string> ShopList;
};

} // namespace kurofel
