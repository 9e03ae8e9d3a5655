// A part of the sample store's catalogue, for tests that need an update from the store but
// not all of its books: the store lists each book of its catalogue on every day, so any
// part of the catalogue makes a store that works like the whole.
#pragma once

#include <cstddef>
#include <filesystem>

namespace kurofel::test {

// Writes to `target` the header line of the catalogue file `source` and every `step`-th of
// its books, starting with the first (a step of 1 copies every book); returns the number
// of books written. Throws when a file cannot be read or written.
std::size_t WriteCatalogueSample(const std::filesystem::path& source,
                                 const std::filesystem::path& target, std::size_t step);

} // namespace kurofel::test
