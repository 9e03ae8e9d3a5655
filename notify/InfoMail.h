// The sender of the notification mail and of the calendar files: recipients, the question
// before sending, POP before SMTP, the split into parts, and the transport the settings choose
// (the local mail system or the SMTP server).
#pragma once

#include "notify/MailMessage.h"
#include "notify/MailTransport.h"
#include "notify/NotifyChannel.h"

#include <functional>

namespace kurofel {

class MainData;

extern const char* const kNoRecipientText;
extern const char* const kAskSendMailText;
extern const char* const kMailFailedText;
extern const char* const kLocalMailAcceptedText;

class InfoMailSender : public MailSender {
public:
    // An automatic run (`autoMode`, also a second start's run in the open window) asks
    // nothing and shows no box.
    InfoMailSender(MainData& data, MailTransport& sendmail, MailTransport& smtp, PopLogin& pop);

    // Raise ENotifyError when nothing or not everything was sent, and on the user's cancel.
    void SendInfoMail(const std::vector<std::string>& mailBody,
                      const MailLinesSent& sent = {}) override;
    void SendFileByMail(const std::filesystem::path& file) override;

    // The Date and Message-ID of each message; tests fix them.
    std::function<MailStamp(std::string_view fromAddress)> Stamp = NewMailStamp;
    // The pause between the parts of a split mail, 5 s; tests shorten it, and
    // KUROFEL_MAIL_PART_PAUSE_MS shortens it for the programs they start.
    double partPauseSeconds;

private:
    // The checked recipients of `lines`; none shows the message and raises.
    std::vector<std::string> Recipients(const std::vector<std::string>& lines);
    // False when the user declined.
    bool Prepare();
    std::string Sender(const std::vector<std::string>& recipients);
    // To the envelope of the headers' sender and recipients.
    void Send(const MailHeaders& headers, const std::string& message);

    MainData& data_;
    MailTransport& sendmail_;
    MailTransport& smtp_;
    PopLogin& pop_;
};

} // namespace kurofel
