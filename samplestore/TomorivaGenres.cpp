#include "samplestore/TomorivaGenres.h"

namespace kurofel::samplestore {

const TomorivaGenre* FindTomorivaGenre(int number) {
    for (const auto& genre : kTomorivaGenres) {
        if (genre.number == number) {
            return &genre;
        }
    }
    return nullptr;
}

const TomorivaGenre* FindTomorivaGenre(std::string_view name) {
    for (const auto& genre : kTomorivaGenres) {
        if (genre.name == name) {
            return &genre;
        }
    }
    return nullptr;
}

} // namespace kurofel::samplestore
