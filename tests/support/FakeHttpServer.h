// A small HTTP/1.1 server on 127.0.0.1 for tests: answers by exact request target with a
// prepared response, can send a body piece by piece with pauses (trickles, stalls), and
// keeps a log of every request it read. A request to a proxy carries the absolute URL as
// its target, so the same routes serve the server as a proxy.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace kurofel::test {

// A pause of this length lasts until the server is destroyed.
inline constexpr int kForever = -1;
// A pause of this length lasts until Release() is called.
inline constexpr int kUntilReleased = -2;

// One piece of a response body, sent after a pause.
struct FakeChunk {
    int delayMs = 0;
    std::string bytes;
};

struct FakeResponse {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    // Sent at once after the headers when `chunks` is empty.
    std::string body;
    // Otherwise the body, piece by piece.
    std::vector<FakeChunk> chunks;
    // A pause before the status line; kForever accepts the request and never answers.
    int headerDelayMs = 0;
    // False: no Content-Length, the body ends when the connection closes.
    bool contentLength = true;
    // The Content-Length sent in place of the body's size; a larger one leaves the answer
    // short when the connection closes after the body.
    std::optional<std::size_t> announcedLength;

    static FakeResponse Text(std::string body, int status = 200, std::string reason = "OK");
    // A 200 answer whose body follows the schedule.
    static FakeResponse Pieces(std::vector<FakeChunk> chunks);
    static FakeResponse Redirect(std::string location, int status = 302);
};

struct FakeRequest {
    std::string method;
    std::string target;
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (ASCII case ignored).
    std::optional<std::string> Header(std::string_view name) const;
};

class FakeHttpServer {
public:
    // Listens on an ephemeral port of 127.0.0.1.
    FakeHttpServer();
    // Ends every pause and connection and waits for the server's threads.
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    int Port() const { return port_; }
    // "127.0.0.1:<port>", e.g. as a proxy address.
    std::string Address() const;
    // "http://127.0.0.1:<port>" + target.
    std::string Url(std::string_view target) const;

    // Answers requests whose target is exactly `target`; any other target gets 404.
    void Route(std::string target, FakeResponse response);

    // Every request read so far, in arrival order.
    std::vector<FakeRequest> Requests() const;
    // Waits until at least `count` requests have been read; false after timeoutMs.
    bool WaitForRequests(std::size_t count, int timeoutMs = 10000) const;
    // Ends the kUntilReleased pauses, those in progress and those still to come.
    void Release();

private:
    void AcceptLoop();
    void Serve(int fd);
    bool ReadRequest(int fd, FakeRequest& request);
    bool SendAll(int fd, std::string_view bytes);
    // False when the server stops during the pause.
    bool Pause(int delayMs);
    std::shared_ptr<const FakeResponse> ResponseFor(const std::string& target) const;

    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    int port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    bool released_ = false;
    // Shared, so that a large body is not copied for every request.
    std::map<std::string, std::shared_ptr<const FakeResponse>> routes_;
    std::vector<FakeRequest> requests_;
    std::set<int> connections_;
    std::vector<std::thread> workers_;
    std::thread acceptThread_;
};

} // namespace kurofel::test
