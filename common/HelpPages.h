// The help pages that the windows' help buttons, menu items and links open, below the
// program folder: every one of them is named here, so that the build ships each one.
#pragma once

#include <array>
#include <string_view>

namespace kurofel {

// The main window's help menu.
inline constexpr std::string_view kMainHelpPage = "help/kurofel.html";
// The settings dialog's help button.
inline constexpr std::string_view kSetupHelpPage = "help/setup.html";
// The favourites editors (the key "p").
inline constexpr std::string_view kFavoritesHelpPage = "help/favorites.html";
// The About box's links; the contact link goes to the place of this anchor on the page.
inline constexpr std::string_view kAboutHelpPage = "help/index.html";
inline constexpr std::string_view kAboutContactAnchor = "contact";

inline constexpr std::array<std::string_view, 4> kHelpPages = {kMainHelpPage, kSetupHelpPage,
                                                               kFavoritesHelpPage, kAboutHelpPage};

} // namespace kurofel
