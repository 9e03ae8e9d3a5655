/*
 * Implements the mail channel, which appends a book's entry to the run's mail text through the awk
 * helper and the mail-body template. Also implements the channels and the mail sender this build
 * cannot serve: they raise ENotifyError on every call, so the drivers log the message and leave
 * the book unnotified.
 */
#include "notify/NotifyChannel.h"

#include "notify/MailEntry.h"
#include "settings/MacroConfig.h"

namespace kurofel {

const std::array<const char*, kNotifyKindCount> kNotifyChannelKeys = {
    "SendMail_Checked", "SaveAppoint_Checked", "SaveTask_Checked", "SaveVCal_Checked",
    "SaveICal_Checked"};

namespace {

// Indexed by NotifyKind, in the same order as kNotifyChannelKeys.
constexpr std::array<const char*, kNotifyKindCount> kChannelNames = {"メール", "予定表", "仕事",
                                                                     "vCalendar", "iCalendar"};
constexpr const char* kUnavailableText = "への通知はこの版ではまだ使えません";
constexpr const char* kMailUnavailableText = "メールの送信はこの版ではまだ使えません";

} // namespace

void MailEntryChannel::NotifyBook(const BookInfo& book, NotifyRun& run) {
    AddMailEntry(run.MailBody, awk_, templates_.MacroMailBody(), book);
}

void UnavailableChannel::NotifyBook(const BookInfo&, NotifyRun&) {
    throw ENotifyError(std::string(kChannelNames[static_cast<std::size_t>(kind_)]) +
                       kUnavailableText);
}

void UnavailableMailSender::SendInfoMail(const std::vector<std::string>&, const MailLinesSent&) {
    throw ENotifyError(kMailUnavailableText);
}

void UnavailableMailSender::SendFileByMail(const std::filesystem::path&) {
    throw ENotifyError(kMailUnavailableText);
}

} // namespace kurofel
