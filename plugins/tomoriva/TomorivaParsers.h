// The first store's list-page readers: the weekly new-books page (blocks read by a state
// machine) and the monthly comic and paperback tables, each turning the tokenizer's items
// of one page into new-release records. They touch no file and no window: the caller
// writes the records, shows their titles and supplies the hooks below.
#pragma once

#include "common/DateTime.h"
#include "plugins/core/HTMLPars.h"
#include "plugins/core/KurofelMasRecord.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

// What a reader asks of the run while it walks a page.
struct TomorivaParseHooks {
    // Stop or Skip requested: the reader ends early, keeping the records finished so far.
    std::function<bool()> Cancelled;
    // Called after every item, where the window's events may run.
    std::function<void()> ProcessMessages;
    // An error line for the log.
    std::function<void(std::string_view)> LogError;
};

// The release year of month `releaseMonth` seen from `todayYear`/`todayMonth`: one more
// when a January or February release is announced late in the year before, one less
// when a November or December release is still listed early in the next year.
int TomorivaReleaseYear(int todayYear, int todayMonth, int releaseMonth);

// A text item the way the readers use it: trimmed of characters below code 33, then of
// half- and full-width blanks.
std::string TomorivaItemText(const THTMLText& text);

// Completes a record read from a page: the ISBN kept only when it has 10 characters
// beginning "4", the title made full-width without brackets, and an untitled book named
// after its author. False when the record holds neither ISBN nor title.
bool FinishTomorivaRecord(KurofelMasRecord& record);

// A weekly new-books page of genre `genre`; `today` gives the release year.
std::vector<KurofelMasRecord> AnalyzeBooks(const std::vector<THTMLItem>& items,
                                           const std::string& url, const std::string& genre,
                                           TDateTime today, const TomorivaParseHooks& hooks);

// A monthly comic table of the release month `month` of `year`.
std::vector<KurofelMasRecord> AnalyzeComic(const std::vector<THTMLItem>& items, int year, int month,
                                           int categoryCode, const std::string& url,
                                           const TomorivaParseHooks& hooks);

// A monthly paperback table of the release month `month` of `year`.
std::vector<KurofelMasRecord> AnalyzeBunko(const std::vector<THTMLItem>& items, int year, int month,
                                           int categoryCode, const std::string& url,
                                           const TomorivaParseHooks& hooks);

} // namespace kurofel
