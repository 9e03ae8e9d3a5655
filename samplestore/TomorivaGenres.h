// The genres of the first store's weekly new-book lists, with the numbers its
// addresses carry (the store has no genre 8).
#pragma once

#include <array>
#include <string_view>

namespace kurofel::samplestore {

struct TomorivaGenre {
    int number;
    std::string_view name;
};

extern const std::array<TomorivaGenre, 22> kTomorivaGenres;

// The genre with that number, or nullptr.
const TomorivaGenre* FindTomorivaGenre(int number);
// The genre with that name, or nullptr.
const TomorivaGenre* FindTomorivaGenre(std::string_view name);

} // namespace kurofel::samplestore
