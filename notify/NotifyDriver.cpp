/*
 * Runs books through the notification channels in two ways. RunSelected serves the menu commands:
 * it walks the chosen grid rows, commits every channel once, sends the collected mail and marks no
 * book. NotifyUnnotified walks the whole list after an update and commits the channels' items in
 * growing batches. It writes what each commit made durable into the notification record, and gives
 * a book its flag bits only when its channels, and the sent part of the mail holding its lines,
 * all succeeded. Failures of channels, commits, the record and the mail are caught and logged
 * through Failed rather than ending the run.
 */
#include "notify/NotifyDriver.h"

#include "common/EndStep.h"
#include "common/Waits.h"
#include "database/BookTables.h"
#include "database/LongOperation.h"
#include "database/MainData.h"
#include "notify/MailEntry.h"
#include "notify/NotifyRecord.h"
#include "platform/cp932.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>

namespace kurofel {

const char* const kNotifyingText = "発売日通知中...";
const char* const kNotifiedStatusText = "件通知しました. ";
const char* const kNotifiedLogText = "件通知しました.";

namespace {

constexpr const char* kUnmarkedText = "件は通知できなかったので, 通知済みにしていません";
constexpr const char* kUnflushedText = "通知したファイルをディスクに書き込めません: ";

// The books whose items one commit makes durable together, after `committed` books: 100, or a
// quarter of the books committed so far when that is more. A flush costs about as much for
// many files as for one, and the record and the iCalendar file are rewritten whole at each
// commit, so commits that grow with the run keep a run of many books linear. A crash before a
// commit lets the channels of its books run once more (at most a quarter of the work done),
// and they write their own items again in place.
std::size_t BooksPerCommit(std::size_t committed) {
    // For example, after 200 committed books the next commit comes after 100 more (200 / 4 is only
    // 50); after 1000, it comes after 250.
    return std::max<std::size_t>(100, committed / 4);
}

unsigned Bit(NotifyKind kind) {
    return 1u << static_cast<unsigned>(kind);
}

} // namespace

NotifyDriver::NotifyDriver(MainData& data, NotifyRows& rows, NotifyChannels channels,
                           MailSender& mail, FileOps& flushOps)
    : data_(data), rows_(rows), channels_(channels), mail_(mail), flushOps_(flushOps) {}

bool NotifyDriver::Ticked(int kind) const {
    return data_.setup.Checked(kNotifyChannelKeys[static_cast<std::size_t>(kind)]);
}

// Keeps the message as the run's last failure for the status line; the log line puts the book's
// name in front when there is one.
void NotifyDriver::Failed(const std::string& book, const std::exception& error) {
    failure_ = error.what();
    data_.LogError(book.empty() ? failure_ : book + ": " + failure_);
}

void NotifyDriver::NotifySelectedBooks(const std::vector<int>& selectedRows) {
    RunSelected(
        selectedRows, [this](int kind) { return Ticked(kind); }, true);
}

void NotifyDriver::NotifyBooks(int kind, const std::vector<int>& selectedRows) {
    RunSelected(
        selectedRows, [kind](int channel) { return channel == kind; }, false);
}

NotifyDriver::BookOutcome NotifyDriver::NotifyCurrentBook(const BookInfo& book,
                                                          const std::function<bool(int)>& wanted,
                                                          NotifyRun& run) {
    BookOutcome outcome;
    // Channels run in kind order, Mail first; a failing channel is logged and the next one still
    // runs, so one book can be delivered by some channels and failed by others.
    for (int kind = 0; kind < kNotifyKindCount; ++kind) {
        NotifyChannel* channel = channels_[static_cast<std::size_t>(kind)];
        if (channel == nullptr || !wanted(kind)) {
            continue;
        }
        const std::size_t mailLines = run.MailBody.size();
        try {
            channel->NotifyBook(book, run);
            outcome.delivered |= 1u << static_cast<unsigned>(kind);
        } catch (const std::exception& error) {
            outcome.failed = true;
            Failed(book.Syoname, error);
        }
        // The end is taken even when the mail channel failed after adding lines; the book's failed
        // flag then keeps it unmarked. With the marker left out, the book counts as mailed once
        // its own lines lie within the sent lines.
        if (kind == static_cast<int>(NotifyKind::Mail) && run.MailBody.size() > mailLines) {
            outcome.mailEnd = run.MailBody.size();
            if (run.MailBody.back() == kMailEntryEnd) {
                --*outcome.mailEnd;
            }
        }
    }
    return outcome;
}

bool NotifyDriver::SendMail(const MailLinesSent& sent) {
    try {
        mail_.SendInfoMail(data_.state.MailBody, sent);
        return true;
    } catch (const std::exception& error) {
        Failed({}, error);
        return false;
    }
}

void NotifyDriver::LoadRecord(NotifyRecord& record) {
    try {
        record.Load();
        if (const std::string warning = record.DroppedLinesWarning(); !warning.empty()) {
            data_.LogLine(warning);
        }
    } catch (const std::exception& error) {
        // A record that did not load leaves recordFailed_ set, so save failures later in the same
        // run are not logged again.
        recordFailed_ = true;
        Failed({}, error);
    }
}

void NotifyDriver::SaveRecord(NotifyRecord& record) {
    try {
        record.Save();
    } catch (const std::exception& error) {
        if (!recordFailed_) {
            recordFailed_ = true;
            Failed({}, error);
        }
    }
}

unsigned NotifyDriver::Commit(NotifyRun& run, unsigned kinds) {
    unsigned failed = 0;
    for (int kind = 0; kind < kNotifyKindCount; ++kind) {
        NotifyChannel* channel = channels_[static_cast<std::size_t>(kind)];
        const unsigned bit = Bit(static_cast<NotifyKind>(kind));
        if (channel == nullptr || (kinds & bit) == 0) {
            continue;
        }
        try {
            channel->Commit(run);
        } catch (const std::exception& error) {
            failed |= bit;
            Failed({}, error);
        }
    }
    // The file flush runs after every channel's Commit, so the files those commits wrote are
    // flushed as well. The mail bit is kept because the mail text is held in memory, not in a
    // file.
    if (const int error = run.sync.Commit(); error != 0) {
        // Which channel's files were lost is not known: none of them counts.
        failed |= kinds & ~Bit(NotifyKind::Mail);
        Failed({}, ENotifyError(kUnflushedText + cp932::FromUtf8(std::strerror(error))));
    }
    run.commitNow = false;
    return failed;
}

void NotifyDriver::RunSelected(const std::vector<int>& selectedRows,
                               const std::function<bool(int)>& wanted, bool holdInfoCommands) {
    MainState& state = data_.state;
    // A run while another busy operation is going returns at once; busy is cleared again by the
    // end step below.
    if (state.busy) {
        return;
    }
    state.busy = true;
    std::optional<CommandHold> hold;
    if (holdInfoCommands) {
        hold.emplace(state, HeldCommands{false, {Command::mInfo, Command::ActionAutoInfo}, false});
    }
    RunThenEnd(
        [&] {
            failure_.clear();
            state.MailBody.clear();
            NotifyRun run{state.MailBody, {}, flushOps_};
            if (selectedRows.empty()) {
                if (rows_.RecordCount() > 0) {
                    NotifyCurrentBook(rows_.CurrentBook(), wanted, run);
                }
            } else {
                const int current = rows_.CurrentRow();
                for (const int row : selectedRows) {
                    rows_.GotoRow(row);
                    NotifyCurrentBook(rows_.CurrentBook(), wanted, run);
                    YieldMessages();
                }
                rows_.GotoRow(current);
                rows_.ClearSelection();
            }
            // Every channel is committed whatever the books delivered; this path writes no record
            // and gives no book its flag bits.
            Commit(run, ~0u);
            if (!state.MailBody.empty() && !state.cancelRequested) {
                SendMail();
            }
            if (!failure_.empty()) {
                data_.ShowStatus(failure_);
            }
        },
        [&] {
            hold.reset();
            state.busy = false;
        });
}

NotifyTally NotifyDriver::NotifyUnnotified(NotifiedStore& store, NotifyRecord& record,
                                           const std::filesystem::path& iCalFile,
                                           const std::function<bool()>& waitCancelled) {
    MainState& state = data_.state;
    failure_.clear();
    recordFailed_ = false;
    state.MailBody.clear();
    NotifyRun run{state.MailBody, iCalFile, flushOps_};
    NotifyTally tally;
    LoadRecord(record);
    // Books the mail lists: marked, when their other channels succeeded, once the lines that
    // hold them have been sent.
    struct MailedBook {
        int rowId = 0;
        std::string key;
        std::size_t mailEnd = 0;
        bool failed = false;
    };
    std::vector<MailedBook> mailed;
    // The books walked since the last commit, with what their channels did.
    struct WalkedBook {
        int rowId = 0;
        std::string key;
        BookOutcome outcome;
    };
    std::vector<WalkedBook> uncommitted;
    std::size_t committed = 0;
    // Closes a batch. It commits only the kinds some walked book delivered, takes kinds whose
    // commit failed back from those books, and writes the remaining non-mail deliveries to the
    // record. It then sorts the books into mailed ones, unnotified ones and ones marked at once.
    const auto commit = [&] {
        unsigned kinds = 0;
        for (const WalkedBook& book : uncommitted) {
            kinds |= book.outcome.delivered;
        }
        const unsigned failed = Commit(run, kinds);
        for (WalkedBook& book : uncommitted) {
            BookOutcome& outcome = book.outcome;
            // E.g. a book delivered by Mail and Task (bits 1 and 4) whose Task commit failed (4)
            // keeps only bit 1 and becomes failed.
            if ((outcome.delivered & failed) != 0) {
                outcome.failed = true;
                outcome.delivered &= ~failed;
            }
            for (int kind = 0; kind < kNotifyKindCount; ++kind) {
                // The mail is delivered only once it has been sent.
                if (kind != static_cast<int>(NotifyKind::Mail) &&
                    (outcome.delivered & Bit(static_cast<NotifyKind>(kind))) != 0) {
                    record.SetDelivered(book.key, static_cast<NotifyKind>(kind));
                }
            }
        }
        // The record is saved before any book of the batch gets its bits in the store.
        SaveRecord(record);
        committed += uncommitted.size();
        for (const WalkedBook& book : uncommitted) {
            if (book.outcome.mailEnd) {
                mailed.push_back(
                    {book.rowId, book.key, *book.outcome.mailEnd, book.outcome.failed});
            } else if (book.outcome.failed) {
                ++tally.unnotified;
            } else {
                store.MarkNotified(book.rowId);
            }
        }
        uncommitted.clear();
    };
    std::set<std::string> walked;
    rows_.First();
    while (!rows_.Eof() && store.Available() && !state.cancelRequested &&
           !(waitCancelled && waitCancelled())) {
        const BookInfo book = rows_.CurrentBook();
        const std::string key = NotifyRecordKey(book);
        // A book the list already shows as notified leaves the record, so if its flag is later
        // cleared, every ticked channel runs for it again.
        if ((rows_.CurrentFlag() & FlagInfo) != 0) {
            record.Forget(key);
        } else {
            ++tally.walked;
            walked.insert(key);
            const BookOutcome outcome = NotifyCurrentBook(
                book,
                [&](int kind) {
                    // Skips the channels the record says delivered this book in an earlier run, so
                    // a retry runs only what failed or was never committed.
                    return Ticked(kind) && !record.Delivered(key, static_cast<NotifyKind>(kind));
                },
                run);
            uncommitted.push_back({rows_.CurrentRowID(), key, outcome});
            // A channel that set commitNow closes the batch after this book. Otherwise the batch
            // closes at BooksPerCommit(committed), e.g. every 100 books while no more than 400 are
            // committed.
            if (run.commitNow || uncommitted.size() >= BooksPerCommit(committed)) {
                commit();
            }
        }
        rows_.Next();
        state.YieldAfterRecord();
    }
    commit();
    // A whole walk has seen every book that still waits; the others are notified or gone.
    const bool wholeWalk = rows_.Eof();
    // After a whole walk the rows are at the end and this is 0; otherwise it counts the unflagged
    // books from where the walk stopped.
    tally.notReached = CountWaitingToEnd();
    // On the Cancel command no mail is sent: the record keeps what the commits wrote, every mailed
    // book counts as unnotified, the status is cleared and nothing is logged.
    if (state.cancelRequested) {
        SaveRecord(record);
        tally.unnotified += static_cast<int>(mailed.size());
        data_.ShowStatus({});
        return tally;
    }
    // The record is trimmed only when every book was seen, so the keys of books the walk did not
    // reach are kept.
    if (wholeWalk) {
        record.KeepOnly(walked);
    }
    std::size_t sentLines = 0;
    if (!state.MailBody.empty()) {
        // Called after each accepted part with the lines sent so far; the record takes the mail
        // for the books inside them and is saved at once, so a later failing part does not lose
        // them.
        const bool sent = SendMail([&](std::size_t lines) {
            sentLines = lines;
            for (const MailedBook& book : mailed) {
                if (book.mailEnd <= lines) {
                    record.SetDelivered(book.key, NotifyKind::Mail);
                }
            }
            SaveRecord(record);
        });
        if (sent) {
            // Also when the user chose not to send it: the books are not offered again.
            sentLines = state.MailBody.size();
        }
    }
    // E.g. with a first part whose lines end at 120 and a failed second part, a book whose lines
    // end at 80 gets its bits, while one ending at 150 is counted unnotified.
    for (const MailedBook& book : mailed) {
        if (!book.failed && book.mailEnd <= sentLines) {
            store.MarkNotified(book.rowId);
        } else {
            ++tally.unnotified;
        }
    }
    SaveRecord(record);
    const std::string notified = std::to_string(tally.walked - tally.unnotified);
    if (tally.AllNotified()) {
        data_.ShowStatus(notified + kNotifiedStatusText);
        data_.LogLine(notified + kNotifiedLogText);
        return tally;
    }
    // The status shows the last failure when there was one, else the count; the error line counts
    // both the unnotified books and the books not reached.
    data_.ShowStatus(failure_.empty() ? notified + kNotifiedStatusText : failure_);
    data_.LogLine(notified + kNotifiedLogText);
    data_.LogError(std::to_string(tally.unnotified + tally.notReached) + kUnmarkedText);
    return tally;
}

int NotifyDriver::CountWaitingToEnd() {
    int waiting = 0;
    for (; !rows_.Eof(); rows_.Next()) {
        if ((rows_.CurrentFlag() & FlagInfo) == 0) {
            ++waiting;
        }
    }
    return waiting;
}

} // namespace kurofel
