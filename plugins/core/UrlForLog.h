// Addresses as the log and the status bar show them: without the user name and password
// that a URL may carry in front of its host.
#pragma once

#include <string>
#include <string_view>

namespace kurofel {

// "http://user:pass@host/path" gives "http://host/path"; a URL without that part, or a
// text that is no URL, comes back unchanged.
std::string UrlForLog(std::string_view url);

} // namespace kurofel
