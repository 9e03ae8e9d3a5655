/*
 * Builds the text pieces of iCalendar output: escaped TEXT values, content lines folded at 75
 * octets, dates and local times formatted as UTC, and stable item UIDs made from SHA-256 digests.
 * CalendarUid hashes a kind name, a book key and a date through BookDigest. OtherCalendarUid
 * hashes an existing UID with an attempt number. Both append kKurofelUidSuffix, which IsKurofelUid
 * and UidHexPart later recognise and strip.
 */
#include "notify/ICalText.h"

#include "common/ControlBytes.h"

#include <openssl/evp.h>

#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace kurofel {

std::string ICalEscapeText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 8);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        switch (c) {
        case '\\':
        case ';':
        case ',':
            out += '\\';
            out += c;
            break;
        case '\r':
            // A CR LF pair becomes one escaped \n, not two, and a lone CR is escaped the same way.
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n') {
                ++i;
            }
            out += "\\n";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            // Other control characters are not allowed in a text value (a tab is).
            if (IsControlByte(c) && c != '\t') {
                // The byte is dropped rather than escaped, so it simply vanishes from the output.
                break;
            }
            out += c;
        }
    }
    return out;
}

std::string ICalFoldLine(std::string_view utf8Line) {
    constexpr std::size_t kMaxOctets = 75;
    std::string out;
    out.reserve(utf8Line.size() + utf8Line.size() / kMaxOctets * 3 + 2);
    std::size_t pos = 0;
    // The first line holds 75 octets; a continuation's leading blank counts against its 75.
    std::size_t room = kMaxOctets;
    // Loops only while more than `room` octets remain, so a line of exactly 75 octets is left
    // unfolded.
    while (utf8Line.size() - pos > room) {
        std::size_t cut = pos + room;
        // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut lands on the first byte
        // of a character. For example, with a 3-byte character at offsets 74..76 the cut moves
        // from 75 to 74, and that character starts the next line.
        while (cut > pos && (static_cast<unsigned char>(utf8Line[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        if (cut == pos) {
            // Not UTF-8 at all: cut where the octets run out rather than loop.
            cut = pos + room;
        }
        out.append(utf8Line.substr(pos, cut - pos));
        out += "\r\n ";
        pos = cut;
        // Every later piece holds 74 octets after its leading blank, so each physical line is at
        // most 75 octets before its CRLF.
        room = kMaxOctets - 1;
    }
    out.append(utf8Line.substr(pos));
    out += "\r\n";
    return out;
}

std::string ICalUtcDateTime(TDateTime local) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDate(local, year, month, day);
    DecodeTime(local, hour, minute, second, msec);
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Let the C library decide whether summer time holds at that instant.
    tm.tm_isdst = -1;
    // mktime reads the fields as local time and normalises them; the milliseconds decoded above
    // play no part in the result.
    const std::time_t instant = std::mktime(&tm);
    std::tm utc{};
    if (instant == static_cast<std::time_t>(-1) || gmtime_r(&instant, &utc) == nullptr) {
        throw std::runtime_error("現地時刻をUTCに変換できません");
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d%02d%02dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return buf;
}

std::string ICalDate(TDateTime date) {
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", year, month, day);
    return buf;
}

namespace {

std::string Sha256Hex(std::string_view input) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("OpenSSLのSHA-256が使えません");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // Writes the high nibble first, in lowercase, so a 32-byte digest gives 64 hex characters,
        // the only form IsKurofelUid accepts.
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0F];
    }
    return hex;
}

} // namespace

std::string BookDigest(std::string_view kindName, std::string_view bookKey, TDateTime releaseDate) {
    std::string input(kindName);
    // Separators keep ("ab", "c") and ("a", "bc") apart.
    input += '\n';
    input.append(bookKey);
    input += '\n';
    input += ICalDate(releaseDate);
    return Sha256Hex(input);
}

std::string CalendarUid(CalendarItemKind kind, std::string_view bookKey, TDateTime releaseDate) {
    static constexpr const char* kKindNames[] = {"event", "appointment", "task"};
    // Indexes by the enum's value (Event 0, Appointment 1, Task 2), which matches the order of the
    // names in the array.
    std::string uid = BookDigest(kKindNames[static_cast<int>(kind)], bookKey, releaseDate);
    uid.append(kKurofelUidSuffix);
    return uid;
}

std::string OtherCalendarUid(std::string_view uid, int attempt) {
    std::string input(uid);
    input += '\n';
    // The attempt number makes each retry differ, while the same uid and attempt always give the
    // same result.
    input += std::to_string(attempt);
    std::string other = Sha256Hex(input);
    other.append(kKurofelUidSuffix);
    return other;
}

bool IsKurofelUid(std::string_view uid) {
    // Requires at least one character before the suffix. Only lowercase hex is accepted, so an
    // uppercase digest is not counted as ours.
    if (uid.size() <= kKurofelUidSuffix.size() || !uid.ends_with(kKurofelUidSuffix)) {
        return false;
    }
    for (const char c : UidHexPart(uid)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::string_view UidHexPart(std::string_view uid) {
    // A uid without the suffix comes back whole.
    if (uid.ends_with(kKurofelUidSuffix)) {
        uid.remove_suffix(kKurofelUidSuffix.size());
    }
    return uid;
}

} // namespace kurofel
