// The system's reason for an error number as the technical detail after a message.
#pragma once

#include <cstring>
#include <string>

namespace kurofel {

// In English whatever the locale: the locale's own (UTF-8) wording would spoil the CP932
// message it follows.
inline std::string SystemErrorText(int error) {
    const char* text = ::strerrordesc_np(error);
    return text != nullptr ? text : "error " + std::to_string(error);
}

} // namespace kurofel
