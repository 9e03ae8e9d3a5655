// The cookie an X client shows the server it connects to, read from the user's authority
// file as the X libraries read it: the first MIT-MAGIC-COOKIE-1 entry for the server's
// address and display number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kurofel {

// The address families of the authority file's entries.
inline constexpr std::uint16_t kXFamilyInternet = 0;
inline constexpr std::uint16_t kXFamilyInternet6 = 6;
inline constexpr std::uint16_t kXFamilyLocal = 256;
inline constexpr std::uint16_t kXFamilyWild = 65535;

inline constexpr std::string_view kXCookieName = "MIT-MAGIC-COOKIE-1";

// XAUTHORITY, else ~/.Xauthority; empty when neither is set.
std::filesystem::path XAuthorityFile();

// The cookie of the first entry of `file` whose family and address are `family` and
// `address` (a host name for the local family, the address's bytes otherwise), or any for a
// wildcard entry, and whose display number is `number` or any. Empty when there is none, or
// the file cannot be read or ends inside an entry.
std::optional<std::string> FindXCookie(const std::filesystem::path& file, std::uint16_t family,
                                       std::string_view address, std::string_view number);

} // namespace kurofel
