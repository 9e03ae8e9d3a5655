#include "platform/DisplayProbe.h"

#include "platform/Fd.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace kurofel {

namespace {

constexpr int kFirstXPort = 6000;

long long MonotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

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

// Connects the non-blocking socket `fd`; true when a server took the connection by the
// deadline.
bool ConnectBy(int fd, const sockaddr* address, socklen_t size, long long deadline) {
    int result;
    do {
        result = ::connect(fd, address, size);
    } while (result != 0 && errno == EINTR);
    if (result == 0 || errno == EAGAIN) {
        // EAGAIN: a local server whose queue of connections is full, alive all the same.
        return true;
    }
    if (errno != EINPROGRESS) {
        return false;
    }
    for (;;) {
        const long long left = deadline - MonotonicMs();
        if (left <= 0) {
            return false;
        }
        pollfd watch{fd, POLLOUT, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        int error = 0;
        socklen_t length = sizeof error;
        return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
}

bool LocalAnswers(const std::string& name, long long deadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.empty() || name.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, name.data(), name.size());
    // An abstract name is as long as it is; a path ends at its NUL.
    const socklen_t size =
        name[0] == '\0' ? static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())
                        : static_cast<socklen_t>(sizeof address);
    const Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    return fd.Get() >= 0 &&
           ConnectBy(fd.Get(), reinterpret_cast<const sockaddr*>(&address), size, deadline);
}

bool TcpAnswers(const std::string& host, int port, long long deadline) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        return false;
    }
    bool answered = false;
    for (const addrinfo* at = found; at != nullptr && !answered; at = at->ai_next) {
        const Fd fd(::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                             at->ai_protocol));
        answered = fd.Get() >= 0 && ConnectBy(fd.Get(), at->ai_addr, at->ai_addrlen, deadline);
    }
    ::freeaddrinfo(found);
    return answered;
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
            {std::string(number >= 0 ? display.substr(0, colon) : display)}, "", 0};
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
        return XDisplayAddress{{std::string(1, '\0') + path, path}, "", 0};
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
    return XDisplayAddress{{}, std::string(host), kFirstXPort + number};
}

bool XDisplayAnswers(std::string_view display, int timeLimitMs) {
    const std::optional<XDisplayAddress> address = ParseXDisplay(display);
    if (!address) {
        return false;
    }
    const long long deadline = MonotonicMs() + timeLimitMs;
    for (const std::string& socket : address->sockets) {
        if (LocalAnswers(socket, deadline)) {
            return true;
        }
    }
    return !address->host.empty() && TcpAnswers(address->host, address->port, deadline);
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
    return LocalAnswers(path, MonotonicMs() + timeLimitMs);
}

} // namespace kurofel
