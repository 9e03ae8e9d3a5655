// Text put into HTML and XML: the characters that would start markup written as entities.
// Safe on CP932 bytes, whose trail bytes never fall on these characters.
#pragma once

#include <string>
#include <string_view>

namespace kurofel {

// & < > " written as entities, for element text and attribute values alike.
std::string EscapeMarkup(std::string_view text);

} // namespace kurofel
