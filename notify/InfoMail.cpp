/*
 * Sends the information mail and files by mail. Each send first resolves the checked recipients
 * and throws when none are left. Prepare then asks for confirmation in manual runs and logs in to
 * POP when that is set. After that the sender address is chosen, the message composed, and the
 * mail handed to either the local sendmail transport or SMTP according to the settings.
 * SendInfoMail splits a long body into numbered parts, pausing between them and reporting each
 * sent part through the callback.
 */
#include "notify/InfoMail.h"

#include "common/Waits.h"
#include "database/MainData.h"
#include "notify/MailSplit.h"
#include "platform/cp932.h"

namespace kurofel {

const char* const kNoRecipientText = "メールのあて先を指定してからやり直してください.";
const char* const kAskSendMailText = "メールを送信しますか";
const char* const kMailFailedText = "メール送信失敗: ";
const char* const kLocalMailAcceptedText = "メールをこのコンピュータのメールシステムに渡しました";

namespace {

constexpr const char* kUnreadableFileText = "ファイルを読めません: ";

} // namespace

InfoMailSender::InfoMailSender(MainData& data, MailTransport& sendmail, MailTransport& smtp,
                               PopLogin& pop)
    : partPauseSeconds(PauseMs("KUROFEL_MAIL_PART_PAUSE_MS", 5000) / 1000.0), data_(data),
      sendmail_(sendmail), smtp_(smtp), pop_(pop) {}

std::vector<std::string> InfoMailSender::Recipients(const std::vector<std::string>& lines) {
    std::vector<std::string> recipients =
        CheckedRecipients(lines, [this](std::string_view line) { data_.LogError(line); });
    // The message box appears only in manual runs; the status line and the thrown ENotifyError
    // apply to every run.
    if (recipients.empty()) {
        if (!data_.state.autoMode) {
            data_.ui.ShowMessage(kNoRecipientText);
        }
        data_.ShowStatus(kNoRecipientText);
        throw ENotifyError(kNoRecipientText);
    }
    return recipients;
}

bool InfoMailSender::Prepare() {
    if (!data_.state.autoMode && data_.setup.Checked("QonConnect_Checked") &&
        !data_.ui.AskYesNo(kAskSendMailText)) {
        return false;
    }
    // This login happens whichever transport Send picks later.
    if (data_.setup.Checked("UsePOPBeforeSMTP_Checked")) {
        pop_.PopBeforeSMTP();
    }
    return true;
}

std::string InfoMailSender::Sender(const std::vector<std::string>& recipients) {
    const std::vector<std::string> from =
        CheckedRecipients({data_.setup.Text("MailFrom_Text")},
                          [this](std::string_view line) { data_.LogError(line); });
    // An invalid or empty sender setting falls back to the first recipient, and Recipients has
    // already ensured there is one.
    return from.empty() ? recipients.front() : from.front();
}

void InfoMailSender::Send(const MailHeaders& headers, const std::string& message) {
    const bool local = data_.setup.Checked("UseMAPI_Checked");
    const MailEnvelope envelope{headers.from, headers.to};
    // The transport's EMailError is rethrown as ENotifyError with the failure prefix, so callers
    // handle only one error type.
    try {
        (local ? sendmail_ : smtp_).Send(envelope, message);
    } catch (const EMailError& error) {
        throw ENotifyError(kMailFailedText + std::string(error.what()));
    }
    if (local) {
        // Only the local path reports acceptance, since sendmail has just taken the mail into this
        // computer's mail system.
        data_.ShowStatus(kLocalMailAcceptedText);
    }
}

void InfoMailSender::SendInfoMail(const std::vector<std::string>& mailBody,
                                  const MailLinesSent& sent) {
    const std::vector<std::string> recipients = Recipients(data_.setup.MailTo());
    // Recipients are checked before Prepare, so a run without recipients never asks the user or
    // logs in to POP.
    if (!Prepare()) {
        return;
    }
    const std::string from = Sender(recipients);
    const std::vector<MailPart> parts = SplitMailBody(mailBody, data_.setup.MailSizeBytes());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Pauses only between parts, never before the first one.
        if (i > 0) {
            WaitSeconds(partPauseSeconds);
        }
        MailHeaders headers;
        headers.from = from;
        headers.to = recipients;
        headers.subject = InfoMailSubject(data_.state.LastRunDate, parts[i].number);
        headers.stamp = Stamp(from);
        Send(headers, ComposeMail(headers, parts[i].lines));
        // Runs after each part has been handed over. A throw from Send stops the loop, so later
        // parts are neither sent nor reported.
        if (sent) {
            sent(parts[i].sourceEnd);
        }
    }
}

void InfoMailSender::SendFileByMail(const std::filesystem::path& file) {
    const std::vector<std::string> recipients = Recipients(data_.setup.vCalMailTo());
    if (!Prepare()) {
        return;
    }
    const std::string name = cp932::FromUtf8(file.filename().string());
    std::optional<std::string> bytes = ReadAttachmentFile(file);
    if (!bytes) {
        throw ENotifyError(kMailFailedText + std::string(kUnreadableFileText) + name);
    }
    MailHeaders headers;
    headers.from = Sender(recipients);
    headers.to = recipients;
    headers.subject = InfoMailSubject(data_.state.LastRunDate, 0);
    headers.stamp = Stamp(headers.from);
    // The body holds only the file name, and the file itself goes as an attachment under that
    // name.
    Send(headers, ComposeMail(headers, {name}, {{name, std::move(*bytes)}}));
}

} // namespace kurofel
