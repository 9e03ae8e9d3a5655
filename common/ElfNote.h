// Finds one note in an ELF file (32 or 64 bit, either byte order) without loading or
// running it. Every offset and length in the file is checked against its real size,
// so a truncated or damaged file gives "no note", never a bad read.
#pragma once

#include "common/ByteSource.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kurofel {

// Whether `file` is a regular file that begins with the ELF magic.
bool IsElfFile(const std::filesystem::path& file);

// The descriptor of the first note with this owner and type, searched in the note
// sections and then in the note segments (the only place left when the section
// table has been stripped or cut off). nullopt when there is none, when the image is not ELF or is
// damaged where the search leads, or when the descriptor is longer than `maxSize`.
std::optional<std::string> FindElfNote(const ByteSource& image, std::string_view owner,
                                       std::uint32_t type, std::size_t maxSize);

} // namespace kurofel
