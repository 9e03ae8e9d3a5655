/*
 * Tests a hand-over over a local socket. SendHandOver connects to a HandOverServer listening under
 * a name in the runtime folder and gets back a HandOverResult that mirrors the server's
 * HandOverReply. Failures to deliver or answer show up as NoAnswer, NoReply or HeldTooLong. The
 * fixture listens as "test" in a scoped runtime folder. Each test sends from a second thread,
 * waits with poll until the listening socket is readable, then serves one request on the test
 * thread. A deferred form hands the handler a HandOverPending, through which notes and the reply
 * can be sent later.
 */
#include "platform/HandOver.h"

#include "platform/RuntimeDir.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedRuntimeDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <future>
#include <poll.h>
#include <stdexcept>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace kurofel {
namespace {

namespace fs = std::filesystem;

// Only the uid is compared with the own uid: root is refused for a non-root owner and the other
// way round, and pid 4242 plays no part.
TEST(HandOverPeerAllowed, OnlyTheSameUserIsTrusted) {
    struct Case {
        uid_t peer;
        uid_t own;
        bool allowed;
    } cases[] = {
        {1000, 1000, true}, {0, 0, true}, {1001, 1000, false}, {0, 1000, false}, {1000, 0, false}};
    for (const Case& c : cases) {
        ucred peer{};
        peer.pid = 4242;
        peer.uid = c.peer;
        peer.gid = c.peer;
        EXPECT_EQ(HandOverPeerAllowed(peer, c.own), c.allowed) << c.peer << " for " << c.own;
    }
}

class HandOver : public ::testing::Test {
protected:
    // A failed Listen stops the test before any sender starts.
    void SetUp() override { ASSERT_TRUE(server_.Listen("test")); }

    // Sends `message` from another thread; the test thread serves it.
    std::future<HandOverResult> SendAsync(HandOverMessage message) {
        // The message is captured by value because the thread can outlive this call and its
        // parameter.
        return std::async(std::launch::async, [message] { return SendHandOver("test", message); });
    }

    // ServeOne does not wait for a sender, so this blocks without a timeout until a connection is
    // pending on the listening socket.
    void WaitForSender() {
        pollfd watch{server_.Fd(), POLLIN, 0};
        ASSERT_EQ(::poll(&watch, 1, -1), 1);
    }

    // runtime_ is declared before server_, so it is built first and destroyed last: the server
    // closes inside a runtime folder that still exists.
    test::ScopedRuntimeDir runtime_;
    HandOverServer server_;
};

TEST_F(HandOver, TheReplyComesOnlyAfterTheHandlerHasReturned) {
    std::atomic<bool> handlerReturned = false;
    HandOverMessage received;
    auto sent = std::async(std::launch::async, [&] {
        // The data holds an embedded NUL, 9 bytes in all, so a transfer that stopped at the first
        // NUL would fail the comparison.
        const HandOverResult result = SendHandOver("test", {273, std::string("download\0", 9)});
        // The flag is read only after SendHandOver returns, so it is true only if the reply left
        // after the handler had set it.
        return std::make_pair(result, handlerReturned.load());
    });
    WaitForSender();
    EXPECT_TRUE(server_.ServeOne([&](const HandOverMessage& message) {
        received = message;
        handlerReturned = true;
        return HandOverReply::Refused;
    }));
    const auto [result, returnedFirst] = sent.get();
    EXPECT_EQ(result, HandOverResult::Refused);
    EXPECT_TRUE(returnedFirst);
    EXPECT_EQ(received.id, 273u);
    EXPECT_EQ(received.data, std::string("download\0", 9));
}

TEST_F(HandOver, EveryReplyReachesTheSender) {
    const std::pair<HandOverReply, HandOverResult> cases[] = {
        {HandOverReply::Ignored, HandOverResult::Ignored},
        {HandOverReply::Accepted, HandOverResult::Accepted},
        {HandOverReply::Refused, HandOverResult::Refused},
        {HandOverReply::Incomplete, HandOverResult::Incomplete},
        {HandOverReply::Unnotified, HandOverResult::Unnotified},
        {HandOverReply::NoWindow, HandOverResult::NoWindow},
    };
    for (const auto& [reply, result] : cases) {
        // A new sender for every case, since ServeOne answers just one connection.
        auto sent = SendAsync({1, ""});
        WaitForSender();
        EXPECT_TRUE(server_.ServeOne([&](const HandOverMessage&) { return reply; }));
        EXPECT_EQ(sent.get(), result);
    }
}

TEST_F(HandOver, AnOversizedRequestIsDroppedUnread) {
    int calls = 0;
    const auto handler = [&](const HandOverMessage&) {
        ++calls;
        return HandOverReply::Accepted;
    };
    // Data of exactly kHandOverMaxData bytes is still accepted.
    auto largest = SendAsync({273, std::string(kHandOverMaxData, 'x')});
    WaitForSender();
    EXPECT_TRUE(server_.ServeOne(handler));
    EXPECT_EQ(largest.get(), HandOverResult::Accepted);

    auto oversized = SendAsync({273, std::string(kHandOverMaxData + 1, 'x')});
    WaitForSender();
    // One byte more and ServeOne returns false without calling the handler.
    EXPECT_FALSE(server_.ServeOne(handler));
    // NoAnswer rather than NoReply: the sender can tell the request was never read.
    EXPECT_EQ(oversized.get(), HandOverResult::NoAnswer) << "never read, so never taken";
    EXPECT_EQ(calls, 1);
}

// A receiver that ends with a request still queued never took it: the sender may send it again
// to whoever holds the lock next, rather than take it for a run that ended without its answer.
TEST_F(HandOver, ARequestQueuedWhenTheReceiverEndsIsNotTakenForOneItReadAndDropped) {
    auto queued = SendAsync({273, "download"});
    WaitForSender();
    // The connection is still waiting in the backlog when the listener closes.
    server_.Close();
    EXPECT_EQ(queued.get(), HandOverResult::NoAnswer);
}

// A receiver that does not take the request (stopped, hung) is given up at the sender's
// limit; once it goes on, it finds that sender gone and drops the request unhandled.
TEST_F(HandOver, ARequestNotTakenWithinTheReceiptLimitIsGivenUpAndThenDropped) {
    // The third argument (0 in the held test below) is the limit for a held request; the fourth,
    // 0.05, is the receipt limit. Nobody serves in time, so the sender gives up with NoAnswer.
    EXPECT_EQ(SendHandOver("test", {273, "download"}, -1, 0.05), HandOverResult::NoAnswer);
    int calls = 0;
    // By the time the server gets to it, the sender has gone: ServeOne returns false and the
    // handler is never called.
    EXPECT_FALSE(server_.ServeOne([&](const HandOverMessage&) {
        ++calls;
        return HandOverReply::Accepted;
    }));
    EXPECT_EQ(calls, 0);
}

TEST_F(HandOver, AHandlerExceptionPassesOnAndTheSenderSeesNoReply) {
    auto sent = SendAsync({273, "x"});
    WaitForSender();
    const auto failing = [](const HandOverMessage&) -> HandOverReply {
        throw std::runtime_error("update failed");
    };
    // The exception leaves ServeOne, and the connection closes without a reply; the sender sees
    // NoReply, not NoAnswer, because the request was read.
    EXPECT_THROW(server_.ServeOne(failing), std::runtime_error);
    EXPECT_EQ(sent.get(), HandOverResult::NoReply);
}

TEST_F(HandOver, ADeferredReplyKeepsTheSenderWaitingUntilItIsGiven) {
    auto sent = SendAsync({273, "later"});
    WaitForSender();
    std::unique_ptr<HandOverPending> kept;
    // Ownership of the pending request passes to the handler, and the sender gets no reply until
    // Reply is called.
    EXPECT_TRUE(server_.ServeOneDeferred(
        [&](const HandOverMessage& message, std::unique_ptr<HandOverPending> pending) {
            EXPECT_EQ(message.data, "later");
            kept = std::move(pending);
        }));
    // After 200 ms with no reply the future must still be waiting.
    EXPECT_EQ(sent.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    kept->Reply(HandOverReply::Accepted);
    EXPECT_EQ(sent.get(), HandOverResult::Accepted);

    auto dropped = SendAsync({273, "never"});
    WaitForSender();
    EXPECT_TRUE(
        server_.ServeOneDeferred([](const HandOverMessage&, std::unique_ptr<HandOverPending>) {}));
    EXPECT_EQ(dropped.get(), HandOverResult::NoReply) << "an unanswered request hangs up";
}

TEST_F(HandOver, AHeldRequestIsGivenUpAtTheSendersLimitAndTheReceiverSeesItGone) {
    auto sent = std::async(std::launch::async, [] {
        // A held limit of 0: any Held note ends the sender's wait at once.
        return SendHandOver("test", {273, "held"}, 0);
    });
    WaitForSender();
    std::unique_ptr<HandOverPending> kept;
    EXPECT_TRUE(server_.ServeOneDeferred(
        [&](const HandOverMessage&, std::unique_ptr<HandOverPending> pending) {
            kept = std::move(pending);
        }));
    // Nothing said yet: the sender waits as for any other request.
    EXPECT_FALSE(kept->SenderGone());
    // With a limit of 0, Held gives up the request right away, and SenderGone then lets the
    // receiver see it.
    kept->Note(HandOverNote::Held);
    EXPECT_EQ(sent.get(), HandOverResult::HeldTooLong);
    EXPECT_TRUE(kept->SenderGone());

    // Without a limit, a held request waits for its reply, whatever notes come first.
    auto unlimited = SendAsync({273, "held"});
    WaitForSender();
    EXPECT_TRUE(server_.ServeOneDeferred(
        [&](const HandOverMessage&, std::unique_ptr<HandOverPending> pending) {
            kept = std::move(pending);
        }));
    kept->Note(HandOverNote::Held);
    kept->Note(HandOverNote::Taken);
    kept->Note(HandOverNote::Held);
    kept->Reply(HandOverReply::Unnotified);
    EXPECT_EQ(unlimited.get(), HandOverResult::Unnotified);
}

// Held and Taken arrive in one piece: a sender whose limit is already up by then still
// waits for the reply of the request taken up.
TEST_F(HandOver, ARequestTakenUpIsWaitedForPastTheHeldLimit) {
    // A bare listener plays the receiver here, so the exact bytes and their grouping into sends
    // can be controlled.
    const fs::path path = HandOverSocketPath("raw");
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy leaves the last byte of sun_path zero, since address was zero-filled.
    path.native().copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listening, 1), 0);
    auto sent = std::async(std::launch::async, [] { return SendHandOver("raw", {1, ""}, 0); });
    const int connection = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(connection, 0);
    char request[8];
    // The whole request for id 1 with empty data is 8 bytes.
    ASSERT_EQ(::recv(connection, request, sizeof request, MSG_WAITALL), 8);
    // Builds an 8-byte frame with the code in its first four bytes, in host byte order, and zeros
    // after.
    const auto frame = [](std::uint32_t code) {
        std::string bytes(8, '\0');
        std::memcpy(bytes.data(), &code, sizeof code);
        return bytes;
    };
    // Both notes go out in one send, so the sender reads Taken together with Held; alone, Held
    // would end the wait at once under the limit of 0.
    const std::string notes = frame(static_cast<std::uint32_t>(HandOverNote::Held)) +
                              frame(static_cast<std::uint32_t>(HandOverNote::Taken));
    ASSERT_EQ(::send(connection, notes.data(), notes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(notes.size()));
    // A sender that kept the limit would hang up at once.
    pollfd hangUp{connection, POLLIN, 0};
    // POLLIN would also report the sender closing, so a result of 0 after 200 ms means it is still
    // waiting.
    EXPECT_EQ(::poll(&hangUp, 1, 200), 0);
    const std::string reply = frame(static_cast<std::uint32_t>(HandOverReply::Accepted));
    ASSERT_EQ(::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(reply.size()));
    EXPECT_EQ(sent.get(), HandOverResult::Accepted);
    ::close(connection);
    ::close(listening);
}

// With no pending connection, ServeOne returns false right away.
TEST_F(HandOver, WithoutAWaitingSenderNothingIsServed) {
    EXPECT_FALSE(server_.ServeOne([](const HandOverMessage&) { return HandOverReply::Accepted; }));
}

TEST_F(HandOver, ClosingRemovesTheSocketAndLeavesNobodyToAnswer) {
    const fs::path socket = HandOverSocketPath("test");
    // The socket is the name plus ".sock" in the runtime folder.
    EXPECT_EQ(socket, RuntimeDir() / "test.sock");
    EXPECT_TRUE(fs::is_socket(socket));
    server_.Close();
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_EQ(server_.Fd(), -1);
    EXPECT_EQ(SendHandOver("test", {273, "x"}), HandOverResult::NoAnswer);
}

TEST_F(HandOver, AStaleSocketLeftByAnEndedHolderIsReplaced) {
    server_.Close();
    // A socket file whose listener has gone, as a killed holder leaves it.
    const fs::path path = HandOverSocketPath("test");
    // Bound but never listening, then closed: the socket file stays, and connecting to it is
    // refused.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.native().copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    // Nobody answers the stale socket, and Listen below must replace it rather than fail.
    EXPECT_EQ(SendHandOver("test", {273, "x"}), HandOverResult::NoAnswer);

    ASSERT_TRUE(server_.Listen("test"));
    auto sent = SendAsync({273, "x"});
    WaitForSender();
    EXPECT_TRUE(server_.ServeOne([](const HandOverMessage&) { return HandOverReply::Accepted; }));
    EXPECT_EQ(sent.get(), HandOverResult::Accepted);
}

// A runtime folder deeper than a socket address holds (a long home folder path) still has
// its socket, and a sender still finds it.
TEST_F(HandOver, ASocketPathLongerThanAnAddressStillMeets) {
    server_.Close();
    // Two 60-character levels make the socket path longer than sun_path can hold.
    const fs::path deep = runtime_.Path() / std::string(60, 'd') / std::string(60, 'e');
    fs::create_directories(deep);
    // Owner-only permissions, so the deep folder is accepted as the runtime folder.
    fs::permissions(deep, fs::perms::owner_all);
    // HandOverSocketPath follows this variable to the deep folder.
    test::ScopedEnv chosen(kRuntimeDirVariable, deep.string());
    const fs::path socket = HandOverSocketPath("test");
    // Proves the socket path cannot be put straight into an address.
    ASSERT_GE(socket.native().size(), sizeof(sockaddr_un::sun_path));

    ASSERT_TRUE(server_.Listen("test"));
    EXPECT_TRUE(fs::is_socket(socket));
    auto sent = SendAsync({273, "x"});
    WaitForSender();
    EXPECT_TRUE(server_.ServeOne([](const HandOverMessage&) { return HandOverReply::Accepted; }));
    EXPECT_EQ(sent.get(), HandOverResult::Accepted);
    server_.Close();
    // Close removes the socket even at this long path.
    EXPECT_FALSE(fs::exists(socket));
}

} // namespace
} // namespace kurofel
