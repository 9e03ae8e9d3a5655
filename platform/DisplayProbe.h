// Whether a display server can be used where DISPLAY or WAYLAND_DISPLAY says, asked before any
// window system library is loaded: a program that can work without a window chooses none when
// the server is gone (a session's variables kept after its logout), does not answer (frozen,
// or a login screen that hangs) or refuses this user. Each question has a time limit, which
// the window system libraries do not have.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

// Where an X display name ("[protocol/][host]:number[.screen]", or a socket path) is reached.
struct XDisplayAddress {
    // Local sockets, in the order they are tried; an abstract socket's name begins with '\0'.
    std::vector<std::string> sockets;
    // A TCP server instead: its host and port (6000 + the display number).
    std::string host;
    int port = 0;
    // The display number, -1 for a socket's path without one.
    int number = -1;
};

// Empty for a name that names no reachable display (no number, DECnet's "host::0").
std::optional<XDisplayAddress> ParseXDisplay(std::string_view display);

// Whether an X server at `display` accepts the opening of the X protocol with the cookie an X
// client would show (XAuthority.h), within about timeLimitMs, the lookup of a host's name
// included.
bool XDisplayAnswers(std::string_view display, int timeLimitMs);
// Whether a Wayland compositor at `name` (absolute, or inside `runtimeDir`) answers a round
// trip within about timeLimitMs.
bool WaylandDisplayAnswers(std::string_view name, const char* runtimeDir, int timeLimitMs);

} // namespace kurofel
