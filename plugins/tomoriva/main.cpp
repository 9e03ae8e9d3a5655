// The entry of Tomoriva, the plug-in that reads the new releases of the first store.
#include "plugins/core/PlugInProfile.h"
#include "plugins/tomoriva/TomorivaGenres.h"
#include "plugins/tomoriva/TomorivaRun.h"
#include "plugins/tomoriva/ui/TomorivaSettingPage.h"
#include "plugins/ui/PlugInMain.h"

#include <memory>

int main(int argc, char** argv) {
    // The settings page reads the user's genre choices from Tomoriva.ini before the run
    // starts, and the run reads them from the page.
    auto genres = std::make_shared<kurofel::TTomorivaGenreChecks>();
    return kurofel::PlugInMain(
        argc, argv, kurofel::TomorivaProfile(),
        [genres](kurofel::TPlugInEngine& engine) { kurofel::DownloadAll(engine, *genres); },
        kurofel::TomorivaSettingPage(genres));
}
