/*
 * Tests how the program decides whether an X or Wayland display can be used. ParseXDisplay turns a
 * DISPLAY string into socket paths or a TCP host and port. XDisplayAnswers and
 * WaylandDisplayAnswers connect within a time limit and succeed only when the FakeDisplayServer
 * opens the session. The X probe also sends the cookie that FindXCookie picks from the file named
 * by XAUTHORITY. Each test points XAUTHORITY into its own runtime folder, so no authority file
 * outside the test takes part.
 */
#include "platform/DisplayProbe.h"

#include "platform/Fd.h"
#include "platform/XAuthority.h"
#include "tests/support/FakeDisplayServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedRuntimeDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace kurofel {
namespace {

namespace fs = std::filesystem;
using test::DisplayAnswer;
using test::FakeDisplayServer;

// Ample for a server that answers on a loaded machine.
constexpr int kTimeLimitMs = 5000;
// Where the server never answers, the answer is no however long the probe waits.
constexpr int kSilenceLimitMs = 300;

// A TCP listener on the loopback address at a port of 6000 or above, and its display number.
Fd ListenOnLoopback(int& number) {
    Fd tcp(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The zeroed address leaves the port at 0, so bind takes any free port, which getsockname then
    // reports; a port of 6010, for example, gives display 10.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(tcp.Get(), reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
        ::listen(tcp.Get(), 4) != 0 ||
        ::getsockname(tcp.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        ntohs(address.sin_port) < 6000) {
        return Fd();
    }
    number = ntohs(address.sin_port) - 6000;
    return tcp;
}

std::string HostName() {
    // The zeroed buffer and the size one short of it keep a terminating zero even if gethostname
    // cuts a long name.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return host;
}

// One entry of an authority file.
struct AuthEntry {
    std::uint16_t family;
    std::string address;
    std::string number;
    std::string name;
    std::string data;
};

// Each entry is its family followed by address, number, name and data, each preceded by its
// length. Every number takes two bytes, high byte first, so a length of 18 becomes 0x00 0x12.
std::string AuthFileBytes(const std::vector<AuthEntry>& entries) {
    std::string bytes;
    const auto number = [&](std::size_t value) {
        bytes += static_cast<char>(value >> 8);
        bytes += static_cast<char>(value & 0xFF);
    };
    for (const AuthEntry& entry : entries) {
        number(entry.family);
        for (const std::string* field : {&entry.address, &entry.number, &entry.name, &entry.data}) {
            number(field->size());
            bytes += *field;
        }
    }
    return bytes;
}

TEST(ParseXDisplay, TellsLocalSocketsFromTcpServers) {
    // The leading zero byte marks an abstract socket name; the explicit length of 18 keeps it,
    // where a plain literal would end the string at that byte.
    const std::string local0("\0/tmp/.X11-unix/X0", 18);
    const std::string local7("\0/tmp/.X11-unix/X7", 18);
    struct Case {
        const char* display;
        std::vector<std::string> sockets;
        std::string host;
        int port;
        int number;
    };
    // Local displays list the abstract socket before the file path. The "host:n" and "tcp/" forms
    // give port 6000 plus the display number, with an empty host read as localhost. A bare path
    // has no display number, shown as -1.
    const Case cases[] = {
        {":0", {local0, "/tmp/.X11-unix/X0"}, "", 0, 0},
        {":0.0", {local0, "/tmp/.X11-unix/X0"}, "", 0, 0},
        {"unix:7", {local7, "/tmp/.X11-unix/X7"}, "", 0, 7},
        {"unix/somehost:7.1", {local7, "/tmp/.X11-unix/X7"}, "", 0, 7},
        {"localhost:10.0", {}, "localhost", 6010, 10},
        {"tcp/:3", {}, "localhost", 6003, 3},
        {"inet6/[::1]:0", {}, "::1", 6000, 0},
        {"192.0.2.1:2", {}, "192.0.2.1", 6002, 2},
        {"/tmp/launch-x/org.x:0", {"/tmp/launch-x/org.x"}, "", 0, 0},
        {"/run/x.sock", {"/run/x.sock"}, "", 0, -1},
    };
    for (const Case& c : cases) {
        const std::optional<XDisplayAddress> address = ParseXDisplay(c.display);
        ASSERT_TRUE(address.has_value()) << c.display;
        EXPECT_EQ(address->sockets, c.sockets) << c.display;
        EXPECT_EQ(address->host, c.host) << c.display;
        EXPECT_EQ(address->port, c.port) << c.display;
        EXPECT_EQ(address->number, c.number) << c.display;
    }
    // Missing or non-numeric numbers, a doubled colon, a number too large for a port and an
    // unknown prefix give no address at all.
    for (const char* unusable :
         {"", "host", ":", ":x", ":0.x", "host::0", ":99999", "foo/host:0"}) {
        EXPECT_FALSE(ParseXDisplay(unusable).has_value()) << unusable;
    }
}

TEST(DisplayProbe, AServerAnswersUntilItHasGone) {
    test::ScopedRuntimeDir temp;
    // XAUTHORITY names a file that does not exist, so the probes have no cookie to send.
    test::ScopedEnv noCookies{"XAUTHORITY", (temp.Path() / "none").c_str()};

    // A socket path, and a Wayland name inside the runtime folder.
    const fs::path path = temp.Path() / "x.sock";
    {
        const FakeDisplayServer x(test::ListenLocal(path.string()), FakeDisplayServer::Protocol::X,
                                  DisplayAnswer::Acceptance);
        EXPECT_TRUE(XDisplayAnswers(path.string() + ":0", kTimeLimitMs));
        const FakeDisplayServer wayland(test::ListenLocal((temp.Path() / "wayland-1").string()),
                                        FakeDisplayServer::Protocol::Wayland,
                                        DisplayAnswer::Acceptance);
        // A relative Wayland name is looked up in the given runtime folder, while an absolute path
        // needs none.
        EXPECT_TRUE(WaylandDisplayAnswers("wayland-1", temp.Path().c_str(), kTimeLimitMs));
        EXPECT_TRUE(
            WaylandDisplayAnswers((temp.Path() / "wayland-1").string(), nullptr, kTimeLimitMs));
        EXPECT_FALSE(WaylandDisplayAnswers("wayland-1", nullptr, kTimeLimitMs))
            << "a relative name without a runtime folder";
    }
    // The files stay behind, as a server that died leaves them.
    EXPECT_TRUE(fs::exists(path));
    // The closed servers' socket files remain, so the probes must connect and find nobody rather
    // than trust that the file exists.
    EXPECT_FALSE(XDisplayAnswers(path.string() + ":0", kTimeLimitMs));
    EXPECT_FALSE(WaylandDisplayAnswers("wayland-1", temp.Path().c_str(), kTimeLimitMs));
    EXPECT_FALSE(WaylandDisplayAnswers("wayland-9", temp.Path().c_str(), kTimeLimitMs));

    // ":n" through the abstract socket an X server opens, on a number nobody uses.
    int number = 0;
    {
        // ListenOnFreeXDisplay reports in number the display its abstract socket serves.
        const FakeDisplayServer x(test::ListenOnFreeXDisplay(4200, number),
                                  FakeDisplayServer::Protocol::X, DisplayAnswer::Acceptance);
        EXPECT_TRUE(XDisplayAnswers(":" + std::to_string(number) + ".0", kTimeLimitMs));
    }
    EXPECT_FALSE(XDisplayAnswers(":" + std::to_string(number), kTimeLimitMs));

    // "host:n" over TCP, at port 6000 + n.
    std::string display;
    {
        // ListenOnLoopback overwrites number with the display number of the TCP port it got.
        Fd tcp = ListenOnLoopback(number);
        ASSERT_GE(tcp.Get(), 0);
        display = "127.0.0.1:" + std::to_string(number);
        const FakeDisplayServer x(std::move(tcp), FakeDisplayServer::Protocol::X,
                                  DisplayAnswer::Acceptance);
        EXPECT_TRUE(XDisplayAnswers(display, kTimeLimitMs));
    }
    // The TCP listener closed with the server, so the same display no longer answers.
    EXPECT_FALSE(XDisplayAnswers(display, kTimeLimitMs));
}

// A server that takes the connection and then refuses, asks for more or stays silent (frozen,
// a login screen that hangs) cannot be used; the silent one costs the time limit and no more.
TEST(DisplayProbe, OnlyAServerThatOpensTheSessionCanBeUsed) {
    test::ScopedRuntimeDir temp;
    test::ScopedEnv noCookies{"XAUTHORITY", (temp.Path() / "none").c_str()};
    struct Case {
        FakeDisplayServer::Protocol protocol;
        DisplayAnswer answer;
        bool usable;
    };
    const Case cases[] = {
        {FakeDisplayServer::Protocol::X, DisplayAnswer::Acceptance, true},
        {FakeDisplayServer::Protocol::X, DisplayAnswer::Refusal, false},
        {FakeDisplayServer::Protocol::X, DisplayAnswer::Authentication, false},
        {FakeDisplayServer::Protocol::X, DisplayAnswer::Nothing, false},
        {FakeDisplayServer::Protocol::Wayland, DisplayAnswer::Acceptance, true},
        {FakeDisplayServer::Protocol::Wayland, DisplayAnswer::Nothing, false},
    };
    for (const Case& c : cases) {
        const bool x = c.protocol == FakeDisplayServer::Protocol::X;
        SCOPED_TRACE(std::string(x ? "X " : "Wayland ") +
                     std::to_string(static_cast<int>(c.answer)));
        const fs::path socket = temp.Path() / "display";
        // Each case's server leaves its socket file behind, so the file is removed before the next
        // server listens at the same path.
        fs::remove(socket);
        FakeDisplayServer server(test::ListenLocal(socket.string()), c.protocol, c.answer);
        // Unusable servers get the short limit, so a silent one ends the probe within
        // kSilenceLimitMs.
        const int limit = c.usable ? kTimeLimitMs : kSilenceLimitMs;
        EXPECT_EQ(x ? XDisplayAnswers(socket.string() + ":0", limit)
                    : WaylandDisplayAnswers(socket.string(), nullptr, limit),
                  c.usable);
        // Every case, refusals included, must see one opening request, so a no comes from the
        // server's reply and not from a probe that never spoke.
        EXPECT_EQ(server.Requests(), 1) << "the probe did not send its opening";
    }
}

// The probe shows the cookie the X libraries would show, so that it accepts a server that
// takes this user and refuses one that would refuse the window (a cookie of another session).
TEST(DisplayProbe, ShowsTheCookieOfTheUsersAuthorityFile) {
    test::ScopedRuntimeDir temp;
    const fs::path file = temp.Path() / "Xauthority";
    test::ScopedEnv authority{"XAUTHORITY", file.c_str()};
    int number = 0;
    const FakeDisplayServer server(test::ListenOnFreeXDisplay(4200, number),
                                   FakeDisplayServer::Protocol::X, DisplayAnswer::Acceptance,
                                   "right-cookie-16b");
    const std::string n = std::to_string(number);
    const std::string host = HostName();
    // The two entries differ only in their cookie, and the server accepts just "right-cookie-16b".
    const AuthEntry right{kXFamilyLocal, host, n, "MIT-MAGIC-COOKIE-1", "right-cookie-16b"};
    const AuthEntry wrong{kXFamilyLocal, host, n, "MIT-MAGIC-COOKIE-1", "wrong-cookie-16b"};
    struct Case {
        const char* what;
        std::vector<AuthEntry> entries;
        bool usable;
    };
    // The search must skip entries for another display number, another host name or another kind
    // of authentication. It must accept a wild entry with empty address and number, and with no
    // file it sends no cookie.
    const Case cases[] = {
        {"this host's entry", {right}, true},
        {"a wrong cookie", {wrong}, false},
        {"another display's entry first",
         {{kXFamilyLocal, host, n + "1", "MIT-MAGIC-COOKIE-1", "wrong-cookie-16b"}, right},
         true},
        {"only another host's entry",
         {{kXFamilyLocal, host + "x", n, "MIT-MAGIC-COOKIE-1", "right-cookie-16b"}},
         false},
        {"an entry for every address and display",
         {{kXFamilyWild, "", "", "MIT-MAGIC-COOKIE-1", "right-cookie-16b"}},
         true},
        {"another kind of authentication first",
         {{kXFamilyLocal, host, n, "XDM-AUTHORIZATION-1", "0123456789abcdef"}, right},
         true},
        {"no file", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the file first lets the "no file" case leave none behind, while every other
        // case writes its entries afresh.
        fs::remove(file);
        if (!c.entries.empty()) {
            std::ofstream(file, std::ios::binary) << AuthFileBytes(c.entries);
        }
        EXPECT_EQ(XDisplayAnswers(":" + n, kTimeLimitMs), c.usable);
    }

    // The cut end of a file is no entry.
    std::string cut = AuthFileBytes({right});
    // Dropping the last byte leaves the data field one byte short of its stated length, so that
    // entry must not be found.
    cut.pop_back();
    std::ofstream(file, std::ios::binary) << cut;
    EXPECT_FALSE(FindXCookie(file, kXFamilyLocal, host, n).has_value());
}

// A display reached over TCP on this host, as ssh forwards one, is named by the host's name
// in the authority file.
TEST(DisplayProbe, ADisplayOnTheLoopbackAddressIsThisHosts) {
    test::ScopedRuntimeDir temp;
    const fs::path file = temp.Path() / "Xauthority";
    test::ScopedEnv authority{"XAUTHORITY", file.c_str()};
    int number = 0;
    Fd tcp = ListenOnLoopback(number);
    ASSERT_GE(tcp.Get(), 0);
    const FakeDisplayServer server(std::move(tcp), FakeDisplayServer::Protocol::X,
                                   DisplayAnswer::Acceptance, "right-cookie-16b");
    std::ofstream(file, std::ios::binary)
        << AuthFileBytes({{kXFamilyLocal, HostName(), std::to_string(number), "MIT-MAGIC-COOKIE-1",
                           "right-cookie-16b"}});
    // "localhost" reaches the server over TCP on the loopback address, yet the cookie is found
    // under the host's own name, since the file holds no entry for localhost.
    EXPECT_TRUE(XDisplayAnswers("localhost:" + std::to_string(number), kTimeLimitMs));
}

} // namespace
} // namespace kurofel
