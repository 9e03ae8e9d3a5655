// The entry of Tomoriva, the plug-in that reads the new releases of the first store.
#include "plugins/core/PlugInProfile.h"
#include "plugins/tomoriva/TomorivaGenres.h"
#include "plugins/tomoriva/TomorivaRun.h"
#include "plugins/ui/PlugInMain.h"

namespace {

// The genre choices are those the user stored in Tomoriva.ini.
void RunTomoriva(kurofel::TPlugInEngine& engine) {
    kurofel::TTomorivaGenreChecks genres;
    kurofel::LoadGenreChecks(genres, engine.BaseDir());
    kurofel::DownloadAll(engine, genres);
}

} // namespace

int main(int argc, char** argv) {
    return kurofel::PlugInMain(argc, argv, kurofel::TomorivaProfile(), RunTomoriva);
}
