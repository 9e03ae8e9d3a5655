/*
 * Tests SMTP sending against a ScriptedMailServer that follows an SmtpScript and records each
 * command and delivered message. Covered here are the command order and dot-stuffing, and the
 * split between recipients refused for good (550, logged, the others still served) and for now
 * (450, the whole mail fails). Also covered are server replies and time-outs turned into
 * EMailError, a user cancel raised as EMailCancelled, a failed STARTTLS, and host names checked by
 * MailServerUrl before any connection. The last tests cover how an unusable time-out setting falls
 * back to 60 seconds and how MailTimeoutMs turns seconds into a wait.
 */
#include "notify/SmtpTransport.h"

#include "notify/tests/helpers/MailServerFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kurofel {
namespace {

using test::ScriptedMailServer;
using test::SmtpScript;

// Two recipients, so one can be refused while the other still gets the mail.
const MailEnvelope kTwoRecipients{"me@example.jp", {"a@example.jp", "b@example.jp"}};
// Holds a line that is only "." and a line that starts with ".", both of which must be doubled on
// the wire.
constexpr std::string_view kMessage = "Subject: t\r\n\r\nfirst\r\n.\r\n.dot\r\nlast\r\n";

class SmtpTransportTest : public test::MailServerFixture {};

TEST_F(SmtpTransportTest, SendsTheEnvelopeAndTheDotStuffedMessageThenQuits) {
    ScriptedMailServer server;
    UseServer(server);
    smtp.Send(kTwoRecipients, kMessage);

    // Waits until QUIT is recorded before reading the whole record.
    ASSERT_TRUE(server.WaitForEntry("smtp QUIT"));
    // The exact order: greeting as Kurofel, then the envelope with one RCPT TO for each recipient,
    // then DATA, the message and QUIT.
    EXPECT_EQ(Entries(server, "smtp "),
              (std::vector<std::string>{
                  "smtp connect", "smtp EHLO Kurofel", "smtp MAIL FROM:<me@example.jp>",
                  "smtp RCPT TO:<a@example.jp>", "smtp RCPT TO:<b@example.jp>", "smtp DATA",
                  "smtp message", "smtp QUIT"}));
    // Each line starting with "." gains a second one, so ".dot" arrives as "..dot".
    EXPECT_EQ(server.Messages(),
              std::vector<std::string>{"Subject: t\r\n\r\nfirst\r\n..\r\n..dot\r\nlast\r\n"});
}

TEST_F(SmtpTransportTest, ARefusedRecipientIsLoggedAndTheOthersGetTheMail) {
    ScriptedMailServer server(SmtpScript::Refusing({"b@example.jp"}));
    UseServer(server);
    smtp.Send(kTwoRecipients, kMessage);

    // The refusal of b does not stop delivery to a.
    EXPECT_EQ(server.Messages().size(), 1u);
    const std::string logged = LogText();
    EXPECT_NE(logged.find("[b@example.jp] 550 5.1.1 <b@example.jp>"), std::string::npos) << logged;
    // An accepted recipient is not logged.
    EXPECT_EQ(logged.find("a@example.jp"), std::string::npos);
}

// Refused for good, each has its log line; refused for now, the failed mail's error (which
// the notification logs) names each.
TEST_F(SmtpTransportTest, WhenEveryRecipientIsRefusedEachOfThemIsNamed) {
    const std::set<std::string> both = {"a@example.jp", "b@example.jp"};
    // The same two recipients are refused for good (550) and then for now (450).
    for (const auto& [script, code] : {std::pair(SmtpScript::Refusing(both), "550"),
                                       std::pair(SmtpScript::Deferring(both), "450")}) {
        SCOPED_TRACE(code);
        ScriptedMailServer server(script);
        UseServer(server);
        std::string error;
        try {
            smtp.Send(kTwoRecipients, kMessage);
        } catch (const EMailError& e) {
            error = e.what();
        }
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(server.Messages().empty());
        // Joined so that each name counts wherever it was reported.
        const std::string told = LogText() + error;
        for (const std::string& address : both) {
            // Each refusal is reported as "[address] code " followed by the server's text.
            const std::string named = "[" + address + "] " + code + " ";
            EXPECT_NE(told.find(named), std::string::npos) << told << trace;
        }
    }
}

TEST_F(SmtpTransportTest, ARecipientRefusedForNowFailsTheMailBeforeAnybodyGetsIt) {
    ScriptedMailServer server(SmtpScript::Deferring({"b@example.jp"}));
    UseServer(server);
    try {
        smtp.Send(kTwoRecipients, kMessage);
        // Reaching this line means Send returned without an error.
        ADD_FAILURE() << "sent";
    } catch (const EMailCancelled&) {
        // Caught before EMailError, so a cancel cannot pass as the expected failure.
        ADD_FAILURE() << "no cancel";
    } catch (const EMailError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "メールのあて先が一時的に受け付けられませんでした[b@example.jp] 450 4.2.1 "
                  "<b@example.jp>: Mailbox busy, try later");
    }
    // The message was cut off before its end, so a@example.jp has nothing either.
    EXPECT_TRUE(server.Messages().empty()) << trace;
    // A refusal for now is not written to the log.
    EXPECT_EQ(LogText().find("b@example.jp"), std::string::npos) << "it is no refusal for good";
}

// Each case: the script, and the start of the error the mail fails with.
struct Refusal {
    // How the scripted server answers.
    SmtpScript script;
    // The time-out setting as text; the silent cases use "1" so they end in about two seconds.
    std::string timeOut;
    // The text the error must begin with.
    std::string reason;
};

TEST_F(SmtpTransportTest, AMailTheServerDoesNotTakeFailsWithItsReply) {
    // When both recipients are refused for good, the error begins with b's reply. A DATA refusal
    // gives the server's reply, and silence after the connection or after MAIL gives "Timeout".
    const std::vector<Refusal> cases = {
        {SmtpScript::Refusing({"a@example.jp", "b@example.jp"}), "60", "550 5.1.1 <b@example.jp>"},
        {SmtpScript::AnsweringData("554 5.7.1 Message refused"), "60", "554 5.7.1 Message refused"},
        {SmtpScript::SilentFrom("CONNECT"), "1", "Timeout"},
        {SmtpScript::SilentFrom("MAIL"), "1", "Timeout"},
    };
    for (const Refusal& c : cases) {
        ScriptedMailServer server(c.script);
        UseServer(server, c.timeOut);
        std::optional<std::string> reason;
        try {
            smtp.Send(kTwoRecipients, kMessage);
        } catch (const EMailCancelled&) {
            reason = "cancelled";
        } catch (const EMailError& e) {
            reason = e.what();
        }
        ASSERT_TRUE(reason.has_value()) << c.reason;
        EXPECT_TRUE(reason->starts_with(c.reason)) << *reason;
        // None of these failures may leave a delivered message.
        EXPECT_TRUE(server.Messages().empty()) << c.reason;
    }
}

TEST_F(SmtpTransportTest, TheUsersCancelEndsAWaitForTheServer) {
    ScriptedMailServer server(SmtpScript::SilentFrom("EHLO"));
    // A time-out of "0" falls back to the 60-second default, so the wait can only end quickly
    // through the cancel.
    UseServer(server, "0");
    // The message pump sets the cancel flag once EHLO has reached the server; the server then
    // stays silent, and Send must notice the flag while it waits.
    SetMessagePump([&] { cancel = cancel || server.HasEntry("smtp EHLO"); });

    EXPECT_THROW(smtp.Send(kTwoRecipients, kMessage), EMailCancelled);
    // MAIL is never sent after the cancel.
    EXPECT_EQ(Position(server, "smtp MAIL"), -1);
}

TEST_F(SmtpTransportTest, OfferedStartTlsIsTakenAndNothingGoesInTheClearWhenItFails) {
    ScriptedMailServer server(SmtpScript::WithStartTls());
    UseServer(server);

    // STARTTLS against this scripted server fails, and Send must throw instead of going on
    // unencrypted.
    EXPECT_THROW(smtp.Send(kTwoRecipients, kMessage), EMailError);
    EXPECT_TRUE(server.HasEntry("smtp STARTTLS"));
    EXPECT_EQ(Position(server, "smtp MAIL"), -1);
}

TEST_F(SmtpTransportTest, AHostThatWouldChangeTheUrlIsRefusedBeforeAnyConnection) {
    ScriptedMailServer server;
    // An empty host, a path, user information and a space all make the URL mean something else.
    for (const char* host : {"", "127.0.0.1/x", "me@127.0.0.1", "127.0.0.1 x"}) {
        UseServer(server);
        setup.SetText("SmtpServer_Text", host);
        EXPECT_THROW(smtp.Send(kTwoRecipients, kMessage), EMailError) << host;
    }
    // The host is rejected before any socket opens, so no connection is recorded for any of the
    // four.
    EXPECT_EQ(Position(server, "smtp connect"), -1);
}

TEST(MailServerUrlTest, BuildsTheUrlOnlyFromAPlainHostName) {
    struct Case {
        std::string_view host;
        std::optional<std::string> url;
    };
    // Spaces and tabs around the host are trimmed, and a bare IPv6 address gains brackets. A port,
    // a path, a query, a control character, a zone suffix, user information or text after the
    // closing bracket gives nullopt.
    const std::vector<Case> cases = {
        {"mail.example.jp", "smtp://mail.example.jp:25/Kurofel"},
        {" mail.example.jp\t", "smtp://mail.example.jp:25/Kurofel"},
        {"::1", "smtp://[::1]:25/Kurofel"},
        {"[2001:db8::1]", "smtp://[2001:db8::1]:25/Kurofel"},
        {"", std::nullopt},
        {"mail.example.jp/evil", std::nullopt},
        {"user@mail.example.jp", std::nullopt},
        {"mail example.jp", std::nullopt},
        {"mail\x01.example.jp", std::nullopt},
        {"mail.example.jp:2525", std::nullopt},
        {"mail.example.jp?x", std::nullopt},
        {"[::1]x", std::nullopt},
        {"::1%eth0", std::nullopt},
    };
    for (const Case& c : cases) {
        // Arguments are scheme, host, port and path, in that order.
        EXPECT_EQ(MailServerUrl("smtp", c.host, 25, "Kurofel"), c.url) << c.host;
    }
}

TEST_F(SmtpTransportTest, ATimeOutTheSettingsCannotUseIsTheDefaultWithAWarning) {
    SettingsReport report;
    report.SetWriter([this](std::string_view line, bool isError) {
        log.WriteLog(line, isError);
        return true;
    });
    setup.SetReport(&report);
    std::vector<int> seconds;
    // The default's minute shortened to a moment; what counts is what it was asked for.
    const auto shortened = [&seconds](int timeOutSeconds) {
        seconds.push_back(timeOutSeconds);
        return 200L;
    };
    smtp.TimeoutMs = shortened;
    pop3.TimeoutMs = shortened;
    ScriptedMailServer server(SmtpScript::SilentFrom("CONNECT"),
                              test::Pop3Script::SilentFrom("CONNECT"));
    // A time-out of "0" cannot be used, so both transports must ask for the 60-second default and
    // the settings report must warn.
    UseServer(server, "0");

    try {
        smtp.Send(kTwoRecipients, kMessage);
        ADD_FAILURE() << "sent";
    } catch (const EMailError& error) {
        // The silent server ends the SMTP send with a bare "Timeout".
        EXPECT_STREQ(error.what(), "Timeout");
    }
    // The POP3 login logs its time-out instead of throwing.
    pop3.PopBeforeSMTP();
    // One request from each transport, each with the default 60 seconds.
    EXPECT_EQ(seconds, (std::vector<int>{60, 60}));
    const std::string logged = LogText();
    // The warning names the settings section, the key and the value that could not be used.
    EXPECT_NE(logged.find("[TSetup] TimeOut_Text=0 "), std::string::npos) << logged;
    EXPECT_NE(logged.find("POP3サーバー接続失敗[Timeout]"), std::string::npos) << logged;
}

// The wait counts two-second steps until the count exceeds half the setting. 5 seconds gives 3
// steps, or 6000 ms, and 60 seconds gives 31 steps, or 62000 ms. Zero and negative settings act as
// 60.
TEST(MailTimeoutTest, CountsTwoSecondStepsUntilMoreThanHalfTheSettingHasPassed) {
    const std::vector<std::pair<int, long>> cases = {
        {60, 62000}, {5, 6000}, {1, 2000}, {4, 6000}, {0, 62000}, {-3, 62000},
    };
    for (const auto& [seconds, ms] : cases) {
        EXPECT_EQ(MailTimeoutMs(seconds), ms) << seconds;
    }
}

} // namespace
} // namespace kurofel
