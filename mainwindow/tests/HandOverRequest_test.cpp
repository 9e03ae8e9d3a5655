/*
 * Checks the hand-over message that a second start sends. DownloadMessage and RestoreMessage must
 * read back as their requests. A Download request needs id 273 and the exact text "download". The
 * text is the payload cut by one byte and then read up to its first zero byte.
 */
#include "mainwindow/HandOverRequest.h"

#include <gtest/gtest.h>

#include <string>

namespace kurofel {
namespace {

using namespace std::string_literals;

TEST(HandOverRequest, TheDownloadRequestIsNineBytesWithItsZero) {
    const HandOverMessage message = DownloadMessage();
    EXPECT_EQ(message.id, 273u);
    // Eight letters plus a terminating zero byte, nine bytes in all.
    EXPECT_EQ(message.data, "download\0"s);
    EXPECT_EQ(ReadHandOverRequest(message), HandOverRequest::Download);
    EXPECT_EQ(ReadHandOverRequest(RestoreMessage()), HandOverRequest::Restore);
}

TEST(HandOverRequest, OnlyTheExactTextWithItsIdAsksForAnUpdate) {
    struct Case {
        std::uint32_t id;
        std::string data;
        std::string text;
        HandOverRequest request;
    } cases[] = {
        {273, "download\0"s, "download", HandOverRequest::Download},
        {272, "download\0"s, "download", HandOverRequest::None},
        {273, "Download\0"s, "Download", HandOverRequest::None},
        {273, "download!\0"s, "download!", HandOverRequest::None},
        // Read as far as the first zero byte.
        {273, "download\0rest"s, "download", HandOverRequest::Download},
        // A text that does not fit its length with its zero byte is cut to fit.
        {273, "downloadX"s, "download", HandOverRequest::Download},
        {273, "download"s, "downloa", HandOverRequest::None},
        {273, ""s, "", HandOverRequest::None},
        {273, "\0download"s, "", HandOverRequest::None},
    };
    // "downloadX" loses its last byte and reads as "download". A bare "download" loses its last
    // byte and becomes "downloa". An empty payload or a leading zero byte gives an empty text.
    for (const Case& c : cases) {
        const HandOverMessage message{c.id, c.data};
        EXPECT_EQ(HandOverText(message), c.text) << c.id << " " << c.data;
        EXPECT_EQ(ReadHandOverRequest(message), c.request) << c.id << " " << c.data;
    }
}

} // namespace
} // namespace kurofel
