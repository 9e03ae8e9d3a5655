// The entry of Tomoriva, the plug-in that reads the new releases of the first store.
#include "plugins/core/PlugInProfile.h"
#include "plugins/ui/PlugInMain.h"

namespace {

// The store's download run. It has no page to fetch yet, so a run is the skeleton's own:
// the start line in the log, an emptied memo and the window closing.
void DownloadAll(kurofel::TPlugInEngine& /*engine*/) {}

} // namespace

int main(int argc, char** argv) {
    return kurofel::PlugInMain(argc, argv, kurofel::TomorivaProfile(), DownloadAll);
}
