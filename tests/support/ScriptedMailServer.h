// An SMTP and a POP3 server on 127.0.0.1 for the mail tests, each answering by a script
// (refused recipients, a refused message, a refused log-in, a server that falls silent) and
// both writing one journal, so that a test sees what was said in which order.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kurofel::test {

struct SmtpScript {
    bool offerStartTls = false;
    // Addresses (without the angle brackets) refused at RCPT TO with a 550 reply, and those
    // refused for now with a 450 reply.
    std::set<std::string> refusedRecipients;
    std::set<std::string> deferredRecipients;
    // The reply to DATA; anything but a 354 refuses the message.
    std::string dataReply = "354 Send the message";
    // When not -1: once the server holds this many messages, DATA is refused with a 554 reply.
    int acceptedMessages = -1;
    // From this command on (its verb, e.g. "EHLO") nothing is answered; "CONNECT" sends no
    // greeting at all.
    std::string silentFrom;

    static SmtpScript WithStartTls();
    static SmtpScript Refusing(std::set<std::string> recipients);
    static SmtpScript Deferring(std::set<std::string> recipients);
    static SmtpScript AnsweringData(std::string reply);
    static SmtpScript SilentFrom(std::string verb);
    static SmtpScript AcceptingOnly(int messages);
};

struct Pop3Script {
    // PASS gets -ERR.
    bool refuseLogin = false;
    std::string silentFrom;

    static Pop3Script RefusingLogIn();
    static Pop3Script SilentFrom(std::string verb);
};

class ScriptedMailServer {
public:
    explicit ScriptedMailServer(SmtpScript smtp = {}, Pop3Script pop3 = {});
    // Drops every connection and waits for the server's threads.
    ~ScriptedMailServer();
    ScriptedMailServer(const ScriptedMailServer&) = delete;
    ScriptedMailServer& operator=(const ScriptedMailServer&) = delete;

    int SmtpPort() const { return smtp_.port; }
    // The SMTP connections from now on follow `script`.
    void SetSmtpScript(SmtpScript script);
    int Pop3Port() const { return pop3_.port; }

    // What both servers saw, in order: "smtp connect" when the greeting was sent, then
    // "smtp " and each command line as received ("smtp MAIL FROM:<a@b>"), "smtp message"
    // after a whole message; the same with "pop3 ".
    std::vector<std::string> Journal() const;
    // Each message as it came between the DATA reply and the final "." line, still
    // dot-stuffed.
    std::vector<std::string> Messages() const;
    // Waits until some journal entry starts with `prefix`; false after timeoutMs.
    bool WaitForEntry(std::string_view prefix, int timeoutMs = 30000) const;
    bool HasEntry(std::string_view prefix) const;

private:
    struct Listener {
        int fd = -1;
        int port = 0;
        std::thread thread;
    };
    class Connection;
    struct Reply {
        std::string text;
        // The connection ends once the text is sent.
        bool close = false;
    };
    using Answer = std::function<Reply(const std::string& verb, const std::string& line)>;

    void Listen(Listener& listener);
    void AcceptLoop(Listener& listener, void (ScriptedMailServer::*serve)(Connection&));
    // The greeting, the journal and the silence of both servers around `answer`.
    void Converse(Connection& c, std::string_view name, std::string_view greeting,
                  const std::string& silentFrom, const Answer& answer);
    void ServeSmtp(Connection& c);
    Reply ReceiveMessage(Connection& c, const SmtpScript& script);
    void ServePop3(Connection& c);
    void Record(std::string entry);
    bool Stopping() const;

    SmtpScript smtpScript_;
    Pop3Script pop3Script_;
    Listener smtp_;
    Listener pop3_;
    int wakeFds_[2] = {-1, -1};

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::vector<std::string> journal_;
    std::vector<std::string> messages_;
};

} // namespace kurofel::test
