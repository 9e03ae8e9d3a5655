// One book's values as the notification templates see them, taken from the current row of the
// display table; every channel takes a fresh one for each book.
#pragma once

#include "common/DateTime.h"

#include <string>

namespace kurofel {

class TDataSet;

struct BookInfo {
    std::string ISBN;
    std::string Syoname;
    std::string Choname;
    std::string Sriname;
    std::string Syuname;
    // 0: not announced.
    int Price = 0;
    // 0: not fixed.
    TDateTime ReleaseDate;
    std::string Memo;
    std::string URL;
    // The category code in decimal, without leading zeros.
    std::string Bunrui;
};

// The values of the row `row` stands on (a row of the display table's layout).
BookInfo BookInfoFromRow(const TDataSet& row);

} // namespace kurofel
