/*
 * Runs the sendmail transport and the mail component against small shell scripts that the fixture
 * writes into a temporary program folder and sets as the sendmail path. Each script records its
 * arguments and standard input as files for the test to read back. RunSendmail is checked directly
 * for its result codes and reason texts. SendmailTransport::Send is checked for turning failures
 * into EMailError, EMailCancelled or EMapiUnavailable. Time-outs and cancels are driven through
 * the message pump, and TEmail tests cover recipient checks, event order, attachment names and
 * handing a recipientless mail to a mail program.
 */
#include "notify/Email.h"

#include "common/Waits.h"
#include "database/MainState.h"
#include "settings/SetupConfig.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kurofel {
namespace {

// A sendmail that records its arguments and stdin in the program folder; `tail` runs after.
class SendmailTest : public ::testing::Test {
protected:
    // SetupConfig is built on the folder's path. This works because folder is declared before
    // setup.
    SendmailTest() : setup(folder.Path()) {}
    // Clearing the pump keeps a lambda that captures this test's locals from being called after
    // they are gone.
    ~SendmailTest() override { SetMessagePump({}); }

    std::filesystem::path Dir() const { return folder.Path(); }

    // The script's printf writes one argument per line, so arguments "-i -- a" are recorded as
    // "-i\n--\na\n". When readInput is false the script never reads stdin. The owner_all
    // permission makes the script executable.
    void FakeSendmail(const std::string& tail, bool readInput = true) {
        const std::filesystem::path script = Dir() / "sendmail";
        std::ofstream out(script);
        out << "#!/bin/sh\n"
            << "printf '%s\\n' \"$@\" > '" << (Dir() / "argv").string() << "'\n";
        if (readInput) {
            out << "cat > '" << (Dir() / "stdin").string() << "'\n";
        }
        out << tail << "\n";
        out.close();
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        // Pointing kSendmailPathKey at the script makes both SendmailPath and the transport run
        // it.
        setup.SetText(kSendmailPathKey, script.string());
    }
    // A sendmail that says it started and then blocks until the test ends it.
    void HangingSendmail() {
        // Reading from a FIFO that no process writes to blocks, so the script stays alive after
        // creating "started" until it is killed. An ASSERT in this void helper returns only from
        // the helper, not from the test.
        const std::filesystem::path fifo = Dir() / "fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        FakeSendmail("touch '" + (Dir() / "started").string() + "'\nread line < '" + fifo.string() +
                     "'");
    }
    std::string Read(const char* name) const { return folder.ReadFile(name); }

    test::TempProgramFolder folder;
    SetupConfig setup;
    MainState state;
};

// The message contains a line holding a lone dot and still has to reach stdin byte for byte. Only
// the recipients follow "--"; the sender does not appear on the command line.
TEST_F(SendmailTest, TheMessageGoesOnStdinWithTheRecipientsAfterDashDash) {
    FakeSendmail("exit 0");
    SendmailTransport transport(setup, state);
    const std::string message = "Subject: x\r\n\r\n.\r\nline\r\n";
    transport.Send({"me@example.jp", {"a@example.jp", "b@example.jp"}}, message);
    EXPECT_EQ(Read("argv"), "-i\n--\na@example.jp\nb@example.jp\n");
    EXPECT_EQ(Read("stdin"), message);
}

// The expected reason shows the exit code followed by both lines of error output, with the line
// break between them turned into a space. Exit code 67 is expected to map to
// kMapiUnknownRecipient.
TEST_F(SendmailTest, ANonZeroExitIsAnErrorWithTheExitCodeAndTheErrorOutput) {
    // It quits without reading a message larger than any pipe buffer.
    FakeSendmail("echo 'a@example.jp... User unknown' >&2\necho second line >&2\nexit 67", false);
    const std::string message(1 << 20, 'x');
    const SendmailOutcome outcome =
        RunSendmail(SendmailPath(setup), {"a@example.jp"}, message, 60, state.cancelRequested);
    EXPECT_EQ(outcome.result, kMapiUnknownRecipient);
    EXPECT_EQ(outcome.reason, "sendmailの終了コード 67: a@example.jp... User unknown second line");

    // Through the transport, the same failure surfaces as EMailError.
    SendmailTransport transport(setup, state);
    EXPECT_THROW(transport.Send({"me@example.jp", {"a@example.jp"}}, "x\r\n"), EMailError);
}

// TimeOut_Text of "1" gives a short time-out. The hanging script must produce EMailError with its
// fixed text, not EMailCancelled, and the time-out must leave cancelRequested false.
TEST_F(SendmailTest, AHangingSendmailIsEndedAtTheTimeOut) {
    HangingSendmail();
    setup.SetText("TimeOut_Text", "1");
    SendmailTransport transport(setup, state);
    try {
        transport.Send({"me@example.jp", {"a@example.jp"}}, "x\r\n");
        ADD_FAILURE() << "no time-out";
    } catch (const EMailCancelled&) {
        ADD_FAILURE() << "a time-out is no cancel";
    } catch (const EMailError& error) {
        EXPECT_STREQ(error.what(), "sendmailが時間内に終わらなかったので止めました");
    }
    EXPECT_FALSE(state.cancelRequested);
}

TEST_F(SendmailTest, AtTheTimeOutWhatTheSendmailStartedEndsWithIt) {
    const std::filesystem::path childFile = Dir() / "child";
    // The script writes the background child's pid to a ".tmp" file and then renames it. The
    // "child" file therefore appears only when complete, so stoi never reads a partial number.
    FakeSendmail("sleep 600 &\necho $! > '" + childFile.string() + ".tmp'\nmv '" +
                 childFile.string() + ".tmp' '" + childFile.string() + "'\nwait");
    setup.SetText("TimeOut_Text", "1");
    // The time-out is looked at only after the script has said which child it started.
    SetMessagePump([&] {
        while (!std::filesystem::exists(childFile)) {
            ::usleep(1000);
        }
    });
    SendmailTransport transport(setup, state);
    EXPECT_THROW(transport.Send({"me@example.jp", {"a@example.jp"}}, "x\r\n"), EMailError);
    // The pid read here belongs to the script's own child, not to the script. The test requires
    // that the time-out ends this child as well.
    const pid_t child = std::stoi(Read("child"));
    // Polling every millisecond for up to 60000 tries gives the child about a minute to disappear.
    for (int i = 0; i < 60000 && !test::ProcessHasEnded(child); ++i) {
        ::usleep(1000);
    }
    EXPECT_TRUE(test::ProcessHasEnded(child)) << "the script's child was left behind";
}

// None of these scripts reads the whole message, yet all of them exit 0. The cases cover a message
// small enough to sit unread in the pipe, one too large for it, and one where 10 of 100 bytes are
// read. Each must still give kMapiFailure with the same reason.
TEST_F(SendmailTest, ASendmailThatLeavesTheMessageUnreadHasFailedWhateverItsExitCode) {
    struct Case {
        const char* what;
        const char* script;
        std::size_t size;
    };
    const Case cases[] = {
        {"reads nothing of a short message", "exit 0", 100},
        {"reads nothing of a long message", "exit 0", 1 << 20},
        {"reads a part", "dd bs=1 count=10 of=/dev/null 2>/dev/null\nexit 0", 100},
    };
    for (const Case& c : cases) {
        FakeSendmail(c.script, false);
        const SendmailOutcome outcome =
            RunSendmail(SendmailPath(setup), {"a@example.jp"}, std::string(c.size, 'x'), 60,
                        state.cancelRequested);
        EXPECT_EQ(outcome.result, kMapiFailure) << c.what;
        EXPECT_EQ(outcome.reason, "sendmailがメールを最後まで読まずに終わりました") << c.what;
    }
    // Even with exit code 0, the transport reports this outcome as EMailError.
    FakeSendmail("exit 0", false);
    SendmailTransport transport(setup, state);
    EXPECT_THROW(transport.Send({"me@example.jp", {"a@example.jp"}}, "x\r\n"), EMailError);
}

// The pump sets the cancel flag only once the script has created "started", so the cancel hits a
// running child. Send must throw EMailCancelled and leave the flag set for the caller.
TEST_F(SendmailTest, TheUsersCancelEndsTheChildAndStaysSet) {
    HangingSendmail();
    const std::filesystem::path started = Dir() / "started";
    SetMessagePump([&] {
        if (std::filesystem::exists(started)) {
            state.cancelRequested = true;
        }
    });
    SendmailTransport transport(setup, state);
    EXPECT_THROW(transport.Send({"me@example.jp", {"a@example.jp"}}, "x\r\n"), EMailCancelled);
    EXPECT_TRUE(state.cancelRequested);
}

// A path that cannot be executed yields EMapiUnavailable with its fixed message. An empty setting
// falls back to /usr/sbin/sendmail.
TEST_F(SendmailTest, AProgramThatCannotRunIsUnavailable) {
    setup.SetText(kSendmailPathKey, (Dir() / "missing").string());
    SendmailTransport transport(setup, state);
    try {
        transport.Send({"me@example.jp", {"a@example.jp"}}, "x\r\n");
        ADD_FAILURE() << "sent";
    } catch (const EMapiUnavailable& error) {
        EXPECT_STREQ(error.what(), "MAPI services are not available on this system");
    }
    setup.SetText(kSendmailPathKey, "");
    EXPECT_EQ(SendmailPath(setup), std::filesystem::path("/usr/sbin/sendmail"));
}

// This test exercises one successful send that includes a rejected CC, and then one send that
// fails on a missing attachment. Both check the exact order in which the component's event
// callbacks fire.
TEST_F(SendmailTest, TheComponentSendsToItsCheckedRecipientsAndFiresItsEvents) {
    FakeSendmail("exit 0");
    const std::filesystem::path file = Dir() / "VeryLongFileName.vcs";
    std::ofstream(file) << "BEGIN:VCALENDAR\r\n";
    TEmail email(setup, state);
    std::vector<std::string> events;
    email.OnBeforeLogon = [&](TEmail&) { events.emplace_back("logon"); };
    email.OnBeforeSendMail = [&](TEmail&) { events.emplace_back("send"); };
    email.OnAfterSendMail = [&](TEmail&) { events.emplace_back("sent"); };
    email.OnAfterLogoff = [&](TEmail&) { events.emplace_back("logoff"); };
    email.OnMapiError = [&](TEmail&, int error) {
        events.push_back("error " + std::to_string(error));
    };
    // The brackets around the recipient are stripped, as the To header and argv show. The CC entry
    // is reported as error 14 through OnMapiError and left out, without stopping the send.
    email.Recipient = {"[a@example.jp]"};
    email.CC = {"not an address"};
    email.Bcc = {"c@example.jp"};
    email.Subject = "新刊";
    email.SetLongText("本文");
    email.Attachment = {file.string()};
    EXPECT_EQ(email.SendMail(), kMapiSuccess);
    EXPECT_EQ(events, (std::vector<std::string>{"logon", "error 14", "send", "sent", "logoff"}));
    EXPECT_EQ(Read("argv"), "-i\n--\na@example.jp\nc@example.jp\n");
    const std::string message = Read("stdin");
    EXPECT_NE(message.find("To: a@example.jp\r\n"), std::string::npos);
    // The Bcc address goes only on sendmail's command line, never into the message text.
    EXPECT_EQ(message.find("c@example.jp"), std::string::npos);
    // The attachment's 20-byte name is shortened to its last 12 bytes in the MIME filename.
    EXPECT_NE(message.find(" filename=\"FileName.vcs\""), std::string::npos);

    // With the attachment gone, error 11 follows error 14 and no send or sent event fires.
    // OnAfterLogoff still fires.
    events.clear();
    email.Attachment = {(Dir() / "gone.vcs").string()};
    EXPECT_EQ(email.SendMail(), kMapiAttachmentNotFound);
    EXPECT_EQ(events, (std::vector<std::string>{"logon", "error 14", "error 11", "logoff"}));
}

// With no recipients, SendMail returns kMapiUserAbort and passes subject and body to MailProgram
// as "--subject" and "--body" arguments. Neither OnAfterSendMail nor sendmail runs, which is why
// no "argv" file exists. The mailer writes through a ".tmp" file and a rename, so "mailer.argv"
// appears only once complete.
TEST_F(SendmailTest, WithoutRecipientsTheMailGoesToTheUsersMailProgramUnsent) {
    FakeSendmail("exit 0");
    const std::filesystem::path program = Dir() / "mailer";
    {
        std::ofstream out(program);
        out << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (Dir() / "mailer.tmp").string()
            << "'\nmv '" << (Dir() / "mailer.tmp").string() << "' '"
            << (Dir() / "mailer.argv").string() << "'\n";
    }
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    TEmail email(setup, state);
    bool sent = false;
    email.OnAfterSendMail = [&](TEmail&) { sent = true; };
    email.MailProgram = program.string();
    email.Subject = "S";
    email.Text = "T";
    EXPECT_EQ(email.SendMail(), kMapiUserAbort);
    EXPECT_FALSE(sent);
    EXPECT_FALSE(std::filesystem::exists(Dir() / "argv"));
    // The mail program runs on its own; wait for what it wrote.
    for (int i = 0; i < 6000 && !std::filesystem::exists(Dir() / "mailer.argv"); ++i) {
        WaitSeconds(0.01);
    }
    EXPECT_EQ(Read("mailer.argv"), "--subject\nS\n--body\nT\n");
}

// The ASCII cases keep the last 12 bytes of the name. "VeryLongFileName.vcs" (20 bytes) becomes
// "FileName.vcs", and "abc.defghijklmnop" becomes "efghijklmnop". "ab.........vcs" (14 bytes) cuts
// to ".........vcs", whose leading dots are then dropped, leaving "vcs".
TEST(ShortenAttachmentNameTest, LongNamesAreCutInBytes) {
    SetupConfig setup(std::filesystem::temp_directory_path());
    MainState state;
    TEmail email(setup, state);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"VeryLongFileName.vcs", "FileName.vcs"},
        {"本の発売予定.vcs", "発売予定.vcs"},
        {"abcdefgh.vcs", "abcdefgh.vcs"},
        {"abc.defghijklmnop", "efghijklmnop"},
        {"ab.........vcs", "vcs"},
    };
    for (const auto& [name, shortened] : cases) {
        EXPECT_EQ(email.ShortenAttachmentName(name), shortened) << name;
    }
    EXPECT_STREQ(TEmail::Version(), "2.09.02");
}

} // namespace
} // namespace kurofel
