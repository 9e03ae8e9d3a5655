/*
 * Encodes every byte as "=" and two upper-case hex digits, e.g. 0xE9 as "=E9". Encode sizes a
 * string at three characters per byte and fills it through EncodeBytes.
 */
#include "common/Quated.h"

namespace kurofel {

bool TQuated::EncodeBytes(const void* source, std::size_t count, char* output,
                          std::size_t& outLength) {
    const auto* bytes = static_cast<const unsigned char*>(source);
    for (std::size_t i = 0; i < count; ++i) {
        EncodeByte(bytes[i], output + 3 * i);
    }
    outLength = 3 * count;
    return true;
}

void TQuated::EncodeByte(unsigned char byte, char* output) {
    output[0] = '=';
    output[1] = HexDigit(byte >> 4);
    output[2] = HexDigit(byte);
}

char TQuated::HexDigit(unsigned value) {
    // The mask lets EncodeByte pass the whole byte for the low digit.
    return "0123456789ABCDEF"[value & 0x0F];
}

std::string TQuated::Encode(std::string_view bytes) {
    std::string text(3 * bytes.size(), '\0');
    std::size_t length = 0;
    EncodeBytes(bytes.data(), bytes.size(), text.data(), length);
    text.resize(length);
    return text;
}

} // namespace kurofel
