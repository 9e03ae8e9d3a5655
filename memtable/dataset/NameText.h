// Comparing names and keywords (field names, index names, "True"/"False"): ASCII letters without
// regard to case, double-byte characters byte for byte (their second byte is never a letter).
#pragma once

#include <string_view>

namespace kurofel {

bool SameName(std::string_view a, std::string_view b);

// Whether `text` begins with `prefix`, compared as SameName does.
bool BeginsWithName(std::string_view text, std::string_view prefix);

} // namespace kurofel
