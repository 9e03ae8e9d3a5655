#include "common/zNString.h"

#include "common/Exceptions.h"
#include "common/IbmExtension.h"
#include "platform/cp932.h"

#include <array>

namespace kurofel {

constexpr std::string_view HalfSymbols = "!\"#$%&'()=`|-^\\~{@[+*};:]<>?_､｡ｰ･,./ ｢｣";
constexpr std::string_view FullSymbols =
    "！”＃＄％＆’（）＝‘｜－＾￥～｛＠［＋＊｝；：］＜＞？＿、。ー・，．／　「」";

namespace {

using cp932::IsLeadByte;

constexpr unsigned char kVoicedMark = 0xDE;           // ﾞ
constexpr unsigned char kSemiVoicedMark = 0xDF;       // ﾟ
constexpr std::uint16_t kFullVoicedMark = 0x814A;     // ゛
constexpr std::uint16_t kFullSemiVoicedMark = 0x814B; // ゜
constexpr std::uint16_t kGeta = 0x81AC;               // 〓

constexpr std::uint16_t PlainJisToSjis(std::uint16_t jis) {
    const unsigned row = jis >> 8;
    unsigned cell = jis & 0xFFu;
    if (row & 1u) {
        cell += cell <= 0x5F ? 0x1F : 0x20;
    } else {
        cell += 0x7E;
    }
    unsigned lead = ((row + 1) >> 1) + 0x70;
    if (lead >= 0xA0) {
        lead += 0x40;
    }
    return static_cast<std::uint16_t>((lead & 0xFFu) << 8 | (cell & 0xFFu));
}

constexpr std::uint16_t PlainSjisToJis(std::uint16_t sjis) {
    unsigned lead = sjis >> 8;
    const unsigned trail = sjis & 0xFFu;
    if (lead >= 0xE0) {
        lead -= 0x40;
    }
    unsigned row = (lead - 0x81) * 2 + 0x21;
    unsigned cell;
    if (trail >= 0x9F) {
        row += 1;
        cell = trail - 0x7E;
    } else {
        cell = trail - (trail >= 0x80 ? 0x20 : 0x1F);
    }
    return static_cast<std::uint16_t>((row & 0xFFu) << 8 | (cell & 0xFFu));
}

constexpr bool CanBeTrailByte(unsigned char b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

constexpr bool IsAsciiAlnum(unsigned char b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// Row-0x25 cells of the half-width katakana A6-DD (ｦ ｧ ... ﾝ); ｰ (B0) is a
// symbol and has none.
constexpr std::array<std::uint8_t, 0xDE - 0xA6> kKanaCells = {
    0x72, 0x21, 0x23, 0x25, 0x27, 0x29, 0x63, 0x65, 0x67, 0x43, // ｦ ｧ-ｫ ｬ-ｮ ｯ
    0x00, 0x22, 0x24, 0x26, 0x28, 0x2A,                         // ｰ ｱ-ｵ
    0x2B, 0x2D, 0x2F, 0x31, 0x33, 0x35, 0x37, 0x39, 0x3B, 0x3D, // ｶ-ｺ ｻ-ｿ
    0x3F, 0x41, 0x44, 0x46, 0x48, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, // ﾀ-ﾄ ﾅ-ﾉ
    0x4F, 0x52, 0x55, 0x58, 0x5B, 0x5E, 0x5F, 0x60, 0x61, 0x62, // ﾊ-ﾎ ﾏ-ﾓ
    0x64, 0x66, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6F, 0x73, // ﾔ-ﾖ ﾗ-ﾛ ﾜ ﾝ
};

constexpr unsigned KanaCell(unsigned char b) {
    return b >= 0xA6 && b <= 0xDD ? kKanaCells[b - 0xA6] : 0;
}

// ｶ-ﾄ and ﾊ-ﾎ; ｳ is left out on purpose (HanToZen keeps ｳﾞ as two characters).
constexpr bool TakesVoicedMark(unsigned char b) {
    return (b >= 0xB6 && b <= 0xC4) || (b >= 0xCA && b <= 0xCE);
}
constexpr bool TakesSemiVoicedMark(unsigned char b) {
    return b >= 0xCA && b <= 0xCE;
}

constexpr std::uint16_t Katakana(unsigned cell) {
    return PlainJisToSjis(static_cast<std::uint16_t>(0x2500 | cell));
}

inline char* Put(char* p, std::uint16_t code) {
    p[0] = static_cast<char>(code >> 8);
    p[1] = static_cast<char>(code & 0xFF);
    return p + 2;
}

// --- HanToZen / HanSymbolToZen / ZenToHan ---------------------------------

constexpr bool FullSymbolsAreAll81() {
    if (FullSymbols.size() != 2 * HalfSymbols.size()) {
        return false;
    }
    for (std::size_t i = 0; i < FullSymbols.size(); i += 2) {
        if (static_cast<unsigned char>(FullSymbols[i]) != 0x81) {
            return false;
        }
    }
    return true;
}
static_assert(HalfSymbols.size() == 39 && FullSymbolsAreAll81(),
              "the symbol pairs must be 39 one-byte and 39 81xx characters");

// FullSymbols partner of a single byte, 0 when it is not in HalfSymbols.
constexpr std::array<std::uint16_t, 256> MakeFullSymbolOfByte() {
    std::array<std::uint16_t, 256> t{};
    for (std::size_t i = 0; i < HalfSymbols.size(); ++i) {
        t[static_cast<unsigned char>(HalfSymbols[i])] =
            static_cast<std::uint16_t>(static_cast<unsigned char>(FullSymbols[2 * i]) << 8 |
                                       static_cast<unsigned char>(FullSymbols[2 * i + 1]));
    }
    return t;
}
constexpr auto kFullSymbolOfByte = MakeFullSymbolOfByte();

// Full-width form of a single byte (symbols, letters, digits), 0 when it has none.
constexpr std::array<std::uint16_t, 256> MakeWideOfByte() {
    std::array<std::uint16_t, 256> t = kFullSymbolOfByte;
    for (unsigned b = 0; b < 256; ++b) {
        if (IsAsciiAlnum(static_cast<unsigned char>(b))) {
            t[b] = PlainJisToSjis(static_cast<std::uint16_t>(0x2300 | b));
        }
    }
    return t;
}
constexpr auto kWideOfByte = MakeWideOfByte();

// Half-width partner of a full-width symbol, by the trail byte of its 81xx
// code; 0 when the code is not in FullSymbols.
constexpr std::array<char, 256> MakeHalfSymbolOf81() {
    std::array<char, 256> t{};
    for (std::size_t i = 0; i < HalfSymbols.size(); ++i) {
        t[static_cast<unsigned char>(FullSymbols[2 * i + 1])] = HalfSymbols[i];
    }
    return t;
}
constexpr auto kHalfSymbolOf81 = MakeHalfSymbolOf81();

// Half-width form of a character: one byte, or two for a kana with a voiced
// mark; empty when there is none.
struct HalfForm {
    char first = 0;
    char second = 0;
};

// The half-width katakana of every kana cell 0x21-0x76 of rows 0x24 and 0x25.
constexpr std::array<HalfForm, 0x77> MakeHalfKana() {
    std::array<HalfForm, 0x77> t{};
    for (unsigned b = 0xA6; b <= 0xDD; ++b) {
        const unsigned cell = KanaCell(static_cast<unsigned char>(b));
        if (cell == 0) {
            continue;
        }
        const char kana = static_cast<char>(b);
        t[cell] = {kana, 0};
        if (TakesVoicedMark(static_cast<unsigned char>(b))) {
            t[cell + 1] = {kana, static_cast<char>(kVoicedMark)};
        }
        if (TakesSemiVoicedMark(static_cast<unsigned char>(b))) {
            t[cell + 2] = {kana, static_cast<char>(kSemiVoicedMark)};
        }
    }
    // Kana that half-width katakana has no form of take the nearest one.
    t[0x6E] = {static_cast<char>(0xDC), 0};                              // ヮ ﾜ
    t[0x70] = {static_cast<char>(0xB2), 0};                              // ヰ ｲ
    t[0x71] = {static_cast<char>(0xB4), 0};                              // ヱ ｴ
    t[0x74] = {static_cast<char>(0xB3), static_cast<char>(kVoicedMark)}; // ヴ ｳﾞ
    t[0x75] = {static_cast<char>(0xB6), 0};                              // ヵ ｶ
    t[0x76] = {static_cast<char>(0xB9), 0};                              // ヶ ｹ
    return t;
}
constexpr auto kHalfKana = MakeHalfKana();

constexpr bool EveryKanaCellHasHalfForm() {
    for (unsigned cell = 0x21; cell <= 0x76; ++cell) {
        if (kHalfKana[cell].first == 0) {
            return false;
        }
    }
    return true;
}
static_assert(EveryKanaCellHasHalfForm());

// ZenToHan's result for every code led by 81, 82 or 83 (the only leads of
// symbols, row 0x23 and the kana rows), indexed by (lead - 0x81) * 256 + trail;
// an empty entry drops the character.
constexpr std::array<HalfForm, 3 * 256> MakeHalfOfDoubleByte() {
    std::array<HalfForm, 3 * 256> t{};
    for (unsigned lead = 0x81; lead <= 0x83; ++lead) {
        for (unsigned trail = 0; trail < 256; ++trail) {
            HalfForm& half = t[(lead - 0x81) * 256 + trail];
            const std::uint16_t jis = PlainSjisToJis(static_cast<std::uint16_t>(lead << 8 | trail));
            const unsigned row = jis >> 8;
            const unsigned cell = jis & 0xFFu;
            if (row == 0x24 || row == 0x25) {
                // A cell past the last kana is dropped whole, so no lone lead
                // byte can reach the result.
                if (cell >= 0x21 && cell <= 0x76) {
                    half = kHalfKana[cell];
                }
            } else if (lead == 0x81) {
                half.first = kHalfSymbolOf81[trail];
            } else if (row == 0x23 && IsAsciiAlnum(static_cast<unsigned char>(cell))) {
                half.first = static_cast<char>(cell);
            }
        }
    }
    return t;
}
constexpr auto kHalfOfDoubleByte = MakeHalfOfDoubleByte();

// --- NormalizeWidth --------------------------------------------------------

struct NarrowPair {
    std::uint16_t code;
    char ascii;
};
constexpr NarrowPair kNarrowSymbols[] = {
    {0x8140, ' '},  {0x8143, ','}, {0x8144, '.'}, {0x8146, ':'}, {0x8147, ';'},  {0x8148, '?'},
    {0x8149, '!'},  {0x814F, '^'}, {0x815E, '/'}, {0x8162, '|'}, {0x8165, '\''}, {0x8166, '\''},
    {0x818C, '\''}, {0x8167, '"'}, {0x8168, '"'}, {0x818D, '"'}, {0x8169, '('},  {0x816A, ')'},
    {0x816D, '['},  {0x816E, ']'}, {0x816F, '{'}, {0x8170, '}'}, {0x817B, '+'},  {0x817C, '-'},
    {0x8181, '='},  {0x81AC, '='}, {0x8183, '<'}, {0x8184, '>'}, {0x818F, '\\'}, {0x8190, '$'},
    {0x8193, '%'},  {0x8194, '#'}, {0x8195, '&'}, {0x8196, '*'}, {0x8197, '@'},
};

// ASCII look-alikes by lead byte (0x81 or 0x82) and trail byte; 0 when none.
struct NarrowTables {
    std::array<char, 256> of81{};
    std::array<char, 256> of82{};
};
constexpr NarrowTables MakeNarrowTables() {
    NarrowTables t{};
    for (const auto& pair : kNarrowSymbols) {
        t.of81[pair.code & 0xFF] = pair.ascii;
    }
    for (unsigned c = 0; c < 128; ++c) {
        if (IsAsciiAlnum(static_cast<unsigned char>(c))) {
            t.of82[PlainJisToSjis(static_cast<std::uint16_t>(0x2300 | c)) & 0xFF] =
                static_cast<char>(c);
        }
    }
    return t;
}
constexpr auto kNarrow = MakeNarrowTables();

// Full-width forms of A1-DD alone, with ﾞ and with ﾟ following; a kana
// without a voiced form keeps its plain form (the mark is dropped).
struct WideKana {
    std::uint16_t plain = 0;
    std::uint16_t voiced = 0;
    std::uint16_t semiVoiced = 0;
};
constexpr std::array<WideKana, 256> MakeWideKana() {
    std::array<WideKana, 256> t{};
    constexpr std::uint16_t punctuation[] = {0x8142, 0x8175, 0x8176, 0x8141, 0x8145}; // 。「」、・
    for (unsigned b = 0xA1; b <= 0xA5; ++b) {
        t[b].plain = punctuation[b - 0xA1];
    }
    t[0xB0].plain = 0x815B; // ー
    for (unsigned b = 0xA6; b <= 0xDD; ++b) {
        if (const unsigned cell = KanaCell(static_cast<unsigned char>(b))) {
            t[b].plain = Katakana(cell);
        }
    }
    for (unsigned b = 0xA1; b <= 0xDD; ++b) {
        const auto kana = static_cast<unsigned char>(b);
        const unsigned cell = KanaCell(kana);
        t[b].voiced = TakesVoicedMark(kana) ? Katakana(cell + 1) : t[b].plain;
        t[b].semiVoiced = TakesSemiVoicedMark(kana) ? Katakana(cell + 2) : t[b].plain;
    }
    t[0xB3].voiced = Katakana(0x74); // ｳﾞ ヴ
    return t;
}
constexpr auto kWideKana = MakeWideKana();

// --- trimming --------------------------------------------------------------

std::string_view TrimControls(std::string_view s) {
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && static_cast<unsigned char>(s[begin]) < 33) {
        ++begin;
    }
    while (end > begin && static_cast<unsigned char>(s[end - 1]) < 33) {
        --end;
    }
    return s.substr(begin, end - begin);
}

bool IsFullBlankAt(std::string_view s, std::size_t i) {
    return i + 1 < s.size() && s[i] == '\x81' && s[i + 1] == '\x40';
}

std::size_t LeadingBlanks(std::string_view s) {
    std::size_t i = 0;
    for (;;) {
        if (i < s.size() && s[i] == ' ') {
            ++i;
        } else if (IsFullBlankAt(s, i)) {
            i += 2;
        } else {
            return i;
        }
    }
}

// Length of s without its trailing blanks and full-width blanks. Only the tail
// made of 20, 40 and 81 bytes can hold them; the characters are parsed forward
// from the nearest position before it that is surely a character start (the
// one after the last byte that cannot be a lead byte), so the work is bounded
// by that tail and its run of lead bytes, not by the text.
std::size_t LengthWithoutTrailingBlanks(std::string_view s) {
    std::size_t tail = s.size();
    while (tail > 0 && (s[tail - 1] == ' ' || s[tail - 1] == '\x40' || s[tail - 1] == '\x81')) {
        --tail;
    }
    std::size_t p = tail;
    while (p > 0 && IsLeadByte(s[p - 1])) {
        --p;
    }
    std::size_t kept = s.size();
    bool inBlanks = false;
    while (p < s.size()) {
        std::size_t width = IsLeadByte(s[p]) && p + 1 < s.size() ? 2 : 1;
        const bool blank = width == 1 ? s[p] == ' ' : IsFullBlankAt(s, p);
        if (blank && !inBlanks) {
            kept = p;
        }
        inBlanks = blank;
        p += width;
    }
    return inBlanks ? kept : s.size();
}

} // namespace

std::uint16_t JisToSjis(std::uint16_t jis) {
    return PlainJisToSjis(jis);
}

std::uint16_t SjisToJis(std::uint16_t sjis) {
    return PlainSjisToJis(ToJisCarriableSjis(sjis));
}

std::string WordToStr2(std::uint16_t code) {
    return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

std::uint16_t Str2ToWord(std::string_view text) {
    const unsigned high = text.size() > 0 ? static_cast<unsigned char>(text[0]) : 0;
    const unsigned low = text.size() > 1 ? static_cast<unsigned char>(text[1]) : 0;
    return static_cast<std::uint16_t>(high << 8 | low);
}

std::string SjisToJisText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4 + 8);
    bool doubleByte = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!IsLeadByte(c)) {
            if (doubleByte) {
                out += "\x1B(B";
                doubleByte = false;
            }
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        std::uint16_t code;
        if (i + 1 == text.size()) {
            code = static_cast<std::uint16_t>(c << 8 | '@');
            i += 1;
        } else if (CanBeTrailByte(static_cast<unsigned char>(text[i + 1]))) {
            code = static_cast<std::uint16_t>(c << 8 | static_cast<unsigned char>(text[i + 1]));
            i += 2;
        } else {
            // The arithmetic would turn this pair into control or 8-bit bytes
            // inside the JIS run; the stray lead byte stands for a lost character.
            code = kGeta;
            i += 1;
        }
        if (!doubleByte) {
            out += "\x1B$B";
            doubleByte = true;
        }
        const std::uint16_t jis = SjisToJis(code);
        out.push_back(static_cast<char>(jis >> 8));
        out.push_back(static_cast<char>(jis & 0xFF));
    }
    if (doubleByte) {
        out += "\x1B(B";
    }
    return out;
}

std::string HanToZen(std::string_view text) {
    const std::size_t n = text.size();
    std::string out(2 * n, '\0');
    char* p = out.data();
    std::size_t i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (IsLeadByte(c)) {
            *p++ = static_cast<char>(c);
            if (i + 1 < n) {
                *p++ = text[i + 1];
            }
            i += 2;
            continue;
        }
        if (const std::uint16_t wide = kWideOfByte[c]) {
            p = Put(p, wide);
            ++i;
            continue;
        }
        const unsigned cell = KanaCell(c);
        if (cell == 0) {
            *p++ = static_cast<char>(c);
            ++i;
            continue;
        }
        const auto next = i + 1 < n ? static_cast<unsigned char>(text[i + 1]) : 0;
        const bool markFollows = next == kVoicedMark || next == kSemiVoicedMark;
        if (markFollows && TakesVoicedMark(c)) {
            p = Put(p, Katakana(cell + (next == kVoicedMark ? 1 : 2)));
        } else {
            p = Put(p, Katakana(cell));
            if (markFollows) {
                p = Put(p, next == kVoicedMark ? kFullVoicedMark : kFullSemiVoicedMark);
            }
        }
        i += markFollows ? 2 : 1;
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
    return out;
}

std::string ZenToHan(std::string_view text) {
    const std::size_t n = text.size();
    std::string out(n, '\0');
    char* p = out.data();
    std::size_t i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!IsLeadByte(c)) {
            *p++ = static_cast<char>(c);
            ++i;
            continue;
        }
        const auto trail = static_cast<unsigned char>(i + 1 < n ? text[i + 1] : '@');
        i += 2;
        if (c > 0x83) {
            continue;
        }
        const HalfForm& half = kHalfOfDoubleByte[(c - 0x81u) * 256 + trail];
        if (half.first != 0) {
            *p++ = half.first;
            if (half.second != 0) {
                *p++ = half.second;
            }
        }
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
    return out;
}

std::uint16_t HanSymbolToZen(char c) {
    const auto b = static_cast<unsigned char>(c);
    return kFullSymbolOfByte[b] != 0 ? kFullSymbolOfByte[b] : b;
}

bool IsTrailByteAt(std::string_view text, std::ptrdiff_t index) {
    if (index < 1 || index > static_cast<std::ptrdiff_t>(text.size())) {
        throw Exception("Illegal Index");
    }
    std::size_t leadRun = 0;
    for (auto k = static_cast<std::size_t>(index - 1); k > 0 && IsLeadByte(text[k - 1]); --k) {
        ++leadRun;
    }
    return leadRun % 2 == 1;
}

void TrimLeftZen(std::string& text) {
    text.erase(0, LeadingBlanks(text));
}

void TrimRightZen(std::string& text) {
    text.resize(LengthWithoutTrailingBlanks(text));
}

std::string TrimZen(std::string_view text) {
    std::string_view s = TrimControls(text);
    s.remove_prefix(LeadingBlanks(s));
    s = s.substr(0, LengthWithoutTrailingBlanks(s));
    return std::string(TrimControls(s));
}

std::string DeleteSpaces(std::string_view text) {
    const std::size_t n = text.size();
    std::string out(n, '\0');
    char* p = out.data();
    std::size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (IsLeadByte(c) && i + 1 < n) {
            const char trail = text[i + 1];
            i += 2;
            if (c == '\x81' && trail == '\x40') {
                continue;
            }
            *p++ = c;
            // Blanks go wherever they stand, even as the second byte of a
            // malformed pair.
            if (trail != ' ') {
                *p++ = trail;
            }
            continue;
        }
        if (c != ' ') {
            *p++ = c;
        }
        ++i;
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
    return out;
}

std::string NormalizeWidth(std::string_view text) {
    const std::size_t n = text.size();
    std::string out(2 * n, '\0');
    char* p = out.data();
    std::size_t i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (IsLeadByte(c)) {
            if (i + 1 == n) {
                *p++ = static_cast<char>(c);
                break;
            }
            const auto trail = static_cast<unsigned char>(text[i + 1]);
            const char ascii = c == 0x81   ? kNarrow.of81[trail]
                               : c == 0x82 ? kNarrow.of82[trail]
                                           : 0;
            if (ascii != 0) {
                *p++ = ascii;
            } else {
                *p++ = static_cast<char>(c);
                *p++ = static_cast<char>(trail);
            }
            i += 2;
            continue;
        }
        if (c >= 0xA1 && c <= 0xDD) {
            const auto next = i + 1 < n ? static_cast<unsigned char>(text[i + 1]) : 0;
            const WideKana& wide = kWideKana[c];
            if (next == kVoicedMark) {
                p = Put(p, wide.voiced);
                i += 2;
            } else if (next == kSemiVoicedMark) {
                p = Put(p, wide.semiVoiced);
                i += 2;
            } else {
                p = Put(p, wide.plain);
                i += 1;
            }
            continue;
        }
        *p++ = static_cast<char>(c);
        ++i;
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
    return out;
}

} // namespace kurofel
