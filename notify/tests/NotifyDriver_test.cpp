/*
 * Tests NotifyDriver. It walks book rows, runs each ticked channel for each book, then sends the
 * collected mail text. A book is marked notified only when its channels, their commit and its mail
 * all succeeded. FakeRows stands for both the table and the grid, each FakeChannel writes (kind,
 * title) into one shared journal and can be made to fail, FakeMail records bodies and reports the
 * lines sent, and FakeStore records the marked row ids. The NotifyRecord file keeps per-book,
 * per-channel deliveries between runs, so a later run repeats only what a book still lacks.
 */
#include "notify/NotifyDriver.h"

#include "database/BookTables.h"
#include "database/tests/MainDataFixture.h"
#include "notify/InfoMail.h"
#include "notify/NotifyRecord.h"
#include "notify/tests/helpers/StubMail.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kurofel {
namespace {

// rowId is what MarkNotified receives; flag takes FlagInfo or FlagMark.
struct Book {
    int rowId = 0;
    std::string title;
    int flag = 0;
};

// A list of books with a current row; the table walk and the grid rows are the same rows.
class FakeRows : public NotifyRows {
public:
    explicit FakeRows(std::vector<Book> books) : books(std::move(books)) {}
    int RecordCount() override { return static_cast<int>(books.size()); }
    // Only Syoname is filled, so the title alone tells the books apart in the journal and in the
    // record keys.
    BookInfo CurrentBook() override {
        BookInfo info;
        // at() throws when current is outside the list.
        info.Syoname = books.at(static_cast<std::size_t>(current)).title;
        return info;
    }
    int CurrentFlag() override { return books.at(static_cast<std::size_t>(current)).flag; }
    int CurrentRowID() override { return books.at(static_cast<std::size_t>(current)).rowId; }
    // The grid row and the table position share current, so a test can check that the driver put
    // the row back.
    int CurrentRow() override { return current; }
    void GotoRow(int row) override { current = row; }
    void ClearSelection() override { ++selectionClears; }
    void First() override { current = 0; }
    bool Eof() override { return current >= RecordCount(); }
    void Next() override { ++current; }

    std::vector<Book> books;
    int current = 0;
    // Counts the ClearSelection calls.
    int selectionClears = 0;
};

// Always available; marked keeps the row ids in call order.
class FakeStore : public NotifiedStore {
public:
    bool Available() override { return true; }
    void MarkNotified(int rowId) override { marked.push_back(rowId); }
    std::vector<int> marked;
};

// Records (kind, title) of each book into a shared journal; may fail for one title or run a
// step after a book.
class FakeChannel : public NotifyChannel {
public:
    FakeChannel(int kind, std::vector<std::pair<int, std::string>>& journal)
        : kind_(kind), journal_(journal) {}
    // The journal entry and a mail channel's entry in MailBody come before the failure check, so a
    // failing book still shows in both.
    void NotifyBook(const BookInfo& book, NotifyRun& run) override {
        journal_.emplace_back(kind_, book.Syoname);
        iCalFiles.push_back(run.iCalFile);
        // Only the channel built with the Mail kind adds the title and an end> marker to the mail
        // text.
        if (kind_ == static_cast<int>(NotifyKind::Mail)) {
            run.MailBody.push_back(book.Syoname);
            run.MailBody.emplace_back("end>");
        }
        if (book.Syoname == failFor) {
            throw ENotifyError("書けません");
        }
        // Adds the folder to run.sync, the list that the commit flushes to disk.
        if (!writesInto.empty()) {
            // As a channel whose item file waits for the commit's flush.
            run.sync.Add(writesInto.string());
        }
        if (afterBook) {
            afterBook(book.Syoname);
        }
    }
    // Counts every commit, including a failing one.
    void Commit(NotifyRun&) override {
        ++commits;
        if (failCommit) {
            throw ENotifyError("ディスクに書けません");
        }
    }
    std::string failFor;
    bool failCommit = false;
    int commits = 0;
    std::function<void(const std::string&)> afterBook;
    std::filesystem::path writesInto;
    std::vector<std::filesystem::path> iCalFiles;

private:
    int kind_;
    std::vector<std::pair<int, std::string>>& journal_;
};

// Sends the whole mail, or fails after the first `partlySent` lines went out.
class FakeMail : public MailSender {
public:
    // Records each body. When fail is set, it reports partlySent lines first (if any), as a split
    // mail whose early parts went, and then throws; otherwise it reports every line.
    void SendInfoMail(const std::vector<std::string>& mailBody,
                      const MailLinesSent& linesSent) override {
        sent.push_back(mailBody);
        if (fail) {
            if (partlySent > 0) {
                linesSent(partlySent);
            }
            throw ENotifyError("メール送信失敗: 550");
        }
        linesSent(mailBody.size());
    }
    // Records the file path only; nothing is sent.
    void SendFileByMail(const std::filesystem::path& file) override { files.push_back(file); }
    std::vector<std::vector<std::string>> sent;
    std::vector<std::filesystem::path> files;
    bool fail = false;
    std::size_t partlySent = 0;
};

class NotifyDriverTest : public test::MainDataTest {
protected:
    // Rows A (11, no flag), B (12, FlagInfo), C (13, FlagMark) and D (14, no flag), and channels
    // of kinds 0 to 4 sharing the journal. The driver keeps pointers into channels, and the
    // members are built in declaration order, so the driver comes last, after rows, channels and
    // mail exist.
    NotifyDriverTest()
        : rows({{11, "A", 0}, {12, "B", FlagInfo}, {13, "C", FlagMark}, {14, "D", 0}}),
          channels{FakeChannel(0, journal), FakeChannel(1, journal), FakeChannel(2, journal),
                   FakeChannel(3, journal), FakeChannel(4, journal)},
          driver(data, rows, {&channels[0], &channels[1], &channels[2], &channels[3], &channels[4]},
                 mail) {
        log.SetActive(true);
    }

    // Unticks every channel key, then ticks the given kinds; the index into kNotifyChannelKeys is
    // the kind's value.
    void Tick(std::initializer_list<NotifyKind> kinds) {
        for (const char* key : kNotifyChannelKeys) {
            setup.SetChecked(key, false);
        }
        for (const NotifyKind kind : kinds) {
            setup.SetChecked(kNotifyChannelKeys[static_cast<std::size_t>(kind)], true);
        }
    }
    std::string LogText() const { return folder.ReadFile("Kurofel.log"); }

    std::vector<std::pair<int, std::string>> journal;
    FakeRows rows;
    std::vector<FakeChannel> channels;
    FakeMail mail;
    FakeStore store;
    // The record file lies in the test folder, so each test starts without one.
    NotifyRecord record{folder / kNotifyRecordFileName};
    NotifyDriver driver;
};

using Journal = std::vector<std::pair<int, std::string>>;

// The selected rows run in the order given, D then A, each through kinds 0, 2 and 4 in kind order.
// One mail follows the walk, then the current row is put back, the selection is cleared once and
// the busy state ends.
TEST_F(NotifyDriverTest, SelectedRowsRunTheTickedChannelsInOrderThenTheMail) {
    Tick({NotifyKind::ICalendar, NotifyKind::Mail, NotifyKind::Task});
    rows.current = 1;
    driver.NotifySelectedBooks({3, 0});
    EXPECT_EQ(journal, (Journal{{0, "D"}, {2, "D"}, {4, "D"}, {0, "A"}, {2, "A"}, {4, "A"}}));
    ASSERT_EQ(mail.sent.size(), 1u);
    EXPECT_EQ(mail.sent[0], (std::vector<std::string>{"D", "end>", "A", "end>"}));
    EXPECT_EQ(rows.current, 1);
    EXPECT_EQ(rows.selectionClears, 1);
    EXPECT_FALSE(state.busy);
    EXPECT_TRUE(state.Enabled(Command::ActionAutoInfo));
}

// An empty selection uses the current row, 2, which is C; with no rows, nothing runs and no
// further mail goes.
TEST_F(NotifyDriverTest, WithoutSelectionTheCurrentRowAndWithoutRowsNothing) {
    Tick({NotifyKind::Mail});
    rows.current = 2;
    driver.NotifySelectedBooks({});
    EXPECT_EQ(journal, (Journal{{0, "C"}}));
    EXPECT_EQ(mail.sent.size(), 1u);

    journal.clear();
    rows.books.clear();
    driver.NotifySelectedBooks({});
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(mail.sent.size(), 1u);
}

// NotifyBooks runs the named kind even when it is unticked; kind 5 names no channel and runs
// nothing. The mail goes once, after the kind 0 run.
TEST_F(NotifyDriverTest, OneKindRunsWhateverTheSettingsSayAndNothingWhileBusy) {
    Tick({});
    rows.current = 0;
    driver.NotifyBooks(3, {});
    driver.NotifyBooks(0, {});
    driver.NotifyBooks(5, {});
    EXPECT_EQ(journal, (Journal{{3, "A"}, {0, "A"}}));
    EXPECT_EQ(mail.sent.size(), 1u);

    journal.clear();
    state.busy = true;
    driver.NotifyBooks(3, {});
    // While busy, both entry points refuse to run.
    driver.NotifySelectedBooks({0});
    EXPECT_TRUE(journal.empty());
}

// Channel 1 fails for A: the failure is logged with the title, channel 3 still runs for A, D still
// follows, and the status shows the error.
TEST_F(NotifyDriverTest, AFailingChannelIsLoggedAndTheOtherBooksGoOn) {
    Tick({NotifyKind::Appointment, NotifyKind::VCalendar});
    channels[1].failFor = "A";
    driver.NotifySelectedBooks({0, 3});
    EXPECT_EQ(journal, (Journal{{1, "A"}, {3, "A"}, {1, "D"}, {3, "D"}}));
    EXPECT_NE(LogText().find("A: 書けません"), std::string::npos);
    EXPECT_EQ(state.StatusText(), "書けません");
    EXPECT_FALSE(state.busy);
}

TEST_F(NotifyDriverTest, AfterAnUpdateUnnotifiedBooksAreWalkedMarkedCountedAndLogged) {
    Tick({NotifyKind::Mail, NotifyKind::ICalendar});
    // B has FlagInfo and is not walked; C's FlagMark does not stop it, so three books are walked,
    // mailed and marked. The calendar path reaches the run.
    const NotifyTally tally = driver.NotifyUnnotified(store, record, "/cal/kurofel.ics", {});
    EXPECT_EQ(tally.walked, 3);
    EXPECT_EQ(tally.unnotified, 0);
    EXPECT_EQ(journal, (Journal{{0, "A"}, {4, "A"}, {0, "C"}, {4, "C"}, {0, "D"}, {4, "D"}}));
    EXPECT_EQ(channels[4].iCalFiles.back(), "/cal/kurofel.ics");
    ASSERT_EQ(mail.sent.size(), 1u);
    EXPECT_EQ(mail.sent[0].size(), 6u);
    EXPECT_EQ(store.marked, (std::vector<int>{11, 13, 14}));
    EXPECT_EQ(state.StatusText(), "3件通知しました. ");
    EXPECT_NE(LogText().find("3件通知しました."), std::string::npos);
}

// A hand edit that spoils lines of the record: their books are notified again, and the log
// says once in the run how many lines were left out.
TEST_F(NotifyDriverTest, UnreadableRecordLinesAreDroppedWithOneWarningThatCountsThem) {
    Tick({NotifyKind::Mail});
    BookInfo a;
    a.Syoname = "A";
    // A record holding a line for A, an empty line, a 63-character key and a free-text line. A's
    // mail counts as done, the two bad lines are counted, and the empty line is not.
    folder.WriteFile(kNotifyRecordFileName, NotifyRecordKey(a) + " 0\r\n\r\n" +
                                                std::string(63, 'd') + " 0\r\n" +
                                                "edited by hand\r\n");
    driver.NotifyUnnotified(store, record, {}, {});
    EXPECT_EQ(journal, (Journal{{0, "C"}, {0, "D"}}));
    const std::string log = LogText();
    const std::string warning = "通知の記録の読めない行を無視しました: 2行 (";
    EXPECT_NE(log.find(warning), std::string::npos) << log;
    EXPECT_EQ(log.find(warning, log.find(warning) + 1), std::string::npos) << log;
    EXPECT_EQ(log.find("(C.ERROR)"), std::string::npos) << log;
}

// With no channel ticked, a walk of only B walks nothing. A and D are still marked, with no
// journal entries and no mail.
TEST_F(NotifyDriverTest, WithNoChannelTickedBooksAreStillMarkedAndNoMailGoes) {
    Tick({});
    rows.books = {{12, "B", FlagInfo}};
    EXPECT_EQ(driver.NotifyUnnotified(store, record, {}, {}).walked, 0);
    EXPECT_EQ(state.StatusText(), "0件通知しました. ");

    rows.books = {{11, "A", 0}, {14, "D", FlagMark}};
    driver.NotifyUnnotified(store, record, {}, {});
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(mail.sent.empty());
    EXPECT_EQ(store.marked, (std::vector<int>{11, 14}));
    EXPECT_EQ(state.StatusText(), "2件通知しました. ");
}

// The Task channel asks to cancel after A. The walk stops before C, no mail goes, so A stays
// unmarked, the status is cleared and no count is logged.
TEST_F(NotifyDriverTest, TheCancelCommandStopsAtTheNextBookWithoutMailOrTexts) {
    Tick({NotifyKind::Mail, NotifyKind::Task});
    channels[2].afterBook = [this](const std::string& title) {
        if (title == "A") {
            state.cancelRequested = true;
        }
    };
    // Set first, so the check that the status was cleared means something.
    state.SetStatusText(kNotifyingText);
    const NotifyTally tally = driver.NotifyUnnotified(store, record, {}, {});
    EXPECT_EQ(tally.walked, 1);
    EXPECT_EQ(tally.unnotified, 1);
    EXPECT_EQ(tally.notReached, 2) << "C and D wait as well";
    EXPECT_EQ(journal, (Journal{{0, "A"}, {2, "A"}}));
    EXPECT_TRUE(mail.sent.empty());
    // Its mail was not sent, so the book is left for the next run.
    EXPECT_TRUE(store.marked.empty());
    EXPECT_EQ(state.StatusText(), "");
    EXPECT_EQ(LogText().find("件通知しました."), std::string::npos);
}

TEST_F(NotifyDriverTest, TheWaitWindowsCancelStillSendsTheMailOfTheBooksWalked) {
    Tick({NotifyKind::Mail});
    bool waitCancelled = false;
    channels[0].afterBook = [&](const std::string&) { waitCancelled = true; };
    // The wait predicate turns true after A. The walk stops there, but A's mail is still sent and
    // A is marked, while C and D count as not reached.
    const NotifyTally tally =
        driver.NotifyUnnotified(store, record, {}, [&] { return waitCancelled; });
    EXPECT_EQ(tally.walked, 1);
    ASSERT_EQ(mail.sent.size(), 1u);
    EXPECT_EQ(mail.sent[0], (std::vector<std::string>{"A", "end>"}));
    EXPECT_EQ(store.marked, (std::vector<int>{11}));
    EXPECT_EQ(state.StatusText(), "1件通知しました. ");
    // The books the walk never reached were not notified: the run says so.
    EXPECT_EQ(tally.unnotified, 0);
    EXPECT_EQ(tally.notReached, 2);
    EXPECT_FALSE(tally.AllNotified());
    EXPECT_NE(LogText().find("2件は通知できなかったので, 通知済みにしていません (C.ERROR)"),
              std::string::npos)
        << LogText();
}

// A real InfoMailSender over the stubs, in automatic mode so no box is shown. The failed send
// marks nothing and puts the reply in the status and the log. The retry sends all three books and
// marks them.
TEST_F(NotifyDriverTest, WithTheMailSenderBooksAreMarkedOnlyOnceTheirMailWasSent) {
    Tick({NotifyKind::Mail});
    setup.SetLines("MailTo_Lines", {"a@example.jp"});
    std::vector<std::string> journal;
    test::StubTransport sendmail("sendmail", journal);
    test::StubTransport smtp("smtp", journal);
    test::StubPop pop(journal);
    state.autoMode = true;
    InfoMailSender sender(data, sendmail, smtp, pop);
    NotifyDriver withSender(
        data, rows, {&channels[0], &channels[1], &channels[2], &channels[3], &channels[4]}, sender);

    smtp.failure = "451 later";
    withSender.NotifyUnnotified(store, record, {}, {});
    EXPECT_TRUE(store.marked.empty());
    EXPECT_EQ(state.StatusText(), std::string(kMailFailedText) + "451 later");
    EXPECT_NE(LogText().find("451 later"), std::string::npos);

    smtp.failure.clear();
    withSender.NotifyUnnotified(store, record, {}, {});
    EXPECT_EQ(store.marked, (std::vector<int>{11, 13, 14}));
    EXPECT_EQ(journal, (std::vector<std::string>{"smtp", "smtp"}));
    // Each entry's end> marker becomes an empty line in the second message's body.
    EXPECT_NE(smtp.messages[1].find("\r\n\r\nA\r\n\r\nC\r\n\r\nD\r\n"), std::string::npos);
}

TEST_F(NotifyDriverTest, OnlyBooksWhoseChannelsAndMailSucceededAreMarked) {
    // Channel 1 fails for C, so only A and D are marked.
    Tick({NotifyKind::Mail, NotifyKind::Appointment});
    channels[1].failFor = "C";
    EXPECT_EQ(driver.NotifyUnnotified(store, record, {}, {}).unnotified, 1);
    EXPECT_EQ(store.marked, (std::vector<int>{11, 14}));
    EXPECT_EQ(state.StatusText(), "書けません");

    // The same books untried: their mail cannot be sent.
    store.marked.clear();
    // Removing the record forgets the earlier deliveries, so all three books are tried again.
    std::filesystem::remove(folder / kNotifyRecordFileName);
    mail.fail = true;
    channels[1].failFor.clear();
    // When the mail fails, every book is unnotified, nothing is marked, and the log gives both
    // counts.
    EXPECT_EQ(driver.NotifyUnnotified(store, record, {}, {}).unnotified, 3);
    EXPECT_EQ(mail.sent.size(), 2u);
    EXPECT_TRUE(store.marked.empty());
    EXPECT_EQ(state.StatusText(), "メール送信失敗: 550");
    const std::string log = LogText();
    EXPECT_NE(log.find("3件は通知できなかった"), std::string::npos);
    EXPECT_NE(log.find("0件通知しました."), std::string::npos);
}

// The first run fails the calendar for C and the mail for all three, and the record keeps what did
// go. The second run redoes only the mail and C's calendar, never the Task channel.
TEST_F(NotifyDriverTest, AChannelThatDeliveredABookIsNotRunForItAgain) {
    Tick({NotifyKind::Mail, NotifyKind::Task, NotifyKind::ICalendar});
    const std::filesystem::path recordFile = folder / kNotifyRecordFileName;
    channels[4].failFor = "C";
    mail.fail = true;
    EXPECT_EQ(driver.NotifyUnnotified(store, record, {}, {}).unnotified, 3);
    EXPECT_TRUE(store.marked.empty());
    EXPECT_TRUE(std::filesystem::exists(recordFile));

    journal.clear();
    channels[4].failFor.clear();
    mail.fail = false;
    EXPECT_EQ(driver.NotifyUnnotified(store, record, {}, {}).unnotified, 0);
    // What each book still lacked: its mail entry, and C's calendar file.
    EXPECT_EQ(journal, (Journal{{0, "A"}, {0, "C"}, {4, "C"}, {0, "D"}}));
    EXPECT_EQ(mail.sent.back(), (std::vector<std::string>{"A", "end>", "C", "end>", "D", "end>"}));
    EXPECT_EQ(store.marked, (std::vector<int>{11, 13, 14}));
    EXPECT_EQ(state.StatusText(), "3件通知しました. ");

    // The book file now says they were notified: the record forgets them.
    for (Book& book : rows.books) {
        // As the book file reads after marking: flagged books are no longer walked, and their
        // record entries are dropped, which leaves the record empty and deletes its file.
        book.flag |= FlagInfo;
    }
    journal.clear();
    driver.NotifyUnnotified(store, record, {}, {});
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(std::filesystem::exists(recordFile));
}

// The record's file operations; its replacements fail while `failing` is set.
class RecordOps : public FileOps {
public:
    int Rename(const std::string& from, const std::string& to) override {
        return failing ? EIO : FileOps::Rename(from, to);
    }
    bool failing = false;
};

// The record is written at each commit; the books of a commit it could not name run those
// channels once more (the real channels then write their own items again in place).
TEST_F(NotifyDriverTest, ACrashBeforeTheRecordIsUpdatedRepeatsItsCommitsChannelsOnce) {
    Tick({NotifyKind::Mail, NotifyKind::ICalendar});
    RecordOps ops;
    // A record whose file replacement can be made to fail.
    NotifyRecord crashing(folder / kNotifyRecordFileName, ops);
    // A's and C's calendar events are written; the run ends before the record can say so, as
    // when the program is killed there.
    channels[4].afterBook = [&](const std::string& title) {
        // After C, the record write fails and a cancel is requested, so the run ends without mail
        // and with the write error logged.
        if (title == "C") {
            ops.failing = true;
            state.cancelRequested = true;
        }
    };
    driver.NotifyUnnotified(store, crashing, {}, {});
    EXPECT_TRUE(mail.sent.empty());
    EXPECT_NE(LogText().find("通知の記録を書けません"), std::string::npos);

    channels[4].afterBook = {};
    state.cancelRequested = false;
    // The next run uses a working record. A and C repeat both channels once, D runs fresh, and all
    // three are marked.
    driver.NotifyUnnotified(store, record, {}, {});
    EXPECT_EQ(journal, (Journal{{0, "A"},
                                {4, "A"},
                                {0, "C"},
                                {4, "C"},
                                {0, "A"},
                                {4, "A"},
                                {0, "C"},
                                {4, "C"},
                                {0, "D"},
                                {4, "D"}}));
    EXPECT_EQ(store.marked, (std::vector<int>{11, 13, 14}));
}

// What a channel leaves to the commit counts only once the commit succeeded.
TEST_F(NotifyDriverTest, ABookCountsAsDeliveredOnlyOnceItsCommitSucceeded) {
    Tick({NotifyKind::Task, NotifyKind::VCalendar});
    // The VCalendar commit fails, so no book is delivered or marked, and the error is logged.
    channels[3].failCommit = true;
    EXPECT_EQ(driver.NotifyUnnotified(store, record, {}, {}).unnotified, 3);
    EXPECT_TRUE(store.marked.empty());
    EXPECT_NE(LogText().find("ディスクに書けません"), std::string::npos);
    EXPECT_GE(channels[3].commits, 1);

    journal.clear();
    channels[3].failCommit = false;
    EXPECT_EQ(driver.NotifyUnnotified(store, record, {}, {}).unnotified, 0);
    // Only the VCalendar channel runs again; the Task channel's earlier delivery was recorded.
    EXPECT_EQ(journal, (Journal{{3, "A"}, {3, "C"}, {3, "D"}}));
    EXPECT_EQ(store.marked, (std::vector<int>{11, 13, 14}));
}

// The file systems' flush at the commits, failing with `error` unless it is 0.
class FlushOps : public FileOps {
public:
    // Records the folders it was asked to flush, then returns the set error or the real flush
    // result.
    int SyncFileSystems(const std::vector<std::string>& folders) override {
        flushed.insert(flushed.end(), folders.begin(), folders.end());
        return error != 0 ? error : FileOps::SyncFileSystems(folders);
    }
    std::vector<std::string> flushed;
    int error = 0;
};

// Files whose flush failed may be lost: the channels that wrote them have not delivered the
// commit's books, and the next run writes them again; the mail went and is not sent again.
TEST_F(NotifyDriverTest, AFailedFlushLeavesTheCommitsBooksUndeliveredAndTheyAreRetried) {
    Tick({NotifyKind::Mail, NotifyKind::Task});
    // The Task channel adds the tasks folder to the commit's flush list.
    channels[2].writesInto = folder / "tasks";
    std::filesystem::create_directories(folder / "tasks");
    FlushOps flush;
    flush.error = EIO;
    NotifyDriver flushing(data, rows,
                          {&channels[0], &channels[1], &channels[2], &channels[3], &channels[4]},
                          mail, flush);
    // The flush fails: all three books stay unnotified, the folder was flushed once, and the log
    // carries strerror(EIO).
    EXPECT_EQ(flushing.NotifyUnnotified(store, record, {}, {}).unnotified, 3);
    EXPECT_EQ(flush.flushed, std::vector<std::string>{(folder / "tasks").string()});
    EXPECT_TRUE(store.marked.empty());
    EXPECT_NE(LogText().find(std::string("通知したファイルをディスクに書き込めません: ") +
                             std::strerror(EIO)),
              std::string::npos)
        << LogText();
    // A second NotifyRecord reads the saved file, so the test sees what the next run will load.
    NotifyRecord saved(folder / kNotifyRecordFileName);
    saved.Load();
    for (const Book& book : {rows.books[0], rows.books[2], rows.books[3]}) {
        BookInfo info;
        info.Syoname = book.title;
        EXPECT_FALSE(saved.Delivered(NotifyRecordKey(info), NotifyKind::Task)) << book.title;
        EXPECT_TRUE(saved.Delivered(NotifyRecordKey(info), NotifyKind::Mail)) << book.title;
    }

    journal.clear();
    flush.error = 0;
    // Only the Task channel runs again; the mail is not sent a second time.
    EXPECT_EQ(flushing.NotifyUnnotified(store, record, {}, {}).unnotified, 0);
    EXPECT_EQ(journal, (Journal{{2, "A"}, {2, "C"}, {2, "D"}}));
    EXPECT_EQ(mail.sent.size(), 1u);
    EXPECT_EQ(store.marked, (std::vector<int>{11, 13, 14}));
}

TEST_F(NotifyDriverTest, TheBooksOfTheSentPartsOfASplitMailCountAsMailed) {
    Tick({NotifyKind::Mail, NotifyKind::Appointment});
    channels[1].failFor = "A";
    mail.fail = true;
    // The mail text is A, end>, C, end>, D, end>: a part with A and C went, the next failed.
    mail.partlySent = 4;
    // A's appointment fails and D's mail part fails, so only C is marked.
    EXPECT_EQ(driver.NotifyUnnotified(store, record, {}, {}).unnotified, 2);
    // A waits for its appointment, D for its mail.
    EXPECT_EQ(store.marked, (std::vector<int>{13}));
    EXPECT_NE(LogText().find("2件は通知できなかった"), std::string::npos);

    // C is now flagged and is not walked again.
    rows.books[2].flag |= FlagInfo;
    journal.clear();
    channels[1].failFor.clear();
    mail.fail = false;
    driver.NotifyUnnotified(store, record, {}, {});
    // A gets only its appointment and D only its mail; the new marks follow the earlier 13.
    EXPECT_EQ(journal, (Journal{{1, "A"}, {0, "D"}}));
    EXPECT_EQ(mail.sent.back(), (std::vector<std::string>{"D", "end>"}));
    EXPECT_EQ(store.marked, (std::vector<int>{13, 11, 14}));
}

TEST(UnavailableChannels, RefuseEveryBookWithTheirName) {
    std::vector<std::string> mailBody;
    // A run over an empty mail body.
    NotifyRun run{mailBody, {}};
    UnavailableChannel appointment(NotifyKind::Appointment);
    EXPECT_THROW(
        {
            try {
                appointment.NotifyBook(BookInfo{}, run);
            } catch (const ENotifyError& e) {
                EXPECT_NE(std::string(e.what()).find("予定表"), std::string::npos);
                // Rethrown so EXPECT_THROW sees the error after its message was checked.
                throw;
            }
        },
        ENotifyError);
    UnavailableMailSender sender;
    // The unavailable sender throws on any send.
    EXPECT_THROW(sender.SendInfoMail({"x"}), ENotifyError);
}

} // namespace
} // namespace kurofel
