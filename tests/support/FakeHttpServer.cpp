/*
 * A loopback HTTP/1.1 server on a port the kernel chooses. An accept thread starts one worker per
 * connection; each worker reads one request, records it, sends the response routed for its exact
 * target (with optional pauses and pieces), and closes the connection. `mutex_` guards the routes,
 * the recorded requests, the open connections and the stop and release flags, and `changed_` wakes
 * anyone waiting for requests and any pause. The destructor sets the stop flag, shuts the
 * connections down, wakes the accept loop through the pipe, and joins every thread.
 */
#include "tests/support/FakeHttpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kurofel::test {
namespace {

// The limit is checked before each read, so a head may grow up to one buffer (16384 bytes) past it
// before it is rejected.
constexpr std::size_t kHeaderLimit = 64 * 1024;
constexpr std::size_t kBodyLimit = 1024 * 1024;

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only ASCII letters are folded.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    // Trailing '\r' is dropped too, and leading '\r' is not.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

} // namespace

FakeResponse FakeResponse::Text(std::string body, int status, std::string reason) {
    FakeResponse response;
    response.status = status;
    response.reason = std::move(reason);
    // The body is sent as text/html.
    response.headers = {{"Content-Type", "text/html"}};
    response.body = std::move(body);
    return response;
}

FakeResponse FakeResponse::Pieces(std::vector<FakeChunk> chunks) {
    FakeResponse response;
    // Only the pieces are set, and every other field keeps its default.
    response.chunks = std::move(chunks);
    return response;
}

FakeResponse FakeResponse::Redirect(std::string location, int status) {
    FakeResponse response;
    response.status = status;
    // The reason is "Found" whatever the status.
    response.reason = "Found";
    response.headers = {{"Location", std::move(location)}};
    response.body = "moved";
    return response;
}

std::optional<std::string> FakeRequest::Header(std::string_view name) const {
    // The first header that matches wins; the name is compared without case.
    for (const auto& [key, value] : headers) {
        if (SameNoCase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

FakeHttpServer::FakeHttpServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 || ::pipe2(wakeFds_, O_CLOEXEC) != 0) {
        throw std::runtime_error("fake HTTP server: cannot make its sockets");
    }
    const int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname below reads back the port it chose.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 64) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("fake HTTP server: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

FakeHttpServer::~FakeHttpServer() {
    {
        // The stop flag is set and the sockets are shut down under the lock, so a worker blocked
        // in recv or send returns. The notify below ends its pauses.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (int fd : connections_) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    changed_.notify_all();
    const char wake = 'x';
    // Writing to the pipe wakes the accept loop's poll.
    [[maybe_unused]] auto ignored = ::write(wakeFds_[1], &wake, 1);
    acceptThread_.join();
    // No new worker starts once the accept loop has ended.
    for (auto& worker : workers_) {
        worker.join();
    }
    ::close(listenFd_);
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
}

std::string FakeHttpServer::Address() const {
    return "127.0.0.1:" + std::to_string(port_);
}

std::string FakeHttpServer::Url(std::string_view target) const {
    return "http://" + Address() + std::string(target);
}

void FakeHttpServer::Route(std::string target, FakeResponse response) {
    std::lock_guard lock(mutex_);
    routes_[std::move(target)] = std::make_shared<const FakeResponse>(std::move(response));
}

std::vector<FakeRequest> FakeHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool FakeHttpServer::WaitForRequests(std::size_t count, int timeoutMs) const {
    std::unique_lock lock(mutex_);
    // Returns false on timeout. Requests recorded earlier count toward `count`.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return requests_.size() >= count; });
}

void FakeHttpServer::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // The wake pipe is checked first, so a pending connection is not accepted once stopping
        // has begun.
        if (fds[1].revents != 0) {
            return;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::lock_guard lock(mutex_);
        // This check is made under the lock, so no worker is added to `workers_` after the
        // destructor has set `stopping_`.
        if (stopping_) {
            ::close(fd);
            return;
        }
        connections_.insert(fd);
        workers_.emplace_back([this, fd] { Serve(fd); });
    }
}

void FakeHttpServer::Serve(int fd) {
    FakeRequest request;
    if (ReadRequest(fd, request)) {
        // The response is held through a shared pointer, so a Route call for the same target
        // cannot free it while it is being sent.
        const auto found = ResponseFor(request.target);
        const FakeResponse& response = *found;
        {
            std::lock_guard lock(mutex_);
            // The request is recorded before any reply is sent, so WaitForRequests can return
            // before the client has its response.
            requests_.push_back(std::move(request));
        }
        changed_.notify_all();

        std::size_t bodySize = response.body.size();
        if (!response.chunks.empty()) {
            bodySize = 0;
            for (const auto& chunk : response.chunks) {
                bodySize += chunk.bytes.size();
            }
        }
        std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason +
                           "\r\nConnection: close\r\n";
        if (response.contentLength) {
            head +=
                "Content-Length: " + std::to_string(response.announcedLength.value_or(bodySize)) +
                "\r\n";
        }
        for (const auto& [key, value] : response.headers) {
            head += key + ": " + value + "\r\n";
        }
        head += "\r\n";

        // Each step runs only while the earlier ones succeeded and the server is not stopping.
        bool open = Pause(response.headerDelayMs) && SendAll(fd, head);
        if (response.chunks.empty()) {
            open = open && SendAll(fd, response.body);
        }
        for (const auto& chunk : response.chunks) {
            open = open && Pause(chunk.delayMs) && SendAll(fd, chunk.bytes);
        }
    }
    // The fd is removed from `connections_` and closed under the lock, so the destructor never
    // shuts down a descriptor number that is already closed.
    std::lock_guard lock(mutex_);
    connections_.erase(fd);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

bool FakeHttpServer::ReadRequest(int fd, FakeRequest& request) {
    std::string data;
    std::size_t headEnd;
    char buffer[16384];
    // Bytes after the blank line that arrive in the same reads stay in `data` and start the body.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > kHeaderLimit) {
            return false;
        }
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return false;
        }
        data.append(buffer, static_cast<std::size_t>(got));
    }

    std::string_view head(data.data(), headEnd);
    std::size_t lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    // The request line is split at its first and last spaces, so "GET /a b HTTP/1.1" gives the
    // target "/a b". A line with fewer than two spaces is rejected.
    const std::size_t firstSpace = requestLine.find(' ');
    const std::size_t lastSpace = requestLine.rfind(' ');
    if (firstSpace == std::string_view::npos || lastSpace == firstSpace) {
        return false;
    }
    request.method = requestLine.substr(0, firstSpace);
    request.target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    request.version = requestLine.substr(lastSpace + 1);

    std::size_t contentLength = 0;
    // Header lines start after the request line, and lines without a colon are skipped. The last
    // line runs to the end of the head.
    while (lineEnd != std::string_view::npos) {
        const std::size_t from = lineEnd + 2;
        lineEnd = head.find("\r\n", from);
        const std::string_view line = head.substr(
            from, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - from);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        std::string key(Trim(line.substr(0, colon)));
        std::string value(Trim(line.substr(colon + 1)));
        if (SameNoCase(key, "Content-Length")) {
            // The value is reset at each Content-Length header, so the last one wins.
            contentLength = 0;
            for (char c : value) {
                // The limit is checked before each digit is added, so the value cannot overflow.
                // For example, "9999999" passes this test at 999999, becomes 9999999, and is
                // rejected below.
                if (c < '0' || c > '9' || contentLength > kBodyLimit) {
                    return false;
                }
                contentLength = contentLength * 10 + static_cast<std::size_t>(c - '0');
            }
        }
        request.headers.emplace_back(std::move(key), std::move(value));
    }
    if (contentLength > kBodyLimit) {
        return false;
    }
    request.body = data.substr(headEnd + 4);
    // The body is read until it has at least `contentLength` bytes; any extra bytes are kept.
    while (request.body.size() < contentLength) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return false;
        }
        request.body.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

bool FakeHttpServer::SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // Short sends are continued. MSG_NOSIGNAL turns a closed peer into an error instead of
        // SIGPIPE.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void FakeHttpServer::Release() {
    {
        std::lock_guard lock(mutex_);
        // The shown code never clears the flag, so every later kUntilReleased pause returns at
        // once.
        released_ = true;
    }
    changed_.notify_all();
}

bool FakeHttpServer::Pause(int delayMs) {
    std::unique_lock lock(mutex_);
    // kForever waits only for stopping, and kUntilReleased also waits for Release. A positive
    // value is a timed wait that stopping cuts short, and any other value does not wait. The
    // result is false once stopping.
    if (delayMs == kForever) {
        changed_.wait(lock, [&] { return stopping_; });
    } else if (delayMs == kUntilReleased) {
        changed_.wait(lock, [&] { return stopping_ || released_; });
    } else if (delayMs > 0) {
        changed_.wait_for(lock, std::chrono::milliseconds(delayMs), [&] { return stopping_; });
    }
    return !stopping_;
}

std::shared_ptr<const FakeResponse> FakeHttpServer::ResponseFor(const std::string& target) const {
    std::lock_guard lock(mutex_);
    // The target must match exactly, query string included. Unknown targets get a 404 text page.
    if (const auto route = routes_.find(target); route != routes_.end()) {
        return route->second;
    }
    return std::make_shared<const FakeResponse>(FakeResponse::Text("not found", 404, "Not Found"));
}

} // namespace kurofel::test
