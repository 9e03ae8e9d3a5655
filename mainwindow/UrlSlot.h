// Where the window's commands put a page or a file to be opened in the browser. The opener
// behind it works off the window's thread; a writer only hands the address over.
#pragma once

#include <string>
#include <string_view>

namespace kurofel {

class UrlSlot {
public:
    virtual ~UrlSlot() = default;
    // `url` is UTF-8: a web address, or the full path of a local file.
    virtual void SetURL(std::string url) = 0;
};

// Whether a URL taken from book data may be opened: http and https only (any letter case).
// Anything else (file:, javascript:, a bare path) could start a program or read local files.
bool IsWebUrl(std::string_view url);

// The log line of an address from book data that is not opened; control characters become "?"
// so that book data cannot start log lines of its own.
extern const char* const kNotWebAddressText;
std::string NotWebAddressLine(std::string_view url);

} // namespace kurofel
