// The component-stream value encoding the binary data files use: one tag byte, then the value
// (integers in their shortest form, 80-bit extended numbers, texts, Booleans, list marks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kurofel {

class TFileSource;

enum TValueTag : std::uint8_t {
    vaNull = 0x00,
    vaList = 0x01,
    vaInt8 = 0x02,
    vaInt16 = 0x03,
    vaInt32 = 0x04,
    vaExtended = 0x05,
    vaString = 0x06,
    vaFalse = 0x08,
    vaTrue = 0x09,
    vaLString = 0x0C,
    vaWString = 0x12,
    vaUTF8String = 0x14,
};

// The 10 bytes of an 80-bit extended number (64-bit significand with its explicit leading bit,
// then sign and 15-bit exponent), little-endian; and back. Built bit by bit, so the result does
// not depend on the platform's long double.
void DoubleToExtended(double value, std::uint8_t out[10]);
double ExtendedToDouble(const std::uint8_t in[10]);

class TValueWriter {
public:
    explicit TValueWriter(std::string& out) : out_(out) {}
    void WriteRaw(std::string_view bytes) { out_.append(bytes); }
    void WriteTag(TValueTag tag) { out_.push_back(static_cast<char>(tag)); }
    void WriteListBegin() { WriteTag(vaList); }
    void WriteListEnd() { WriteTag(vaNull); }
    void WriteInteger(std::int32_t value);
    void WriteFloat(double value);
    void WriteBoolean(bool value) { WriteTag(value ? vaTrue : vaFalse); }
    // A code page 932 text: as it is when all bytes are below 0x80, else as UTF-8.
    void WriteText(std::string_view text);
    // Bytes of a blob: as a text when they come back whole from the UTF-8 form, else as they
    // are in the 0x06/0x0C form (which every reader takes byte for byte).
    void WriteBytes(std::string_view bytes);

private:
    void WriteLe(std::uint32_t value, int bytes);
    void WriteUtf8(std::string_view utf8);
    // 0x06 up to 255 bytes, else 0x0C.
    void WriteRawText(std::string_view text);
    std::string& out_;
};

// Reads values from a byte range, or from a file as it is read block by block; every length
// is checked against the bytes left before anything is allocated or read. Raises SReadError
// at the end of the data and SInvalidPropertyValue for a tag of the wrong kind.
class TValueReader {
public:
    explicit TValueReader(std::string_view data) : data_(data), size_(data.size()) {}
    explicit TValueReader(TFileSource& source);
    std::uint64_t Position() const { return base_ + pos_; }
    std::uint64_t Size() const { return size_; }
    // Valid until the next read.
    std::string_view ReadRaw(std::size_t count);
    TValueTag PeekTag();
    TValueTag ReadTag();
    void ReadListBegin();
    void ReadListEnd();
    // True (and consumed) when the next byte ends a list.
    bool EndOfList();
    std::int32_t ReadInteger();
    // 0x05, or any integer form.
    double ReadFloat();
    // A text of any of the four text forms, in code page 932.
    std::string ReadText();
    // The same without a copy where the text is stored as it is: valid until the next read,
    // converted texts are kept in scratch.
    std::string_view ReadText(std::string& scratch);
    // 0x08 or 0x09.
    bool ReadBoolean();

private:
    std::uint32_t ReadLe(int bytes);
    // Makes `count` more bytes readable at pos_, reading on in the file when there is one.
    void Need(std::size_t count);
    [[noreturn]] static void BadValue();
    // The bytes at hand: all of them, or the file's buffer that starts at offset base_.
    std::string_view data_;
    std::size_t pos_ = 0;
    std::uint64_t base_ = 0;
    std::uint64_t size_;
    TFileSource* source_ = nullptr;
};

} // namespace kurofel
