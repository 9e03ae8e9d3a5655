/*
 * Converts between doubles and text. FormatFloat splits a picture into sections and picks one by
 * the value's sign. Analyse counts that section's placeholders, and Digits rounds the value to
 * that many decimals. If the result rounds to zero, a zero section is picked and analysed again.
 * Render then walks the section a second time, writing digits, separators and literals. CurrToStr
 * builds a picture and calls FormatFloat. The Try readers turn the decimal separator into '.' and
 * parse with from_chars. Outside quotes, a CP932 lead byte and the byte after it are stepped over
 * as a pair, so the second byte is never read as a picture character.
 */
#include "memtable/dataset/FloatText.h"

#include "common/TrimBlanks.h"
#include "platform/cp932.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kurofel {
namespace {

// Both Digits and FloatToStr stop at this many significant digits, so digits a double carries
// beyond 15 are never shown.
constexpr int kSignificantDigits = 15;

// The sections of a picture, split at ";" outside quotes.
std::vector<std::string_view> Sections(std::string_view format) {
    // There is always at least one section. An empty format gives one empty section, "a;;" gives
    // three with the last two empty, and an unclosed quote keeps the rest of the format in one
    // section.
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        // Without this skip, a second byte equal to ';' or a quote mark could split a section or
        // open a quote.
        if (quote == 0 && cp932::IsLeadByte(c) && i + 1 < format.size()) {
            ++i;
        } else if (quote != 0) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            sections.push_back(format.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(format.substr(start));
    return sections;
}

struct Picture {
    int intPlaceholders = 0;
    int decPlaceholders = 0;
    int minDecimals = 0; // decimal placeholders up to the last "0"
    bool thousands = false;
};

// Counts placeholders on each side of the first '.'. For example, "#,##0.0#" gives 4 integer
// placeholders, 2 decimal placeholders, minDecimals 1 and thousands true. A ',' after the point is
// ignored here.
Picture Analyse(std::string_view section) {
    Picture p;
    bool afterPoint = false;
    char quote = 0;
    for (std::size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
        } else if (cp932::IsLeadByte(c) && i + 1 < section.size()) {
            ++i;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '0' || c == '#') {
            if (afterPoint) {
                ++p.decPlaceholders;
                if (c == '0') {
                    p.minDecimals = p.decPlaceholders;
                }
            } else {
                ++p.intPlaceholders;
            }
        } else if (c == '.') {
            afterPoint = true;
        } else if (c == ',' && !afterPoint) {
            p.thousands = true;
        }
    }
    return p;
}

// |value| rounded half away from zero at `decimals` places, on its first 15 significant digits.
void Digits(double value, int decimals, std::string& intDigits, std::string& decDigits) {
    intDigits.clear();
    decDigits.assign(static_cast<std::size_t>(decimals), '0');
    value = std::fabs(value);
    if (value == 0 || !std::isfinite(value)) {
        return;
    }
    char buf[64];
    // Scientific form with 14 digits after the point gives exactly 15 significant digits. For
    // example, 1234.5678 prints as "1.23456780000000e+03", which gives digits "123456780000000"
    // and exponent 3.
    std::snprintf(buf, sizeof buf, "%.*e", kSignificantDigits - 1, value);
    std::string digits;
    const char* p = buf;
    for (; *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') {
            digits.push_back(*p);
        }
    }
    int exponent = std::atoi(p + 1);
    // Digit i of `digits` has the weight 10^(exponent - i); keep those down to 10^-decimals.
    const int keep = exponent + 1 + decimals;
    // A negative keep means the value is below half a unit in the last kept place, for example
    // 0.0004 with 2 decimals (exponent -4, keep -1). The result stays all zeros.
    if (keep < 0) {
        return;
    }
    if (keep < static_cast<int>(digits.size())) {
        const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
        digits.resize(static_cast<std::size_t>(keep));
        if (up) {
            int i = keep - 1;
            for (; i >= 0 && digits[static_cast<std::size_t>(i)] == '9'; --i) {
                digits[static_cast<std::size_t>(i)] = '0';
            }
            if (i >= 0) {
                ++digits[static_cast<std::size_t>(i)];
            } else {
                // The carry ran past the first digit. For 9.996 with 2 decimals, "999" becomes
                // "000", then "1000" with exponent 1, which yields "10" and "00". For 0.006 (keep
                // 0), the carry makes "1" at exponent -2, which yields decimals "01".
                digits.insert(digits.begin(), '1');
                ++exponent;
            }
        }
    }
    // Place the digits around the decimal point.
    const int intCount = exponent + 1;
    // Positions beyond the 15 kept digits are filled with '0'. For example, 1e20 has 21 integer
    // digits, and the last 6 of them are padding.
    for (int i = 0; i < intCount; ++i) {
        intDigits.push_back(
            i < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(i)] : '0');
    }
    for (int k = 0; k < decimals; ++k) {
        const int i = intCount + k;
        decDigits[static_cast<std::size_t>(k)] = i >= 0 && i < static_cast<int>(digits.size())
                                                     ? digits[static_cast<std::size_t>(i)]
                                                     : '0';
    }
    // A zero integer part is left as an empty string, which AllZero and Render depend on.
    const auto firstNonZero = intDigits.find_first_not_of('0');
    intDigits.erase(0, firstNonZero == std::string::npos ? intDigits.size() : firstNonZero);
}

// True when nothing nonzero survives rounding. For example, -0.004 with "0.00" has an empty
// integer part and decimals "00".
bool AllZero(const std::string& intDigits, const std::string& decDigits) {
    return intDigits.empty() && decDigits.find_first_not_of('0') == std::string::npos;
}

std::string Render(std::string_view section, const Picture& pic, const std::string& intDigits,
                   std::string decDigits, bool negative, const TFormatSettings& fs) {
    // Optional '#' decimals drop trailing zeros but '0' decimals do not. With "0.0#", 1.5 has
    // decimals "50" and shows as "1.5", while 1.25 shows as "1.25".
    while (static_cast<int>(decDigits.size()) > pic.minDecimals && decDigits.back() == '0') {
        decDigits.pop_back();
    }
    std::string out;
    if (negative) {
        out.push_back('-');
    }
    const int n = pic.intPlaceholders;
    const int len = static_cast<int>(intDigits.size());
    // pos counts digit positions leftward from the units digit (0). A separator follows each digit
    // whose pos is a nonzero multiple of 3. For example, 1234567 with "#,##0" prints "1,234,567".
    auto emitDigit = [&](int pos) {
        out.push_back(intDigits[static_cast<std::size_t>(len - 1 - pos)]);
        if (pic.thousands && pos > 0 && pos % 3 == 0) {
            out.push_back(fs.ThousandSeparator);
        }
    };
    int intSeen = 0;
    int decSeen = 0;
    bool zeroSeen = false;
    bool afterPoint = false;
    char quote = 0;
    for (std::size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                out.push_back(c);
            }
        } else if (cp932::IsLeadByte(c) && i + 1 < section.size()) {
            out.append(section.substr(i, 2));
            ++i;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if ((c == '0' || c == '#') && !afterPoint) {
            // Placeholders are numbered from the right, so the last integer placeholder is the
            // units digit.
            const int pos = n - 1 - intSeen;
            if (intSeen == 0) {
                // The first integer placeholder also writes every digit wider than the picture, so
                // "#" with 1234 still gives "1234".
                for (int extra = len - 1; extra > pos; --extra) {
                    emitDigit(extra);
                }
            }
            zeroSeen = zeroSeen || c == '0';
            if (pos < len) {
                emitDigit(pos);
            } else if (zeroSeen) {
                out.push_back('0');
                if (pic.thousands && pos > 0 && pos % 3 == 0) {
                    out.push_back(fs.ThousandSeparator);
                }
            }
            ++intSeen;
        } else if (c == '0' || c == '#') {
            // Decimal placeholders beyond the trimmed digits print nothing.
            if (decSeen < static_cast<int>(decDigits.size())) {
                out.push_back(decDigits[static_cast<std::size_t>(decSeen)]);
            }
            ++decSeen;
        } else if (c == '.' && !afterPoint) {
            afterPoint = true;
            // A picture with no integer placeholders, such as ".00", still writes the whole
            // integer part before the point.
            if (n == 0) {
                for (int pos = len - 1; pos >= 0; --pos) {
                    emitDigit(pos);
                }
            }
            // The separator appears only if some decimals remain after trimming, so "0.##" with 2
            // gives "2".
            if (!decDigits.empty()) {
                out.push_back(fs.DecimalSeparator);
            }
        } else if (c != ',') {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

std::string FormatFloat(std::string_view format, double value, const TFormatSettings& fs) {
    if (format.empty()) {
        return FloatToStr(value, fs);
    }
    const auto sections = Sections(format);
    std::string_view section = sections[0];
    bool minus = false;
    if (value < 0) {
        // A negative section that is present and non-empty replaces the sign, because Digits uses
        // the absolute value. For example, "0;(0)" gives "(5)" for -5.
        if (sections.size() >= 2 && !sections[1].empty()) {
            section = sections[1];
        } else {
            minus = true;
        }
    }
    Picture pic = Analyse(section);
    std::string intDigits, decDigits;
    // The digits are rounded to the chosen section's decimals, so the zero test below reflects
    // what would be shown.
    Digits(value, pic.decPlaceholders, intDigits, decDigits);
    // The test follows rounding. So -0.001 with "0.00" prints "0.00" with no minus sign, or else
    // the zero section if there is one.
    if (AllZero(intDigits, decDigits)) {
        minus = false;
        if (sections.size() >= 3 && !sections[2].empty()) {
            section = sections[2];
            pic = Analyse(section);
            // The zero section may have other decimals, so it is analysed again and zero digits
            // are produced to match.
            Digits(0, pic.decPlaceholders, intDigits, decDigits);
        }
    }
    return Render(section, pic, intDigits, decDigits, minus, fs);
}

std::string FloatToStr(double value, const TFormatSettings& fs) {
    if (std::isnan(value)) {
        return "NAN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "INF" : "-INF";
    }
    char buf[64];
    // "%.15g" picks plain or scientific form itself, so only the separator and the exponent's
    // spelling are rewritten below.
    std::snprintf(buf, sizeof buf, "%.*g", kSignificantDigits, value);
    std::string out;
    for (const char* p = buf; *p != 0; ++p) {
        if (*p == '.') {
            out.push_back(fs.DecimalSeparator);
        } else if (*p == 'e') {
            // "1.5e-07" is written "1.5E-7", "1e+20" as "1E20".
            out.push_back('E');
            ++p;
            if (*p == '-') {
                out.push_back('-');
            }
            ++p;
            while (*p == '0' && p[1] != 0) {
                ++p;
            }
            out.append(p);
            break;
        } else {
            out.push_back(*p);
        }
    }
    return out;
}

std::string CurrToStr(double value, const TFormatSettings& fs) {
    // With CurrencyDecimals of 2 the picture is "#,##0.00"; with 0 or less it is "#,##0".
    std::string picture =
        fs.CurrencyDecimals > 0
            ? "#,##0." + std::string(static_cast<std::size_t>(fs.CurrencyDecimals), '0')
            : std::string("#,##0");
    const std::string number = FormatFloat(picture, std::fabs(value), fs);
    const std::string& sym = fs.CurrencyString;
    // The sign comes from formatting the signed value, so an amount that rounds to zero, such as
    // -0.4 with no decimals, is treated as positive.
    if (FormatFloat(picture, value, fs).front() != '-') {
        switch (fs.CurrencyFormat) {
        case 1:
            return number + sym;
        case 2:
            return sym + " " + number;
        case 3:
            return number + " " + sym;
        default:
            return sym + number;
        }
    }
    switch (fs.NegCurrFormat) {
    case 0:
        return "(" + sym + number + ")";
    case 2:
        return sym + "-" + number;
    case 3:
        return sym + number + "-";
    default:
        return "-" + sym + number;
    }
}

bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& fs) {
    text = TrimBlanks(text);
    // After trimming, empty text and text over 400 characters are rejected before any scan.
    if (text.empty() || text.size() > 400) {
        return false;
    }
    std::string plain;
    std::size_t i = 0;
    if (text[i] == '+' || text[i] == '-') {
        plain.push_back(text[i++]);
    }
    std::size_t mantissaDigits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            plain.push_back(c);
            ++mantissaDigits;
        } else if (c == fs.DecimalSeparator && !point) {
            plain.push_back('.');
            point = true;
        } else {
            break;
        }
    }
    // Digits on either side of the separator count. A lone separator or sign has none and fails
    // here.
    if (mantissaDigits == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        plain.push_back('e');
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            plain.push_back(text[i++]);
        }
        std::size_t exponentDigits = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            plain.push_back(text[i]);
            ++exponentDigits;
        }
        // An 'e' with no exponent digits, as in "1e" or "1e+", is rejected instead of being read
        // as "1".
        if (exponentDigits == 0) {
            return false;
        }
    }
    if (i != text.size()) {
        return false;
    }
    // from_chars accepts '-' but not '+', so a leading '+' is stepped over.
    const char* begin = plain.data() + (plain[0] == '+' ? 1 : 0);
    double result = 0;
    const auto r = std::from_chars(begin, plain.data() + plain.size(), result);
    // An overflowing text such as "1e999" fails through the error code or the finite check, and
    // value is left unchanged.
    if (r.ec != std::errc() || r.ptr != plain.data() + plain.size() || !std::isfinite(result)) {
        return false;
    }
    value = result;
    return true;
}

bool TryStrToInt64(std::string_view text, std::int64_t& value) {
    text = TrimBlanks(text);
    // The '+' is removed because from_chars does not take it. "+-5" is refused, since otherwise
    // from_chars would read the '-'.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return false;
        }
    }
    std::int64_t result = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), result);
    // The emptiness test covers both blank input and a lone "+". Values outside the int64 range
    // fail through the error code.
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) {
        return false;
    }
    value = result;
    return true;
}

} // namespace kurofel
