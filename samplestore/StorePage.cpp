/*
 * Builds StorePage values. HTML is written in UTF-8 and converted to CP932 for sending, XML goes
 * out unchanged as UTF-8, and a fixed US-ASCII page answers 404.
 */
#include "samplestore/StorePage.h"

#include "platform/cp932.h"

#include <utility>

namespace kurofel::samplestore {

StorePage ShiftJisHtmlPage(std::string_view utf8Html) {
    return {200, std::string(kShiftJisHtml), cp932::FromUtf8(utf8Html)};
}

StorePage Utf8XmlPage(std::string xml) {
    return {200, std::string(kUtf8Xml), std::move(xml)};
}

StorePage NotFoundPage() {
    return {404, "text/html; charset=US-ASCII",
            "<HTML><HEAD><TITLE>404 Not Found</TITLE></HEAD>\r\n"
            "<BODY><H1>Not Found</H1></BODY></HTML>\r\n"};
}

} // namespace kurofel::samplestore
