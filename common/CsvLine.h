// Splits one line of the plug-ins' new-release CSV file into its fields. The
// plug-ins put text fields in double quotes without doubling the quotes inside
// them; the reader also takes doubled quotes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

// fields is cleared, then gets every field of the line, trimmed of characters
// below code 33; a line always gives at least one field.
void SplitCSVLine(std::string_view line, std::vector<std::string>& fields);

} // namespace kurofel
