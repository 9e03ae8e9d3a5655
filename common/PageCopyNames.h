// Where the plug-ins keep the copies of the list pages they read, for the next run's
// unchanged-page test, and the names they give them. The folder may hold the user's own files
// as well: these names are the only files in it that are the plug-ins'.
#pragma once

#include <array>
#include <string_view>

namespace kurofel {

// Below the program folder.
inline constexpr std::string_view kPageCopyFolderName = "old";

// The first store's copies: "tomoriva<n>.html", n = 0 the first page of the family being read
// (until the family has ended), 1 to 5 the first page of each family as the last whole run
// read it.
inline constexpr std::array<std::string_view, 6> kTomorivaPageCopies = {
    "tomoriva0.html", "tomoriva1.html", "tomoriva2.html",
    "tomoriva3.html", "tomoriva4.html", "tomoriva5.html"};

// The second store's copies of its three lists, in the order it reads them.
inline constexpr std::string_view kPelboComicCopy = "pelbocomic.html";
inline constexpr std::string_view kPelboBunkoCopy = "pelbobunko.html";
inline constexpr std::string_view kPelboTanbiCopy = "pelbotanbi.html";

inline constexpr std::array<std::string_view, 9> kPageCopyNames = {
    kTomorivaPageCopies[0], kTomorivaPageCopies[1], kTomorivaPageCopies[2],
    kTomorivaPageCopies[3], kTomorivaPageCopies[4], kTomorivaPageCopies[5],
    kPelboComicCopy,        kPelboBunkoCopy,        kPelboTanbiCopy};

} // namespace kurofel
