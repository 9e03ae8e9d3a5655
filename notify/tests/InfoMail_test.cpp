/*
 * Tests how InfoMailSender turns a collected mail text into sent mail. The fixture sets the run
 * state and setup values. It then builds a sender over three stub transports that all append their
 * names to one shared journal, so a test can read which transport ran and in what order. Each
 * sender gets a fixed stamp and no pause between parts, which makes the message text predictable
 * and keeps split sends from waiting. The tests cover recipient checks, refusals and the question
 * box, POP before SMTP, split mails, progress reports, failures and file mails.
 */
#include "notify/InfoMail.h"

#include "database/tests/MainDataFixture.h"
#include "notify/tests/helpers/StubMail.h"

#include <gtest/gtest.h>

#include <fstream>

#include <string>
#include <vector>

namespace kurofel {
namespace {

using test::StubPop;
using test::StubTransport;

class InfoMailTest : public test::MainDataTest {
protected:
    InfoMailTest() {
        // Logging is switched on so each test can read what the sender logged through LogText.
        log.SetActive(true);
        state.LastRunDate = EncodeDate(2005, 3, 8);
        // Two valid recipients by default, and the question before sending is switched off, so a
        // send goes through unless a test changes one of these.
        setup.SetLines("MailTo_Lines", {"a@example.jp", "b@example.jp"});
        setup.SetChecked("QonConnect_Checked", false);
    }
    // A fresh sender over the same stubs on each call, so the journal, envelopes and messages of
    // several sends in one test accumulate; autoMode is set before the sender is built.
    InfoMailSender Sender(bool automatic = false) {
        state.autoMode = automatic;
        InfoMailSender sender(data, sendmail, smtp, pop);
        // A fixed Date and Message-ID make the header text the same on every run.
        sender.Stamp = [](std::string_view) {
            return MailStamp{"Tue, 08 Mar 2005 09:00:00 +0900", "<1@example.jp>"};
        };
        // With zero the sender waits nothing between the parts of a split mail.
        sender.partPauseSeconds = 0;
        return sender;
    }
    std::string LogText() const { return folder.ReadFile("Kurofel.log"); }

    // Shared by all three stubs: its entries list the transports in the order they were used.
    std::vector<std::string> journal;
    StubTransport sendmail{"sendmail", journal};
    StubTransport smtp{"smtp", journal};
    StubPop pop{journal};
};

// The malformed line is left out and logged, the padded one is trimmed, and the envelope sender is
// the first valid recipient rather than MailFrom_Text.
TEST_F(InfoMailTest, TheMailGoesToTheCheckedRecipientsFromTheFirstOne) {
    setup.SetLines("MailTo_Lines", {"a@example.jp", "bad, line", " b@example.jp "});
    setup.SetText("MailFrom_Text", "Me <me@example.jp>");
    Sender().SendInfoMail({"本", "end>", "次", "end>"});
    EXPECT_EQ(journal, (std::vector<std::string>{"smtp"}));
    ASSERT_EQ(smtp.envelopes.size(), 1u);
    EXPECT_EQ(smtp.envelopes[0].from, "a@example.jp");
    EXPECT_EQ(smtp.envelopes[0].recipients,
              (std::vector<std::string>{"a@example.jp", "b@example.jp"}));
    EXPECT_NE(smtp.messages[0].find("From: \"Kurofel\" <a@example.jp>\r\n"
                                    "To: a@example.jp, b@example.jp\r\n"),
              std::string::npos);
    // The subject ends right after the encoded word: an unsplit mail has part number 0, which adds
    // no number.
    EXPECT_NE(smtp.messages[0].find("?=\r\n"), std::string::npos);
    const std::string log = LogText();
    EXPECT_NE(log.find("bad, line"), std::string::npos);
    // MailFrom_Text may show in the log only once: the second search starts one past the first
    // hit.
    const std::size_t from = log.find("Me <me@example.jp>");
    ASSERT_NE(from, std::string::npos);
    EXPECT_EQ(log.find("Me <me@example.jp>", from + 1), std::string::npos);
}

TEST_F(InfoMailTest, WithoutRecipientsNothingIsSentAndOnlyAManualRunShowsABox) {
    // A bracketed address is not accepted as a recipient, so the list holds no address.
    setup.SetLines("MailTo_Lines", {"<x>"});
    // Both modes throw and set the same status; only the manual run shows a message box.
    for (const bool automatic : {false, true}) {
        window.messages.clear();
        EXPECT_THROW(Sender(automatic).SendInfoMail({"x", "end>"}), ENotifyError);
        EXPECT_EQ(window.messages.size(), automatic ? 0u : 1u);
        EXPECT_EQ(state.StatusText(), kNoRecipientText);
    }
    EXPECT_TRUE(journal.empty());
}

TEST_F(InfoMailTest, TheQuestionIsAskedOnlyOutsideAnAutomaticRunAndNoSendsNothing) {
    setup.SetChecked("QonConnect_Checked", true);
    // The user answers no to the one question asked.
    window.answers = {false};
    Sender().SendInfoMail({"x"});
    EXPECT_EQ(window.questions, (std::vector<std::string>{kAskSendMailText}));
    EXPECT_TRUE(journal.empty());
    // The automatic run sends without asking, so the question count stays at 1.
    Sender(true).SendInfoMail({"x"});
    EXPECT_EQ(window.questions.size(), 1u);
    EXPECT_EQ(journal, (std::vector<std::string>{"smtp"}));
}

// With both boxes ticked, the journal shows POP first, then the local mail system, and this path
// takes MailFrom_Text as the envelope sender.
TEST_F(InfoMailTest, PopBeforeSmtpRunsFirstAlsoForTheLocalMailSystem) {
    setup.SetChecked("UsePOPBeforeSMTP_Checked", true);
    setup.SetChecked("UseMAPI_Checked", true);
    setup.SetText("MailFrom_Text", "me@example.jp");
    Sender().SendInfoMail({"x"});
    EXPECT_EQ(journal, (std::vector<std::string>{"pop", "sendmail"}));
    EXPECT_EQ(sendmail.envelopes[0].from, "me@example.jp");
    EXPECT_EQ(state.StatusText(), kLocalMailAcceptedText);
}

// With a 20-byte limit the four six-letter books go two to a part; the markers are dropped and
// each subject carries its part number.
TEST_F(InfoMailTest, ASplitMailGoesInNumberedParts) {
    setup.SetText("MailSize_Text", "20");
    Sender().SendInfoMail({"aaaaaa", "end>", "bbbbbb", "end>", "cccccc", "end>", "dddddd", "end>"});
    ASSERT_EQ(smtp.messages.size(), 2u);
    EXPECT_NE(smtp.messages[0].find("?= 1\r\n"), std::string::npos);
    EXPECT_NE(smtp.messages[0].find("\r\n\r\naaaaaa\r\nbbbbbb\r\n"), std::string::npos);
    EXPECT_NE(smtp.messages[1].find("?= 2\r\n"), std::string::npos);
    EXPECT_NE(smtp.messages[1].find("\r\n\r\ncccccc\r\ndddddd\r\n"), std::string::npos);
}

TEST_F(InfoMailTest, EachSentPartSaysHowMuchOfTheMailTextHasGone) {
    const std::vector<std::string> body = {"aaaaaa", "end>", "bbbbbb", "end>",
                                           "cccccc", "end>", "dddddd", "end>"};
    std::vector<std::size_t> sent;
    // Collects each progress report: the running count of source lines, markers included, covered
    // by the parts sent so far.
    const auto told = [&sent](std::size_t lines) { sent.push_back(lines); };
    setup.SetText("MailSize_Text", "20");
    // The stub accepts one message and then fails, so only the first part's four lines are
    // reported.
    smtp.failure = "554 no more";
    smtp.acceptedMessages = 1;
    EXPECT_THROW(Sender().SendInfoMail(body, told), ENotifyError);
    EXPECT_EQ(sent, std::vector<std::size_t>{4});

    smtp.failure.clear();
    sent.clear();
    Sender().SendInfoMail(body, told);
    EXPECT_EQ(sent, (std::vector<std::size_t>{4, 8}));

    // A size of 0 sends one unsplit mail covering all eight lines.
    setup.SetText("MailSize_Text", "0");
    sent.clear();
    Sender().SendInfoMail(body, told);
    EXPECT_EQ(sent, std::vector<std::size_t>{8});
}

TEST_F(InfoMailTest, AFailedOrCancelledSendRaisesAndLeavesTheCancelFlag) {
    smtp.failure = "550 no";
    try {
        Sender().SendInfoMail({"x"});
        ADD_FAILURE() << "no error";
    } catch (const ENotifyError& error) {
        // The error text is kMailFailedText followed by the server's reply.
        EXPECT_EQ(std::string(error.what()), std::string(kMailFailedText) + "550 no");
    }
    smtp.failure.clear();
    smtp.cancel = true;
    // A cancelled send throws, and the request flag stays set for the caller to see.
    state.cancelRequested = true;
    EXPECT_THROW(Sender().SendInfoMail({"x"}), ENotifyError);
    EXPECT_TRUE(state.cancelRequested);
}

// A file goes to the vCalMailTo_Lines recipients, and state.MailBody is left as it was.
TEST_F(InfoMailTest, AFileGoesToTheCalendarRecipientsAndTheRunsMailStays) {
    setup.SetLines("vCalMailTo_Lines", {"cal@example.jp"});
    state.MailBody = {"collected", "end>"};
    const std::filesystem::path file = folder.Path() / "kurofel.ics";
    std::ofstream(file) << "BEGIN:VCALENDAR\r\n";
    Sender().SendFileByMail(file);
    EXPECT_EQ(state.MailBody, (std::vector<std::string>{"collected", "end>"}));
    ASSERT_EQ(smtp.envelopes.size(), 1u);
    EXPECT_EQ(smtp.envelopes[0].recipients, (std::vector<std::string>{"cal@example.jp"}));
    // The attachment's name appears in RFC 2231 parameter form.
    EXPECT_NE(smtp.messages[0].find("filename*0*=ISO-2022-JP''kurofel.ics;"), std::string::npos);
    // A file that does not exist makes the send throw.
    EXPECT_THROW(Sender().SendFileByMail(folder.Path() / "gone.ics"), ENotifyError);
}

} // namespace
} // namespace kurofel
