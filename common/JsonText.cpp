#include "common/JsonText.h"

#include <cstdint>

namespace kurofel {
namespace {

// Encodes one code point of at most U+10FFFF, which UnicodeEscape guarantees; a surrogate pair
// joined there into U+1F600 comes out as four bytes.
void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<std::map<std::string, std::string>> Object() {
        std::map<std::string, std::string> members;
        SkipBlanks();
        if (!Take('{')) {
            return std::nullopt;
        }
        SkipBlanks();
        // An empty object "{}" skips the member loop entirely.
        if (!Take('}')) {
            do {
                SkipBlanks();
                std::string name, value;
                if (!String(name)) {
                    return std::nullopt;
                }
                SkipBlanks();
                if (!Take(':')) {
                    return std::nullopt;
                }
                SkipBlanks();
                // emplace reports false for a name already in the map, so a repeated name refuses
                // the object rather than overwriting the first value.
                if (!String(value) || !members.emplace(std::move(name), std::move(value)).second) {
                    return std::nullopt;
                }
                SkipBlanks();
            } while (Take(','));
            if (!Take('}')) {
                return std::nullopt;
            }
        }
        SkipBlanks();
        // Trailing blanks were skipped first, so only non-blank text after the brace refuses the
        // object.
        if (pos_ != text_.size()) {
            return std::nullopt;
        }
        return members;
    }

private:
    bool Take(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    void SkipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r')) {
            ++pos_;
        }
    }

    // Reads past the end yield 0, which no caller accepts: it is not a hex digit, a byte in any
    // UTF-8 range here, or an escape letter. A truncated text therefore fails without a bounds
    // check at each step.
    unsigned char Byte(std::size_t at) const {
        return at < text_.size() ? static_cast<unsigned char>(text_[at]) : 0;
    }

    bool Hex4(std::uint32_t& code) {
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = Byte(pos_);
            std::uint32_t digit;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                return false;
            }
            code = code * 16 + digit;
            ++pos_;
        }
        return true;
    }

    // After the backslash of a \u escape: one code point, a surrogate pair taken together.
    bool UnicodeEscape(std::string& out) {
        std::uint32_t code;
        // A low surrogate may only follow a high one.
        if (!Hex4(code) || (code >= 0xDC00 && code <= 0xDFFF)) {
            return false;
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            std::uint32_t low;
            if (!Take('\\') || !Take('u') || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, code);
        return true;
    }

    // One well-formed UTF-8 character of two to four bytes (no overlong forms, no
    // surrogates, nothing above U+10FFFF).
    bool Utf8Sequence(std::string& out) {
        const unsigned char lead = Byte(pos_);
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF;
        // C0, C1, F5-FF and continuation bytes never lead. The narrowed second-byte ranges refuse
        // overlong forms (E0, F0), UTF-16 surrogates (ED) and values past U+10FFFF (F4).
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) {
                low = 0xA0;
            } else if (lead == 0xED) {
                high = 0x9F;
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) {
                low = 0x90;
            } else if (lead == 0xF4) {
                high = 0x8F;
            }
        } else {
            return false;
        }
        const unsigned char second = Byte(pos_ + 1);
        if (second < low || second > high) {
            return false;
        }
        for (std::size_t i = 2; i < length; ++i) {
            const unsigned char next = Byte(pos_ + i);
            if (next < 0x80 || next > 0xBF) {
                return false;
            }
        }
        // Valid bytes are copied as they stand, not re-encoded.
        out.append(text_.substr(pos_, length));
        pos_ += length;
        return true;
    }

    bool String(std::string& out) {
        if (!Take('"')) {
            return false;
        }
        while (pos_ < text_.size()) {
            const unsigned char c = Byte(pos_);
            if (c == '"') {
                ++pos_;
                return true;
            }
            // Raw control characters must be escaped; DEL (0x7F) passes.
            if (c < 0x20) {
                return false;
            }
            if (c >= 0x80) {
                if (!Utf8Sequence(out)) {
                    return false;
                }
                continue;
            }
            ++pos_;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            // pos_ moves past the escape letter even at the end of the text; the loop then ends
            // and the string is refused as unterminated.
            const unsigned char escape = Byte(pos_++);
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                out += static_cast<char>(escape);
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u':
                if (!UnicodeEscape(out)) {
                    return false;
                }
                break;
            default:
                return false;
            }
        }
        // The text ran out before a closing quote.
        return false;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

std::optional<std::map<std::string, std::string>> ParseJsonStringObject(std::string_view json) {
    return Parser(json).Object();
}

} // namespace kurofel
