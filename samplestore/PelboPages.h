// The pages of the second demo store, Pelbo: three CP932 list pages of coming
// releases (comics, paperbacks, boys'-love comics) grouped under publisher and
// imprint headings, each title linked to its UTF-8 XML item document.
#pragma once

#include "common/DateTime.h"
#include "samplestore/Catalogue.h"
#include "samplestore/StorePage.h"

#include <string>
#include <string_view>

namespace kurofel::samplestore {

enum class PelboList { Comic, Bunko, BoysLove };

// "/contents/rm/comic.asp", "/contents/rm/bunko.asp", "/contents/rm/bl.asp".
std::string PelboListPath(PelboList list);
// "/contents/rm/item.asp?isbn=..." - the item document of one title.
std::string PelboItemPath(std::string_view isbn);

StorePage RenderPelboTop();

// The list's titles released this month or next month; the page names the store's
// `generation`.
StorePage RenderPelboList(const Catalogue& catalogue, PelboList list, TDateTime today,
                          int generation = 1);

// The item document of any title of the catalogue; 404 for an unknown ISBN.
StorePage RenderPelboItem(const Catalogue& catalogue, std::string_view isbn, TDateTime today);

} // namespace kurofel::samplestore
