/*
 * Converts between CP932 and UTF-8 through two tables that are built from the platform's iconv on
 * first use. The decode table gives what each byte means alone or as the lead of a pair; the
 * encode table gives the CP932 code of each BMP code point. The conversion functions walk text
 * byte by byte against these tables, so iconv is called at run time only for code points beyond
 * the BMP, through one handle per thread. Bytes that decode to no character become private-use
 * code points, which the encoder maps back to the same bytes, so ToUtf8 followed by FromUtf8
 * restores them. Text with no byte above 0x7F is appended unchanged, and the tables are not
 * touched.
 */
#include "platform/cp932.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kurofel::cp932 {
namespace {

// StrayByteOf accepts only U+F780..U+F7FF. So a byte left without a character, for example 0x82
// ending the text, becomes U+F782 and encodes back to 0x82.
constexpr char32_t kRawBytePua = 0xF700; // U+F780..U+F7FF carry undecodable bytes 0x80..0xFF
constexpr char32_t kNoCharacter = 0xFFFFFFFF;
// A double-byte code starts with a byte that passes IsLeadByte, which is at most 0xFC, so neither
// marker can collide with a real code.
constexpr std::uint16_t kUnmappable = 0xFFFF;
constexpr std::uint16_t kDropped = 0xFFFE; // iconv writes nothing for it

// One open iconv handle, closed with it. The conversion tables are built from iconv once, so
// that every text converts exactly as the platform's CP932 converter would convert it, and
// the hot paths never call it.
class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error("iconv cannot convert between CP932 and UTF-8");
        }
    }
    ~IconvHandle() { iconv_close(cd_); }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    // Converts the whole input in one call from the initial state; false when iconv stops
    // before its end (a sequence it refuses or one cut short).
    bool Convert(const char* bytes, std::size_t length, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // Output longer than these 16 bytes makes iconv fail, so Convert returns false. The inputs
        // here are one or two bytes, or one UTF-8 sequence.
        char buf[16];
        char* in = const_cast<char*>(bytes);
        std::size_t inLeft = length;
        char* o = buf;
        std::size_t oLeft = sizeof buf;
        const std::size_t rc = iconv(cd_, &in, &inLeft, &o, &oLeft);
        // out keeps whatever was written, even when the result is false.
        out.assign(buf, static_cast<std::size_t>(o - buf));
        return rc != static_cast<std::size_t>(-1) && inLeft == 0;
    }

private:
    iconv_t cd_;
};

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when invalid.
std::size_t ReadUtf8(std::string_view s, std::size_t i, char32_t& cp) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t len;
    char32_t min;
    if (b < 0x80) {
        cp = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        len = 2, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return len;
}

// The one code point iconv's UTF-8 output holds, or kNoCharacter.
char32_t SingleCodePoint(const std::string& utf8) {
    char32_t cp;
    // Output that holds no code point, or more than one, counts as no character.
    if (utf8.empty() || ReadUtf8(utf8, 0, cp) != utf8.size()) {
        return kNoCharacter;
    }
    return cp;
}

// Each byte is a single character, a lead byte with a row, or neither; a byte that is neither
// decodes as a stray byte.
struct DecodeTable {
    // What a byte decodes to by itself.
    std::array<char32_t, 256> single;
    // Row of a byte that starts a double-byte character (-1 for any other byte) in pairs.
    std::array<int, 256> row;
    // Indexed by trail byte, with kNoCharacter where the pair is no character.
    std::vector<std::array<char32_t, 256>> pairs;
};

struct EncodeTable {
    // A BMP code point's CP932 code (one byte as 00xx), or kUnmappable.
    std::array<std::uint16_t, 0x10000> code;
};

std::unique_ptr<DecodeTable> BuildDecodeTable() {
    auto table = std::make_unique<DecodeTable>();
    IconvHandle decoder("UTF-8", "CP932");
    std::string out;
    for (int b = 0; b < 256; ++b) {
        const char one = static_cast<char>(b);
        table->single[static_cast<std::size_t>(b)] =
            decoder.Convert(&one, 1, out) ? SingleCodePoint(out) : kNoCharacter;
        table->row[static_cast<std::size_t>(b)] = -1;
        // Only a byte that passes IsLeadByte and decodes to nothing alone gets a row, filled in by
        // converting each of the 256 possible trail bytes.
        if (table->single[static_cast<std::size_t>(b)] != kNoCharacter || !IsLeadByte(one)) {
            continue;
        }
        table->row[static_cast<std::size_t>(b)] = static_cast<int>(table->pairs.size());
        std::array<char32_t, 256>& pair = table->pairs.emplace_back();
        for (int t = 0; t < 256; ++t) {
            const char two[2] = {one, static_cast<char>(t)};
            pair[static_cast<std::size_t>(t)] =
                decoder.Convert(two, 2, out) ? SingleCodePoint(out) : kNoCharacter;
        }
    }
    return table;
}

// Keeps only outputs shaped like a real code: one byte that has no row, or two bytes starting with
// a byte that has one. Anything else stays unmappable, and a successful conversion with empty
// output is marked as dropped.
std::unique_ptr<EncodeTable> BuildEncodeTable(const DecodeTable& decode) {
    auto table = std::make_unique<EncodeTable>();
    IconvHandle encoder("CP932", "UTF-8");
    std::string utf8;
    std::string out;
    for (char32_t cp = 0; cp < 0x10000; ++cp) {
        std::uint16_t code = kUnmappable;
        // Surrogates have no UTF-8 form, so they stay unmappable.
        if (cp < 0xD800 || cp > 0xDFFF) {
            utf8.clear();
            AppendUtf8(utf8, cp);
            if (encoder.Convert(utf8.data(), utf8.size(), out)) {
                const auto first = static_cast<unsigned char>(out.empty() ? 0 : out[0]);
                if (out.empty()) {
                    code = kDropped;
                } else if (out.size() == 1 && decode.row[first] < 0) {
                    code = first;
                } else if (out.size() == 2 && decode.row[first] >= 0) {
                    code =
                        static_cast<std::uint16_t>(first << 8 | static_cast<unsigned char>(out[1]));
                }
            }
        }
        table->code[cp] = code;
    }
    return table;
}

// Beyond the BMP CP932 holds nothing, but iconv passes over a few code points (the tag
// characters) silently; these rare ones are asked of iconv itself.
bool EncodeBeyondBmp(std::string_view sequence, std::string& out) {
    // One handle per thread, since iconv keeps conversion state in the handle.
    thread_local IconvHandle encoder("CP932", "UTF-8");
    std::string converted;
    if (!encoder.Convert(sequence.data(), sequence.size(), converted)) {
        return false;
    }
    out += converted;
    return true;
}

const DecodeTable& Decoding() {
    // Built on the first call. The language runs this initialisation once even with concurrent
    // callers, and Encoding builds the decode table before its own.
    static const std::unique_ptr<DecodeTable> table = BuildDecodeTable();
    return *table;
}

const EncodeTable& Encoding() {
    static const std::unique_ptr<EncodeTable> table = BuildEncodeTable(Decoding());
    return *table;
}

// For example, 0xA0 alone gives U+F8F0, and 0x85 gives U+F785.
char32_t DecodeStrayByte(unsigned char b) {
    switch (b) {
    case 0x80:
        return 0x0080;
    case 0xA0:
        return 0xF8F0;
    case 0xFD:
        return 0xF8F1;
    case 0xFE:
        return 0xF8F2;
    case 0xFF:
        return 0xF8F3;
    default:
        return kRawBytePua + b;
    }
}

// The byte ToUtf8 produced for a stray byte, or -1 for any other code point.
int StrayByteOf(char32_t cp) {
    if (cp == 0x0080) {
        return 0x80;
    }
    if (cp == 0xF8F0) {
        return 0xA0;
    }
    if (cp >= 0xF8F1 && cp <= 0xF8F3) {
        return static_cast<int>(0xFD + (cp - 0xF8F1));
    }
    if (cp >= kRawBytePua + 0x80 && cp <= kRawBytePua + 0xFF) {
        return static_cast<int>(cp - kRawBytePua);
    }
    return -1;
}

bool AllAscii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// AppendUtf8 into a buffer sized for the worst case; returns the end.
char* PutUtf8(char* o, char32_t cp) {
    if (cp < 0x80) {
        *o++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *o++ = static_cast<char>(0xC0 | (cp >> 6));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *o++ = static_cast<char>(0xE0 | (cp >> 12));
        *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *o++ = static_cast<char>(0xF0 | (cp >> 18));
        *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return o;
}

} // namespace

void AppendUtf8(std::string& out, char32_t cp) {
    char buf[4];
    out.append(buf, static_cast<std::size_t>(PutUtf8(buf, cp) - buf));
}

std::string ToUtf8(std::string_view text) {
    std::string out;
    AppendToUtf8(out, text);
    return out;
}

void AppendToUtf8(std::string& out, std::string_view text) {
    if (AllAscii(text)) {
        out.append(text);
        return;
    }
    const DecodeTable& table = Decoding();
    // A byte gives at most three UTF-8 bytes (a half-width kana, a stray byte).
    const std::size_t start = out.size();
    // Resized to the worst case here and trimmed at the end, so the loop writes without bounds
    // checks.
    out.resize(start + text.size() * 3);
    char* o = out.data() + start;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        char32_t cp = table.single[b];
        if (cp == kNoCharacter) {
            const int row = table.row[b];
            // A lead byte with no byte after it, or a pair that is no character, falls back to a
            // stray byte. Only this byte is consumed, so the next byte is decoded on its own.
            if (row >= 0 && i + 1 < n) {
                cp = table.pairs[static_cast<std::size_t>(row)]
                                [static_cast<unsigned char>(text[i + 1])];
            }
            if (cp == kNoCharacter) {
                cp = DecodeStrayByte(b);
            } else {
                ++i;
            }
        }
        o = PutUtf8(o, cp);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

std::string FromUtf8(std::string_view utf8, Unmappable mode) {
    std::string out;
    AppendFromUtf8(out, utf8, mode);
    return out;
}

void AppendFromUtf8(std::string& out, std::string_view utf8, Unmappable mode) {
    if (AllAscii(utf8)) {
        out.append(utf8);
        return;
    }
    const EncodeTable& table = Encoding();
    // A UTF-8 sequence gives at most two bytes, an invalid byte at most the two of the geta.
    const std::size_t start = out.size();
    out.resize(start + utf8.size() * 2);
    char* o = out.data() + start;
    const auto replace = [&] {
        if (mode == Unmappable::Geta) {
            *o++ = '\x81';
            *o++ = '\xAC';
        } else {
            *o++ = '?';
        }
    };
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // ASCII still goes through the encode table, so an ASCII code point that iconv refuses
        // gets the replacement.
        if (b < 0x80) {
            const std::uint16_t code = table.code[b];
            if (code == kUnmappable) {
                replace();
            } else {
                *o++ = static_cast<char>(code);
            }
            ++i;
            continue;
        }
        char32_t cp;
        std::size_t len;
        // Japanese text is almost all three-byte sequences; a valid one is taken in place.
        if ((b & 0xF0) == 0xE0 && i + 2 < utf8.size() &&
            (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80 &&
            (static_cast<unsigned char>(utf8[i + 2]) & 0xC0) == 0x80) {
            cp = (char32_t{b} & 0x0F) << 12 |
                 (char32_t{static_cast<unsigned char>(utf8[i + 1])} & 0x3F) << 6 |
                 (char32_t{static_cast<unsigned char>(utf8[i + 2])} & 0x3F);
            // An overlong form or a surrogate counts as invalid. For example, E0 80 80 gives 0,
            // and each of its three bytes then becomes one replacement.
            len = cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF) ? 3 : 0;
        } else {
            len = ReadUtf8(utf8, i, cp);
        }
        if (len == 0) {
            replace();
            ++i;
            continue;
        }
        i += len;
        // Checked before the table, so that a stray byte produced by ToUtf8 comes back as the same
        // byte.
        if (const int stray = StrayByteOf(cp); stray >= 0) {
            *o++ = static_cast<char>(stray);
            continue;
        }
        if (cp >= 0x10000) {
            // Trimmed to what has been written, because EncodeBeyondBmp appends to out. Then the
            // buffer is regrown for the rest of the input at two bytes per input byte, and o is
            // repointed, since the appends may move the buffer.
            out.resize(static_cast<std::size_t>(o - out.data()));
            if (!EncodeBeyondBmp(utf8.substr(i - len, len), out)) {
                out.append(mode == Unmappable::Geta ? "\x81\xAC" : "?");
            }
            const std::size_t used = out.size();
            out.resize(used + (utf8.size() - i) * 2);
            o = out.data() + used;
            continue;
        }
        const std::uint16_t code = table.code[cp];
        // iconv produced nothing for this code point, so nothing is written.
        if (code == kDropped) {
            continue;
        }
        if (code == kUnmappable) {
            replace();
        } else if (code > 0xFF) {
            *o++ = static_cast<char>(code >> 8);
            *o++ = static_cast<char>(code & 0xFF);
        } else {
            *o++ = static_cast<char>(code);
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

// Expects at < text.size(). Validity here follows the decode table, unlike CharBoundary.
std::size_t CharLengthAt(std::string_view text, std::size_t at) {
    const DecodeTable& table = Decoding();
    const auto b = static_cast<unsigned char>(text[at]);
    if (table.single[b] != kNoCharacter) {
        return 1;
    }
    const int row = table.row[b];
    if (row < 0 || at + 1 >= text.size()) {
        return 0;
    }
    const auto trail = static_cast<unsigned char>(text[at + 1]);
    return table.pairs[static_cast<std::size_t>(row)][trail] != kNoCharacter ? 2 : 0;
}

// Only IsLeadByte is tested, so a lead byte pairs with whatever byte follows it, and a lead byte
// at the end of the text counts as one byte. Example: for "A\x82\xA0B" with n = 2, the step at 0
// reaches 1; the pair at 1 would end at 3, past 2, so the result is 1.
std::size_t CharBoundary(std::string_view text, std::size_t n) {
    if (n >= text.size()) {
        return text.size();
    }
    std::size_t i = 0;
    while (i < n) {
        std::size_t width = IsLeadByte(text[i]) && i + 1 < text.size() ? 2 : 1;
        if (i + width > n) {
            break;
        }
        i += width;
    }
    return i;
}

// An n beyond the end of the text keeps all of it.
std::string CutBytes(std::string_view text, std::size_t n) {
    return std::string(text.substr(0, CharBoundary(text, n)));
}

} // namespace kurofel::cp932
