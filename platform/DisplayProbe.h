// Whether a display server answers where DISPLAY or WAYLAND_DISPLAY says, asked with a bare
// connection before any window system library is loaded: a program that can work without a
// window chooses none when the server is gone (a session's variables kept after its logout).
// A connection says nothing of authorisation; it tells a live server from a dead one.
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
};

// Empty for a name that names no reachable display (no number, DECnet's "host::0").
std::optional<XDisplayAddress> ParseXDisplay(std::string_view display);

// Whether a server accepts a connection at the X display `display` / the Wayland display
// `name` (absolute, or inside `runtimeDir`), each within about timeLimitMs.
bool XDisplayAnswers(std::string_view display, int timeLimitMs);
bool WaylandDisplayAnswers(std::string_view name, const char* runtimeDir, int timeLimitMs);

} // namespace kurofel
