/*
 * A fake SMTP and POP3 server on two loopback ports, each with one accept thread that serves its
 * connections one after another. Converse reads each line, records it in the journal and asks a
 * per-protocol answer function for the reply; SmtpScript and Pop3Script shape those replies with
 * refusals, deferrals, silence from some verb on, or a limit on messages. The mutex guards the
 * scripts, the journal and the stored messages, and Record wakes WaitForEntry through changed_.
 * Stopping writes one byte to a wake pipe that nothing reads, so the pipe stays readable and ends
 * every poll, in the accept loops and in any connection wait.
 */
#include "tests/support/ScriptedMailServer.h"

#include "platform/Fd.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kurofel::test {

// One accepted socket read line by line; every wait also ends when the server stops.
class ScriptedMailServer::Connection {
public:
    // Owns fd and closes it. wakeFd is the read end of the server's wake pipe, polled beside the
    // socket.
    Connection(int fd, int wakeFd) : fd_(fd), wakeFd_(wakeFd) {}
    ~Connection() { ::close(fd_); }

    // The next line without its CRLF; false when the peer closed or the server stops.
    bool ReadLine(std::string& line) {
        for (;;) {
            const std::size_t end = buffer_.find("\r\n");
            if (end != std::string::npos) {
                line = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                return true;
            }
            // A buffer of over 1 MiB (1 << 20 bytes) with no CRLF in it ends the reading, so a
            // peer that never sends a line end cannot grow it without limit.
            if (buffer_.size() > 1 << 20 || !Fill()) {
                return false;
            }
        }
    }

    bool Send(std::string_view text) { return SendAll(fd_, text) == 0; }

    // Reads and forgets until the peer closes or the server stops.
    void Drain() {
        // Each block that Fill got is forgotten at once. The loop ends on close, on an error or on
        // the wake pipe.
        while (Fill()) {
            buffer_.clear();
        }
    }

private:
    bool Fill() {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        for (;;) {
            // A blocking poll on both the socket and the wake pipe. EINTR retries; any other error
            // gives up.
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            // The wake pipe is checked before the socket, so once the server stops, data still
            // waiting on the socket is not read.
            if (fds[1].revents != 0) {
                return false;
            }
            char block[4096];
            // There is one recv per Fill. A result of 0 (the peer closed) or an error other than
            // EINTR ends the connection.
            const ssize_t got = ::recv(fd_, block, sizeof block, 0);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return false;
            }
            buffer_.append(block, static_cast<std::size_t>(got));
            return true;
        }
    }

    int fd_;
    int wakeFd_;
    std::string buffer_;
};

namespace {

std::string Verb(std::string_view line) {
    // The first word, upper-cased in ASCII, so that "ehlo host" and "EHLO host" both give "EHLO".
    // A line without a space, such as "QUIT", is taken whole.
    std::string verb(line.substr(0, line.find(' ')));
    for (char& c : verb) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return verb;
}

std::string AngleAddress(std::string_view line) {
    // "RCPT TO:<name@host>" gives "name@host". Without a '<', open is npos, and so is close, and
    // the result is empty.
    const std::size_t open = line.find('<');
    const std::size_t close = line.find('>', open);
    if (open == std::string_view::npos || close == std::string_view::npos) {
        return {};
    }
    return std::string(line.substr(open + 1, close - open - 1));
}

} // namespace

// Each factory starts from a default script and sets only the one field it names. A combination is
// built by setting further fields on the result.
SmtpScript SmtpScript::WithStartTls() {
    SmtpScript script;
    script.offerStartTls = true;
    return script;
}

SmtpScript SmtpScript::Refusing(std::set<std::string> recipients) {
    SmtpScript script;
    script.refusedRecipients = std::move(recipients);
    return script;
}

SmtpScript SmtpScript::Deferring(std::set<std::string> recipients) {
    SmtpScript script;
    script.deferredRecipients = std::move(recipients);
    return script;
}

SmtpScript SmtpScript::AnsweringData(std::string reply) {
    SmtpScript script;
    script.dataReply = std::move(reply);
    return script;
}

SmtpScript SmtpScript::SilentFrom(std::string verb) {
    SmtpScript script;
    script.silentFrom = std::move(verb);
    return script;
}

SmtpScript SmtpScript::AcceptingOnly(int messages) {
    SmtpScript script;
    script.acceptedMessages = messages;
    return script;
}

Pop3Script Pop3Script::RefusingLogIn() {
    Pop3Script script;
    script.refuseLogin = true;
    return script;
}

Pop3Script Pop3Script::SilentFrom(std::string verb) {
    Pop3Script script;
    script.silentFrom = std::move(verb);
    return script;
}

ScriptedMailServer::ScriptedMailServer(SmtpScript smtp, Pop3Script pop3)
    : smtpScript_(std::move(smtp)), pop3Script_(std::move(pop3)) {
    // The wake pipe exists before either accept thread starts, because both poll its read end from
    // their first pass.
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Both listeners are bound before the threads start, so both ports are known as soon as the
    // constructor returns.
    Listen(smtp_);
    Listen(pop3_);
    smtp_.thread = std::thread([this] { AcceptLoop(smtp_, &ScriptedMailServer::ServeSmtp); });
    pop3_.thread = std::thread([this] { AcceptLoop(pop3_, &ScriptedMailServer::ServePop3); });
}

ScriptedMailServer::~ScriptedMailServer() {
    {
        // stopping_ is set before the wake byte is written, so a loop woken by the byte, or one
        // that checks Stopping() first, sees it.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    const char wake = 1;
    (void)!::write(wakeFds_[1], &wake, 1);
    // Each thread is joined before its socket is closed, so no thread polls or accepts on a closed
    // descriptor. The pipe is closed last for the same reason.
    for (Listener* l : {&smtp_, &pop3_}) {
        if (l->thread.joinable()) {
            l->thread.join();
        }
        ::close(l->fd);
    }
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
}

void ScriptedMailServer::Listen(Listener& listener) {
    // address stays zeroed apart from its family and address, so port 0 lets the kernel choose.
    // getsockname then reads back the chosen port.
    listener.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener.fd < 0 ||
        ::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.fd, 8) != 0 ||
        ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    listener.port = ntohs(address.sin_port);
}

void ScriptedMailServer::AcceptLoop(Listener& listener,
                                    void (ScriptedMailServer::*serve)(Connection&)) {
    pollfd fds[2] = {{listener.fd, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    // A connection is served inside this thread, so a second client on the same port waits in the
    // backlog until the first conversation ends.
    while (!Stopping()) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        if (fds[0].revents == 0) {
            continue;
        }
        const int fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            Connection connection(fd, wakeFds_[0]);
            (this->*serve)(connection);
        }
    }
}

void ScriptedMailServer::Converse(Connection& c, std::string_view name, std::string_view greeting,
                                  const std::string& silentFrom, const Answer& answer) {
    const std::string prefix = std::string(name) + " ";
    // "CONNECT" as silentFrom accepts the connection without a greeting and reads until the peer
    // or the server gives up.
    if (silentFrom == "CONNECT") {
        Record(prefix + "connect");
        c.Drain();
        return;
    }
    if (!c.Send(greeting)) {
        return;
    }
    // "connect" is recorded only once the greeting has been sent, so an entry such as "smtp
    // connect" stands for a greeted client.
    Record(prefix + "connect");
    std::string line;
    bool silent = false;
    while (c.ReadLine(line)) {
        // Every line is recorded with its protocol prefix, e.g. "smtp MAIL FROM:<name@host>",
        // including the lines after the silence starts.
        Record(prefix + line);
        const std::string verb = Verb(line);
        // Silence sticks: once the verb named by silentFrom arrives, that line and every later one
        // get no reply, though the connection stays open.
        silent = silent || verb == silentFrom;
        if (silent) {
            continue;
        }
        const Reply reply = answer(verb, line);
        // A failed send or a reply marked close ends the conversation. The Connection closes the
        // socket when it leaves the scope in AcceptLoop.
        if (!c.Send(reply.text) || reply.close) {
            return;
        }
    }
}

void ScriptedMailServer::SetSmtpScript(SmtpScript script) {
    std::lock_guard lock(mutex_);
    smtpScript_ = std::move(script);
}

void ScriptedMailServer::ServeSmtp(Connection& c) {
    SmtpScript script;
    {
        std::lock_guard lock(mutex_);
        // The script is copied under the lock once per connection, so SetSmtpScript affects the
        // next connection, not one in progress.
        script = smtpScript_;
    }
    Converse(c, "smtp", "220 scripted ESMTP\r\n", script.silentFrom,
             [&](const std::string& verb, const std::string& line) -> Reply {
                 if (verb == "EHLO") {
                     return {std::string("250-scripted\r\n") +
                             (script.offerStartTls ? "250-STARTTLS\r\n" : "") + "250 8BITMIME\r\n"};
                 }
                 if (verb == "STARTTLS") {
                     // There is no TLS here: the client's handshake ends the connection.
                     return {"220 Ready to start TLS\r\n", true};
                 }
                 // Refusal is checked before deferral, so an address in both sets gets 550.
                 if (verb == "RCPT" && script.refusedRecipients.count(AngleAddress(line)) != 0) {
                     return {"550 5.1.1 <" + AngleAddress(line) +
                             ">: Recipient address rejected\r\n"};
                 }
                 if (verb == "RCPT" && script.deferredRecipients.count(AngleAddress(line)) != 0) {
                     return {"450 4.2.1 <" + AngleAddress(line) + ">: Mailbox busy, try later\r\n"};
                 }
                 if (verb == "DATA") {
                     return ReceiveMessage(c, script);
                 }
                 if (verb == "QUIT") {
                     return {"221 Bye\r\n", true};
                 }
                 // Verbs not handled above and not listed here get 502. The listed ones, including
                 // a RCPT that is neither refused nor deferred, get 250.
                 if (verb != "MAIL" && verb != "RCPT" && verb != "RSET" && verb != "NOOP") {
                     return {"502 5.5.2 Command not recognized\r\n"};
                 }
                 return {"250 OK\r\n"};
             });
}

ScriptedMailServer::Reply ScriptedMailServer::ReceiveMessage(Connection& c,
                                                             const SmtpScript& script) {
    const std::string& dataReply = script.dataReply;
    // A dataReply that does not start with 354 is the whole answer to DATA, e.g. a 554 line, and
    // no message is read.
    if (!dataReply.starts_with("354")) {
        return {dataReply + "\r\n"};
    }
    // A negative acceptedMessages means no limit. Otherwise messages_ counts every message stored
    // over the server's life, across all connections, so with 2 the third DATA gets 554.
    if (script.acceptedMessages >= 0) {
        std::lock_guard lock(mutex_);
        if (messages_.size() >= static_cast<std::size_t>(script.acceptedMessages)) {
            return {"554 5.3.4 No more messages\r\n"};
        }
    }
    if (!c.Send(dataReply + "\r\n")) {
        return {{}, true};
    }
    std::string message;
    std::string line;
    bool ended = false;
    // Lines are gathered up to a line that holds only "." and are rejoined with CRLF. The
    // terminating "." is not stored.
    while (!ended && c.ReadLine(line)) {
        ended = line == ".";
        if (!ended) {
            message += line + "\r\n";
        }
    }
    // As a real server does, a message cut off before its end is dropped.
    if (!ended) {
        return {{}, true};
    }
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(message));
    }
    // Recorded after the message is stored, so a test that waits for "smtp message" finds the
    // message in Messages().
    Record("smtp message");
    return {"250 2.0.0 Queued\r\n"};
}

void ScriptedMailServer::ServePop3(Connection& c) {
    const Pop3Script& script = pop3Script_;
    Converse(c, "pop3", "+OK scripted POP3\r\n", script.silentFrom,
             [&](const std::string& verb, const std::string&) -> Reply {
                 if (verb == "CAPA") {
                     // CAPA answers with a multi-line list ended by ".", offering only USER. LIST
                     // always reports an empty mailbox.
                     return {"+OK\r\nUSER\r\n.\r\n"};
                 }
                 if (verb == "PASS" && script.refuseLogin) {
                     return {"-ERR [AUTH] Authentication failed\r\n"};
                 }
                 if (verb == "LIST") {
                     return {"+OK 0 messages\r\n.\r\n"};
                 }
                 if (verb == "QUIT") {
                     return {"+OK Bye\r\n", true};
                 }
                 if (verb != "USER" && verb != "PASS" && verb != "NOOP") {
                     return {"-ERR unknown command\r\n"};
                 }
                 return {"+OK\r\n"};
             });
}

void ScriptedMailServer::Record(std::string entry) {
    std::lock_guard lock(mutex_);
    journal_.push_back(std::move(entry));
    // notify_all wakes every waiting WaitForEntry, so each can check the journal again.
    changed_.notify_all();
}

bool ScriptedMailServer::Stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

std::vector<std::string> ScriptedMailServer::Journal() const {
    std::lock_guard lock(mutex_);
    return journal_;
}

std::vector<std::string> ScriptedMailServer::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

bool ScriptedMailServer::HasEntry(std::string_view prefix) const {
    // With a timeout of 0, wait_for checks the predicate once and returns its result without
    // waiting.
    return WaitForEntry(prefix, 0);
}

bool ScriptedMailServer::WaitForEntry(std::string_view prefix, int timeoutMs) const {
    std::unique_lock lock(mutex_);
    // wait_for with a predicate tests it before waiting and after each wake, so an entry already
    // in the journal returns true at once. Any entry that starts with the prefix counts.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const std::string& entry : journal_) {
            if (entry.starts_with(prefix)) {
                return true;
            }
        }
        return false;
    });
}

} // namespace kurofel::test
