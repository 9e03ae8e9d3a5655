#include "platform/DisplayProbe.h"

#include "platform/Fd.h"
#include "platform/MonotonicClock.h"
#include "platform/XAuthority.h"

#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kurofel {

namespace {

constexpr int kFirstXPort = 6000;

// "number" or "number.screen"; the display number, or -1.
int DisplayNumber(std::string_view text) {
    const std::size_t dot = text.find('.');
    const std::string_view number = text.substr(0, dot);
    const std::string_view screen = dot == std::string_view::npos ? "" : text.substr(dot + 1);
    const auto digits = [](std::string_view part) {
        return !part.empty() && part.size() <= 5 &&
               part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(number) || (dot != std::string_view::npos && !digits(screen))) {
        return -1;
    }
    const int value = std::stoi(std::string(number));
    return value <= 65535 - kFirstXPort ? value : -1;
}

// Whether `fd` becomes ready for `events` before the deadline.
bool ReadyBy(int fd, short events, long long deadline) {
    for (;;) {
        const long long left = deadline - MonotonicMs();
        if (left <= 0) {
            return false;
        }
        pollfd watch{fd, events, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        return ready > 0;
    }
}

// Connects the non-blocking socket `fd`; true when a server took the connection by the
// deadline.
bool ConnectBy(int fd, const sockaddr* address, socklen_t size, long long deadline) {
    int result;
    do {
        result = ::connect(fd, address, size);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        return true;
    }
    if (errno != EINPROGRESS || !ReadyBy(fd, POLLOUT, deadline)) {
        return false;
    }
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

bool SendBy(int fd, std::string_view bytes, long long deadline) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && errno == EAGAIN && ReadyBy(fd, POLLOUT, deadline)) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

// The first `size` bytes the server sends, empty when it closes or says nothing by the
// deadline.
std::string ReceiveBy(int fd, std::size_t size, long long deadline) {
    std::string bytes(size, '\0');
    std::size_t have = 0;
    while (have < size) {
        const ssize_t got = ::recv(fd, bytes.data() + have, size - have, 0);
        if (got > 0) {
            have += static_cast<std::size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && errno == EAGAIN && ReadyBy(fd, POLLIN, deadline)) {
            continue;
        } else {
            return "";
        }
    }
    return bytes;
}

Fd ConnectLocal(const std::string& name, long long deadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.empty() || name.size() >= sizeof address.sun_path) {
        return Fd();
    }
    std::memcpy(address.sun_path, name.data(), name.size());
    // An abstract name is as long as it is; a path ends at its NUL.
    const socklen_t size =
        name[0] == '\0' ? static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())
                        : static_cast<socklen_t>(sizeof address);
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.Get() < 0 ||
        !ConnectBy(fd.Get(), reinterpret_cast<const sockaddr*>(&address), size, deadline)) {
        return Fd();
    }
    return fd;
}

struct TcpAddress {
    sockaddr_storage address{};
    socklen_t size = 0;
};

struct Lookup {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::vector<TcpAddress> found;
};

// The addresses of `host`, looked up in a thread of its own: a resolver that does not answer
// (a name server out of reach) is left to its thread, which ends by itself later.
std::vector<TcpAddress> LookUp(const std::string& host, int port, long long deadline) {
    auto lookup = std::make_shared<Lookup>();
    try {
        std::thread([lookup, host, port] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* list = nullptr;
            std::vector<TcpAddress> found;
            if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) == 0) {
                for (const addrinfo* at = list; at != nullptr; at = at->ai_next) {
                    if (at->ai_addrlen <= sizeof(sockaddr_storage)) {
                        TcpAddress& address = found.emplace_back();
                        std::memcpy(&address.address, at->ai_addr, at->ai_addrlen);
                        address.size = at->ai_addrlen;
                    }
                }
                ::freeaddrinfo(list);
            }
            const std::lock_guard lock(lookup->mutex);
            lookup->found = std::move(found);
            lookup->done = true;
            lookup->ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return {};
    }
    std::unique_lock lock(lookup->mutex);
    lookup->ended.wait_for(lock, std::chrono::milliseconds(deadline - MonotonicMs()),
                           [&] { return lookup->done; });
    return lookup->done ? std::move(lookup->found) : std::vector<TcpAddress>();
}

// The family and address under which the authority file names the server at the other end
// of `fd`: a local socket, and the IPv4 loopback address, under this host's name.
std::pair<std::uint16_t, std::string> AuthorityAddress(int fd) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    std::string v4;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0) {
        if (peer.ss_family == AF_INET6) {
            const in6_addr& address = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
            const auto* bytes = reinterpret_cast<const char*>(address.s6_addr);
            if (!IN6_IS_ADDR_V4MAPPED(&address)) {
                return {kXFamilyInternet6, std::string(bytes, sizeof address.s6_addr)};
            }
            v4.assign(bytes + 12, 4);
        } else if (peer.ss_family == AF_INET) {
            const in_addr& address = reinterpret_cast<const sockaddr_in&>(peer).sin_addr;
            v4.assign(reinterpret_cast<const char*>(&address.s_addr), 4);
        }
    }
    const in_addr_t loopback = htonl(INADDR_LOOPBACK);
    if (v4.size() == 4 && std::memcmp(v4.data(), &loopback, 4) != 0) {
        return {kXFamilyInternet, v4};
    }
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return {kXFamilyLocal, host};
}

void AppendPadded(std::string& out, std::string_view bytes) {
    out += bytes;
    out.append((4 - bytes.size() % 4) % 4, '\0');
}

void AppendLittle16(std::string& out, std::size_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8 & 0xFF);
}

// The opening of the X protocol on the connected socket `fd`, with the cookie an X client
// would show: true when the server accepts it, false when it refuses, asks for another kind
// of authentication, or does not answer by the deadline.
bool XServerAccepts(int fd, std::string_view number, long long deadline) {
    const auto [family, address] = AuthorityAddress(fd);
    const std::optional<std::string> cookie =
        FindXCookie(XAuthorityFile(), family, address, number);
    const std::string_view name = cookie ? kXCookieName : "";
    const std::string_view data = cookie ? std::string_view(*cookie) : "";
    // Little-endian byte order, protocol 11.0.
    std::string request{'l', '\0', '\x0b', '\0', '\0', '\0'};
    AppendLittle16(request, name.size());
    AppendLittle16(request, data.size());
    request.append(2, '\0');
    AppendPadded(request, name);
    AppendPadded(request, data);
    if (!SendBy(fd, request, deadline)) {
        return false;
    }
    // The answer's first byte: 0 refused, 1 accepted, 2 authenticate further.
    const std::string answer = ReceiveBy(fd, 8, deadline);
    return !answer.empty() && answer[0] == 1;
}

// A round trip of the Wayland protocol on the connected socket `fd`: wl_display (object 1)
// is asked to sync (request 0) with a callback as object 2, which the compositor's first
// message reports done (event 0). Words in the machine's own byte order.
bool CompositorAnswers(int fd, long long deadline) {
    const std::uint32_t sync[3] = {1, 12U << 16, 2};
    if (!SendBy(fd, std::string_view(reinterpret_cast<const char*>(sync), sizeof sync), deadline)) {
        return false;
    }
    const std::string answer = ReceiveBy(fd, 8, deadline);
    if (answer.empty()) {
        return false;
    }
    std::uint32_t header[2];
    std::memcpy(header, answer.data(), sizeof header);
    return header[0] == 2 && (header[1] & 0xFFFF) == 0;
}

} // namespace

std::optional<XDisplayAddress> ParseXDisplay(std::string_view display) {
    if (display.empty()) {
        return std::nullopt;
    }
    const std::size_t colon = display.rfind(':');
    const int number =
        colon == std::string_view::npos ? -1 : DisplayNumber(display.substr(colon + 1));
    // A socket's path, as some systems give it, with or without ":number[.screen]" behind.
    if (display[0] == '/') {
        return XDisplayAddress{
            {std::string(number >= 0 ? display.substr(0, colon) : display)}, "", 0, number};
    }
    if (number < 0) {
        return std::nullopt;
    }
    std::string_view host = display.substr(0, colon);
    std::string_view protocol;
    if (const std::size_t slash = host.find('/'); slash != std::string_view::npos) {
        protocol = host.substr(0, slash);
        host = host.substr(slash + 1);
    }
    if (!host.empty() && host.back() == ':') {
        return std::nullopt;
    }
    if (protocol == "unix" || (protocol.empty() && (host.empty() || host == "unix"))) {
        // The abstract socket first, as X servers on Linux listen on both.
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        return XDisplayAddress{{std::string(1, '\0') + path, path}, "", 0, number};
    }
    if (!protocol.empty() && protocol != "tcp" && protocol != "inet" && protocol != "inet6") {
        return std::nullopt;
    }
    if (host.empty() || host == "unix") {
        host = "localhost";
    }
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    return XDisplayAddress{{}, std::string(host), kFirstXPort + number, number};
}

bool XDisplayAnswers(std::string_view display, int timeLimitMs) {
    const std::optional<XDisplayAddress> address = ParseXDisplay(display);
    if (!address) {
        return false;
    }
    const long long deadline = MonotonicMs() + timeLimitMs;
    const std::string number = address->number >= 0 ? std::to_string(address->number) : "";
    // The first socket that takes the connection is the one an X client would talk to.
    for (const std::string& socket : address->sockets) {
        if (const Fd fd = ConnectLocal(socket, deadline); fd.Get() >= 0) {
            return XServerAccepts(fd.Get(), number, deadline);
        }
    }
    if (address->host.empty()) {
        return false;
    }
    for (const TcpAddress& at : LookUp(address->host, address->port, deadline)) {
        const Fd fd(::socket(at.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (fd.Get() >= 0 && ConnectBy(fd.Get(), reinterpret_cast<const sockaddr*>(&at.address),
                                       at.size, deadline)) {
            return XServerAccepts(fd.Get(), number, deadline);
        }
    }
    return false;
}

bool WaylandDisplayAnswers(std::string_view name, const char* runtimeDir, int timeLimitMs) {
    if (name.empty()) {
        return false;
    }
    std::string path(name);
    if (name[0] != '/') {
        if (runtimeDir == nullptr || runtimeDir[0] != '/') {
            return false;
        }
        path = std::string(runtimeDir) + "/" + path;
    }
    const long long deadline = MonotonicMs() + timeLimitMs;
    const Fd fd = ConnectLocal(path, deadline);
    return fd.Get() >= 0 && CompositorAnswers(fd.Get(), deadline);
}

} // namespace kurofel
