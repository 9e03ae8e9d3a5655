// The pages of the first demo store, Tomoriva: the four monthly list families
// (paperbacks and comics, next month and this month, paged as NN_b.html /
// NN_c.html), the weekly new-book lists by genre, and the top page. Pages are
// CP932 HTML in the layout the store's list readers walk.
#pragma once

#include "common/DateTime.h"
#include "samplestore/Catalogue.h"
#include "samplestore/StorePage.h"

#include <string>

namespace kurofel::samplestore {

inline constexpr int kRowsPerPage = 20;
inline constexpr int kTomorivaWeeks = 4;

enum class MonthlyList { NextBunko, NextComic, ThisBunko, ThisComic };

// The address of page `page` (1-based) of a monthly list, e.g.
// "/hst/MV/kinkan/comic_old/02_c.html".
std::string MonthlyListPath(MonthlyList list, int page);
// The address of the weekly list of week 0-3 (0 = this week) and a genre number.
std::string WeeklyListPath(int week, int genreNumber);

StorePage RenderTomorivaTop();

// Page 1 always exists (it may list nothing); a page beyond the last answers 404.
// Every list page names the store's `generation`.
StorePage RenderMonthlyPage(const Catalogue& catalogue, MonthlyList list, int page, TDateTime today,
                            int generation = 1);

// The books of one genre released in one week (Monday to Sunday; week 0 holds
// today); 404 for a week outside 0-3 or a genre the store does not have.
StorePage RenderWeeklyPage(const Catalogue& catalogue, int week, int genreNumber, TDateTime today,
                           int generation = 1);

} // namespace kurofel::samplestore
