#include "settings/ConfigFolder.h"

#include "common/Exceptions.h"
#include "common/Folders.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace kurofel {

std::filesystem::path KurofelConfigDir() {
    const std::string config = GetSpecialFolder(SpecialFolder::AppData);
    if (config.empty()) {
        return {};
    }
    return std::filesystem::path(config) / "Dorncrest" / "Kurofel";
}

void MakePrivateFolder(const std::filesystem::path& folder) {
    std::filesystem::path level;
    for (const std::filesystem::path& part : folder) {
        level /= part;
        if (::mkdir(level.c_str(), 0700) == 0) {
            continue;
        }
        // Levels above that exist may refuse mkdir with another error than EEXIST.
        const int failure = errno;
        std::error_code ignored;
        if (!std::filesystem::is_directory(level, ignored)) {
            throw EInOutError("cannot make the folder " + level.string() + ": " +
                              std::strerror(failure));
        }
    }
}

} // namespace kurofel
