/*
 * Decides which addresses from book data may be opened, and builds the log line for those refused.
 */
#include "mainwindow/UrlSlot.h"

#include "common/AsciiCase.h"

namespace kurofel {

const char* const kNotWebAddressText = "Webページのアドレスではないので開きません: ";

bool IsWebUrl(std::string_view url) {
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (StartsWithNoCase(url, scheme) && url.size() > scheme.size()) {
            return true;
        }
    }
    return false;
}

std::string NotWebAddressLine(std::string_view url) {
    std::string line = kNotWebAddressText;
    for (const char c : url) {
        // Bytes of 0x80 and above stay, so multibyte text is kept.
        line += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    }
    return line;
}

} // namespace kurofel
