// Joins pieces of text into one string, for tests and benchmarks.
#pragma once

#include <string>
#include <string_view>

namespace kurofel::test {

// "text" + a temporary string takes a path of libstdc++ 12 (insert at the front) on which
// GCC's optimiser reports an overlap that cannot happen (-Wrestrict) and fails the
// warnings-as-errors build; appending each piece to a new string takes none.
template <typename... Pieces> std::string Cat(const Pieces&... pieces) {
    std::string text;
    text.reserve((std::string_view(pieces).size() + ...));
    (text.append(std::string_view(pieces)), ...);
    return text;
}

} // namespace kurofel::test
