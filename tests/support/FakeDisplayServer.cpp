/*
 * Listens on local sockets and serves them from a thread of its own. For each connection, Serve
 * collects bytes until the opening is whole (by the X protocol's length fields, or 12 bytes for
 * Wayland), counts it under `mutex_`, and lets Answer reply according to the chosen DisplayAnswer.
 * The thread ends when the destructor closes the write end of `stop_`, and it closes all remaining
 * connections as it leaves.
 */
#include "tests/support/FakeDisplayServer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kurofel::test {

namespace {

std::size_t Padded(std::size_t size) {
    // Rounds up to a multiple of 4. For example, 5 gives 8, 18 gives 20, and 0 stays 0.
    return (size + 3) / 4 * 4;
}

std::size_t Little16(const std::string& bytes, std::size_t at) {
    // The two bytes are read as little-endian, whatever byte order the client stated.
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

// The bytes of a whole opening of the X protocol, as far as `request` tells yet.
std::size_t XOpeningSize(const std::string& request) {
    // Until 12 bytes have come, the header itself is the whole size known. After that, the padded
    // name length (bytes 6–7) and the padded data length (bytes 8–9) are added. For example, an
    // 18-byte cookie name and 16 data bytes give 12 + 20 + 16 = 48.
    if (request.size() < 12) {
        return 12;
    }
    return 12 + Padded(Little16(request, 6)) + Padded(Little16(request, 8));
}

// The 8-byte header of an X server's answer: its status and, for a refusal, a reason.
std::string XAnswer(unsigned char status) {
    const std::string reason = status == 0 ? "wrong cookie" : "";
    // Byte 0 is the status, byte 1 the reason's length, bytes 2–5 the protocol version, and bytes
    // 6–7 the length of what follows in 4-byte units. "wrong cookie" is 12 bytes, which gives 3
    // units and a 20-byte answer. Other statuses have an empty reason and an 8-byte answer.
    std::string answer{static_cast<char>(status),
                       static_cast<char>(reason.size()),
                       '\x0b',
                       '\0',
                       '\0',
                       '\0',
                       static_cast<char>(Padded(reason.size()) / 4),
                       '\0'};
    answer += reason;
    answer.resize(8 + Padded(reason.size()), '\0');
    return answer;
}

} // namespace

Fd ListenLocal(const std::string& name) {
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The exact byte count is passed below, with no terminator, because an abstract name's leading
    // '\0' and its length are part of the name.
    if (name.size() >= sizeof address.sun_path) {
        return Fd();
    }
    std::memcpy(address.sun_path, name.data(), name.size());
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
        ::listen(fd.Get(), 16) != 0) {
        return Fd();
    }
    return fd;
}

Fd ListenOnFreeXDisplay(int first, int& number) {
    // Numbers whose socket file exists are skipped. If the abstract name is already bound, the
    // next number is tried. After 100 numbers, `number` is left at first + 100 and the Fd is
    // invalid.
    for (number = first; number < first + 100; ++number) {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        if (std::filesystem::exists(path)) {
            continue;
        }
        Fd bound = ListenLocal(std::string(1, '\0') + path);
        if (bound.Get() >= 0) {
            return bound;
        }
    }
    return Fd();
}

FakeDisplayServer::FakeDisplayServer(Fd listener, Protocol protocol, DisplayAnswer answer,
                                     std::string cookie)
    : listener_(std::move(listener)), protocol_(protocol), answer_(answer),
      cookie_(std::move(cookie)) {
    // The thread starts last, so Serve sees every member set up.
    if (listener_.Get() < 0 || ::pipe2(stop_, O_CLOEXEC) != 0) {
        throw std::runtime_error("the fake display server cannot start");
    }
    thread_ = std::thread([this] { Serve(); });
}

FakeDisplayServer::~FakeDisplayServer() {
    ::close(stop_[1]);
    thread_.join();
    ::close(stop_[0]);
}

int FakeDisplayServer::Requests() {
    const std::lock_guard lock(mutex_);
    return requests_;
}

bool FakeDisplayServer::Answer(int fd, const std::string& request) {
    if (protocol_ == Protocol::Wayland) {
        // For Wayland, Nothing keeps the connection silently, while Refusal and Authentication
        // close it without sending anything.
        if (answer_ != DisplayAnswer::Acceptance) {
            return answer_ == DisplayAnswer::Nothing;
        }
        // wl_callback (object 2) done (event 0), with a serial.
        const std::uint32_t done[3] = {2, 12U << 16, 1};
        return ::send(fd, done, sizeof done, MSG_NOSIGNAL) == sizeof done;
    }
    DisplayAnswer answer = answer_;
    // The cookie is only checked when the answer would be acceptance. The name starts at byte 12,
    // and the data starts after the name padded to 4 bytes.
    if (answer == DisplayAnswer::Acceptance && !cookie_.empty()) {
        const std::size_t nameSize = Little16(request, 6);
        const std::string name = request.substr(12, nameSize);
        const std::string data = request.substr(12 + Padded(nameSize), Little16(request, 8));
        if (name != "MIT-MAGIC-COOKIE-1" || data != cookie_) {
            answer = DisplayAnswer::Refusal;
        }
    }
    if (answer == DisplayAnswer::Nothing) {
        return true;
    }
    // Status 1 accepts, 2 asks for authentication and 0 refuses. Each X answer is followed by
    // closing the connection, and a failed send is ignored.
    const std::string reply = XAnswer(answer == DisplayAnswer::Acceptance       ? 1
                                      : answer == DisplayAnswer::Authentication ? 2
                                                                                : 0);
    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    return false;
}

void FakeDisplayServer::Serve() {
    // Each connection with what it has sent so far; one whose opening has been answered
    // stays until its peer closes.
    std::map<int, std::string> connections;
    std::map<int, bool> answered;
    for (;;) {
        // The watch list is rebuilt every round: index 0 is the stop pipe, 1 the listener, and 2
        // onward the connections.
        std::vector<pollfd> watch = {{stop_[0], POLLIN, 0}, {listener_.Get(), POLLIN, 0}};
        for (const auto& [fd, request] : connections) {
            watch.push_back({fd, POLLIN, 0});
        }
        if (::poll(watch.data(), watch.size(), -1) < 0) {
            continue;
        }
        if (watch[0].revents != 0) {
            break;
        }
        if (watch[1].revents & POLLIN) {
            const int fd = ::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                // Inserts an empty request for the new connection.
                connections[fd];
            }
        }
        for (std::size_t i = 2; i < watch.size(); ++i) {
            if (watch[i].revents == 0) {
                continue;
            }
            const int fd = watch[i].fd;
            char buffer[512];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            // After the opening has been answered, further bytes are read and thrown away. A read
            // of 0 or an error closes the connection.
            bool keep = got > 0;
            if (keep && !answered[fd]) {
                std::string& request = connections[fd];
                request.append(buffer, static_cast<std::size_t>(got));
                const std::size_t whole =
                    protocol_ == Protocol::X ? XOpeningSize(request) : std::size_t{12};
                if (request.size() >= whole) {
                    answered[fd] = true;
                    {
                        const std::lock_guard lock(mutex_);
                        ++requests_;
                    }
                    keep = Answer(fd, request);
                }
            }
            if (!keep) {
                ::close(fd);
                connections.erase(fd);
                answered.erase(fd);
            }
        }
    }
    for (const auto& [fd, request] : connections) {
        ::close(fd);
    }
}

} // namespace kurofel::test
