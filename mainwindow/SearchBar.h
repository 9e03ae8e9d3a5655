// The search bar of the main window without its widgets: the eight criteria as values, the
// steps that normalise a box when the user leaves it or presses Enter in it, the drop-down
// histories and their storage.
//
// How the widgets use it: each widget is named and labelled by SearchControlInfo and fills
// the category list from kCategoryItems. A widget writes its text into the model with
// SetTextFromGui (UTF-8 in, CP932 kept) whenever it changes and reads it back with
// TextForGui after any step below, since the steps may rewrite it; a date edit writes and
// reads DateEditStart / DateEditEnd (0 = the empty mask kEmptyDateMask) and the list
// ComboISBNC. Focus changes go to SetFocused; leaving a control and Enter go through the
// controller (MainController::SearchControlExit, SearchControlEnter), which show the
// message an invalid ISBN needs and start the search. The history lists are each combo
// box's Items.
#pragma once

#include "common/DateTime.h"
#include "mainwindow/SearchMatch.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

class RegistryStore;
class RegistryChanges;

enum class SearchControl {
    DateEditStart,
    DateEditEnd,
    ComboISBN,
    ComboSyoname,
    ComboChoname,
    ComboSriName,
    ComboSyuname,
    ComboKeyword,
    ComboISBNC,
    ComboBunrui,
};

inline constexpr std::array<SearchControl, 10> kSearchControls = {
    SearchControl::DateEditStart, SearchControl::DateEditEnd,  SearchControl::ComboISBN,
    SearchControl::ComboSyoname,  SearchControl::ComboChoname, SearchControl::ComboSriName,
    SearchControl::ComboSyuname,  SearchControl::ComboKeyword, SearchControl::ComboISBNC,
    SearchControl::ComboBunrui,
};

// A control's name, the panel of the control bar that holds it, its label (empty: none) and
// its hint (CP932; "\n" where the hint breaks its line; empty: none).
struct SearchControlInfo {
    const char* name;
    const char* panel;
    const char* label;
    const char* hint;
};
const SearchControlInfo& InfoOf(SearchControl control);

// The text between the two date edits, the empty date edit's mask, the category items.
extern const char* const kDateRangeSeparator;
extern const char* const kEmptyDateMask;
extern const std::array<const char*, kCategoryItemCount> kCategoryItems;

// The message of a failed ISBN check.
extern const char* const kInvalidIsbnText;

// Entries a history keeps.
inline constexpr std::size_t kHistoryLength = 10;

// A combo box with a history: its text and its drop-down items, newest first.
struct HistoryCombo {
    std::string text;
    std::vector<std::string> items;
};

// What Enter in a control asks of the window.
enum class EnterResult {
    None,        // Enter does nothing here
    NextControl, // the focus moves to the next control; the key is swallowed
    Search,      // the ISBN is valid: the grid takes the focus and the search runs
    InvalidIsbn, // the ISBN check failed: the message box is due
};

// The ISBN box's normalisation: the upper-cased, half-width text without a leading "ISBN"
// (and a colon after it) and without any hyphen or blank ("." as the tenth character read as
// "X" when `dotIsX`). The long and the half-width kana sound marks count as hyphens; other
// characters without a half-width form are kept, for the check to refuse.
std::string NormalizeIsbnText(std::string_view text, bool dotIsX);
// The ISBN box's check: digits only (an ISBN-10 may end in "X"); then an ISBN-10 of group 4
// by its check digit, anything else as a JAN code.
bool IsbnTextValid(std::string_view normalized);

class SearchBar {
public:
    HistoryCombo ComboKeyword;
    HistoryCombo ComboISBN;
    HistoryCombo ComboSyoname;
    HistoryCombo ComboChoname;
    HistoryCombo ComboSriName;
    HistoryCombo ComboSyuname;
    HistoryCombo ComboBunrui;
    // Day numbers; 0 is an empty date edit.
    TDateTime DateEditStart;
    TDateTime DateEditEnd;
    // The chosen category item; -1 none.
    int ComboISBNC = -1;

    // The combo box with a history that is `control`; null for the date edits and the list.
    HistoryCombo* Combo(SearchControl control);
    const HistoryCombo* Combo(SearchControl control) const;

    // Text from the GUI: characters CP932 cannot hold become the geta mark, never "?", which
    // would be a pattern character. Ignored for a control without text.
    void SetTextFromGui(SearchControl control, std::string_view utf8);
    std::string TextForGui(SearchControl control) const;

    // The control that has the focus, as the GUI reports it; a command runs its on-leaving
    // step first, since a shortcut or a tool button does not take the focus.
    std::optional<SearchControl> Focused() const { return focused_; }
    void SetFocused(std::optional<SearchControl> control) { focused_ = control; }

    // The step of leaving `control`. `useRegExp` is the setting that keeps the pattern
    // boxes as typed. False only when the ISBN check failed (the text stays as typed).
    bool Leave(SearchControl control, bool useRegExp);
    // Enter in `control`.
    EnterResult Enter(SearchControl control);

    // The text moves to the top of the box's history (once; at most kHistoryLength kept);
    // an empty text changes nothing.
    static void AddComboHistory(HistoryCombo& combo);
    // AddComboHistory for every box with a history.
    void SaveFindHistory();
    // Empties every box and both dates, and chooses no category.
    void ClearFindFields();

    // The histories of the stored boxes (all but the genre's) in the main window's stored
    // values: a subkey "TForm1.<box>_Items" each, "Count" and "Item0"... A missing or empty
    // list leaves the box's history as it is.
    void LoadHistories(const RegistryStore& registry);
    void AddHistories(RegistryChanges& changes) const;

    // Whether the ISBN box holds text: the ISBN alone decides the search then.
    bool SearchesByIsbn() const;
    // The criteria as a command takes them when it starts. Completes a half-given date
    // range in the boxes (an open end becomes today plus twice `dataDeleteDays`, an open
    // start the end minus as many), unless the ISBN alone decides.
    SearchCriteria Snapshot(TDateTime today, int dataDeleteDays);

private:
    // The ISBN box normalised when its text passes the check; a refused text stays as typed.
    bool NormalizeIsbnBox(bool dotIsX);

    std::optional<SearchControl> focused_;
};

} // namespace kurofel
