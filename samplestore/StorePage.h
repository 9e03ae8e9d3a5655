// One answer of the sample store: status, content type and the bytes sent.
#pragma once

#include <string>
#include <string_view>

namespace kurofel::samplestore {

struct StorePage {
    int status = 200;
    std::string contentType;
    std::string body;
};

inline constexpr std::string_view kShiftJisHtml = "text/html; charset=Shift_JIS";
inline constexpr std::string_view kUtf8Xml = "text/xml; charset=UTF-8";

// An HTML page written in UTF-8, sent as CP932 (what CP932 lacks becomes "?").
StorePage ShiftJisHtmlPage(std::string_view utf8Html);
StorePage Utf8XmlPage(std::string xml);
// The answer for a page the store does not have; it ends a paged list.
StorePage NotFoundPage();

} // namespace kurofel::samplestore
