#include "platform/cp932.h"

#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <stdexcept>

namespace kurofel::cp932 {
namespace {

constexpr char32_t kRawBytePua = 0xF700; // U+F780..U+F7FF carry undecodable bytes 0x80..0xFF

// One open iconv handle per direction and thread; reset before each use.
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
    iconv_t get() {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return cd_;
    }

private:
    iconv_t cd_;
};

iconv_t Decoder() {
    thread_local IconvHandle h("UTF-8", "CP932");
    return h.get();
}
iconv_t Encoder() {
    thread_local IconvHandle h("CP932", "UTF-8");
    return h.get();
}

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

bool IsStrayCodePoint(char32_t cp) {
    return cp == 0x0080 || (cp >= 0xF8F0 && cp <= 0xF8F3) ||
           (cp >= kRawBytePua + 0x80 && cp <= kRawBytePua + 0xFF);
}

// The code points that ToUtf8 produced for stray bytes map straight back.
bool EncodeStrayCodePoint(char32_t cp, std::string& out) {
    if (cp == 0x0080) {
        out.push_back('\x80');
    } else if (cp == 0xF8F0) {
        out.push_back('\xA0');
    } else if (cp >= 0xF8F1 && cp <= 0xF8F3) {
        out.push_back(static_cast<char>(0xFD + (cp - 0xF8F1)));
    } else if (cp >= kRawBytePua + 0x80 && cp <= kRawBytePua + 0xFF) {
        out.push_back(static_cast<char>(cp - kRawBytePua));
    } else {
        return false;
    }
    return true;
}

bool AllAscii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

} // namespace

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string ToUtf8(std::string_view text) {
    if (AllAscii(text)) {
        return std::string(text);
    }
    std::string out;
    out.resize(text.size() * 3 + 16);
    iconv_t cd = Decoder();
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    std::size_t used = 0;
    while (inLeft > 0) {
        char* o = out.data() + used;
        std::size_t oLeft = out.size() - used;
        std::size_t rc = iconv(cd, &in, &inLeft, &o, &oLeft);
        used = static_cast<std::size_t>(o - out.data());
        if (rc != static_cast<std::size_t>(-1)) {
            break;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ or EINVAL: the byte at `in` starts no valid character.
        std::string stray;
        AppendUtf8(stray, DecodeStrayByte(static_cast<unsigned char>(*in)));
        if (out.size() - used < stray.size()) {
            out.resize(out.size() * 2);
        }
        out.replace(used, stray.size(), stray);
        used += stray.size();
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(used);
    return out;
}

std::string FromUtf8(std::string_view utf8, Unmappable mode) {
    if (AllAscii(utf8)) {
        return std::string(utf8);
    }
    std::string out;
    out.reserve(utf8.size());
    iconv_t cd = Encoder();
    std::size_t i = 0;
    char buf[512];
    while (i < utf8.size()) {
        // Convert the run up to the next special code point through iconv.
        std::size_t runEnd = i;
        while (runEnd < utf8.size()) {
            char32_t cp;
            std::size_t len = ReadUtf8(utf8, runEnd, cp);
            if (len == 0) {
                break;
            }
            if (IsStrayCodePoint(cp)) {
                break;
            }
            runEnd += len;
        }
        char* in = const_cast<char*>(utf8.data() + i);
        std::size_t inLeft = runEnd - i;
        while (inLeft > 0) {
            char* o = buf;
            std::size_t oLeft = sizeof buf;
            std::size_t rc = iconv(cd, &in, &inLeft, &o, &oLeft);
            out.append(buf, static_cast<std::size_t>(o - buf));
            if (rc != static_cast<std::size_t>(-1) || errno == E2BIG) {
                continue;
            }
            // A valid code point that CP932 lacks.
            char32_t cp;
            std::size_t pos = static_cast<std::size_t>(in - utf8.data());
            std::size_t len = ReadUtf8(utf8, pos, cp);
            if (len == 0) {
                len = 1;
            }
            out.append(mode == Unmappable::Geta ? "\x81\xAC" : "?");
            in += len;
            inLeft -= len;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        i = runEnd;
        if (i < utf8.size()) {
            char32_t cp;
            std::size_t len = ReadUtf8(utf8, i, cp);
            if (len == 0 || !EncodeStrayCodePoint(cp, out)) {
                out.append(mode == Unmappable::Geta ? "\x81\xAC" : "?");
                len = len == 0 ? 1 : len;
            }
            i += len;
        }
    }
    return out;
}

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

std::string CutBytes(std::string_view text, std::size_t n) {
    return std::string(text.substr(0, CharBoundary(text, n)));
}

} // namespace kurofel::cp932
