#include "platform/HandOver.h"

#include "platform/Fd.h"
#include "platform/MonotonicClock.h"
#include "platform/RuntimeDir.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/un.h>
#include <unistd.h>

namespace kurofel {
namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr int kRequestTimeLimitMs = 2000;

// The address of the socket at `path`, with what keeps it valid while it is used.
struct SocketAddress {
    sockaddr_un address{};
    // A path longer than an address holds (a deep home folder) is reached through this
    // process's descriptor of its folder, which names it in a few bytes.
    Fd folder;
    bool ok = false;

    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&address); }
    static constexpr socklen_t kSize = sizeof(sockaddr_un);
};

SocketAddress AddressOf(const std::filesystem::path& path) {
    const bool tooLong = path.native().size() >= sizeof(sockaddr_un::sun_path);
    SocketAddress result{
        {},
        Fd(tooLong ? ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1),
        false};
    result.address.sun_family = AF_UNIX;
    std::string text = path.native();
    if (tooLong) {
        if (result.folder.Get() < 0) {
            return result;
        }
        text =
            "/proc/self/fd/" + std::to_string(result.folder.Get()) + "/" + path.filename().string();
    }
    if (text.empty() || text.size() >= sizeof result.address.sun_path) {
        return result;
    }
    std::memcpy(result.address.sun_path, text.c_str(), text.size() + 1);
    result.ok = true;
    return result;
}

// A limit in seconds as the milliseconds ReadAll takes: -1 for none.
int LimitMs(double seconds) {
    return seconds < 0 ? -1 : static_cast<int>(std::min(seconds * 1000, 2e9));
}

enum class ReadEnd { Read, TimedOut, Closed };

// Reads exactly `size` bytes. timeLimitMs < 0 waits as long as the peer stays connected;
// bytes that are there already are read even when the time is up.
ReadEnd ReadAll(int fd, char* data, std::size_t size, int timeLimitMs) {
    const long long deadline = timeLimitMs < 0 ? 0 : MonotonicMs() + timeLimitMs;
    while (size > 0) {
        int waitMs = -1;
        if (timeLimitMs >= 0) {
            waitMs = static_cast<int>(std::max(0LL, deadline - MonotonicMs()));
        }
        pollfd watch{fd, POLLIN, 0};
        const int ready = ::poll(&watch, 1, waitMs);
        if (ready < 0 && errno != EINTR) {
            return ReadEnd::Closed;
        }
        if (ready == 0 && waitMs == 0) {
            return ReadEnd::TimedOut;
        }
        if (ready <= 0) {
            continue;
        }
        const ssize_t got = ::recv(fd, data, size, MSG_DONTWAIT);
        if (got == 0) {
            return ReadEnd::Closed;
        }
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
                continue;
            }
            return ReadEnd::Closed;
        }
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return ReadEnd::Read;
}

std::string Frame(std::uint32_t id, std::string_view data) {
    const auto length = static_cast<std::uint32_t>(data.size());
    std::string frame(kHeaderSize, '\0');
    std::memcpy(frame.data(), &id, sizeof id);
    std::memcpy(frame.data() + sizeof id, &length, sizeof length);
    frame.append(data);
    return frame;
}

bool PeerIsOurs(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           HandOverPeerAllowed(peer, ::geteuid());
}

} // namespace

bool HandOverPeerAllowed(const ucred& peer, uid_t ownUid) {
    return peer.uid == ownUid;
}

std::filesystem::path HandOverSocketPath(std::string_view name) {
    const std::filesystem::path folder = RuntimeDir();
    if (folder.empty()) {
        return {};
    }
    return folder / (std::string(name) + ".sock");
}

HandOverServer::~HandOverServer() {
    Close();
}

bool HandOverServer::Listen(std::string_view name) {
    Close();
    const std::filesystem::path path = HandOverSocketPath(name);
    const SocketAddress target = AddressOf(path);
    if (!target.ok) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    // Only the lock holder gets here, so a file of that name is what an ended holder left.
    ::unlink(path.c_str());
    if (::bind(fd, target.Get(), SocketAddress::kSize) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = path;
    return true;
}

HandOverPending::~HandOverPending() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void HandOverPending::Reply(HandOverReply reply) {
    if (fd_ < 0) {
        return;
    }
    // A sender that has gone meanwhile misses nothing it could act on.
    SendAll(fd_, Frame(static_cast<std::uint32_t>(reply), {}));
    ::close(fd_);
    fd_ = -1;
}

void HandOverPending::Note(HandOverNote note) {
    if (fd_ >= 0) {
        SendAll(fd_, Frame(static_cast<std::uint32_t>(note), {}));
    }
}

bool HandOverPending::SenderGone() const {
    if (fd_ < 0) {
        return true;
    }
    // The sender writes nothing after its request, so anything to read is its end.
    pollfd watch{fd_, POLLIN, 0};
    if (::poll(&watch, 1, 0) <= 0) {
        return false;
    }
    char byte = 0;
    const ssize_t got = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

bool HandOverServer::ServeOne(const Handler& handler) {
    return ServeOneDeferred(
        [&handler](const HandOverMessage& message, std::unique_ptr<HandOverPending> pending) {
            pending->Reply(handler(message));
        });
}

bool HandOverServer::ServeOneDeferred(const DeferringHandler& handler) {
    if (fd_ < 0) {
        return false;
    }
    int accepted;
    do {
        accepted = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    } while (accepted < 0 && errno == EINTR);
    if (accepted < 0) {
        return false;
    }
    auto peer = std::make_unique<HandOverPending>(accepted);
    if (!PeerIsOurs(accepted)) {
        return false;
    }
    // This runs on the window's thread: a sender that stalls must not freeze it.
    char header[kHeaderSize];
    if (ReadAll(accepted, header, sizeof header, kRequestTimeLimitMs) != ReadEnd::Read) {
        return false;
    }
    HandOverMessage message;
    std::uint32_t length = 0;
    std::memcpy(&message.id, header, sizeof message.id);
    std::memcpy(&length, header + sizeof message.id, sizeof length);
    if (length > kHandOverMaxData) {
        return false;
    }
    message.data.assign(length, '\0');
    if (ReadAll(accepted, message.data.data(), length, kRequestTimeLimitMs) != ReadEnd::Read) {
        return false;
    }
    // Its sender has already taken it for unanswered and gone its own way.
    if (peer->SenderGone()) {
        return false;
    }
    peer->Note(HandOverNote::Received);
    handler(message, std::move(peer));
    return true;
}

void HandOverServer::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
        fd_ = -1;
        path_.clear();
    }
}

HandOverResult SendHandOver(std::string_view name, const HandOverMessage& message,
                            double heldLimitSeconds, double receiptLimitSeconds) {
    const SocketAddress target = AddressOf(HandOverSocketPath(name));
    if (!target.ok) {
        return HandOverResult::NoAnswer;
    }
    const Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.Get() < 0) {
        return HandOverResult::NoAnswer;
    }
    // A receiver that does not take its connections (stopped, hung) lets them queue until its
    // queue is full; then the connect would wait for it.
    const int receiptLimitMs = LimitMs(receiptLimitSeconds);
    if (receiptLimitMs >= 0) {
        const timeval limit{receiptLimitMs / 1000, (receiptLimitMs % 1000) * 1000};
        ::setsockopt(socket.Get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    if (::connect(socket.Get(), target.Get(), SocketAddress::kSize) != 0 ||
        !PeerIsOurs(socket.Get())) {
        return HandOverResult::NoAnswer;
    }
    if (SendAll(socket.Get(), Frame(message.id, message.data)) != 0) {
        return HandOverResult::NoAnswer;
    }
    const int heldLimitMs = LimitMs(heldLimitSeconds);
    int limitMs = receiptLimitMs;
    bool received = false;
    for (;;) {
        char reply[kHeaderSize];
        switch (ReadAll(socket.Get(), reply, sizeof reply, limitMs)) {
        case ReadEnd::Read:
            break;
        case ReadEnd::TimedOut:
            // Closing the connection tells a receiver that wakes up later that nobody waits.
            return received ? HandOverResult::HeldTooLong : HandOverResult::NoAnswer;
        case ReadEnd::Closed:
            // A receiver that ends (its run over) with connections still queued never read
            // them: such a request can be sent again to whoever holds the lock next.
            return received ? HandOverResult::NoReply : HandOverResult::NoAnswer;
        }
        received = true;
        std::uint32_t code = 0;
        std::memcpy(&code, reply, sizeof code);
        switch (static_cast<HandOverNote>(code)) {
        case HandOverNote::Received:
            // The receiver answers when its work is done, which may take as long as a whole
            // update.
            limitMs = -1;
            continue;
        case HandOverNote::Held:
            limitMs = heldLimitMs;
            continue;
        case HandOverNote::Taken:
            limitMs = -1;
            continue;
        }
        switch (static_cast<HandOverReply>(code)) {
        case HandOverReply::Ignored:
            return HandOverResult::Ignored;
        case HandOverReply::Accepted:
            return HandOverResult::Accepted;
        case HandOverReply::Refused:
            return HandOverResult::Refused;
        case HandOverReply::Incomplete:
            return HandOverResult::Incomplete;
        case HandOverReply::Unnotified:
            return HandOverResult::Unnotified;
        case HandOverReply::NoWindow:
            return HandOverResult::NoWindow;
        }
        return HandOverResult::NoReply;
    }
}

} // namespace kurofel
