// The entry of Pelbo, the plug-in that reads the new releases of the second store.
#include "plugins/core/PlugInProfile.h"
#include "plugins/ui/PlugInMain.h"

namespace {

// The store's download run. It has no list to fetch yet, so a run is the skeleton's own:
// the start line in the log, the run's caption, an emptied memo and the window closing.
void DownloadAll(kurofel::TPlugInEngine& /*engine*/) {}

} // namespace

int main(int argc, char** argv) {
    return kurofel::PlugInMain(argc, argv, kurofel::PelboProfile(), DownloadAll);
}
