#include "plugins/core/UrlForLog.h"

namespace kurofel {

std::string UrlForLog(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) {
        return std::string(url);
    }
    const std::size_t hostStart = scheme + 3;
    const std::size_t authorityEnd = url.find_first_of("/?#", hostStart);
    const std::string_view authority =
        url.substr(hostStart, authorityEnd == std::string_view::npos ? std::string_view::npos
                                                                     : authorityEnd - hostStart);
    // The host cannot hold "@", so the last one ends the user part even when the
    // password holds one unencoded.
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) {
        return std::string(url);
    }
    std::string shown(url.substr(0, hostStart));
    shown += url.substr(hostStart + at + 1);
    return shown;
}

} // namespace kurofel
