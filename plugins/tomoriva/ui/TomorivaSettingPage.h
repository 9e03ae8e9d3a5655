// Tomoriva's settings page "設定": the genre check list `Setting`, bound to the genre
// choices the download run reads and kept in "Tomoriva.ini".
#pragma once

#include "plugins/tomoriva/TomorivaGenres.h"
#include "plugins/ui/PlugInSettingsPage.h"

#include <memory>

namespace kurofel {

// The page for the plug-in window: its list shows the 22 genres, ticked as `genres`
// holds them once they have been read at the first activation; a tick changed by the user
// changes `genres` at once, so a running download sees it. Tomoriva.ini also keeps which
// page of the window was active.
PlugInSettingsPage TomorivaSettingPage(std::shared_ptr<TTomorivaGenreChecks> genres);

} // namespace kurofel
