/*
 * Converts doubles to and from the 10-byte extended form, and implements the tagged value writer
 * and reader. The writer appends each value to the caller's string as one tag byte and a
 * little-endian payload; texts and blobs go as plain bytes when all are below 0x80, else as UTF-8
 * behind a four-byte length. The reader works over a whole byte range or over a TFileSource, where
 * Need refills a buffer starting at file offset base_ so that Position stays the absolute offset;
 * views it returns last only until the next refill.
 */
#include "memtable/files/ValueStream.h"

#include "memtable/dataset/DatabaseError.h"
#include "memtable/files/FileSource.h"
#include "memtable/files/PersistentMessages.h"
#include "platform/cp932.h"

#include <cmath>
#include <cstring>

namespace kurofel {

// Example: 1.0 has exponent 1023 and mantissa 0, so biased is 16383 (0x3FFF) and the significand
// 0x8000000000000000, giving bytes 00 00 00 00 00 00 00 80 FF 3F.
void DoubleToExtended(double value, std::uint8_t out[10]) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const unsigned sign = static_cast<unsigned>(bits >> 63);
    int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    std::uint64_t significand = 0;
    unsigned biased = 0;
    // Infinity and NaN keep the all-ones exponent; the explicit leading bit is set and a NaN's
    // payload moves up 11 bits.
    if (exponent == 0x7FF) {
        biased = 0x7FFF;
        significand = (std::uint64_t{1} << 63) | (mantissa << 11);
    } else if (exponent == 0 && mantissa == 0) {
        // Signed zero keeps its sign bit: -0.0 writes 0x80 in the last byte.
        biased = 0;
        significand = 0;
    } else {
        if (exponent == 0) {
            // A subnormal double is normal in the wider exponent range.
            exponent = 1;
            // Each shift moves the first set bit toward bit 52 and lowers the exponent by one; the
            // smallest subnormal (mantissa 1) takes 52 shifts to exponent -51, biased 15309, which
            // is 2^-1074.
            while ((mantissa & (std::uint64_t{1} << 52)) == 0) {
                mantissa <<= 1;
                --exponent;
            }
            mantissa &= (std::uint64_t{1} << 52) - 1;
        }
        // The bias moves from 1023 to 16383, and the 52 fraction bits sit just below the explicit
        // leading bit 63.
        biased = static_cast<unsigned>(exponent - 1023 + 16383);
        significand = (std::uint64_t{1} << 63) | (mantissa << 11);
    }
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<std::uint8_t>(significand >> (8 * i));
    }
    const unsigned top = (sign << 15) | biased;
    out[8] = static_cast<std::uint8_t>(top & 0xFF);
    out[9] = static_cast<std::uint8_t>(top >> 8);
}

// The value is the significand times 2^(biased − 16383 − 63), the significand being an integer
// whose leading bit is bit 63; the bytes of 1.0 give 2^63 × 2^-63 = 1.
double ExtendedToDouble(const std::uint8_t in[10]) {
    std::uint64_t significand = 0;
    for (int i = 7; i >= 0; --i) {
        significand = (significand << 8) | in[i];
    }
    const unsigned top = static_cast<unsigned>(in[8]) | (static_cast<unsigned>(in[9]) << 8);
    const bool negative = (top & 0x8000) != 0;
    const int biased = static_cast<int>(top & 0x7FFF);
    double result = 0;
    if (biased == 0x7FFF) {
        // The shift drops the leading bit: no fraction bits left means infinity, any left means
        // NaN; the sign is applied below.
        result = (significand << 1) == 0 ? HUGE_VAL : std::nan("");
    } else if (significand != 0) {
        // Denormal extended numbers (biased 0) have the exponent of biased 1.
        const int exponent = (biased == 0 ? 1 : biased) - 16383 - 63;
        // The cast rounds the 64-bit significand to a double's 53 bits; ldexp gives HUGE_VAL or
        // zero for exponents outside the double range.
        result = std::ldexp(static_cast<double>(significand), exponent);
    }
    return negative ? -result : result;
}

// ---------------------------------------------------------------- writer

void TValueWriter::WriteLe(std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        // Low byte first: 0x1234 over two bytes is 34 12.
        out_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

void TValueWriter::WriteInteger(std::int32_t value) {
    // Shortest form first: -1 is vaInt8 FF, 200 is vaInt16 C8 00, 40000 takes vaInt32.
    if (value >= -128 && value <= 127) {
        WriteTag(vaInt8);
        WriteLe(static_cast<std::uint32_t>(value), 1);
    } else if (value >= -32768 && value <= 32767) {
        WriteTag(vaInt16);
        WriteLe(static_cast<std::uint32_t>(value), 2);
    } else {
        WriteTag(vaInt32);
        WriteLe(static_cast<std::uint32_t>(value), 4);
    }
}

void TValueWriter::WriteFloat(double value) {
    std::uint8_t bytes[10];
    DoubleToExtended(value, bytes);
    // Always the extended form, even for whole numbers; ReadFloat also accepts the integer tags.
    WriteTag(vaExtended);
    out_.append(reinterpret_cast<const char*>(bytes), 10);
}

namespace {

bool IsAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

} // namespace

void TValueWriter::WriteText(std::string_view text) {
    if (IsAscii(text)) {
        WriteRawText(text);
        return;
    }
    // Converted in place behind the length, which is filled in once known.
    WriteTag(vaUTF8String);
    const std::size_t lengthAt = out_.size();
    WriteLe(0, 4);
    cp932::AppendToUtf8(out_, text);
    auto length = static_cast<std::uint32_t>(out_.size() - lengthAt - 4);
    // The patch writes the length low byte first, as WriteLe does.
    for (std::size_t i = 0; i < 4; ++i, length >>= 8) {
        out_[lengthAt + i] = static_cast<char>(length & 0xFF);
    }
}

void TValueWriter::WriteBytes(std::string_view bytes) {
    if (IsAscii(bytes)) {
        WriteRawText(bytes);
        return;
    }
    // Characters with two codes in code page 932 come back under one of them.
    const std::string utf8 = cp932::ToUtf8(bytes);
    // Only a byte-for-byte round trip uses UTF-8; any other bytes stay as raw text so the blob
    // reads back unchanged.
    if (cp932::FromUtf8(utf8) == bytes) {
        WriteUtf8(utf8);
    } else {
        WriteRawText(bytes);
    }
}

void TValueWriter::WriteUtf8(std::string_view utf8) {
    WriteTag(vaUTF8String);
    WriteLe(static_cast<std::uint32_t>(utf8.size()), 4);
    out_.append(utf8);
}

void TValueWriter::WriteRawText(std::string_view text) {
    // The short form holds its length in one byte, so 255 is its limit.
    if (text.size() <= 255) {
        WriteTag(vaString);
        WriteLe(static_cast<std::uint32_t>(text.size()), 1);
        out_.append(text);
    } else {
        WriteTag(vaLString);
        WriteLe(static_cast<std::uint32_t>(text.size()), 4);
        out_.append(text);
    }
}

// ---------------------------------------------------------------- reader

void TValueReader::BadValue() {
    MemTableError(msg::SInvalidPropertyValue);
}

// size_ is the whole file's size, so length checks cover the file and not just the buffered bytes.
TValueReader::TValueReader(TFileSource& source) : size_(source.Size()), source_(&source) {}

void TValueReader::Need(std::size_t count) {
    // Already buffered: no read; pos_ never exceeds data_.size(), so the subtraction cannot wrap.
    if (count <= data_.size() - pos_) {
        return;
    }
    // A byte range has nothing to refill from, and a request past the end of the file is refused
    // before any read.
    if (source_ == nullptr || count > size_ - Position()) {
        MemTableError(msg::SReadError);
    }
    // base_ grows by the bytes used, so with pos_ reset to 0 on the new buffer Position() is
    // unchanged.
    base_ += pos_;
    data_ = source_->Fill(pos_, count);
    pos_ = 0;
    // A fill shorter than asked also raises.
    if (count > data_.size()) {
        MemTableError(msg::SReadError);
    }
}

std::string_view TValueReader::ReadRaw(std::size_t count) {
    Need(count);
    const std::string_view bytes = data_.substr(pos_, count);
    pos_ += count;
    return bytes;
}

std::uint32_t TValueReader::ReadLe(int bytes) {
    const std::string_view raw = ReadRaw(static_cast<std::size_t>(bytes));
    std::uint32_t value = 0;
    // Bytes are gathered from the highest down, so 34 12 yields 0x1234.
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(raw[static_cast<std::size_t>(i)]);
    }
    return value;
}

TValueTag TValueReader::PeekTag() {
    // Only looks: pos_ does not move.
    Need(1);
    return static_cast<TValueTag>(static_cast<unsigned char>(data_[pos_]));
}

TValueTag TValueReader::ReadTag() {
    const TValueTag tag = PeekTag();
    ++pos_;
    return tag;
}

void TValueReader::ReadListBegin() {
    if (ReadTag() != vaList) {
        BadValue();
    }
}

void TValueReader::ReadListEnd() {
    if (ReadTag() != vaNull) {
        BadValue();
    }
}

bool TValueReader::EndOfList() {
    // Only the end mark is consumed; any other tag is left for the item's reader.
    if (PeekTag() == vaNull) {
        ++pos_;
        return true;
    }
    return false;
}

std::int32_t TValueReader::ReadInteger() {
    switch (ReadTag()) {
    case vaInt8:
        // The cast to the narrow signed type sign-extends: byte FF reads as -1.
        return static_cast<std::int8_t>(ReadLe(1));
    case vaInt16:
        return static_cast<std::int16_t>(ReadLe(2));
    case vaInt32:
        return static_cast<std::int32_t>(ReadLe(4));
    default:
        BadValue();
    }
}

double TValueReader::ReadFloat() {
    // The integer branch reads its own tag, so the tag is consumed here only for the extended
    // form.
    if (PeekTag() == vaExtended) {
        ++pos_;
        const std::string_view raw = ReadRaw(10);
        return ExtendedToDouble(reinterpret_cast<const std::uint8_t*>(raw.data()));
    }
    return ReadInteger();
}

namespace {

std::string Utf16LeToUtf8(std::string_view bytes) {
    std::string out;
    // A trailing odd byte is ignored; a surrogate pair joins, e.g. D83D DE00 into U+1F600, and a
    // lone surrogate becomes U+FFFD.
    const std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i])) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8);
    };
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t cp = unit(i);
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 &&
            unit(i + 1) < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        cp932::AppendUtf8(out, static_cast<char32_t>(cp));
    }
    return out;
}

} // namespace

std::string TValueReader::ReadText() {
    switch (ReadTag()) {
    case vaString:
        return std::string(ReadRaw(ReadLe(1)));
    case vaLString:
        return std::string(ReadRaw(ReadLe(4)));
    case vaUTF8String:
        return cp932::FromUtf8(ReadRaw(ReadLe(4)));
    case vaWString: {
        const std::uint32_t units = ReadLe(4);
        // Units are two bytes each, so the count is checked against half the bytes left before the
        // byte count is formed.
        if (units > (size_ - Position()) / 2) {
            MemTableError(msg::SReadError);
        }
        return cp932::FromUtf8(Utf16LeToUtf8(ReadRaw(std::size_t{units} * 2)));
    }
    default:
        BadValue();
    }
}

std::string_view TValueReader::ReadText(std::string& scratch) {
    // Only peeked, so the default branch's ReadText can read the tag itself; the two raw forms
    // return views into the buffer.
    switch (PeekTag()) {
    case vaString:
        ++pos_;
        return ReadRaw(ReadLe(1));
    case vaLString:
        ++pos_;
        return ReadRaw(ReadLe(4));
    case vaUTF8String: {
        ++pos_;
        const std::string_view utf8 = ReadRaw(ReadLe(4));
        // scratch is cleared, not replaced, so its storage is reused from call to call.
        scratch.clear();
        cp932::AppendFromUtf8(scratch, utf8);
        return scratch;
    }
    default:
        scratch = ReadText();
        return scratch;
    }
}

bool TValueReader::ReadBoolean() {
    switch (ReadTag()) {
    case vaFalse:
        return false;
    case vaTrue:
        return true;
    // Any other tag raises SInvalidPropertyValue.
    default:
        BadValue();
    }
}

} // namespace kurofel
