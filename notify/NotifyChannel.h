// The channels a book is notified through, in the order in which they run for one book, and
// the sender of the mail that the mail channel collects.
#pragma once

#include "notify/BookInfo.h"
#include "platform/CalendarStore.h"
#include "platform/DeferredSync.h"

#include <array>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kurofel {

class MacroConfig;
class TAWKStr;

enum class NotifyKind { Mail = 0, Appointment = 1, Task = 2, VCalendar = 3, ICalendar = 4 };
inline constexpr int kNotifyKindCount = 5;

// The settings key that ticks each channel, by kind.
extern const std::array<const char*, kNotifyKindCount> kNotifyChannelKeys;

// What lasts for one notification run. The channels write their books' items as they come,
// but may leave part of the work to the next commit of the drivers (NotifyChannel::Commit):
// only a committed item is durable, and only then is its book taken for delivered.
struct NotifyRun {
    // `flushOps` makes the run's files durable at each commit.
    NotifyRun(std::vector<std::string>& mailBody, std::filesystem::path file,
              FileOps& flushOps = SystemFileOps())
        : MailBody(mailBody), iCalFile(std::move(file)), sync(flushOps) {}

    std::vector<std::string>& MailBody;
    // The calendar file the iCalendar channel writes to; empty until the user chose one.
    std::filesystem::path iCalFile;
    // The events the iCalendar channel adds to its file at the next commit.
    std::vector<std::string> iCalEvents;
    // The folders of the item files written since the last commit, flushed at the next.
    DeferredSync sync;
    // The calendar store's items, read once a run.
    CalendarStoreIndex stores;
    // Set by a channel whose work for the book cannot be taken back or done again unseen (a
    // mail sent, an item shown): the drivers commit after this book, not later.
    bool commitNow = false;
};

// A channel that could not notify a book raises; the drivers log the message and go on.
class ENotifyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class NotifyChannel {
public:
    virtual ~NotifyChannel() = default;
    virtual void NotifyBook(const BookInfo& book, NotifyRun& run) = 0;
    // Completes what NotifyBook left to the run's commit (the run's file flush follows it);
    // raises ENotifyError when it could not, and every book since the last commit then counts
    // as not delivered by this channel.
    virtual void Commit(NotifyRun&) {}
};

// Told after each message of the notification mail was accepted: how many leading lines of the
// mail text have been sent so far, so that a mail split into parts that fails half-way still
// counts the books of its sent parts as mailed.
using MailLinesSent = std::function<void(std::size_t lines)>;

// Sends the collected mail once, after the last book, and the calendar files that a channel
// mails on its own; each raises when the mail was not sent.
class MailSender {
public:
    virtual ~MailSender() = default;
    virtual void SendInfoMail(const std::vector<std::string>& mailBody,
                              const MailLinesSent& sent = {}) = 0;
    // Sends `file` as an attachment to the calendar-file recipients; the run's mail text is
    // left as it was.
    virtual void SendFileByMail(const std::filesystem::path& file) = 0;
};

// The mail channel: appends the book's entry to the run's mail text.
class MailEntryChannel : public NotifyChannel {
public:
    MailEntryChannel(TAWKStr& awk, const MacroConfig& templates)
        : awk_(awk), templates_(templates) {}
    void NotifyBook(const BookInfo& book, NotifyRun& run) override;

private:
    TAWKStr& awk_;
    const MacroConfig& templates_;
};

// A channel this build cannot serve: every book it is asked for is refused with a message that
// names the channel, so that the book is not taken for notified.
class UnavailableChannel : public NotifyChannel {
public:
    explicit UnavailableChannel(NotifyKind kind) : kind_(kind) {}
    void NotifyBook(const BookInfo& book, NotifyRun& run) override;

private:
    NotifyKind kind_;
};

class UnavailableMailSender : public MailSender {
public:
    void SendInfoMail(const std::vector<std::string>& mailBody,
                      const MailLinesSent& sent = {}) override;
    void SendFileByMail(const std::filesystem::path& file) override;
};

} // namespace kurofel
