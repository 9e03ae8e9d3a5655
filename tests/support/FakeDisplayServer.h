// A display server as far as a probe meets it: a socket that takes connections and answers
// the opening of the X protocol or a Wayland round trip, or never answers, as a test says.
#pragma once

#include "platform/Fd.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kurofel::test {

enum class DisplayAnswer {
    Nothing,        // takes the connection and the request, and stays silent
    Refusal,        // X: "failed", as for a wrong cookie
    Authentication, // X: asks for further authentication
    Acceptance,     // X: "success" (the header only); Wayland: the round trip's end
};

// A listening socket at a local name: a path, or an abstract name that begins with '\0'.
Fd ListenLocal(const std::string& name);

// A listener on the abstract socket of the first X display number from `first` that nobody
// uses, and that number.
Fd ListenOnFreeXDisplay(int first, int& number);

class FakeDisplayServer {
public:
    enum class Protocol { X, Wayland };
    // Serves `listener` until the object goes. With a cookie, an X opening that does not
    // show it as MIT-MAGIC-COOKIE-1 is refused.
    FakeDisplayServer(Fd listener, Protocol protocol, DisplayAnswer answer,
                      std::string cookie = "");
    ~FakeDisplayServer();
    FakeDisplayServer(const FakeDisplayServer&) = delete;
    FakeDisplayServer& operator=(const FakeDisplayServer&) = delete;

    // How many openings it has read whole.
    int Requests();

private:
    void Serve();
    // Answers a connection once its opening has come in; false when it is to be closed.
    bool Answer(int fd, const std::string& request);

    Fd listener_;
    Protocol protocol_;
    DisplayAnswer answer_;
    std::string cookie_;
    // Its write end closes when the object goes.
    int stop_[2] = {-1, -1};
    std::mutex mutex_;
    int requests_ = 0;
    std::thread thread_;
};

} // namespace kurofel::test
