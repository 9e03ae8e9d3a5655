// The notification drivers: they walk books of the list through the notification channels,
// send the collected mail after the last book, and, after an update, mark the favourite books
// they notified. They see the list, the book table and the window only through the small
// interfaces below, so they run without a window.
#pragma once

#include "notify/BookInfo.h"
#include "notify/NotifyChannel.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kurofel {

class MainData;
class NotifyRecord;

// The list as the drivers walk it: the display table's rows and the grid's current row.
class NotifyRows {
public:
    virtual ~NotifyRows() = default;
    virtual int RecordCount() = 0;
    // The values of the current row.
    virtual BookInfo CurrentBook() = 0;
    virtual int CurrentFlag() = 0;
    virtual int CurrentRowID() = 0;
    // Grid rows: the current one (-1 when it does not show), and making one current.
    virtual int CurrentRow() = 0;
    virtual void GotoRow(int row) = 0;
    virtual void ClearSelection() = 0;
    // The walk in the table's order; Eof also when the table is closed.
    virtual void First() = 0;
    virtual bool Eof() = 0;
    virtual void Next() = 0;
};

// Where a notified book gets its flag bits: "already notified" and "marked for purchase".
class NotifiedStore {
public:
    virtual ~NotifiedStore() = default;
    // Whether the books can be marked at all (the book table is open).
    virtual bool Available() = 0;
    // Adds the two bits to the book with `rowId`; a book that is gone is left alone.
    virtual void MarkNotified(int rowId) = 0;
};

using NotifyChannels = std::array<NotifyChannel*, kNotifyKindCount>;

// What a notification after an update did.
struct NotifyTally {
    // The books without the "notified" bit that the run walked.
    int walked = 0;
    // Of those, the books that did not get it (a channel or their mail failed, or the run
    // was cancelled before their mail): the next run tries them again.
    int unnotified = 0;
    // The books without the bit that the walk did not reach (a cancel stopped it, or the
    // book table went): left for the next run as well.
    int notReached = 0;
    // Whether every book that waited got its bit.
    bool AllNotified() const { return unnotified == 0 && notReached == 0; }
};

extern const char* const kNotifyingText;
// After the count: the status text and the log line of a run after an update.
extern const char* const kNotifiedStatusText;
extern const char* const kNotifiedLogText;

class NotifyDriver {
public:
    // `flushOps` makes the files of the runs' commits durable.
    NotifyDriver(MainData& data, NotifyRows& rows, NotifyChannels channels, MailSender& mail,
                 FileOps& flushOps = SystemFileOps());

    // The selected grid rows (in the selection's order; none means the current row) through
    // every ticked channel, then the mail. Does nothing while another operation is busy.
    void NotifySelectedBooks(const std::vector<int>& selectedRows);
    // The same through the one channel of `kind`, ticked or not; a kind out of range runs none.
    void NotifyBooks(int kind, const std::vector<int>& selectedRows);

    // After an update, on the list of favourite matches: every book without the "notified"
    // bit through the ticked channels that `record` does not say have delivered it, then the
    // mail; a book gets its bits once every channel and the mail that lists it have succeeded
    // (a mail sent in parts counts part by part). The books' items are committed (made durable)
    // some books at a time, and what succeeded goes into `record` as soon as it is committed;
    // a book the list shows notified leaves it. Stops before the next book when the Cancel
    // command (no mail, no texts) or `waitCancelled` (mail and texts of the books walked) asks;
    // the books it did not reach are counted. Shows the count and logs it, and the books left
    // unnotified as an error line unless the Cancel command stopped it.
    NotifyTally NotifyUnnotified(NotifiedStore& store, NotifyRecord& record,
                                 const std::filesystem::path& iCalFile,
                                 const std::function<bool()>& waitCancelled);

private:
    struct BookOutcome {
        bool failed = false;
        // The kinds of the channels that succeeded, as bits (1 << kind).
        unsigned delivered = 0;
        // Where the book's mail lines end in the mail text (its end marker left out), when the
        // mail channel added any.
        std::optional<std::size_t> mailEnd;
    };
    void RunSelected(const std::vector<int>& selectedRows, const std::function<bool(int)>& wanted,
                     bool holdInfoCommands);
    BookOutcome NotifyCurrentBook(const BookInfo& book, const std::function<bool(int)>& wanted,
                                  NotifyRun& run);
    // Commits the channels of `kinds` (bits, 1 << kind) and flushes the run's files; the kinds
    // whose books since the last commit are not delivered after all, after logging why.
    unsigned Commit(NotifyRun& run, unsigned kinds);
    // False (after logging) when the mail was not sent, or not all of it.
    bool SendMail(const MailLinesSent& sent = {});
    // The record's failures are logged, once a run, and change nothing else: at worst a
    // channel runs once more.
    void LoadRecord(NotifyRecord& record);
    void SaveRecord(NotifyRecord& record);
    bool Ticked(int kind) const;
    void Failed(const std::string& book, const std::exception& error);
    // The books without the "notified" bit from the current row to the end of the list.
    int CountWaitingToEnd();

    MainData& data_;
    NotifyRows& rows_;
    NotifyChannels channels_;
    MailSender& mail_;
    FileOps& flushOps_;
    // The last failure of the run, kept as its final status text.
    std::string failure_;
    bool recordFailed_ = false;
};

} // namespace kurofel
