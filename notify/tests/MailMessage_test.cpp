/*
 * Tests the message builder and its helpers: ComposeMail for text and file mails, the subject, the
 * date header, the stamp-based boundary and the recipient check. Headers come from SmallHeaders
 * with a fixed stamp. Whole messages are compared against expected bytes or checked to hold only
 * 7-bit bytes. DecodedBody runs iconv over a body to compare what a mail reader would show, which
 * catches stray escape sequences that a byte comparison alone would let through.
 */
#include "notify/MailMessage.h"

#include "notify/BookInfo.h"
#include "notify/MailEntry.h"
#include "notify/MailSplit.h"
#include "regexp/AWKStr.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <optional>
#include <string>
#include <vector>

namespace kurofel {
namespace {

// Fixed headers: subject part number 0 and a fixed stamp, so every message built from them starts
// with kHead.
MailHeaders SmallHeaders() {
    MailHeaders headers;
    headers.from = "me@example.jp";
    headers.to = {"a@example.jp", "b@example.jp"};
    headers.subject = InfoMailSubject(EncodeDate(2005, 3, 8), 0);
    headers.stamp = {"Tue, 08 Mar 2005 09:00:00 +0900", "<1.2@example.jp>"};
    return headers;
}

// The header lines shared by every SmallHeaders message; the Content-Type that follows differs
// between text and multipart mails.
const std::string kHead = "Date: Tue, 08 Mar 2005 09:00:00 +0900\r\n"
                          "From: \"Kurofel\" <me@example.jp>\r\n"
                          "To: a@example.jp, b@example.jp\r\n"
                          "Subject: =?ISO-2022-JP?B?GyRCPzc0KT5wSnMbKEIgMDMvMDgoGyRCMlAbKEIp?=\r\n"
                          "Message-ID: <1.2@example.jp>\r\n"
                          "MIME-Version: 1.0\r\n";

// ASSERT_LT in a void helper ends only this helper at the first byte of 0x80 or above, and the
// test is marked as failed.
void ExpectSevenBit(const std::string& message) {
    for (const char c : message) {
        ASSERT_LT(static_cast<unsigned char>(c), 0x80u);
    }
}

// Each run of non-ASCII text is opened with ESC $ B and closed with ESC ( B before the line end.
// Half-width kana come out as two-byte JIS, and each end> marker becomes an empty line.
TEST(MailMessageTest, ATextMailIsSevenBitJisWithTheMarkerAsAnEmptyLine) {
    const std::string message = ComposeMail(SmallHeaders(), {"ｶﾞﾝﾀﾞﾑ 新刊", "end>", "ABC", "end>"});
    EXPECT_EQ(message, kHead + "Content-Type: text/plain; charset=ISO-2022-JP\r\n"
                               "Content-Transfer-Encoding: 7bit\r\n"
                               "\r\n"
                               "\x1b$B%,%s%@%`\x1b(B \x1b$B?74)\x1b(B\r\n"
                               "\r\n"
                               "ABC\r\n"
                               "\r\n");
    ExpectSevenBit(message);
}

// Bytes that start no character (80, A0, FD-FF, a lead byte at the end of a line) would
// put 8-bit bytes into a 7-bit body: each becomes the geta mark, JIS 0x222E.
TEST(MailMessageTest, ABooksHalfWidthKanaAndStrayBytesLeaveNoEightBitByteInTheMail) {
    BookInfo book;
    book.Syoname = "ｶﾞﾝﾀﾞﾑ\x80"
                   "A\xA0"
                   "B\xFD\xFE\xFF"
                   "C\x81";
    book.Choname = "ﾋﾛｼ\xFF";
    std::vector<std::string> body;
    TAWKStr awk;
    // Two template lines, filled from the book's Syoname and Choname, make the entry's two body
    // lines.
    AddMailEntry(body, awk, {"%タイトル", "%著者名 著"}, book);

    const std::string message = ComposeMail(SmallHeaders(), body);
    EXPECT_EQ(message, kHead + "Content-Type: text/plain; charset=ISO-2022-JP\r\n"
                               "Content-Transfer-Encoding: 7bit\r\n"
                               "\r\n"
                               "\x1b$B%,%s%@%`\".\x1b(BA\x1b$B\".\x1b(B"
                               "B\x1b$B\".\".\".\x1b(BC\x1b$B\".\x1b(B\r\n"
                               "\x1b$B%R%m%7\".\x1b(B \x1b$BCx\x1b(B\r\n"
                               "\r\n");
    ExpectSevenBit(message);
}

TEST(MailMessageTest, AFileMailIsMultipartWithTheNameInBothForms) {
    const std::string message =
        ComposeMail(SmallHeaders(), {"本の発売予定.ics"},
                    {{"本の発売予定.ics", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"}});
    // The same quoted encoded word serves as both name= and filename=, next to the RFC 2231
    // filename*0* form.
    const std::string name = "\"=?ISO-2022-JP?B?GyRCS1wkTkgvR2RNPURqGyhCLmljcw==?=\"";
    EXPECT_EQ(message, kHead +
                           "Content-Type: multipart/mixed; boundary=\"=_Kurofel_12examplejp\"\r\n"
                           "\r\n"
                           "--=_Kurofel_12examplejp\r\n"
                           "Content-Type: text/plain; charset=ISO-2022-JP\r\n"
                           "Content-Transfer-Encoding: 7bit\r\n"
                           "\r\n"
                           "\x1b$BK\\$NH/GdM=Dj\x1b(B.ics\r\n"
                           "--=_Kurofel_12examplejp\r\n"
                           "Content-Type: application/octet-stream;\r\n"
                           " name=" +
                           name +
                           "\r\n"
                           "Content-Transfer-Encoding: base64\r\n"
                           "Content-Disposition: attachment;\r\n"
                           " filename*0*=ISO-2022-JP''%1B$BK%5C$NH%2FGdM%3DDj%1B%28B.ics;\r\n"
                           " filename=" +
                           name +
                           "\r\n"
                           "\r\n"
                           "QkVHSU46VkNBTEVOREFSDQpFTkQ6VkNBTEVOREFSDQo=\r\n"
                           "--=_Kurofel_12examplejp--\r\n");
    ExpectSevenBit(message);
}

// Even for a domain of over 200 characters, the boundary is cut to exactly 70 characters and still
// starts with the stamp's unique part.
TEST(MailMessageTest, TheBoundaryKeepsItsUniquePartWithinSeventyCharactersForAnyDomain) {
    MailHeaders headers = SmallHeaders();
    headers.stamp = NewMailStamp("me@" + std::string(200, 'd') + ".example.jp");
    const std::string message = ComposeMail(headers, {"x"}, {{"a.ics", "y"}});
    const std::string key = "boundary=\"";
    const std::size_t start = message.find(key);
    ASSERT_NE(start, std::string::npos);
    const std::size_t from = start + key.size();
    const std::string boundary = message.substr(from, message.find('"', from) - from);
    EXPECT_EQ(boundary.size(), 70u) << boundary;
    // The Message-ID's unique part (its time, process and counter) comes before its domain.
    const std::string unique =
        headers.stamp.messageId.substr(1, headers.stamp.messageId.find('@') - 1);
    std::string letters;
    for (const char c : unique) {
        if (c != '.') {
            letters += c;
        }
    }
    EXPECT_EQ(boundary.find("=_Kurofel_" + letters), 0u) << boundary;
    // The closing delimiter is the boundary with "--" on both sides, on a line of its own.
    EXPECT_NE(message.find("\r\n--" + boundary + "--\r\n"), std::string::npos);
}

// The body as a mail reader decodes it; nothing when it is no valid ISO-2022-JP.
std::optional<std::string> DecodedBody(const std::string& message) {
    // The body starts after the first empty line, which ends the headers.
    std::string body = message.substr(message.find("\r\n\r\n") + 4);
    iconv_t cd = ::iconv_open("CP932", "ISO-2022-JP");
    // iconv_open returns (iconv_t)-1 when this conversion is not available.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    // An output buffer of twice the input size plus 16 bytes; outLeft tracks the room left.
    std::string out(body.size() * 2 + 16, '\0');
    char* in = body.data();
    std::size_t inLeft = body.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = ::iconv(cd, &in, &inLeft, &to, &outLeft);
    ::iconv_close(cd);
    // A return of (size_t)-1 is a conversion error, and input left over means the body was not all
    // converted; either gives nullopt.
    if (done == static_cast<std::size_t>(-1) || inLeft != 0) {
        return std::nullopt;
    }
    // outLeft counts the unused bytes at the end of out, so this keeps only the bytes written.
    out.resize(out.size() - outLeft);
    return out;
}

// An ESC from a store page would switch the reader's character set for the rest of the
// mail: the control characters of the values go; line ends, the template's and the values',
// stay line ends.
TEST(MailMessageTest, ControlCharactersOfABooksValuesNeverReachTheMail) {
    BookInfo first;
    first.ReleaseDate = EncodeDate(2026, 1, 10);
    // The title carries escape sequences, a CR LF, SO, DEL and a tab: the escapes' ESC bytes, SO
    // and DEL go, the CR LF becomes a line break, and the tab stays.
    first.Syoname = "星\x1b(Jの\x1b$B本\r\n\x0e\x7f\tX";
    first.URL = "http://x.example.jp/\x1b$B1";
    BookInfo second;
    second.ReleaseDate = EncodeDate(2026, 3, 8);
    second.Syoname = "星の本";
    std::vector<std::string> body;
    TAWKStr awk;
    // Two entries, each ending with an empty line from its end> marker; the second book has no
    // URL, so its URL line is left empty.
    for (const BookInfo& book : {first, second}) {
        AddMailEntry(body, awk, {"%発売日", "%タイトル", "URL: %URL"}, book);
    }
    const std::string message = ComposeMail(SmallHeaders(), body);
    ExpectSevenBit(message);
    EXPECT_EQ(DecodedBody(message), "26年1月10日(土)\r\n"
                                    "星(Jの$B本\r\n"
                                    "\tX\r\n"
                                    "URL: http://x.example.jp/$B1\r\n"
                                    "\r\n"
                                    "26年3月8日(日)\r\n"
                                    "星の本\r\n"
                                    "URL: \r\n"
                                    "\r\n");
}

TEST(MailMessageTest, ABodyLosesItsNulBytes) {
    const std::string message =
        ComposeMail(SmallHeaders(), {std::string("A\0B", 3), std::string("\0", 1), "end>"});
    // NULs are dropped inside a line; the NUL-only line and the marker each become an empty line.
    EXPECT_EQ(message.substr(message.find("\r\n\r\n") + 4), "AB\r\n\r\n\r\n");
}

// 600 two-byte characters are wrapped between characters. The first piece is 3 + 496 × 2 + 3 = 998
// bytes, which is kMaxMailLine, and the remaining 104 characters go to a second piece. Each piece
// ends in ASCII.
TEST(MailMessageTest, ALongLineIsWrappedBetweenCharactersAndEachPieceEndsInAscii) {
    std::string line;
    for (int i = 0; i < 600; ++i) {
        line += "あ";
    }
    const std::string message = ComposeMail(SmallHeaders(), {line});
    const std::string body = message.substr(message.find("\r\n\r\n") + 4);
    std::string first = "\x1b$B";
    for (int i = 0; i < 496; ++i) {
        first += "$\"";
    }
    first += "\x1b(B";
    std::string second = "\x1b$B";
    for (int i = 0; i < 104; ++i) {
        second += "$\"";
    }
    second += "\x1b(B";
    EXPECT_EQ(first.size(), kMaxMailLine);
    EXPECT_EQ(body, first + "\r\n" + second + "\r\n");
}

TEST(MailMessageTest, ManyRecipientsAreFoldedBetweenAddresses) {
    MailHeaders headers = SmallHeaders();
    // Eight long addresses would overflow one To line.
    headers.to.assign(8, "someone.with.a.long.name@example.jp");
    const std::string message = ComposeMail(headers, {"x"});
    // Walks each CRLF-ended line and checks that it has at most 78 characters; the fold comes
    // after a comma, and the continuation line starts with a space.
    for (std::size_t start = 0, end = 0; (end = message.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        EXPECT_LE(end - start, 78u) << message.substr(start, end - start);
    }
    EXPECT_NE(message.find(",\r\n someone"), std::string::npos);
}

TEST(MailMessageTest, RecipientLinesHoldExactlyOneAddress) {
    std::vector<std::string> logged;
    // 14 lines: two are kept, the empty line is skipped without a log entry, and the other 11 are
    // logged in order.
    const std::vector<std::string> lines = {"  a@example.jp\t",
                                            "",
                                            "b@example.jp, c@example.jp",
                                            "-oQ/tmp@x",
                                            "d e@example.jp",
                                            "<f@example.jp>",
                                            "g;h@x",
                                            "(i)@x",
                                            "j\"k@x",
                                            "l\\m@x",
                                            "[n@x]",
                                            "o\x01p@x",
                                            "ｱ@example.jp",
                                            "q@example.jp"};
    const std::vector<std::string> addresses =
        CheckedRecipients(lines, [&](std::string_view line) { logged.emplace_back(line); });
    EXPECT_EQ(addresses, (std::vector<std::string>{"a@example.jp", "q@example.jp"}));
    ASSERT_EQ(logged.size(), 11u);
    EXPECT_NE(logged[0].find("b@example.jp, c@example.jp"), std::string::npos);
    // The tenth logged line is the one with the control byte, which shows as '?' in the log.
    EXPECT_NE(logged[9].find("o?p@x"), std::string::npos);
}

TEST(MailMessageTest, TheSubjectCarriesThePartNumberOutsideTheEncodedWord) {
    // Part number 0 adds nothing; any other number follows the encoded word after a space.
    EXPECT_EQ(InfoMailSubject(EncodeDate(2005, 3, 8), 0),
              "=?ISO-2022-JP?B?GyRCPzc0KT5wSnMbKEIgMDMvMDgoGyRCMlAbKEIp?=");
    EXPECT_EQ(InfoMailSubject(EncodeDate(2005, 3, 8), 12),
              "=?ISO-2022-JP?B?GyRCPzc0KT5wSnMbKEIgMDMvMDgoGyRCMlAbKEIp?= 12");
}

TEST(MailMessageTest, TheDateHeaderIsInRfcForm) {
    // Time 0 is formatted in the local zone, so the date is 1 January 1970 east of UTC and 31
    // December 1969 west of it.
    const std::string date = MailDate(0);
    // Weekday, day, month, year, time and zone; 1 January 1970 in any zone.
    EXPECT_TRUE(date.rfind("Thu, 01 Jan 1970 ", 0) == 0 || date.rfind("Wed, 31 Dec 1969 ", 0) == 0)
        << date;
    // Whatever the zone, the length matches the fixed RFC form "Thu, 01 Jan 1970 09:00:00 +0900".
    EXPECT_EQ(date.size(), std::string("Thu, 01 Jan 1970 09:00:00 +0900").size());
}

} // namespace
} // namespace kurofel
