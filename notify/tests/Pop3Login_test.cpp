/*
 * Checks the POP-before-SMTP login against a ScriptedMailServer, which records each command it
 * receives in order. Entries and Position read that record, and Position gives -1 for an entry the
 * server never saw. The tests check that the POP3 session quits before the SMTP connection opens.
 * They check that a refused login or a silent server is logged instead of thrown. They also check
 * that the stored password reaches the server but shows up in no trace, log, settings file or
 * error text.
 */
#include "notify/Pop3Login.h"

#include "notify/tests/helpers/MailServerFixture.h"
#include "settings/PasswordStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kurofel {
namespace {

using test::Pop3Script;
using test::ScriptedMailServer;

// One sender and one recipient, enough for SMTP to reach MAIL FROM after the login.
const MailEnvelope kEnvelope{"me@example.jp", {"a@example.jp"}};
constexpr std::string_view kMessage = "Subject: t\r\n\r\nbody\r\n";

class Pop3LoginTest : public test::MailServerFixture {};

// Only the order of the two sessions in the server's record shows that the login ended first.
TEST_F(Pop3LoginTest, TheLogInEndsBeforeTheMailIsSent) {
    ScriptedMailServer server;
    UseServer(server);
    pop3.PopBeforeSMTP();
    smtp.Send(kEnvelope, kMessage);

    // Exactly one USER entry, so PopBeforeSMTP logs in once, as user "reader".
    EXPECT_EQ(Entries(server, "pop3 USER"), std::vector<std::string>{"pop3 USER reader"});
    const long quit = Position(server, "pop3 QUIT");
    // Position gives -1 when QUIT is missing, and the comparisons below would then pass for the
    // wrong reason.
    ASSERT_NE(quit, -1);
    EXPECT_LT(Position(server, "pop3 PASS"), quit);
    EXPECT_LT(quit, Position(server, "smtp connect"));
    EXPECT_NE(Position(server, "smtp MAIL FROM"), -1);
    // A finished exchange leaves no error-level entry in the log.
    EXPECT_EQ(LogText().find(" (C.ERROR)"), std::string::npos);
}

TEST_F(Pop3LoginTest, ARefusedLogInIsLoggedAndNotRaised) {
    ScriptedMailServer server({}, Pop3Script::RefusingLogIn());
    UseServer(server);
    // A refusal must not escape as an exception, so the SMTP send that follows can still run.
    EXPECT_NO_THROW(pop3.PopBeforeSMTP());
    EXPECT_NE(LogText().find("POP3サーバー接続失敗[-ERR [AUTH] Authentication failed]"),
              std::string::npos)
        << LogText();
}

TEST_F(Pop3LoginTest, AServerThatNeverAnswersIsLoggedAfterTheTimeOut) {
    ScriptedMailServer server({}, Pop3Script::SilentFrom("CONNECT"));
    // The second argument is the time-out setting as text; one second makes MailTimeoutMs give
    // 2000 ms, so the silent server ends the wait quickly.
    UseServer(server, "1");
    pop3.PopBeforeSMTP();
    EXPECT_NE(LogText().find("POP3サーバー接続失敗[Timeout]"), std::string::npos) << LogText();
}

TEST_F(Pop3LoginTest, ThePasswordFromTheStoreIsSentAndAppearsNowhereElse) {
    PasswordStore store(nullptr, folder / "pop3-password");
    setup.Load();
    // The password goes through the store and is read back by the loader below, so the test covers
    // the stored path and not a literal.
    SavePop3Password(setup, store, password);
    // The second callback always answers false, and log lines are written as errors.
    Pop3Login stored(
        setup, [&] { return LoadPop3Password(setup, store); }, [] { return false; },
        [this](std::string_view text) { log.WriteLog(text, true); });
    // Sharing the SMTP trace puts the POP3 exchange into the same text that is searched for the
    // password.
    stored.Trace = smtp.Trace;
    std::vector<std::string> shown;
    // Run once with an accepted login and once with a refused one, so both paths are checked for
    // leaks.
    for (const bool refused : {false, true}) {
        Pop3Script pop3Script;
        pop3Script.refuseLogin = refused;
        // DATA is answered with 554, so each Send throws and its error text can be searched too.
        ScriptedMailServer server(test::SmtpScript::AnsweringData("554 refused"), pop3Script);
        UseServer(server);
        stored.PopBeforeSMTP();
        try {
            smtp.Send(kEnvelope, kMessage);
        } catch (const EMailError& e) {
            shown.emplace_back(e.what());
        }
        // The server must receive the password in full; the masking applies only to what the
        // program writes itself.
        ASSERT_TRUE(server.HasEntry("pop3 PASS " + password));
    }
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(trace.find("> PASS ****"), std::string::npos) << trace;
    EXPECT_NE(LogText().find("POP3"), std::string::npos);
    for (const std::string& text :
         {trace, LogText(), folder.ReadFile("Kurofel.ini"), shown[0], shown[1]}) {
        // Each text the program produced, including the saved settings file, must lack the
        // password.
        EXPECT_EQ(text.find(password), std::string::npos) << text;
    }
}

} // namespace
} // namespace kurofel
