/*
 * Builds the per-user settings folder under the AppData folder, or returns an empty path when that
 * folder is unknown.
 */
#include "settings/ConfigFolder.h"

#include "common/Folders.h"

namespace kurofel {

std::filesystem::path KurofelConfigDir() {
    const std::string config = GetSpecialFolder(SpecialFolder::AppData);
    if (config.empty()) {
        return {};
    }
    return std::filesystem::path(config) / "Dorncrest" / "Kurofel";
}

} // namespace kurofel
