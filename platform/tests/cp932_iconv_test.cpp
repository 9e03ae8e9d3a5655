// The table-driven converter against the platform's iconv, over every CP932 code and every code
// point: the reference below converts whole texts through iconv, with the stray-byte and
// replacement rules of cp932.h, one call per run of text as a plain iconv user would.
#include "platform/cp932.h"
#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iconv.h>
#include <random>
#include <string>

namespace kurofel::cp932 {
namespace {

using test::ShowBytes;

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool Open() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts from `in` as far as iconv goes; the errno of the stop, 0 at the end.
    int Run(const char*& in, std::size_t& inLeft, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        for (;;) {
            char buf[256];
            char* o = buf;
            std::size_t oLeft = sizeof buf;
            char* i = const_cast<char*>(in);
            const std::size_t rc = iconv(cd_, &i, &inLeft, &o, &oLeft);
            in = i;
            out.append(buf, static_cast<std::size_t>(o - buf));
            if (rc != static_cast<std::size_t>(-1)) {
                return 0;
            }
            if (errno != E2BIG) {
                return errno;
            }
        }
    }

private:
    iconv_t cd_;
};

char32_t StrayCodePoint(unsigned char b) {
    switch (b) {
    case 0x80:
        return 0x80;
    case 0xA0:
        return 0xF8F0;
    case 0xFD:
    case 0xFE:
    case 0xFF:
        return 0xF8F1 + (b - 0xFD);
    default:
        return 0xF700 + b;
    }
}

bool Ascii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

std::string ReferenceToUtf8(Iconv& decoder, std::string_view text) {
    if (Ascii(text)) {
        return std::string(text);
    }
    std::string out;
    const char* in = text.data();
    std::size_t left = text.size();
    while (decoder.Run(in, left, out) != 0) {
        AppendUtf8(out, StrayCodePoint(static_cast<unsigned char>(*in)));
        ++in;
        --left;
    }
    return out;
}

// The length of the valid UTF-8 sequence at s[i] (shortest form, no surrogate), else 0.
std::size_t Utf8Length(std::string_view s, std::size_t i, char32_t& cp) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t len = b < 0x80   ? 1
                            : b < 0xC2 ? 0
                            : b < 0xE0 ? 2
                            : b < 0xF0 ? 3
                            : b < 0xF5 ? 4
                                       : 0;
    if (len == 0 || i + len > s.size()) {
        return 0;
    }
    cp = len == 1 ? b : b & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            return 0;
        }
        cp = cp << 6 | (c & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return len;
}

std::string ReferenceFromUtf8(Iconv& encoder, std::string_view utf8, Unmappable mode) {
    if (Ascii(utf8)) {
        return std::string(utf8);
    }
    const std::string replacement = mode == Unmappable::Geta ? "\x81\xAC" : "?";
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = 0;
        const std::size_t len = Utf8Length(utf8, i, cp);
        if (len == 0) {
            out += replacement;
            ++i;
        } else if (cp == 0x80 || (cp >= 0xF8F0 && cp <= 0xF8F3) || (cp >= 0xF780 && cp <= 0xF7FF)) {
            out.push_back(static_cast<char>(cp == 0x80                     ? 0x80
                                            : cp == 0xF8F0                 ? 0xA0
                                            : cp >= 0xF8F1 && cp <= 0xF8F3 ? 0xFD + (cp - 0xF8F1)
                                                                           : cp - 0xF700));
            i += len;
        } else {
            const char* in = utf8.data() + i;
            std::size_t left = len;
            if (encoder.Run(in, left, out) != 0) {
                out += replacement;
            }
            i += len;
        }
    }
    return out;
}

class Cp932Iconv : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(decoder_.Open() && encoder_.Open()); }
    Iconv decoder_{"UTF-8", "CP932"};
    Iconv encoder_{"CP932", "UTF-8"};
};

TEST_F(Cp932Iconv, EveryByteAndBytePairDecodesAsIconvDecodesIt) {
    int mismatches = 0;
    for (int a = 0; a < 256; ++a) {
        const std::string one(1, static_cast<char>(a));
        EXPECT_EQ(ShowBytes(ToUtf8(one)), ShowBytes(ReferenceToUtf8(decoder_, one))) << a;
        for (int b = 0; b < 256 && mismatches < 20; ++b) {
            // Between ASCII letters, so that a pair that is no character shows how the bytes
            // around it are taken.
            const std::string text{'A', static_cast<char>(a), static_cast<char>(b), 'Z'};
            const std::string expected = ReferenceToUtf8(decoder_, text);
            const std::string got = ToUtf8(text);
            if (got != expected) {
                ++mismatches;
                ADD_FAILURE() << ShowBytes(text) << ": " << ShowBytes(got) << " instead of "
                              << ShowBytes(expected);
            }
        }
    }
}

TEST_F(Cp932Iconv, EveryCodePointEncodesAsIconvEncodesIt) {
    int mismatches = 0;
    // A hiragana first, so that no text takes the all-ASCII path.
    const std::string prefix = "\xE3\x81\x82";
    for (char32_t cp = 0; cp <= 0x10FFFF && mismatches < 20; ++cp) {
        std::string text = prefix;
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            // Surrogates have no UTF-8 form; their three-byte spelling is invalid.
            text += {static_cast<char>(0xED), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                     static_cast<char>(0x80 | (cp & 0x3F))};
        } else {
            AppendUtf8(text, cp);
        }
        // Both replacements for the BMP, the question mark beyond it.
        for (Unmappable mode : {Unmappable::Question, Unmappable::Geta}) {
            if (cp > 0xFFFF && mode == Unmappable::Geta) {
                continue;
            }
            const std::string expected = ReferenceFromUtf8(encoder_, text, mode);
            const std::string got = FromUtf8(text, mode);
            if (got != expected) {
                ++mismatches;
                ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(cp) << ": "
                              << ShowBytes(got) << " instead of " << ShowBytes(expected);
            }
        }
    }
}

TEST_F(Cp932Iconv, MixedTextsConvertAsIconvConvertsThem) {
    std::mt19937 rng(932);
    // Bytes weighted towards lead bytes and the values that follow them, lengths up to 24.
    std::uniform_int_distribution<int> length(1, 24);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<int> lead(0x81, 0x9F);
    for (int n = 0; n < 8000; ++n) {
        std::string bytes;
        for (int k = length(rng); k > 0; --k) {
            bytes.push_back(static_cast<char>(kind(rng) == 0 ? lead(rng) : byte(rng)));
        }
        const std::string utf8 = ReferenceToUtf8(decoder_, bytes);
        ASSERT_EQ(ShowBytes(ToUtf8(bytes)), ShowBytes(utf8)) << ShowBytes(bytes);
        std::string decoded = "x";
        AppendToUtf8(decoded, bytes);
        ASSERT_EQ(ShowBytes(decoded), ShowBytes("x" + utf8)) << ShowBytes(bytes);
        // The random bytes read as UTF-8 too: mostly invalid sequences, replaced byte by byte.
        for (const std::string& text : {utf8, bytes, utf8 + bytes}) {
            ASSERT_EQ(ShowBytes(FromUtf8(text)),
                      ShowBytes(ReferenceFromUtf8(encoder_, text, Unmappable::Question)))
                << ShowBytes(text);
            const std::string geta = ReferenceFromUtf8(encoder_, text, Unmappable::Geta);
            ASSERT_EQ(ShowBytes(FromUtf8(text, Unmappable::Geta)), ShowBytes(geta))
                << ShowBytes(text);
            std::string appended = "x";
            AppendFromUtf8(appended, text, Unmappable::Geta);
            ASSERT_EQ(ShowBytes(appended), ShowBytes("x" + geta)) << ShowBytes(text);
        }
    }
}

} // namespace
} // namespace kurofel::cp932
