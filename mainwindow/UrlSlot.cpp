#include "mainwindow/UrlSlot.h"

#include "common/AsciiCase.h"

namespace kurofel {

bool IsWebUrl(std::string_view url) {
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (StartsWithNoCase(url, scheme) && url.size() > scheme.size()) {
            return true;
        }
    }
    return false;
}

} // namespace kurofel
