/*
 * Turns the catalogue's day offsets into dates around today and picks the books a list shows.
 * ReleaseDate adds a book's offset to today's whole day. The month and week helpers give the
 * bounds a list covers, and BooksReleased selects the books within them.
 */
#include "samplestore/ReleaseCalendar.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace kurofel::samplestore {
namespace {

// Floors rather than truncates, so a time of day is dropped and a negative value keeps its earlier
// whole day.
int DayNumber(TDateTime date) {
    return static_cast<int>(std::floor(date.Value));
}

} // namespace

TDateTime ReleaseDate(const SampleBook& book, TDateTime today) {
    return TDateTime(DayNumber(today) + book.daysFromToday);
}

YearMonth MonthOf(TDateTime date) {
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(date, year, month, day);
    return {year, month};
}

YearMonth FollowingMonth(YearMonth month) {
    return month.month == 12 ? YearMonth{month.year + 1, 1}
                             : YearMonth{month.year, month.month + 1};
}

TDateTime FirstDayOf(YearMonth month) {
    return EncodeDate(month.year, month.month, 1);
}

TDateTime LastDayOf(YearMonth month) {
    return EncodeDate(month.year, month.month, DaysInMonth(month.year, month.month));
}

TDateTime WeekStart(TDateTime today, int weeksBack) {
    // Day 0 (1899-12-30) was a Saturday, so day + 5 counts weekdays from Monday.
    const int day = DayNumber(today);
    // The double remainder keeps the result in 0..6 for negative day numbers too.
    const int sinceMonday = ((day + 5) % 7 + 7) % 7;
    return TDateTime(day - sinceMonday - 7 * weeksBack);
}

std::vector<const SampleBook*> BooksReleased(const Catalogue& catalogue, TDateTime today,
                                             TDateTime first, TDateTime last,
                                             const std::function<bool(const SampleBook&)>& accept) {
    std::vector<const SampleBook*> books;
    for (const auto& book : catalogue.Books()) {
        const auto date = ReleaseDate(book, today);
        if (date >= first && date <= last && accept(book)) {
            books.push_back(&book);
        }
    }
    // Sorting by daysFromToday matches release order, since every date is today plus that offset.
    std::stable_sort(books.begin(), books.end(), [](const SampleBook* a, const SampleBook* b) {
        return std::tie(a->daysFromToday, a->publisher, a->label, a->series, a->title, a->isbn) <
               std::tie(b->daysFromToday, b->publisher, b->label, b->series, b->title, b->isbn);
    });
    return books;
}

} // namespace kurofel::samplestore
