#include "common/ProxySettings.h"

#include "common/AsciiCase.h"
#include "common/TrimBlanks.h"
#include "platform/cp932.h"

#include <cstdlib>
#include <string_view>

namespace kurofel {
namespace {

constexpr std::size_t kNotFound = std::string_view::npos;

bool IsValidPort(std::string_view port) {
    // At most five digits keep the value within unsigned range; zero and values above 65535, such
    // as "70000", are refused.
    if (port.empty() || port.size() > 5) {
        return false;
    }
    unsigned value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value >= 1 && value <= 65535;
}

std::string_view ProxyVariable() {
    // An empty lower-case variable counts as unset, so the upper-case one is tried.
    for (const char* name : {"http_proxy", "HTTP_PROXY"}) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

} // namespace

void GetIEProxySettings(TProxySettingsRec& rec) {
    // The record is cleared first, so every early return leaves it disabled and empty.
    rec = TProxySettingsRec{};
    std::string_view s = TrimBlanks(ProxyVariable());
    // Any other scheme (socks5://, https://) is not a plain HTTP proxy, which is all the
    // record can describe.
    if (const std::size_t scheme = s.find("://"); scheme != kNotFound) {
        if (!EqualsNoCase(s.substr(0, scheme), "http")) {
            return;
        }
        s.remove_prefix(scheme + 3);
    }
    s = s.substr(0, s.find_first_of("/?#"));
    if (const std::size_t at = s.rfind('@'); at != kNotFound) {
        s.remove_prefix(at + 1);
    }
    std::size_t colon;
    if (s.starts_with('[')) {
        // An IPv6 address keeps its brackets, so host ":" port stays a valid address.
        const std::size_t close = s.find(']');
        colon = close == kNotFound ? kNotFound : close + 1;
        if (colon >= s.size() || s[colon] != ':') {
            return;
        }
    } else {
        colon = s.find(':');
    }
    // A colon at position 0 means an empty host, as in ":8080".
    if (colon == kNotFound || colon == 0 || !IsValidPort(s.substr(colon + 1))) {
        return;
    }
    rec.Enabled = true;
    rec.Host = cp932::FromUtf8(s.substr(0, colon));
    rec.Port = std::string(s.substr(colon + 1));
}

} // namespace kurofel
