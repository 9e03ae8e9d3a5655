/*
 * Digit arithmetic for JAN codes and ISBN-10 numbers: the JAN functions weigh the code's
 * zero-padded decimal digits, while the ISBN routines work on text. HyphenateIsbn relies on
 * IsbnPublisherCode to place its hyphens, and IsbnPublisherCode first turns a "9784" code into
 * ISBN-10 through Isbn13ToIsbn10.
 */
#include "common/Isbn.h"

#include "common/NumberText.h"
#include "common/TrimBlanks.h"

#include <cstdio>

namespace kurofel {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr std::int64_t kLargestJan = 9999999999999;

// The code's decimal digits, at least 13 of them.
std::string JanDigits(std::int64_t code) {
    // Subtracting from 0ULL negates without overflow, even for the most negative int64.
    const unsigned long long magnitude = code < 0 ? 0ULL - static_cast<unsigned long long>(code)
                                                  : static_cast<unsigned long long>(code);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%013llu", magnitude);
    return buf;
}

} // namespace

int JanCheckDigit(std::int64_t code) {
    const std::string digits = JanDigits(code);
    int odd = 0;
    int even = 0;
    // Only the first 12 digits count: odd positions add plainly and even ones count three times.
    // For 4901234567894 the sums are 24 and 34, 3 * 34 + 24 = 126, and (10 - 6) % 10 = 4, which is
    // its 13th digit.
    for (int i = 0; i < 12; i += 2) {
        odd += digits[i] - '0';
        even += digits[i + 1] - '0';
    }
    return (10 - (3 * even + odd) % 10) % 10;
}

// A negative number or one of 14 digits or more is no JAN code, whatever its
// 13th digit says.
bool IsValidJan(std::int64_t code) {
    if (code < 0 || code > kLargestJan) {
        return false;
    }
    return JanDigits(code)[12] - '0' == JanCheckDigit(code);
}

std::string IsbnCheckDigit(std::string_view text) {
    int sum = 0;
    // Weights run from 10 down to 2: "406123456" sums to 165, a multiple of 11, so its check is
    // "0".
    for (int i = 0; i < 9; ++i) {
        const char c = i < static_cast<int>(text.size()) ? text[i] : '0';
        if (IsDigit(c)) {
            sum += (10 - i) * (c - '0');
        }
    }
    const int check = (11 - sum % 11) % 11;
    return check == 10 ? std::string("X") : std::string(1, static_cast<char>('0' + check));
}

bool IsValidIsbn(std::string_view text) {
    return text.size() >= 10 && text[9] == IsbnCheckDigit(text)[0];
}

std::string RemoveIsbnHyphens(std::string_view text) {
    const std::string_view trimmed = TrimBlanks(text);
    // A 13-character form loses its hyphens wherever they stand; any other text comes back
    // untrimmed.
    if (trimmed.size() != 13) {
        return std::string(text);
    }
    std::string out;
    for (char c : trimmed) {
        if (c != '-') {
            out.push_back(c);
        }
    }
    return out;
}

std::string Isbn13ToIsbn10(std::string_view text) {
    if (text.size() == 13) {
        // A "978" code gets a newly computed ISBN-10 check, while a "0004" code keeps its own last
        // character.
        if (text.starts_with("978")) {
            const std::string_view body = text.substr(3, 9);
            return std::string(body) + IsbnCheckDigit(body);
        }
        if (text.starts_with("0004")) {
            return std::string(text.substr(3));
        }
        if (text.starts_with("00004")) {
            const std::string_view body = text.substr(4, 9);
            return std::string(body) + IsbnCheckDigit(body);
        }
    }
    return std::string(TrimBlanks(text));
}

int IsbnPublisherCode(std::string_view text) {
    std::string isbn(TrimBlanks(text));
    if (isbn.size() == 13 && isbn.starts_with("9784")) {
        isbn = Isbn13ToIsbn10(isbn);
    }
    if (isbn.size() != 10 || isbn[0] != '4') {
        return -1;
    }
    const int d1 = StrToIntDef(isbn.substr(1, 1), -1);
    const int d2 = StrToIntDef(isbn.substr(1, 2), -1);
    int length = 0;
    // The digits after the group "4" decide the publisher length: 0-1 give 2, 2-6 give 3, 70-84
    // give 4, 85-89 give 5, 90-94 give 6 and 95-99 give 7.
    if (d1 == 0 || d1 == 1) {
        length = 2;
    } else if (d1 >= 2 && d1 <= 6) {
        length = 3;
    } else if (d2 >= 70 && d2 <= 84) {
        length = 4;
    } else if (d2 >= 85 && d2 <= 89) {
        length = 5;
    } else if (d2 >= 90 && d2 <= 94) {
        length = 6;
    } else if (d2 >= 95 && d2 <= 99) {
        length = 7;
    } else {
        return -1;
    }
    // The publisher digits begin with a digit, so a sign cannot slip through.
    return StrToIntDef(isbn.substr(1, length), -1);
}

std::string HyphenateIsbn(std::string_view text) {
    if (text.size() != 10) {
        return std::string(text);
    }
    const int code = IsbnPublisherCode(text);
    if (code < 0) {
        return std::string(text);
    }
    char publisher[16];
    const int length = std::snprintf(publisher, sizeof publisher, "%2.2d", code);
    // Codes with a leading zero have two digits, so the printed code is exactly
    // as long as the publisher digits in the text.
    std::string out;
    out.reserve(13);
    out += text[0];
    out += '-';
    out.append(publisher, static_cast<std::size_t>(length));
    out += '-';
    // The title fills the rest, 1 + length + (8 - length) + 1 = 10 characters, so "4061234560"
    // gives "4-06-123456-0".
    out += text.substr(1 + static_cast<std::size_t>(length), 8 - static_cast<std::size_t>(length));
    out += '-';
    out += text[9];
    return out;
}

} // namespace kurofel
