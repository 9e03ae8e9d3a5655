#include "platform/DisplayProbe.h"

#include "platform/Fd.h"
#include "tests/support/ScopedRuntimeDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <vector>

namespace kurofel {
namespace {

namespace fs = std::filesystem;

constexpr int kTimeLimitMs = 5000;

// A listening socket at a local name (a path, or an abstract name that begins with '\0').
Fd ListenLocal(const std::string& name) {
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.data(), name.size());
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
        ::listen(fd.Get(), 4) != 0) {
        return Fd();
    }
    return fd;
}

// An X display number that no server uses, with a listener on its abstract socket.
Fd ListenOnFreeXDisplay(int& number) {
    for (number = 4200; number < 4300; ++number) {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        if (fs::exists(path)) {
            continue;
        }
        Fd bound = ListenLocal(std::string(1, '\0') + path);
        if (bound.Get() >= 0) {
            return bound;
        }
    }
    return Fd();
}

TEST(ParseXDisplay, TellsLocalSocketsFromTcpServers) {
    const std::string local0("\0/tmp/.X11-unix/X0", 18);
    const std::string local7("\0/tmp/.X11-unix/X7", 18);
    struct Case {
        const char* display;
        std::vector<std::string> sockets;
        std::string host;
        int port;
    };
    const Case cases[] = {
        {":0", {local0, "/tmp/.X11-unix/X0"}, "", 0},
        {":0.0", {local0, "/tmp/.X11-unix/X0"}, "", 0},
        {"unix:7", {local7, "/tmp/.X11-unix/X7"}, "", 0},
        {"unix/somehost:7.1", {local7, "/tmp/.X11-unix/X7"}, "", 0},
        {"localhost:10.0", {}, "localhost", 6010},
        {"tcp/:3", {}, "localhost", 6003},
        {"inet6/[::1]:0", {}, "::1", 6000},
        {"192.0.2.1:2", {}, "192.0.2.1", 6002},
        {"/tmp/launch-x/org.x:0", {"/tmp/launch-x/org.x"}, "", 0},
        {"/run/x.sock", {"/run/x.sock"}, "", 0},
    };
    for (const Case& c : cases) {
        const std::optional<XDisplayAddress> address = ParseXDisplay(c.display);
        ASSERT_TRUE(address.has_value()) << c.display;
        EXPECT_EQ(address->sockets, c.sockets) << c.display;
        EXPECT_EQ(address->host, c.host) << c.display;
        EXPECT_EQ(address->port, c.port) << c.display;
    }
    for (const char* unusable :
         {"", "host", ":", ":x", ":0.x", "host::0", ":99999", "foo/host:0"}) {
        EXPECT_FALSE(ParseXDisplay(unusable).has_value()) << unusable;
    }
}

TEST(DisplayProbe, AServerAnswersUntilItHasGone) {
    test::ScopedRuntimeDir temp;

    // A socket path, and a Wayland name inside the runtime folder.
    const fs::path path = temp.Path() / "x.sock";
    {
        const Fd server = ListenLocal(path.string());
        ASSERT_GE(server.Get(), 0);
        EXPECT_TRUE(XDisplayAnswers(path.string() + ":0", kTimeLimitMs));
        const Fd wayland = ListenLocal((temp.Path() / "wayland-1").string());
        ASSERT_GE(wayland.Get(), 0);
        EXPECT_TRUE(WaylandDisplayAnswers("wayland-1", temp.Path().c_str(), kTimeLimitMs));
        EXPECT_TRUE(
            WaylandDisplayAnswers((temp.Path() / "wayland-1").string(), nullptr, kTimeLimitMs));
        EXPECT_FALSE(WaylandDisplayAnswers("wayland-1", nullptr, kTimeLimitMs))
            << "a relative name without a runtime folder";
    }
    // The files stay behind, as a server that died leaves them.
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FALSE(XDisplayAnswers(path.string() + ":0", kTimeLimitMs));
    EXPECT_FALSE(WaylandDisplayAnswers("wayland-1", temp.Path().c_str(), kTimeLimitMs));
    EXPECT_FALSE(WaylandDisplayAnswers("wayland-9", temp.Path().c_str(), kTimeLimitMs));

    // ":n" through the abstract socket an X server opens, on a number nobody uses.
    int number = 0;
    Fd abstract = ListenOnFreeXDisplay(number);
    ASSERT_GE(abstract.Get(), 0);
    EXPECT_TRUE(XDisplayAnswers(":" + std::to_string(number) + ".0", kTimeLimitMs));
    abstract.Close();
    EXPECT_FALSE(XDisplayAnswers(":" + std::to_string(number), kTimeLimitMs));

    // "host:n" over TCP, at port 6000 + n.
    Fd tcp(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(tcp.Get(), reinterpret_cast<const sockaddr*>(&address), size), 0);
    ASSERT_EQ(::listen(tcp.Get(), 4), 0);
    ASSERT_EQ(::getsockname(tcp.Get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
    const int port = ntohs(address.sin_port);
    ASSERT_GE(port, 6000);
    const std::string display = "127.0.0.1:" + std::to_string(port - 6000);
    EXPECT_TRUE(XDisplayAnswers(display, kTimeLimitMs));
    tcp.Close();
    EXPECT_FALSE(XDisplayAnswers(display, kTimeLimitMs));
}

} // namespace
} // namespace kurofel
