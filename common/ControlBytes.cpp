#include "common/ControlBytes.h"

namespace kurofel {

std::string FilterControlBytes(std::string_view text, std::string_view keep,
                               ControlStandIn standIn) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (!IsControlByte(c) || keep.find(c) != std::string_view::npos) {
            out += c;
        } else if (standIn != nullptr) {
            standIn(out, static_cast<unsigned char>(c));
        }
    }
    return out;
}

} // namespace kurofel
