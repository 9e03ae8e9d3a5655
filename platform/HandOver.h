// The hand-over channel between two instances of a program: a local stream socket beside the
// instance lock, bound only by the lock holder. Each connection carries one request frame
// (u32 id, u32 length, the bytes) and gets one reply frame once the request has been handled,
// so the sender waits for the whole of the work it asked for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/types.h>

namespace kurofel {

struct HandOverMessage {
    std::uint32_t id = 0;
    std::string data;
};

// What the receiver did with a request. Incomplete: the work was done but did not complete.
// Unnotified: the work completed, but what it was to notify was not all notified. NoWindow:
// the receiver has no window of its own for the user to be brought back.
enum class HandOverReply : std::uint32_t {
    Ignored = 0,
    Accepted = 1,
    Refused = 2,
    Incomplete = 3,
    Unnotified = 4,
    NoWindow = 5
};

// Notes that a receiver may send before its reply. Held: the request waits until the receiver
// can take it up, which waits on someone else (its user's answer); the sender may give up.
// Taken: a held request is now being worked on. Received: the request has been read whole;
// the receiver sends it before anything else, so that a sender whose receiver ends before
// that knows its request was never taken.
enum class HandOverNote : std::uint32_t { Held = 100, Taken = 101, Received = 102 };

// What the sender learnt.
enum class HandOverResult {
    // Nobody listens on the socket, or the receiver ended before it read the request, or did
    // not say it had read it within the sender's limit (a stopped or hung instance).
    NoAnswer,
    Ignored,
    Accepted,
    Refused,
    Incomplete,
    Unnotified,
    NoWindow,
    NoReply,     // the receiver read the request and hung up without answering
    HeldTooLong, // the request stayed held past the sender's limit; the sender gave up
};

// The largest request the receiver reads; a longer one is dropped unread.
inline constexpr std::uint32_t kHandOverMaxData = 4096;

// Only processes of the user that runs the receiver may hand anything over.
bool HandOverPeerAllowed(const ucred& peer, uid_t ownUid);

// <runtime dir>/<name>.sock; empty when there is no runtime folder.
std::filesystem::path HandOverSocketPath(std::string_view name);

// A request taken whose sender still waits for its reply. The sender sees the connection
// close without a reply when the object goes unanswered.
class HandOverPending {
public:
    explicit HandOverPending(int fd) : fd_(fd) {}
    ~HandOverPending();
    HandOverPending(const HandOverPending&) = delete;
    HandOverPending& operator=(const HandOverPending&) = delete;

    // Sends the reply and lets the sender go; later calls do nothing.
    void Reply(HandOverReply reply);
    // Tells the waiting sender how its request stands; it keeps waiting for the reply.
    void Note(HandOverNote note);
    // The sender has stopped waiting (gave up, or ended).
    bool SenderGone() const;

private:
    int fd_;
};

class HandOverServer {
public:
    using Handler = std::function<HandOverReply(const HandOverMessage&)>;
    // Gets the request and its waiting sender: it may reply at once or keep the sender
    // waiting and reply later.
    using DeferringHandler =
        std::function<void(const HandOverMessage&, std::unique_ptr<HandOverPending>)>;

    HandOverServer() = default;
    ~HandOverServer();
    HandOverServer(const HandOverServer&) = delete;
    HandOverServer& operator=(const HandOverServer&) = delete;

    // Replaces a socket file left behind by an earlier holder and listens on a new one. Call
    // it only while this process holds the instance lock of `name`. False on failure.
    bool Listen(std::string_view name);
    // The listening socket (non-blocking; readable when a sender waits), -1 when closed.
    int Fd() const { return fd_; }
    // Takes one waiting sender, reads its request, runs `handler` and sends its reply only
    // after the handler has returned. A sender of another user, a malformed or oversized
    // request, one that is not complete within two seconds, or one whose sender has gone
    // already (it gave up while this receiver was stopped) is dropped without a reply.
    // False when no sender was waiting or the request was dropped. An exception from the
    // handler passes on; its sender then sees the connection close without a reply.
    bool ServeOne(const Handler& handler);
    // ServeOne for a handler that may answer later.
    bool ServeOneDeferred(const DeferringHandler& handler);
    // Stops listening and removes the socket file.
    void Close();

private:
    int fd_ = -1;
    std::filesystem::path path_;
};

// How long a sender waits for the note Received: a receiver that is alive reads a request at
// once, also while it works.
inline constexpr double kHandOverReceiptSeconds = 5;

// Connects to the socket of `name`, sends `message` and waits for the reply or for the
// receiver to hang up. A receiver that has not said Received within receiptLimitSeconds of
// the connection's start is given up (NoAnswer); from then on the wait has no time limit, the
// work may take as long as a whole update, except that a request held for longer than
// heldLimitSeconds (from the note Held to the next note or the reply) is given up, and the
// result is HeldTooLong. A negative limit waits as long as the receiver stays connected.
HandOverResult SendHandOver(std::string_view name, const HandOverMessage& message,
                            double heldLimitSeconds = -1,
                            double receiptLimitSeconds = kHandOverReceiptSeconds);

} // namespace kurofel
