// The notification after an update, and the parts the drivers see of the main window.
#include "mainwindow/NotifyCommands.h"

#include "common/EndStep.h"
#include "common/Waits.h"
#include "database/BookTables.h"
#include "database/DiskSpace.h"
#include "database/LongOperation.h"
#include "database/OldBooks.h"
#include "mainwindow/MainController.h"
#include "mainwindow/WaitWindow.h"
#include "notify/CalendarFiles.h"
#include "platform/cp932.h"
#include "settings/PasswordStore.h"

#include <optional>

namespace kurofel {

namespace {

constexpr const char* kListCutText =
    "お気に入りに合う本を探す途中で中止したので, 残りの本は通知していません";

} // namespace

// An inactive display table counts as empty, so the driver sees zero rows instead of reading a
// closed table.
int DisplayNotifyRows::RecordCount() {
    return display_.TableDisp.Active() ? display_.TableDisp.RecordCount() : 0;
}

BookInfo DisplayNotifyRows::CurrentBook() {
    return BookInfoFromRow(display_.TableDisp);
}

// Flag and RowID come from the display table's current row, so the driver must position it first
// with First, Next or GotoRow.
int DisplayNotifyRows::CurrentFlag() {
    return display_.TableDisp.FieldByName("Flag").AsInteger();
}

int DisplayNotifyRows::CurrentRowID() {
    return display_.TableDisp.FieldByName("RowID").AsInteger();
}

int DisplayNotifyRows::CurrentRow() {
    return display_.CurrentRow();
}

void DisplayNotifyRows::GotoRow(int row) {
    display_.GotoRow(row);
}

void DisplayNotifyRows::ClearSelection() {
    // The handler is optional; without one installed, clearing the selection does nothing.
    if (display_.OnClearSelection) {
        display_.OnClearSelection();
    }
}

void DisplayNotifyRows::First() {
    // A closed table is left alone here, and Eof reports true for it, so a First-then-Eof walk
    // over a closed list ends at once.
    if (display_.TableDisp.Active()) {
        display_.TableDisp.First();
    }
}

bool DisplayNotifyRows::Eof() {
    return !display_.TableDisp.Active() || display_.TableDisp.Eof();
}

void DisplayNotifyRows::Next() {
    display_.TableDisp.Next();
}

bool BookTableNotifiedStore::Available() {
    return books_.Active();
}

// A RowID missing from the book table is skipped silently. Otherwise FlagInfo and FlagMark are
// ORed into Flag, keeping its other bits, and the row is posted.
void BookTableNotifiedStore::MarkNotified(int rowId) {
    if (!books_.Locate("RowID", Variant(rowId), 0)) {
        return;
    }
    TField& flag = books_.FieldByName("Flag");
    books_.Edit();
    flag.SetAsInteger(flag.AsInteger() | FlagInfo | FlagMark);
    books_.Post();
}

// Members are built in their declaration order, so mail gets sendmail, smtp and pop3 already
// built, and driver gets rows, the channels and mail. Reordering the header's members would hand
// them unbuilt objects. The lambdas hold data by reference, so these parts must not outlive it.
NotifyParts::NotifyParts(MainData& data, DisplayTable& display, TAWKStr& awk,
                         const MacroConfig& templates, ICalendarFileDialog& iCalendarDialog)
    : rows(display), store(data.tables.TableMas), mailEntry(awk, templates),
      smtp(
          data.setup, [&data] { return data.state.cancelRequested; },
          [&data](std::string_view text) { data.LogError(text); }),
      pop3(
          data.setup,
          [&data] {
              // The password store is built and the password read at each log-in, not when the
              // parts are constructed.
              PasswordStore passwords = PasswordStore::Default();
              return LoadPop3Password(data.setup, passwords);
          },
          [&data] { return data.state.cancelRequested; },
          [&data](std::string_view text) { data.LogError(text); }),
      sendmail(data.setup, data.state), mail(data, sendmail, smtp, pop3),
      appointment(data, awk, templates, MainWindowItemHost(data)),
      task(data, awk, templates, MainWindowItemHost(data)), vCalendar(data, awk, templates, mail),
      iCalendar(data, awk, templates, iCalendarDialog),
      driver(data, rows, {&mailEntry, &appointment, &task, &vCalendar, &iCalendar}, mail),
      record(data.ProgramDir() / kNotifyRecordFileName) {
    // Items shown in an earlier run have been taken over by the program that showed them.
    ClearDisplayFolder(CalendarDisplayFolder());
}

void MainController::NotifyCommand(std::optional<NotifyKind> kind,
                                   const std::vector<int>& selectedRows) {
    // A running operation keeps its cancel request; the driver refuses to start then anyway.
    if (state.busy) {
        return;
    }
    // A cancel left over from an earlier command must not stop this one.
    state.cancelRequested = false;
    // With a kind, the driver notifies the selected rows through that kind; without one, it uses
    // NotifySelectedBooks and its own choice of channels.
    if (kind) {
        notify_->driver.NotifyBooks(static_cast<int>(*kind), selectedRows);
    } else {
        notify_->driver.NotifySelectedBooks(selectedRows);
    }
}

bool MainController::NotifyNewFavorites() {
    // A failed disk check only asks the view to close; the notification below still runs.
    if (!CheckDiskSpace(data)) {
        view_.RequestClose();
    }
    // Polls every 0.1 s until the running operation ends. A cancel request also ends the wait, and
    // the method then goes on.
    while (state.busy && !state.cancelRequested) {
        WaitSeconds(0.1);
    }
    TVaskMemTable& books = data.tables.TableMas;
    try {
        // A book table that fails to load, by false or by exception, ends the method before busy
        // is set, so there is nothing to undo.
        if (!LoadAsFileHolds(books)) {
            return false;
        }
    } catch (const std::exception&) {
        return false;
    }

    state.busy = true;
    // The hold sits in an optional so that the end step can release it with reset before the grid
    // is enabled again.
    std::optional<CommandHold> hold(
        std::in_place, state, HeldCommands{false, {Command::mInfo, Command::ActionAutoInfo}, true});
    if (display.OnGridEnabled) {
        display.OnGridEnabled(false);
    }
    data.ShowStatus(kNotifyingText);
    view_.ShowWaitWindow();
    display.SetWaitWindow(&view_.WaitWindowState());
    state.cancelRequested = false;
    // The filter the user was looking at is saved here, and the end step puts it back.
    const TitleFilter shownTitles = display.DisplayFilter();
    NotifyTally tally;
    // A cancel during the fill leaves matches out of the list, unseen by the walk.
    bool listCut = false;
    // The second function undoes what the first changed: the busy flag, matchers, filter, view
    // mode, wait window and command hold.
    RunThenEnd(
        [&] {
            if (!data.tables.TableFavo.Active()) {
                data.tables.TableFavo.Open();
            }
            display.SetViewMode(ViewMode::FavoriteSearch);
            // Excluded books are never notified, whatever the list shows.
            display.SetDisplayFilter(TitleFilter::NoDelete);
            PrepareMatchers(ViewMode::FavoriteSearch);
            // The fill reads the book table as its file holds it.
            LoadAsFileHolds(books);
            display.FillDisplay(false);
            // This is read right after the fill, so listCut records only a cancel during the fill.
            // A cancel during the walk shows up in the tally instead.
            listCut = SearchStopped();
            // Newest release first, so that it also stands first in the mail.
            if (display.TableDisp.Active()) {
                display.TableDisp.SortByFields("ReleaseDate", 3u);
            }
            if (!books.Active()) {
                books.Open();
            }
            const WaitWindow& wait = view_.WaitWindowState();
            // The walk stops only while the wait window exists and reports a cancel.
            tally = notify_->driver.NotifyUnnotified(
                notify_->store, notify_->record,
                CalendarFileFolder(Setup, data.ProgramDir()) / kICalendarFileName,
                [&wait] { return wait.Exists() && wait.Cancelled(); });
            display.SortBy(-1);
        },
        [&] {
            state.busy = false;
            DropMatchers();
            display.SetDisplayFilter(shownTitles);
            display.SetViewMode(ViewMode::PurchaseList);
            display.SetWaitWindow(nullptr);
            view_.CloseWaitWindow();
            YieldMessages();
            hold.reset();
            if (display.OnGridEnabled) {
                display.OnGridEnabled(true);
            }
            // An open favourites editor keeps its table, and what is typed in it.
            RunThenEnd([this] { CloseFavoriteTable(); },
                       [&books] {
                           if (books.Active()) {
                               books.Close();
                           }
                       });
        });
    if (listCut) {
        data.LogError(kListCutText);
    }
    // Success needs both checks. If every listed book was notified but the fill was cancelled, the
    // result is still false, because unlisted matches were never notified.
    return tally.AllNotified() && !listCut;
}

} // namespace kurofel
