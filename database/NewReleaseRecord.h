// The new-release record: one line of the plug-ins' "KurofelMas.csv" (16 fields, CP932) read
// into the normalised values that the import merges into the book table.
#pragma once

#include "common/Clock.h"
#include "common/DateTime.h"

#include <optional>
#include <string>
#include <string_view>

namespace kurofel {

// The number of fields of a line; a line with any other number is skipped.
inline constexpr int kNewReleaseFieldCount = 16;

struct KurofelMasRecord {
    // Field 1 made half-width, without the hyphens of an ISBN-10, a 978 code turned into its
    // ISBN-10: the match key. Stored as the book's ISBN only when it begins with "4".
    std::string key;
    std::string title;     // full-width, at most 80 bytes, trimmed
    std::string author;    // full-width, at most 40 bytes, without any space
    std::string series;    // full-width, at most 40 bytes, trimmed
    std::string publisher; // full-width, at most 20 bytes, trimmed
    int price = 0;         // 0 when the text is no whole number
    int category = 0;      // ISBNC; 0 when the text is no whole number
    std::string genre;     // full-width, at most 20 bytes, trimmed; empty for the zero marks
    std::string ndc;       // half-width, at most 20 bytes, trimmed; empty for "0"
    // 0 means no date: 18991230, and also a text that gives no date.
    TDateTime releaseDate;
    std::string memo; // trimmed, not cut
    std::string url;

    // The key is an ISBN of a Japanese book (or a JAN of the "49" range).
    bool KeyIsIsbn() const { return !key.empty() && key.front() == '4'; }
};

// The record of one line (without its line end), or nothing when the line does not give
// exactly 16 fields. `clock` gives the year of a month/day date.
std::optional<KurofelMasRecord> ReadKurofelMasRecord(std::string_view line,
                                                     const Clock& clock = SystemClock());

} // namespace kurofel
