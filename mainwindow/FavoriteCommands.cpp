// The commands that add favourites, and the writing of the favourites table while an editor
// may be open on it.
#include "database/LongOperation.h"
#include "mainwindow/Favorites.h"
#include "mainwindow/MainController.h"

namespace kurofel {

// The favourite cards are shown before the busy test, so they appear even when a running command
// makes the add do nothing. While `append` runs, the busy flag, the command hold and the disabled
// controls are all in force. If `append` throws, the controls and the flag are restored and the
// exception goes on, and the editor is not opened. The hold's block closes before the editor
// opens.
void MainController::AddFavorites(const std::function<void(TVaskMemTable& favorites)>& append) {
    if (ShowFavoCards) {
        ShowFavoCards();
    }
    if (state.busy) {
        return;
    }
    TVaskMemTable& favorites = data.tables.TableFavo;
    {
        state.busy = true;
        const CommandHold hold(state, HeldCommands{false, {Command::ActionSendFavo}, false});
        favorites.DisableControls();
        try {
            if (!favorites.Active()) {
                favorites.Open();
            }
            favorites.Last();
            append(favorites);
        } catch (...) {
            favorites.EnableControls();
            state.busy = false;
            throw;
        }
        favorites.EnableControls();
        state.busy = false;
    }
    if (OpenFavoEditor) {
        OpenFavoEditor();
    }
}

// With no selected rows, only the display table's current row is added, and only if the table has
// one. Otherwise each selected row that still exists is added, with a yield after every row, gone
// or not.
void MainController::AddFavoFromSelection(const std::vector<int>& selectedRows) {
    AddFavorites([&](TVaskMemTable& favorites) {
        TVaskMemTable& shown = display.TableDisp;
        if (!shown.Active()) {
            return;
        }
        if (selectedRows.empty()) {
            if (!shown.IsEmpty()) {
                AppendFavorite(favorites, KeywordsOfBook(shown, favorites));
            }
            return;
        }
        const int current = display.CurrentRow();
        for (const int row : selectedRows) {
            if (display.GotoRow(row)) {
                AppendFavorite(favorites, KeywordsOfBook(shown, favorites));
            }
            state.YieldAfterRecord();
        }
        // When the starting row did not show (-1), GotoRow fails and the display stays on the last
        // selected row it reached.
        display.GotoRow(current);
    });
}

void MainController::AddFavoFromFindExecute() {
    AddFavoKeywords(KeywordsFromFind(searchBar));
}

void MainController::AddFavoKeywords(const FavoriteKeywords& keywords) {
    // A search with only blank keywords returns before AddFavorites, so the cards are not shown
    // either.
    if (!HasKeywords(keywords)) {
        return;
    }
    AddFavorites([&keywords](TVaskMemTable& favorites) { AppendFavorite(favorites, keywords); });
}

void MainController::PostPendingFavoEdit() {
    TVaskMemTable& favorites = data.tables.TableFavo;
    if (!favorites.Active()) {
        return;
    }
    // The window's editor writes its pending edit first, so CheckBrowseMode below finds the row in
    // its final state.
    if (PostFavoEdit) {
        PostFavoEdit();
    }
    // A new row that nobody typed into is dropped, not stored empty.
    favorites.CheckBrowseMode();
}

void MainController::CloseFavoriteTable() {
    TVaskMemTable& favorites = data.tables.TableFavo;
    if (!favorites.Active()) {
        return;
    }
    // Pending edits are written before the close, because closing the table would lose them.
    PostPendingFavoEdit();
    favorites.Close();
    // The table is opened again only while the editor is still open, so that the editor keeps an
    // open table.
    if (FavoEditorOpen && FavoEditorOpen()) {
        favorites.Open();
    }
}

} // namespace kurofel
