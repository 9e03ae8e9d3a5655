// Shift-JIS text in the forms Japanese mail needs: half-width katakana made
// full-width, 7-bit JIS (ISO-2022-JP) with escape sequences, and a header as
// one ISO-2022-JP/Base64 MIME encoded word.
#pragma once

#include <string>
#include <string_view>

namespace kurofel {

// How JIS text returns to single-byte characters: ESC "(B" or ESC "(J".
enum TJisByteCodeType { btAscii, btRoman };

// What happens to half-width katakana before JIS encoding.
enum TJisKanaConvType {
    ktNone,        // left alone
    ktZenWithDaku, // made full-width, voiced marks merged into the kana
    ktZenSepaDaku, // made full-width, voiced marks kept as characters of their own
};

class TWtConv {
public:
    TJisByteCodeType JisByteCodeType = btAscii;
    TJisKanaConvType JisKanaConvType = ktZenWithDaku;

    // The text in JIS after the kana conversion of JisKanaConvType. With ktNone
    // half-width katakana stay 8-bit bytes, and so do bytes that start no
    // character (80, A0, FD-FF, a lead byte at the very end). With either kana
    // conversion those bytes become the geta mark, so the result is 7-bit, and
    // the text returns to single bytes before every byte below 0x80, CR and LF
    // included, and at its end.
    std::string JisEncode(std::string_view text) const;

    // "=?ISO-2022-JP?B?...?=" when the text holds a double-byte character,
    // otherwise the text unchanged.
    std::string EncodeMimeHeader(std::string_view text) const;

    static std::string HanKanaToZenWithDaku(std::string_view text);
    static std::string HanKanaToZenSepaDaku(std::string_view text);

    // Standard Base64 (RFC 2045 alphabet), padded, without line breaks.
    static std::string Base64Encode(std::string_view bytes);

    // Two JIS bytes (each 0x21-0x7E) for one Shift-JIS pair. IBM extension
    // codes become their JIS X 0208 / NEC equivalents; user-defined codes and
    // pairs that are not Shift-JIS at all give the JIS code of the geta mark (222E).
    static std::string SjisPairToJis(unsigned char lead, unsigned char trail);

    static constexpr bool IsHanKana(unsigned char b) { return b >= 0xA1 && b <= 0xDF; }
    // Half-width U, KA-TO and HA-HO (B3, B6-C4, CA-CE), which take the voiced mark (DE).
    static constexpr bool IsDakuKana(unsigned char b) {
        return b == 0xB3 || (b >= 0xB6 && b <= 0xC4) || IsHandakuKana(b);
    }
    // Half-width HA-HO (CA-CE), which take the semi-voiced mark (DF).
    static constexpr bool IsHandakuKana(unsigned char b) { return b >= 0xCA && b <= 0xCE; }

    // The Base64 character of the low six bits of `value`.
    static char Base64Char(unsigned value);
};

} // namespace kurofel
