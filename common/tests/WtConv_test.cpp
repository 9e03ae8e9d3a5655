/*
 * Checks TWtConv, which turns CP932 text into 7-bit JIS with mode escapes, widens half-width kana
 * with voiced marks either merged or kept apart, and builds Base64 MIME header words. Expected
 * outputs are built from the escape constants below and from Hex byte strings. Table cases pin the
 * exact output. PlainJisEncode, a slow one-character-at-a-time encoder, is compared with the fast
 * one on random texts. The system's iconv reads the output back for every code it knows. Smaller
 * tests cover Base64, the pair lookup and the kana class checks.
 */
#include "common/WtConv.h"
#include "platform/cp932.h"
#include "tests/support/Cat.h"
#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kurofel {
namespace {

using test::Hex;
using test::ShowBytes;

// Escape that switches the output into double-byte mode; kToAscii and kToRoman switch back to
// single bytes, and JisByteCodeType decides which of the two is written.
const std::string kToJis = "\x1B$B";
const std::string kToAscii = "\x1B(B";
const std::string kToRoman = "\x1B(J";
// The JIS pair written for any byte or pair with no JIS form; expectations name it rather than
// spelling out its bytes.
const std::string kGetaJis = "\".";

// Builds a converter with both settings, because the tables vary them case by case.
TWtConv Conv(TJisByteCodeType byteType, TJisKanaConvType kanaType) {
    TWtConv conv;
    conv.JisByteCodeType = byteType;
    conv.JisKanaConvType = kanaType;
    return conv;
}

// Decoder written independently of the encoder, for checking MIME payloads.
std::string Base64Decode(const std::string& text) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char ch : text) {
        if (ch == '=') {
            break;
        }
        const auto pos = alphabet.find(ch);
        // A character outside the alphabet fails the test but does not stop the loop.
        EXPECT_NE(pos, std::string::npos) << ch;
        bits = (bits << 6) | static_cast<unsigned>(pos);
        count += 6;
        // Older bits are never cleared; they move up through the unsigned, and the 0xFF mask keeps
        // only the byte that is due.
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

TEST(WtConv, DefaultsAreAsciiReturnAndMergedVoicedMarks) {
    const TWtConv conv;
    EXPECT_EQ(conv.JisByteCodeType, btAscii);
    EXPECT_EQ(conv.JisKanaConvType, ktZenWithDaku);
}

// Each run of double-byte characters gets exactly one kToJis before it and one return escape after
// it; the cases also cover which return escape is used, both voiced-mark settings and stray bytes.
TEST(WtConv, JisEncodeSwitchesModesOncePerChange) {
    struct Case {
        const char* name;
        TJisByteCodeType byteType;
        TJisKanaConvType kanaType;
        std::string text, jis;
    } cases[] = {
        {"empty", btAscii, ktZenWithDaku, "", ""},
        {"ascii needs no escape", btAscii, ktZenWithDaku, "Hello, world\r\n", "Hello, world\r\n"},
        {"ends in kanji, ascii return", btAscii, ktZenWithDaku, "abc漢字",
         "abc" + kToJis + "4A;z" + kToAscii},
        {"ends in kanji, roman return", btRoman, ktZenWithDaku, "abc漢字",
         "abc" + kToJis + "4A;z" + kToRoman},
        {"mixed", btAscii, ktZenWithDaku, "a漢ｱb字 c",
         "a" + kToJis + "4A%\"" + kToAscii + "b" + kToJis + ";z" + kToAscii + " c"},
        {"mixed, roman return", btRoman, ktZenSepaDaku, "亜 ｱ",
         kToJis + "0!" + kToRoman + " " + kToJis + "%\"" + kToRoman},
        {"voiced marks merged", btAscii, ktZenWithDaku, "ｶﾞｷﾞﾊﾟｳﾞ", kToJis + "%,%.%Q%t" + kToAscii},
        {"voiced marks separate", btAscii, ktZenSepaDaku, "ｶﾞｷﾞﾊﾟｳﾞ",
         kToJis + "%+!+%-!+%O!,%&!+" + kToAscii},
        {"mark on a kana that takes none", btAscii, ktZenWithDaku, "ｱﾞ",
         kToJis + "%\"!+" + kToAscii},
        {"IBM extension and user-defined codes", btAscii, ktZenWithDaku,
         Hex("FA 40 FA 5B FA 5C F0 40 F9 FC"), kToJis + "|q\"hy!\".\"." + kToAscii},
        {"kana left alone", btAscii, ktNone, "aｱ漢ﾞ",
         test::Cat("a", Hex("B1"), kToJis, "4A", kToAscii, Hex("DE"))},
        {"kana bytes as trail bytes stay in their kanji", btAscii, ktZenWithDaku, "過萎",
         kToJis + "2a0`" + kToAscii},
        {"lead byte at the end stays a single byte without the kana conversion", btAscii, ktNone,
         Hex("88 9F 88"), kToJis + "0!" + kToAscii + Hex("88")},
        {"stray lead byte keeps what follows it", btAscii, ktZenWithDaku, Hex("41 81 0A 42"),
         "A" + kToJis + "\"." + kToAscii + "\nB"},
    };
    // Both sides go through ShowBytes so that a mismatch prints readable bytes.
    for (const auto& c : cases) {
        EXPECT_EQ(ShowBytes(Conv(c.byteType, c.kanaType).JisEncode(c.text)), ShowBytes(c.jis))
            << c.name;
    }
}

// Output several times the input's size, well past the first allocation.
TEST(WtConv, LongTextsOutgrowTheFirstGuess) {
    // Each "aｱ" is 2 input bytes and becomes 1+3+2+3 = 9 output bytes, so the output is 4.5 times
    // the input's size.
    std::string text, jis, zen;
    for (int i = 0; i < 100000; ++i) {
        text += "aｱ";
        jis += "a" + kToJis + "%\"" + kToAscii;
        zen += "aア";
    }
    // Using == inside EXPECT_TRUE reports only pass or fail, instead of printing two strings of
    // about 900000 bytes.
    EXPECT_TRUE(TWtConv().JisEncode(text) == jis);
    EXPECT_TRUE(TWtConv::HanKanaToZenWithDaku(text) == zen);
}

// With kana converted, every output byte stays below 0x80 for both return escapes and both mark
// settings, even for extension codes, user-defined codes and loose marks.
TEST(WtConv, JisEncodeIs7BitWhenKanaAreConverted) {
    const std::string text = "Re: 新刊ｶﾞｲﾄﾞ ﾎﾟｲﾝﾄ｢ｳﾞｧｲｵﾘﾝ｣ No.1 ①Ⅱ㈱" +
                             Hex("FA 40 FA 55 FB FC F0 40 F5 9F 89 DE") + "ﾞﾟ｡";
    for (auto byteType : {btAscii, btRoman}) {
        for (auto kanaType : {ktZenWithDaku, ktZenSepaDaku}) {
            const std::string jis = Conv(byteType, kanaType).JisEncode(text);
            for (unsigned char b : jis) {
                // ASSERT stops at the first 8-bit byte and prints the whole output once.
                ASSERT_LT(b, 0x80) << ShowBytes(jis);
            }
        }
    }
}

// Bytes outside CP932's double-byte and kana ranges, lone lead bytes and bad trail bytes each
// become kGetaJis in double-byte mode.
TEST(WtConv, JisEncodeTurnsBytesWithoutJisFormIntoGeta) {
    struct Case {
        const char* name;
        std::string text, jis;
    } cases[] = {
        {"80", Hex("80"), kToJis + kGetaJis + kToAscii},
        {"A0 between letters", test::Cat("a", Hex("A0"), "b"),
         "a" + kToJis + kGetaJis + kToAscii + "b"},
        {"FD FE FF", Hex("FD FE FF"), kToJis + kGetaJis + kGetaJis + kGetaJis + kToAscii},
        {"lead byte at the end", Hex("88 9F 88"), kToJis + "0!" + kGetaJis + kToAscii},
        {"extension lead byte at the end", test::Cat("a", Hex("FC")),
         "a" + kToJis + kGetaJis + kToAscii},
        {"invalid trail byte FD", Hex("81 FD 41"), kToJis + kGetaJis + kGetaJis + kToAscii + "A"},
        {"invalid trail byte 7F", Hex("88 7F"), kToJis + kGetaJis + kToAscii + "\x7F"},
        {"inside a double-byte run", test::Cat("亜", Hex("80"), "ｱ"),
         kToJis + "0!" + kGetaJis + "%\"" + kToAscii},
        {"every line returns to ASCII", test::Cat("亜\r\n", Hex("FF"), "\r\n"),
         kToJis + "0!" + kToAscii + "\r\n" + kToJis + kGetaJis + kToAscii + "\r\n"},
    };
    // No case holds a voiced mark, so both converting settings must give the same output.
    for (auto kanaType : {ktZenWithDaku, ktZenSepaDaku}) {
        for (const auto& c : cases) {
            const std::string jis = Conv(btAscii, kanaType).JisEncode(c.text);
            EXPECT_EQ(ShowBytes(jis), ShowBytes(c.jis)) << c.name;
            for (unsigned char b : jis) {
                EXPECT_LT(b, 0x80) << c.name;
            }
        }
    }
    // The return escape after a geta also follows JisByteCodeType.
    EXPECT_EQ(ShowBytes(Conv(btRoman, ktZenWithDaku).JisEncode(Hex("A0"))),
              ShowBytes(kToJis + kGetaJis + kToRoman));
}

// The encoder as its definition reads: the kana conversion first, then one
// character at a time. Slow and plain, so the fast encoder is checked against it.
std::string PlainJisEncode(const TWtConv& conv, std::string_view text) {
    // With ktNone the text is left as it is, and 8-bit bytes reach the output raw.
    const bool convertKana = conv.JisKanaConvType != ktNone;
    const std::string s = !convertKana ? std::string(text)
                          : conv.JisKanaConvType == ktZenWithDaku
                              ? TWtConv::HanKanaToZenWithDaku(text)
                              : TWtConv::HanKanaToZenSepaDaku(text);
    const std::string toSingle = conv.JisByteCodeType == btRoman ? kToRoman : kToAscii;
    std::string out;
    bool doubleByte = false;
    // Writes an escape only when the mode actually changes, so consecutive characters of one kind
    // share one escape.
    auto mode = [&](bool toDouble) {
        if (toDouble != doubleByte) {
            out += toDouble ? kToJis : toSingle;
            doubleByte = toDouble;
        }
    };
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // A lead byte in the last position fails i + 1 < size and falls through: it becomes a geta
        // when kana are converted and stays a raw byte otherwise.
        if (cp932::IsLeadByte(c) && i + 1 < s.size()) {
            const auto t = static_cast<unsigned char>(s[i + 1]);
            const bool validTrail = t >= 0x40 && t <= 0xFC && t != 0x7F;
            mode(true);
            out += TWtConv::SjisPairToJis(c, t);
            // After a bad trail only the lead byte is consumed, so the trail is read again on its
            // own. For 81 0A the pair gives a geta, then 0A is written after the return escape.
            i += validTrail ? 2 : 1;
        } else if (c >= 0x80 && convertKana) {
            mode(true);
            out += kGetaJis;
            ++i;
        } else {
            mode(false);
            out.push_back(static_cast<char>(c));
            ++i;
        }
    }
    // The text always ends in single-byte mode.
    mode(false);
    return out;
}

// Random texts weighted towards what breaks encoders: mode changes, voiced marks,
// stray and malformed bytes, extension codes and texts longer than one block.
TEST(WtConv, JisEncodeEqualsThePlainEncoderOnRandomTexts) {
    // The fixed seed makes a failing round repeat on every run.
    std::mt19937 rng(4242);
    auto pick = [&](unsigned lo, unsigned hi) {
        return std::uniform_int_distribution<unsigned>(lo, hi)(rng);
    };
    auto randomText = [&](std::size_t length) {
        std::string s;
        while (s.size() < length) {
            // Eight kinds of piece, drawn with equal chance: a 7-bit byte, a run of one printable
            // character, half-width kana, a voiced mark, CRLF, any lead-range byte with any
            // trail-range byte, any 8-bit byte, and a pair whose lead comes from 88–9F.
            switch (pick(0, 7)) {
            case 0:
                s.push_back(static_cast<char>(pick(0x00, 0x7F)));
                break;
            case 1:
                s += std::string(pick(1, 20), static_cast<char>(pick(0x20, 0x7E)));
                break;
            case 2:
                s.push_back(static_cast<char>(pick(0xA1, 0xDF)));
                break;
            case 3:
                s.push_back(static_cast<char>(pick(0xDE, 0xDF)));
                break;
            case 4:
                s += "\r\n";
                break;
            case 5:
                s.push_back(static_cast<char>(pick(0x81, 0xFC)));
                s.push_back(static_cast<char>(pick(0x40, 0xFC)));
                break;
            case 6:
                s.push_back(static_cast<char>(pick(0x80, 0xFF)));
                break;
            default:
                s.push_back(static_cast<char>(pick(0x88, 0x9F)));
                s.push_back(static_cast<char>(pick(0x40, 0xFC)));
                break;
            }
        }
        return s;
    };
    for (int round = 0; round < 3000; ++round) {
        // Every hundredth round uses 4000 to 12000 bytes; the other rounds use 0 to 200.
        const std::string text = randomText(round % 100 == 0 ? pick(4000, 12000) : pick(0, 200));
        for (auto byteType : {btAscii, btRoman}) {
            for (auto kanaType : {ktNone, ktZenWithDaku, ktZenSepaDaku}) {
                const TWtConv conv = Conv(byteType, kanaType);
                // ASSERT_TRUE on == keeps long texts out of the message unless a round fails; the
                // message then names the round, both settings and the input.
                ASSERT_TRUE(conv.JisEncode(text) == PlainJisEncode(conv, text))
                    << "round " << round << " byte type " << byteType << " kana type " << kanaType
                    << ": " << ShowBytes(text);
            }
        }
    }
}

// Every JIS X 0208 code read back by the system's own ISO-2022-JP decoder.
TEST(WtConv, JisEncodeAgreesWithIconvOnEveryJisX0208Code) {
    // toSjis reads the encoder's output back. fromSjis only tells whether the system knows a pair,
    // so codes that iconv cannot map are skipped.
    iconv_t toSjis = iconv_open("SHIFT_JIS", "ISO-2022-JP");
    iconv_t fromSjis = iconv_open("UTF-8", "SHIFT_JIS");
    ASSERT_NE(toSjis, reinterpret_cast<iconv_t>(-1));
    ASSERT_NE(fromSjis, reinterpret_cast<iconv_t>(-1));
    // The first call resets the shift state. The second call flushes any pending escape. The
    // output is then cut to the bytes written. A 16-byte buffer holds one character with its
    // escapes.
    auto convert = [](iconv_t cd, std::string in, std::string& out) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        out.assign(16, '\0');
        char* src = in.data();
        char* dst = out.data();
        std::size_t srcLeft = in.size();
        std::size_t dstLeft = out.size();
        const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1) &&
                        iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<std::size_t>(-1);
        out.resize(out.size() - dstLeft);
        return ok;
    };
    const TWtConv conv;
    int checked = 0;
    // Leads run over 81–9F and E0–EF; jumping from A0 to E0 skips the single-byte kana range.
    for (unsigned lead = 0x81; lead <= 0xEF; ++lead) {
        if (lead == 0xA0) {
            lead = 0xE0;
        }
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            const std::string sjis = {static_cast<char>(lead), static_cast<char>(trail)};
            std::string ignored;
            // Skips 7F and any pair that the system cannot read as Shift_JIS.
            if (trail == 0x7F || !convert(fromSjis, sjis, ignored)) {
                continue;
            }
            std::string back;
            EXPECT_TRUE(convert(toSjis, conv.JisEncode(sjis), back)) << ShowBytes(sjis);
            EXPECT_EQ(ShowBytes(back), ShowBytes(sjis));
            ++checked;
        }
    }
    iconv_close(toSjis);
    iconv_close(fromSjis);
    // The count is pinned, so the test also fails if fewer codes than that were actually compared.
    EXPECT_EQ(checked, 6879);
}

// A voiced mark merges only with a kana that takes it. Otherwise it becomes a full-width mark of
// its own. Bytes that are trail bytes of kanji are not read as kana, and other 8-bit bytes pass
// through.
TEST(WtConv, HanKanaToZenWithDaku) {
    struct Case {
        std::string text, zen;
    } cases[] = {
        {"ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞ", "ガギグゲゴザジズゼゾ"},
        {"ﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞｳﾞ", "ダヂヅデドバビブベボヴ"},
        {"ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ", "パピプペポ"},
        {"ｱﾞﾅﾞｶﾟｳﾟｰﾞﾞﾞﾟ", "ア゛ナ゛カ゜ウ゜ー゛゛゛゜"},
        {"ﾊﾞﾟﾊﾟﾞ", "バ゜パ゛"},
        {"過ﾞ萎ｿ abc", "過゛萎ソ abc"},
        {test::Cat("ｱ", Hex("88")), test::Cat("ア", Hex("88"))},
        {Hex("80 A0 FD"), Hex("80 A0 FD")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShowBytes(TWtConv::HanKanaToZenWithDaku(c.text)), ShowBytes(c.zen))
            << test::Utf8(c.text);
    }
}

// Feeds all 63 bytes A1–DF; with marks kept apart, each becomes exactly one full-width character,
// the two marks included.
TEST(WtConv, HanKanaToZenSepaDakuCoversTheWholeKanaTable) {
    std::string all;
    for (unsigned b = 0xA1; b <= 0xDF; ++b) {
        all.push_back(static_cast<char>(b));
    }
    EXPECT_EQ(
        test::Utf8(TWtConv::HanKanaToZenSepaDaku(all)),
        test::Utf8("。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナ"
                   "ニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜"));
    EXPECT_EQ(TWtConv::HanKanaToZenSepaDaku("ｶﾞﾊﾟ 過"), "カ゛ハ゜ 過");
}

TEST(WtConv, EncodeMimeHeader) {
    const TWtConv conv;
    // Each of these comes back unchanged, half-width kana and a trailing 88 included.
    for (const std::string plain : {"", "Weekly new releases", "ｼﾝｶﾝ ｱﾘ", "abc\x88"}) {
        EXPECT_EQ(conv.EncodeMimeHeader(plain), plain) << ShowBytes(plain);
    }

    // The 60 x's make the subject long, and the checks show that it still becomes a single encoded
    // word: the fixed prefix, then "?=", with no '?', CR, LF or blank in the payload.
    const std::string subject = "新刊のお知らせ ｶﾞｲﾄﾞ (3冊) ＝ " + std::string(60, 'x') + "終";
    const std::string word = conv.EncodeMimeHeader(subject);
    const std::string prefix = "=?ISO-2022-JP?B?";
    ASSERT_GT(word.size(), prefix.size() + 2);
    EXPECT_EQ(word.substr(0, prefix.size()), prefix);
    EXPECT_EQ(word.substr(word.size() - 2), "?=");
    const std::string payload = word.substr(prefix.size(), word.size() - prefix.size() - 2);
    EXPECT_EQ(payload.find_first_of("?\r\n "), std::string::npos) << word;
    // The payload must decode to exactly what JisEncode gives for the subject.
    EXPECT_EQ(ShowBytes(Base64Decode(payload)), ShowBytes(conv.JisEncode(subject)));
    // ｶﾞｲﾄﾞ went in as ガイド.
    EXPECT_NE(Base64Decode(payload).find("%,%$%I"), std::string::npos);
}

// One leftover byte gives two characters and "==", and two leftover bytes give three characters
// and "=". For "a", 0x61 = 011000 01 gives 24 ('Y'), then 010000 = 16 ('Q'), then "==".
TEST(WtConv, Base64Encode) {
    struct Case {
        std::string bytes, base64;
    } cases[] = {
        {"", ""},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"abc", "YWJj"},
        {"abcd", "YWJjZA=="},
        {"foobar", "Zm9vYmFy"},
        {Hex("FF FE FD"), "//79"},
        {Hex("00"), "AA=="},
        {Hex("FB FF"), "+/8="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TWtConv::Base64Encode(c.bytes), c.base64) << ShowBytes(c.bytes);
    }
    // Checks both ends of each range of the alphabet.
    const std::pair<unsigned, char> chars[] = {{0, 'A'},  {25, 'Z'}, {26, 'a'}, {51, 'z'},
                                               {52, '0'}, {61, '9'}, {62, '+'}, {63, '/'}};
    for (const auto& [value, ch] : chars) {
        EXPECT_EQ(TWtConv::Base64Char(value), ch) << value;
    }
}

// Pairs with a bad trail (81 0A) or no lead byte (41 41) also give the geta pair.
TEST(WtConv, SmallRoutines) {
    struct Pair {
        unsigned char lead, trail;
        const char* jis;
    } pairs[] = {
        {0x81, 0x40, "!!"},  {0x88, 0x9F, "0!"},  {0x83, 0x94, "%t"},
        {0xEA, 0xA4, "t&"},  {0xFA, 0x40, "|q"},  {0xFA, 0x5B, "\"h"},
        {0xF0, 0x40, "\"."}, {0x81, 0x0A, "\"."}, {0x41, 0x41, "\"."},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(TWtConv::SjisPairToJis(p.lead, p.trail), p.jis)
            << std::hex << +p.lead << ' ' << +p.trail;
    }

    struct Kind {
        unsigned char b;
        bool han, daku, handaku;
    } kinds[] = {
        {0xA0, false, false, false}, {0xA1, true, false, false},  {0xB2, true, false, false},
        {0xB3, true, true, false},   {0xB6, true, true, false},   {0xC4, true, true, false},
        {0xC5, true, false, false},  {0xCA, true, true, true},    {0xCE, true, true, true},
        {0xCF, true, false, false},  {0xDE, true, false, false},  {0xDF, true, false, false},
        {0xE0, false, false, false}, {0x41, false, false, false},
    };
    // Shows the range edges: A0 and E0 are not kana, while A1 and DF are; voiced marks start at B3
    // and B6 and stop before C5; CA–CE also take the semi-voiced mark.
    for (const auto& k : kinds) {
        EXPECT_EQ(TWtConv::IsHanKana(k.b), k.han) << std::hex << +k.b;
        EXPECT_EQ(TWtConv::IsDakuKana(k.b), k.daku) << std::hex << +k.b;
        EXPECT_EQ(TWtConv::IsHandakuKana(k.b), k.handaku) << std::hex << +k.b;
    }
}

} // namespace
} // namespace kurofel
