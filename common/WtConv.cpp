#include "common/WtConv.h"

#include "common/IbmExtension.h"
#include "platform/cp932.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include <sys/mman.h>

namespace kurofel {
namespace {

constexpr std::uint16_t kGeta = 0x81AC; // 〓

// Full-width characters of the half-width bytes A1-DF, in byte order.
constexpr std::array<std::uint16_t, 63> kZenOfHanKana = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, // ｡｢｣､･ｦｧｨｩ
    0x8346, 0x8348, 0x8383, 0x8385, 0x8387, 0x8362, 0x815B, 0x8341, 0x8343, // ｪｫｬｭｮｯｰｱｲ
    0x8345, 0x8347, 0x8349, 0x834A, 0x834C, 0x834E, 0x8350, 0x8352, 0x8354, // ｳｴｵｶｷｸｹｺｻ
    0x8356, 0x8358, 0x835A, 0x835C, 0x835E, 0x8360, 0x8363, 0x8365, 0x8367, // ｼｽｾｿﾀﾁﾂﾃﾄ
    0x8369, 0x836A, 0x836B, 0x836C, 0x836D, 0x836E, 0x8371, 0x8374, 0x8377, // ﾅﾆﾇﾈﾉﾊﾋﾌﾍ
    0x837A, 0x837D, 0x837E, 0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, // ﾎﾏﾐﾑﾒﾓﾔﾕﾖ
    0x8389, 0x838A, 0x838B, 0x838C, 0x838D, 0x838F, 0x8393, 0x814A, 0x814B, // ﾗﾘﾙﾚﾛﾜﾝﾞﾟ
};

constexpr unsigned char kVoicedMark = 0xDE;     // ﾞ
constexpr unsigned char kSemiVoicedMark = 0xDF; // ﾟ

constexpr std::uint16_t VoicedForm(std::uint16_t zen) {
    if (zen == 0x8345) { // ウ
        return 0x8394;   // ヴ
    }
    const unsigned trail = zen & 0xFF;
    if ((trail >= 0x4A && trail <= 0x67) || (trail >= 0x6E && trail <= 0x7A)) {
        return static_cast<std::uint16_t>(zen + 1);
    }
    return 0;
}

// Byte -> full-width code, voiced code and semi-voiced code; 0 where there is none.
struct KanaTables {
    std::array<std::uint16_t, 256> zen{};
    std::array<std::uint16_t, 256> voiced{};
    std::array<std::uint16_t, 256> semiVoiced{};
};

constexpr KanaTables MakeKanaTables() {
    KanaTables t;
    for (unsigned b = 0xA1; b <= 0xDF; ++b) {
        const std::uint16_t zen = kZenOfHanKana[b - 0xA1];
        const auto c = static_cast<unsigned char>(b);
        t.zen[b] = zen;
        t.voiced[b] = TWtConv::IsDakuKana(c) ? VoicedForm(zen) : 0;
        t.semiVoiced[b] = TWtConv::IsHandakuKana(c) ? static_cast<std::uint16_t>(zen + 2) : 0;
    }
    return t;
}

constexpr KanaTables kKana = MakeKanaTables();

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

inline unsigned char Byte(std::string_view text, std::size_t i) {
    return static_cast<unsigned char>(text[i]);
}

// The full-width code of the half-width kana at in[i]; moves i past the kana
// and, when merging, past the mark it absorbs.
inline std::uint16_t TakeZenKana(const unsigned char* in, std::size_t n, std::size_t& i,
                                 bool merge) {
    const unsigned char c = in[i++];
    if (merge && i < n) {
        const unsigned char next = in[i];
        if (next == kVoicedMark && kKana.voiced[c] != 0) {
            ++i;
            return kKana.voiced[c];
        }
        if (next == kSemiVoicedMark && kKana.semiVoiced[c] != 0) {
            ++i;
            return kKana.semiVoiced[c];
        }
    }
    return kKana.zen[c];
}

inline std::uint16_t TakeZenKana(std::string_view text, std::size_t& i, bool merge) {
    return TakeZenKana(reinterpret_cast<const unsigned char*>(text.data()), text.size(), i, merge);
}

inline bool IsTrailByte(unsigned b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// A buffer of many megabytes is fresh memory from the system, and faulting it
// in 4 KiB at a time costs more than encoding the text into it: huge pages,
// where the system grants them, take one fault per 2 MiB.
void AdviseHugePages(char* data, std::size_t size) {
    constexpr std::uintptr_t kHugePage = 2u << 20;
    if (size < 4 * kHugePage) {
        return;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
    if (last > first) {
        // Only a hint: where it is refused, the memory works as before.
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
}

// Output written through a raw pointer: texts run to tens of megabytes, and a
// per-byte push_back costs more than the conversion itself. The string is
// lengthened a chunk at a time, so only memory about to be written is touched.
class ByteWriter {
public:
    explicit ByteWriter(std::size_t expected) {
        buf_.reserve(expected + 16);
        p_ = end_ = buf_.data();
        AdviseHugePages(buf_.data(), buf_.capacity());
    }

    void MakeRoom(std::size_t n) {
        if (static_cast<std::size_t>(end_ - p_) < n) {
            Grow(n);
        }
    }
    void Put(char c) { *p_++ = c; }
    void Put(const char* s, std::size_t n) {
        std::memcpy(p_, s, n);
        p_ += n;
    }
    void Put(std::string_view s) { Put(s.data(), s.size()); }
    void PutCode(std::uint16_t code) {
        Put(static_cast<char>(code >> 8));
        Put(static_cast<char>(code & 0xFF));
    }

    // Raw access for loops that have made room for their worst case.
    char* Cursor() { return p_; }
    void SetCursor(char* p) { p_ = p; }

    std::string Take() {
        buf_.resize(static_cast<std::size_t>(p_ - buf_.data()));
        return std::move(buf_);
    }

private:
    void Grow(std::size_t n) {
        constexpr std::size_t kChunk = 64 * 1024;
        const auto used = static_cast<std::size_t>(p_ - buf_.data());
        std::size_t size = used + std::max(n, kChunk);
        if (size > buf_.capacity() && used + n <= buf_.capacity()) {
            size = buf_.capacity();
        }
        buf_.resize(size);
        p_ = buf_.data() + used;
        end_ = buf_.data() + buf_.size();
    }

    std::string buf_;
    char* p_ = nullptr;
    char* end_ = nullptr;
};

// Writes the two JIS bytes of a Shift-JIS pair; needs room for 2 bytes.
inline void PutJis(ByteWriter& out, unsigned lead, unsigned trail) {
    if (lead >= 0xF0) {
        const std::uint16_t carriable =
            ToJisCarriableSjis(static_cast<std::uint16_t>(lead << 8 | trail));
        lead = carriable >> 8;
        trail = carriable & 0xFF;
    }
    // The arithmetic below would turn a malformed pair into control or 8-bit
    // bytes inside the double-byte run.
    if (!cp932::IsLeadByte(static_cast<unsigned char>(lead)) || !IsTrailByte(trail)) {
        lead = kGeta >> 8;
        trail = kGeta & 0xFF;
    }
    const bool oddRow = trail < 0x9F;
    const unsigned row = ((lead - (lead <= 0x9F ? 0x70 : 0xB0)) << 1) - (oddRow ? 1 : 0);
    const unsigned cell = oddRow ? trail - (trail < 0x80 ? 0x1F : 0x20) : trail - 0x7E;
    out.Put(static_cast<char>(row));
    out.Put(static_cast<char>(cell));
}

// What a byte is when it starts a character.
enum ByteClass : unsigned char {
    kAscii,
    kStray,    // 80, A0, FD-FF: no character starts with it
    kKanaByte, // A1-DF
    kLead,     // 81-9F, E0-EF: the pair maps to JIS by arithmetic
    kLeadExt,  // F0-FC: user-defined and IBM extension codes, mapped first
};

constexpr std::array<unsigned char, 256> MakeByteClasses() {
    std::array<unsigned char, 256> t{};
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
        t[b] = b >= 0xF0 && b <= 0xFC                              ? kLeadExt
               : cp932::IsLeadByte(static_cast<unsigned char>(b))  ? kLead
               : TWtConv::IsHanKana(static_cast<unsigned char>(b)) ? kKanaByte
                                                                   : kStray;
    }
    return t;
}

constexpr std::array<unsigned char, 256> kByteClass = MakeByteClasses();

// For a lead byte 81-9F or E0-EF, the even JIS row of its pair of rows.
constexpr std::array<unsigned char, 256> MakeRowBases() {
    std::array<unsigned char, 256> t{};
    for (unsigned b = 0x81; b <= 0xEF; ++b) {
        if (b <= 0x9F || b >= 0xE0) {
            t[b] = static_cast<unsigned char>((b - (b <= 0x9F ? 0x70 : 0xB0)) << 1);
        }
    }
    return t;
}

// For a trail byte, its JIS cell, with 0x100 added when the pair falls in the
// odd row; 0 for a byte that cannot be a trail byte.
constexpr std::array<std::uint16_t, 256> MakeJisCells() {
    std::array<std::uint16_t, 256> t{};
    for (unsigned b = 0x40; b <= 0xFC; ++b) {
        if (b == 0x7F) {
            continue;
        }
        const bool oddRow = b < 0x9F;
        const unsigned cell = oddRow ? b - (b < 0x80 ? 0x1F : 0x20) : b - 0x7E;
        t[b] = static_cast<std::uint16_t>((oddRow ? 0x100 : 0) | cell);
    }
    return t;
}

constexpr std::array<unsigned char, 256> kRowBase = MakeRowBases();
constexpr std::array<std::uint16_t, 256> kJisCell = MakeJisCells();

// Input is encoded a block at a time; a byte gives at most 5 output bytes (an
// escape sequence and a double-byte character), and the slack covers the
// character that ends past the block and the word-wide copy of ASCII runs.
constexpr std::size_t kBlockSize = 4096;
constexpr std::size_t kMaxOutPerByte = 5;
constexpr std::size_t kBlockSlack = 32;

inline char* PutBytes(char* p, std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

// A Shift-JIS pair with a lead byte 81-9F or E0-EF and a valid trail byte.
inline char* PutPlainJis(char* p, unsigned lead, unsigned trail) {
    const unsigned cell = kJisCell[trail];
    p[0] = static_cast<char>(kRowBase[lead] - (cell >> 8));
    p[1] = static_cast<char>(cell & 0xFF);
    return p + 2;
}

inline char* PutPlainJis(char* p, std::uint16_t sjis) {
    return PutPlainJis(p, sjis >> 8, sjis & 0xFF);
}

// Copies the bytes below 0x80 from in[i] on, up to stop, eight at a time;
// returns where the run ends. Whole words are stored even when the run ends
// inside one: the bytes past its end are overwritten by what follows.
inline std::size_t CopyAsciiRun(const unsigned char* in, std::size_t i, std::size_t stop,
                                char*& p) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
        while (i + 8 <= stop) {
            std::uint64_t word;
            std::memcpy(&word, in + i, 8);
            std::memcpy(p, &word, 8);
            if (const std::uint64_t high = word & kHighBits; high != 0) {
                const auto ascii = static_cast<std::size_t>(std::countr_zero(high) / 8);
                p += ascii;
                return i + ascii;
            }
            p += 8;
            i += 8;
        }
    }
    while (i < stop && in[i] < 0x80) {
        *p++ = static_cast<char>(in[i++]);
    }
    return i;
}

// Writes the double-byte characters from in[i] on, up to the next ASCII byte,
// the block's end, or (without the kana conversion) the next byte that stays a
// single 8-bit byte; returns where it stopped. With the conversion, a byte that
// has no JIS form becomes the geta mark, so nothing 8-bit is left behind.
inline std::size_t PutDoubleByteRun(const unsigned char* in, std::size_t i, std::size_t stop,
                                    std::size_t n, bool convertKana, bool merge, char*& p) {
    do {
        const unsigned char c = in[i];
        const unsigned char cls = kByteClass[c];
        if (cls >= kLead && i + 1 < n) {
            const unsigned char trail = in[i + 1];
            if (kJisCell[trail] == 0) {
                // A lead byte without a valid second byte is malformed: it becomes
                // the geta mark, and what follows it is kept as a character of its own.
                p = PutPlainJis(p, kGeta);
                ++i;
            } else if (cls == kLead) {
                p = PutPlainJis(p, c, trail);
                i += 2;
            } else {
                p = PutPlainJis(p, ToJisCarriableSjis(static_cast<std::uint16_t>(c << 8 | trail)));
                i += 2;
            }
        } else if (!convertKana) {
            break;
        } else if (cls == kKanaByte) {
            p = PutPlainJis(p, TakeZenKana(in, n, i, merge));
        } else {
            p = PutPlainJis(p, kGeta);
            ++i;
        }
    } while (i < stop && in[i] >= 0x80);
    return i;
}

std::string HanKanaToZen(std::string_view text, bool merge) {
    ByteWriter out(text.size() + text.size() / 2);
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = Byte(text, i);
        out.MakeRoom(2);
        if (cp932::IsLeadByte(c) && i + 1 < n) {
            out.Put(text.data() + i, 2);
            i += 2;
        } else if (TWtConv::IsHanKana(c)) {
            out.PutCode(TakeZenKana(text, i, merge));
        } else {
            out.Put(static_cast<char>(c));
            ++i;
        }
    }
    return out.Take();
}

} // namespace

std::string TWtConv::JisEncode(std::string_view text) const {
    const bool convertKana = JisKanaConvType != ktNone;
    const bool merge = JisKanaConvType == ktZenWithDaku;
    const std::string_view toSingleByte = JisByteCodeType == btRoman ? "\x1B(J" : "\x1B(B";
    const std::string_view toDoubleByte = "\x1B$B";
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();

    // A text of one block (a mail line) gets its worst case at once, so it is
    // allocated once and never zero-filled beyond that.
    ByteWriter out(n <= kBlockSize ? kMaxOutPerByte * n + kBlockSlack : n + n / 2);
    bool doubleByte = false;
    std::size_t i = 0;
    while (i < n) {
        // Room for the block's worst case is made once, so the loops below
        // write without bounds checks.
        const std::size_t stop = std::min(n, i + kBlockSize);
        out.MakeRoom(kMaxOutPerByte * (stop - i) + kBlockSlack);
        char* p = out.Cursor();
        while (i < stop) {
            if (in[i] < 0x80) {
                if (doubleByte) {
                    p = PutBytes(p, toSingleByte);
                    doubleByte = false;
                }
                i = CopyAsciiRun(in, i, stop, p);
                continue;
            }
            const unsigned char cls = kByteClass[in[i]];
            const bool pair = cls >= kLead && i + 1 < n;
            if (!pair && !convertKana) {
                // Without the kana conversion the caller has asked for 8-bit
                // text: kana and stray bytes are single bytes, copied.
                if (doubleByte) {
                    p = PutBytes(p, toSingleByte);
                    doubleByte = false;
                }
                *p++ = static_cast<char>(in[i++]);
                continue;
            }
            if (!doubleByte) {
                p = PutBytes(p, toDoubleByte);
                doubleByte = true;
            }
            i = PutDoubleByteRun(in, i, stop, n, convertKana, merge, p);
        }
        out.SetCursor(p);
    }
    if (doubleByte) {
        out.MakeRoom(toSingleByte.size());
        out.Put(toSingleByte);
    }
    return out.Take();
}

std::string TWtConv::EncodeMimeHeader(std::string_view text) const {
    const std::size_t n = text.size();
    bool hasDoubleByte = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (cp932::IsLeadByte(text[i])) {
            if (i + 1 < n) {
                hasDoubleByte = true;
            }
            break;
        }
    }
    if (!hasDoubleByte) {
        return std::string(text);
    }
    // JisEncode applies the kana conversion itself.
    return "=?ISO-2022-JP?B?" + Base64Encode(JisEncode(text)) + "?=";
}

std::string TWtConv::HanKanaToZenWithDaku(std::string_view text) {
    return HanKanaToZen(text, true);
}

std::string TWtConv::HanKanaToZenSepaDaku(std::string_view text) {
    return HanKanaToZen(text, false);
}

std::string TWtConv::Base64Encode(std::string_view bytes) {
    const std::size_t n = bytes.size();
    std::string out(4 * ((n + 2) / 3), '=');
    char* p = out.data();
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned v = Byte(bytes, i) << 16 | Byte(bytes, i + 1) << 8 | Byte(bytes, i + 2);
        *p++ = kBase64Alphabet[v >> 18];
        *p++ = kBase64Alphabet[(v >> 12) & 0x3F];
        *p++ = kBase64Alphabet[(v >> 6) & 0x3F];
        *p++ = kBase64Alphabet[v & 0x3F];
    }
    if (i < n) {
        const bool two = i + 1 < n;
        const unsigned v = Byte(bytes, i) << 16 | (two ? Byte(bytes, i + 1) << 8 : 0u);
        *p++ = kBase64Alphabet[v >> 18];
        *p++ = kBase64Alphabet[(v >> 12) & 0x3F];
        if (two) {
            *p = kBase64Alphabet[(v >> 6) & 0x3F];
        }
    }
    return out;
}

std::string TWtConv::SjisPairToJis(unsigned char lead, unsigned char trail) {
    ByteWriter out(2);
    out.MakeRoom(2);
    PutJis(out, lead, trail);
    return out.Take();
}

char TWtConv::Base64Char(unsigned value) {
    return kBase64Alphabet[value & 0x3F];
}

} // namespace kurofel
