// Which page of which store a request asks for: the Host header names the
// store (both share one port), the path and query name the page.
#pragma once

#include "common/DateTime.h"
#include "samplestore/Catalogue.h"
#include "samplestore/StorePage.h"

#include <map>
#include <string>
#include <string_view>

namespace kurofel::samplestore {

inline constexpr std::string_view kTomorivaHost = "tomo-riva.localhost";
inline constexpr std::string_view kPelboHost = "pelbo.localhost";

// Query parameters as the HTTP library hands them over (decoded; a name may repeat,
// the first value counts).
using QueryParams = std::multimap<std::string, std::string>;

// The page for a GET of `path` on `host` (a Host header value; its port and the
// case of its letters do not matter); 404 for any other host or page. The list
// pages name the store's `generation`.
StorePage RouteStoreRequest(const Catalogue& catalogue, std::string_view host,
                            std::string_view path, const QueryParams& params, TDateTime today,
                            int generation = 1);

} // namespace kurofel::samplestore
