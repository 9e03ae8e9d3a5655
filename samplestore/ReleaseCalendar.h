// The calendar of the sample store: the catalogue's relative release days made
// dates, the months and weeks the store's lists cover, and the books in them.
#pragma once

#include "common/DateTime.h"
#include "samplestore/Catalogue.h"

#include <functional>
#include <vector>

namespace kurofel::samplestore {

struct YearMonth {
    int year = 0;
    int month = 0;
    friend bool operator==(const YearMonth&, const YearMonth&) = default;
};

// today (a whole day) moved by the book's days.
TDateTime ReleaseDate(const SampleBook& book, TDateTime today);

YearMonth MonthOf(TDateTime date);
YearMonth FollowingMonth(YearMonth month);
TDateTime FirstDayOf(YearMonth month);
TDateTime LastDayOf(YearMonth month);

// The Monday that starts the week `weeksBack` weeks before the week of today.
TDateTime WeekStart(TDateTime today, int weeksBack);

// The books that pass `accept` and come out from `first` to `last` (both
// included), in release order (then publisher, imprint, series, title, ISBN).
std::vector<const SampleBook*> BooksReleased(const Catalogue& catalogue, TDateTime today,
                                             TDateTime first, TDateTime last,
                                             const std::function<bool(const SampleBook&)>& accept);

} // namespace kurofel::samplestore
