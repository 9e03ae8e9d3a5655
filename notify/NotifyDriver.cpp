#include "notify/NotifyDriver.h"

#include "common/EndStep.h"
#include "common/Waits.h"
#include "database/BookTables.h"
#include "database/LongOperation.h"
#include "database/MainData.h"

#include <optional>

namespace kurofel {

const char* const kNotifyingText = "発売日通知中...";
const char* const kNotifiedStatusText = "件通知しました. ";
const char* const kNotifiedLogText = "件通知しました.";

namespace {

constexpr const char* kUnmarkedText = "件は通知できなかったので, 通知済みにしていません";

} // namespace

NotifyDriver::NotifyDriver(MainData& data, NotifyRows& rows, NotifyChannels channels,
                           MailSender& mail)
    : data_(data), rows_(rows), channels_(channels), mail_(mail) {}

bool NotifyDriver::Ticked(int kind) const {
    return data_.setup.Checked(kNotifyChannelKeys[static_cast<std::size_t>(kind)]);
}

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

NotifyDriver::BookOutcome NotifyDriver::NotifyCurrentBook(const std::function<bool(int)>& wanted,
                                                          NotifyRun& run) {
    BookOutcome outcome;
    const BookInfo book = rows_.CurrentBook();
    for (int kind = 0; kind < kNotifyKindCount; ++kind) {
        NotifyChannel* channel = channels_[static_cast<std::size_t>(kind)];
        if (channel == nullptr || !wanted(kind)) {
            continue;
        }
        const std::size_t mailLines = run.MailBody.size();
        try {
            channel->NotifyBook(book, run);
        } catch (const std::exception& error) {
            outcome.failed = true;
            Failed(book.Syoname, error);
        }
        if (kind == static_cast<int>(NotifyKind::Mail) && run.MailBody.size() > mailLines) {
            outcome.inMail = true;
        }
    }
    return outcome;
}

bool NotifyDriver::SendMail() {
    try {
        mail_.SendInfoMail(data_.state.MailBody);
        return true;
    } catch (const std::exception& error) {
        Failed({}, error);
        return false;
    }
}

void NotifyDriver::RunSelected(const std::vector<int>& selectedRows,
                               const std::function<bool(int)>& wanted, bool holdInfoCommands) {
    MainState& state = data_.state;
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
            NotifyRun run{state.MailBody, {}};
            if (selectedRows.empty()) {
                if (rows_.RecordCount() > 0) {
                    NotifyCurrentBook(wanted, run);
                }
            } else {
                const int current = rows_.CurrentRow();
                for (const int row : selectedRows) {
                    rows_.GotoRow(row);
                    NotifyCurrentBook(wanted, run);
                    YieldMessages();
                }
                rows_.GotoRow(current);
                rows_.ClearSelection();
            }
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

NotifyTally NotifyDriver::NotifyUnnotified(NotifiedStore& store,
                                           const std::filesystem::path& iCalFile,
                                           const std::function<bool()>& waitCancelled) {
    MainState& state = data_.state;
    failure_.clear();
    state.MailBody.clear();
    NotifyRun run{state.MailBody, iCalFile};
    NotifyTally tally;
    // Books whose only outstanding channel is the mail: marked once it has been sent.
    std::vector<int> listedInMail;
    const auto ticked = [this](int kind) { return Ticked(kind); };
    rows_.First();
    while (!rows_.Eof() && store.Available() && !state.cancelRequested &&
           !(waitCancelled && waitCancelled())) {
        if ((rows_.CurrentFlag() & FlagInfo) == 0) {
            ++tally.walked;
            const BookOutcome outcome = NotifyCurrentBook(ticked, run);
            const int rowId = rows_.CurrentRowID();
            if (outcome.failed) {
                ++tally.unnotified;
            } else if (outcome.inMail) {
                listedInMail.push_back(rowId);
            } else {
                store.MarkNotified(rowId);
            }
        }
        rows_.Next();
        state.YieldAfterRecord();
    }
    if (state.cancelRequested) {
        tally.unnotified += static_cast<int>(listedInMail.size());
        data_.ShowStatus({});
        return tally;
    }
    if (!state.MailBody.empty() && SendMail()) {
        for (const int rowId : listedInMail) {
            store.MarkNotified(rowId);
        }
    } else {
        tally.unnotified += static_cast<int>(listedInMail.size());
    }
    if (tally.unnotified == 0) {
        data_.ShowStatus(std::to_string(tally.walked) + kNotifiedStatusText);
        data_.LogLine(std::to_string(tally.walked) + kNotifiedLogText);
        return tally;
    }
    data_.ShowStatus(failure_);
    data_.LogLine(std::to_string(tally.walked - tally.unnotified) + kNotifiedLogText);
    data_.LogError(std::to_string(tally.unnotified) + kUnmarkedText);
    return tally;
}

} // namespace kurofel
