// What the main window does about updating when it starts: whether it updates the release
// data first, what it tells and asks the user before, and which list it loads afterwards.
// A pure decision, so that the rules are tested without a window or a clock.
#pragma once

#include "common/DateTime.h"

#include <string>
#include <string_view>

namespace kurofel {

// The list loaded once the update decision has run.
enum class FirstView {
    None,
    // The purchase list; when it comes up empty, all books are loaded as well.
    PurchaseList,
    AllBooks,
};

struct StartFacts {
    // The book table's data file exists.
    bool bookFileExists = false;
    // The day of the last completed update; 0 = never.
    TDateTime DownLordDate;
    // The settings' text of the days between updates.
    std::string_view DownLordDaysText;
    // Today's date.
    TDateTime today;
    // 0 load nothing, 1 purchase list, 2 all books.
    int ReadOnStart = 1;
    // An automatic run: no texts, no questions, no list.
    bool autoMode = false;
};

// In the order the window carries it out: status, message, question, update, log check and
// list. Texts are CP932; an empty text means that step is left out.
struct StartDecision {
    std::string statusText;
    // An information box shown before the update.
    std::string message;
    // A Yes/No question before the update; Yes opens the daily-task editor.
    std::string question;
    bool update = false;
    // The log check for new errors that precedes the list.
    bool checkLogError = false;
    FirstView firstView = FirstView::None;
};

StartDecision DecideStart(const StartFacts& facts);

// A date as the start-up status shows it: year, month and day with their
// Japanese marks and the weekday in brackets, with the Japanese weekday names whatever
// the system's settings. CP932.
std::string DateCaption(TDateTime date);

} // namespace kurofel
