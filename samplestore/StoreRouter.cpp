/*
 * Sends a request to the page builder of one store. RouteStoreRequest reduces the Host header to a
 * lowercase name without its port, applies DateOf to the time, and hands path and query to
 * RouteTomoriva or RoutePelbo. Each of those checks its fixed paths in order and falls back to
 * NotFoundPage. Numbers in a query or a path pass only as one or two decimal digits; anything else
 * becomes a 404 before a page builder runs. Range checks are left to the builders.
 */
#include "samplestore/StoreRouter.h"

#include "samplestore/PelboPages.h"
#include "samplestore/SearchPages.h"
#include "samplestore/TomorivaPages.h"

#include <array>
#include <cctype>
#include <optional>

namespace kurofel::samplestore {
namespace {

std::string HostName(std::string_view host) {
    // Cuts at the last colon: "Tomo-Riva.localhost:18080" becomes "tomo-riva.localhost". A host
    // without a colon is kept whole.
    if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    std::string name(host);
    for (auto& c : name) {
        // The cast to unsigned char keeps tolower defined for bytes above 127.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

// "0".."99" written with exactly `digits` digits (0 = any count up to 2).
std::optional<int> SmallNumber(std::string_view text, std::size_t digits) {
    // Length is checked before digits: "" and "007" always fail. With digits = 2, "7" fails and
    // "07" gives 7. No sign is accepted, so a value is never negative.
    if (text.empty() || text.size() > 2 || (digits != 0 && text.size() != digits)) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// The view points into params' own string, so it stays valid only while params lives.
std::optional<std::string_view> Param(const QueryParams& params, const std::string& name) {
    const auto found = params.find(name);
    if (found == params.end()) {
        return std::nullopt;
    }
    return std::string_view(found->second);
}

struct MonthlyFolder {
    std::string_view folder;
    std::string_view suffix;
    MonthlyList list;
};

// Each prefix ends in "/", so "bunko/" never matches a path under "bunko_old/". The folders and
// suffixes must agree with the paths MonthlyListPath builds.
constexpr std::array<MonthlyFolder, 4> kMonthlyFolders{{
    {"/hst/MV/kinkan/bunko/", "_b.html", MonthlyList::NextBunko},
    {"/hst/MV/kinkan/comic/", "_c.html", MonthlyList::NextComic},
    {"/hst/MV/kinkan/bunko_old/", "_b.html", MonthlyList::ThisBunko},
    {"/hst/MV/kinkan/comic_old/", "_c.html", MonthlyList::ThisComic},
}};

StorePage RouteTomoriva(const Catalogue& catalogue, std::string_view path,
                        const QueryParams& params, TDateTime today, int generation) {
    if (path == "/") {
        return RenderTomorivaTop();
    }
    if (path == kTomorivaSearchPath) {
        return RenderSearchPage(catalogue, SearchStore::Tomoriva,
                                Param(params, "isbn_cd").value_or(""),
                                Param(params, "free").value_or(""), today);
    }
    if (path == "/hst/MVNewpub") {
        const auto week = Param(params, "week");
        // Both parameters must be present and pass SmallNumber. Whether the week and genre exist
        // is checked later by RenderWeeklyPage.
        const auto genre = Param(params, "genre");
        const auto weekNumber = week ? SmallNumber(*week, 0) : std::nullopt;
        const auto genreNumber = genre ? SmallNumber(*genre, 0) : std::nullopt;
        if (!weekNumber || !genreNumber) {
            return NotFoundPage();
        }
        return RenderWeeklyPage(catalogue, *weekNumber, *genreNumber, today, generation);
    }
    for (const auto& folder : kMonthlyFolders) {
        if (path.starts_with(folder.folder) && path.ends_with(folder.suffix) &&
            path.size() == folder.folder.size() + 2 + folder.suffix.size()) {
            const auto page = SmallNumber(path.substr(folder.folder.size(), 2), 2);
            // A path that fits a folder's shape but has no digits there is a 404 at once; later
            // folders are not tried.
            if (!page) {
                return NotFoundPage();
            }
            return RenderMonthlyPage(catalogue, folder.list, *page, today, generation);
        }
    }
    return NotFoundPage();
}

StorePage RoutePelbo(const Catalogue& catalogue, std::string_view path, const QueryParams& params,
                     TDateTime today, int generation) {
    // The bare root and the index page give the same top page.
    if (path == "/" || path == "/contents/index.asp") {
        return RenderPelboTop();
    }
    for (const auto list : {PelboList::Comic, PelboList::Bunko, PelboList::BoysLove}) {
        if (path == PelboListPath(list)) {
            return RenderPelboList(catalogue, list, today, generation);
        }
    }
    if (path == kPelboSearchPath) {
        return RenderSearchPage(catalogue, SearchStore::Pelbo, Param(params, "isbn").value_or(""),
                                Param(params, "kywd").value_or(""), today);
    }
    // An item request without an isbn parameter falls through to the 404.
    if (path == "/contents/rm/item.asp") {
        if (const auto isbn = Param(params, "isbn")) {
            return RenderPelboItem(catalogue, *isbn, today);
        }
    }
    return NotFoundPage();
}

} // namespace

StorePage RouteStoreRequest(const Catalogue& catalogue, std::string_view host,
                            std::string_view path, const QueryParams& params, TDateTime today,
                            int generation) {
    const auto name = HostName(host);
    // The converted value is what every page builder receives as today.
    const auto day = DateOf(today);
    if (name == kTomorivaHost) {
        return RouteTomoriva(catalogue, path, params, day, generation);
    }
    if (name == kPelboHost) {
        return RoutePelbo(catalogue, path, params, day, generation);
    }
    // Any other host, an empty Host header among them, gets the 404.
    return NotFoundPage();
}

} // namespace kurofel::samplestore
