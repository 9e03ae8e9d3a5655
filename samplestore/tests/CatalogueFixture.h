// Small catalogues for the sample-store tests, written as the TSV the store
// reads so that every test also goes through the catalogue reader.
#pragma once

#include "common/Isbn.h"
#include "samplestore/Catalogue.h"

#include <string>
#include <string_view>
#include <vector>

namespace kurofel::samplestore::test {

// A whole ISBN-10 from its first nine digits.
inline std::string Isbn(std::string_view nine) {
    return std::string(nine) + IsbnCheckDigit(nine);
}

struct FixtureBook {
    std::string isbn = Isbn("479310001");
    std::string title = "見本の本";
    std::string authors = "見本太郎";
    std::string publisher = "見本書房";
    std::string label = "見本コミックス";
    std::string series;
    std::string format = "B6判";
    std::string price = "693";
    std::string category = "09979";
    std::string genre;
    std::string days = "0";
    std::string date = "day";
    std::string shop = "both";
    std::string description = "見本の説明。";
};

inline std::string TsvLine(const FixtureBook& b) {
    return b.isbn + "\t" + b.title + "\t" + b.authors + "\t" + b.publisher + "\t" + b.label + "\t" +
           b.series + "\t" + b.format + "\t" + b.price + "\t" + b.category + "\t" + b.genre + "\t" +
           b.days + "\t" + b.date + "\t" + b.shop + "\t" + b.description + "\n";
}

inline std::string Tsv(const std::vector<FixtureBook>& books) {
    std::string text = std::string(kCatalogueHeader) + "\n";
    for (const auto& book : books) {
        text += TsvLine(book);
    }
    return text;
}

inline Catalogue FixtureCatalogue(const std::vector<FixtureBook>& books) {
    return ParseCatalogue(Tsv(books));
}

} // namespace kurofel::samplestore::test
