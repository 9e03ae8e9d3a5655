// The entry of Pelbo, the plug-in that reads the new releases of the second store.
#include "plugins/core/PlugInProfile.h"
#include "plugins/pelbo/PelboDownload.h"
#include "plugins/ui/PlugInMain.h"

int main(int argc, char** argv) {
    return kurofel::PlugInMain(argc, argv, kurofel::PelboProfile(), kurofel::pelbo::DownloadAll);
}
