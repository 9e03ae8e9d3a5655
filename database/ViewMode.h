// What the main window's list shows. The update run switches the list into its own mode for
// the time it runs, so the type lives beside the state that the run and the window share.
#pragma once

namespace kurofel {

// The numbers are the window's own for its views; nothing stores them.
enum class ViewMode : int {
    AllBooks = -1,
    SearchResult = 0,
    FavoriteSearch = 1,
    PurchaseList = 2,
    // Written by the update run for the time it runs; it puts the previous mode back at its end.
    UpdateRunning = 3,
};

} // namespace kurofel
