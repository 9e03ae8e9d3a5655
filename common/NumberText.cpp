/*
 * Parses and formats numbers without ever consulting the locale. StrToIntDef does the whole-number
 * reading, which StrToIntNoComma reuses after dropping commas. StrToFloatNoComma checks the syntax
 * with IsPlainFloat before from_chars converts, and FormatCountN inserts its group commas itself.
 */
#include "common/NumberText.h"

#include "common/TrimBlanks.h"

#include <charconv>
#include <climits>
#include <string>
#include <system_error>

namespace kurofel {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Every comma goes, wherever it stands, so "1,2,3" reads as 123.
std::string WithoutCommas(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c != ',') {
            out.push_back(c);
        }
    }
    return out;
}

// from_chars alone would also take "inf", "nan" and a missing mantissa, which
// the float syntax of the data does not allow.
bool IsPlainFloat(std::string_view s) {
    // Accepts "1.", ".5" and "-2E+3"; refuses ".", "e5" and "1e".
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    std::size_t mantissaDigits = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
        ++mantissaDigits;
    }
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && IsDigit(s[i]); ++i) {
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) {
        return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        std::size_t exponentDigits = 0;
        for (; i < s.size() && IsDigit(s[i]); ++i) {
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            return false;
        }
    }
    return i == s.size();
}

} // namespace

int StrToIntDef(std::string_view text, int def) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return def;
    }
    // Accumulated as a negative number so that INT_MIN itself fits.
    long long value = 0;
    for (char c : text) {
        if (!IsDigit(c)) {
            return def;
        }
        // The value never drops below INT_MIN before this step, so value * 10 fits a long long.
        // "-2147483648" ends at INT_MIN and is kept, while "2147483648" ends there too but fails
        // the INT_MAX test below.
        value = value * 10 - (c - '0');
        if (value < static_cast<long long>(INT_MIN)) {
            return def;
        }
    }
    if (!negative) {
        if (value < -static_cast<long long>(INT_MAX)) {
            return def;
        }
        value = -value;
    }
    return static_cast<int>(value);
}

double StrToFloatNoComma(std::string_view text, double def) {
    const std::string s = WithoutCommas(TrimBlanks(text));
    if (!IsPlainFloat(s)) {
        return def;
    }
    const char* first = s.data();
    const char* last = s.data() + s.size();
    // from_chars does not take a leading "+", so it is skipped here; a value outside the double
    // range makes ec nonzero and gives def.
    if (*first == '+') {
        ++first;
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last) {
        return def;
    }
    return value;
}

int StrToIntNoComma(std::string_view text, int def) {
    return StrToIntDef(WithoutCommas(text), def);
}

std::string FormatCountN(long long value, int width) {
    const bool negative = value < 0;
    // Negating in unsigned arithmetic keeps LLONG_MIN from overflowing.
    const std::string digits = std::to_string(negative ? -static_cast<unsigned long long>(value)
                                                       : static_cast<unsigned long long>(value));
    std::string text = negative ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits after it: 1234567
        // gives "1,234,567", and -1234 in width 7 gives " -1,234".
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text.push_back(',');
        }
        text.push_back(digits[i]);
    }
    if (text.size() < static_cast<std::size_t>(width)) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    }
    return text;
}

} // namespace kurofel
