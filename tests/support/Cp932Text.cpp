/*
 * Helpers that write test bytes as hex, print bytes as hex, and convert CP932 text to UTF-8
 * through the platform converter.
 */
#include "tests/support/Cp932Text.h"

#include "platform/cp932.h"

#include <cstdio>
#include <stdexcept>

namespace kurofel::test {

std::string Hex(std::string_view hexBytes) {
    std::string out;
    int high = -1;
    // Blanks are skipped wherever they appear, even between the two digits of one byte, so "8 3"
    // gives 0x83. Each pair of digits makes one byte, high digit first.
    for (char c : hexBytes) {
        int v;
        if (c >= '0' && c <= '9') {
            v = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            v = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            v = c - 'A' + 10;
        } else if (c == ' ') {
            continue;
        } else {
            throw std::invalid_argument("Hex: not a hexadecimal digit");
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<char>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0) {
        throw std::invalid_argument("Hex: odd number of digits");
    }
    return out;
}

std::string ShowBytes(std::string_view text) {
    std::string out;
    // Four bytes hold two hex digits and the terminating NUL.
    char buf[4];
    for (char c : text) {
        std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(c));
        if (!out.empty()) {
            out.push_back(' ');
        }
        out += buf;
    }
    return out;
}

std::string Utf8(std::string_view cp932) {
    return cp932::ToUtf8(cp932);
}

} // namespace kurofel::test
