// The sample store's catalogue: the invented books both demo stores sell, read
// from a UTF-8 TSV file whose release dates count in days from today, so that
// the demo always has forthcoming releases.
#pragma once

#include "common/Exceptions.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kurofel::samplestore {

// Which lists a book appears on, from its category code.
enum class BookKind { Book, Paperback, Comic };

// How exactly the store announces the release day.
enum class DatePrecision { Day, Early, Middle, Late, Undecided };

// Which of the two stores sells a book. The bundled catalogue gives each book to one
// store, so that a run of both plug-ins brings every book once.
enum class Shop { Both, Tomoriva, Pelbo };

struct SampleBook {
    std::string isbn; // ISBN-10 of group 4, no hyphens
    std::string title;
    std::vector<std::string> authors;
    std::string publisher;
    std::string label;  // the imprint; required for comics and paperbacks
    std::string series; // may be empty
    std::string format; // trim size, shown in the comic lists, may be empty
    int price = 0;      // yen; 0 = not announced
    int category = 0;   // five digits: medium (0 = book), then the book classification code
    std::string genre;  // a weekly-list genre for a book; the comic genre or empty for a comic
    int daysFromToday = 0;
    DatePrecision precision = DatePrecision::Day;
    Shop shop = Shop::Both; // Pelbo lists no books: a book is always sold by Tomoriva
    std::string description;

    BookKind Kind() const;
    bool IsBoysLove() const;
    bool OnTomoriva() const { return shop != Shop::Pelbo; }
    bool OnPelbo() const { return shop != Shop::Tomoriva; }
};

class ECatalogueError : public Exception {
public:
    using Exception::Exception;
};

class Catalogue {
public:
    Catalogue() = default;
    explicit Catalogue(std::vector<SampleBook> books); // ISBNs must be unique

    const std::vector<SampleBook>& Books() const { return books_; }
    const SampleBook* FindByIsbn(std::string_view isbn) const;

private:
    std::vector<SampleBook> books_;
    std::unordered_map<std::string, std::size_t> byIsbn_;
};

// Limits on what a catalogue file may hold.
inline constexpr std::size_t kMaxCatalogueBytes = 8 * 1024 * 1024;
inline constexpr std::size_t kMaxCatalogueLineBytes = 4096;
inline constexpr std::size_t kMaxCatalogueBooks = 20000;

// The first line of every catalogue file.
inline constexpr std::string_view kCatalogueHeader =
    "isbn\ttitle\tauthors\tpublisher\tlabel\tseries\tformat\tprice\tcategory\tgenre\tdays\tdate"
    "\tshop\tdescription";

BookKind KindOfCategory(int category);

// Reads the catalogue text; the first malformed line raises ECatalogueError
// naming its line number and what is wrong.
Catalogue ParseCatalogue(std::string_view text);

// Reads a catalogue file (at most kMaxCatalogueBytes); ECatalogueError when it
// cannot be read or is malformed.
Catalogue LoadCatalogue(const std::filesystem::path& file);

} // namespace kurofel::samplestore
