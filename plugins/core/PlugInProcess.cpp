#include "plugins/core/PlugInProcess.h"

#include "common/AsciiCase.h"
#include "common/Instance.h"
#include "platform/ProgramDir.h"

#include <cstdlib>

namespace kurofel {
namespace {

class KeptLock {
public:
    KeptLock() = default;
    ~KeptLock() { ReleaseAppMutex(); }
    KeptLock(const KeptLock&) = delete;
    KeptLock& operator=(const KeptLock&) = delete;
};

} // namespace

PlugInMode PlugInModeOf(int argc, const char* const* argv) {
    return argc > 1 && argv[1] != nullptr && EqualsNoCase(argv[1], "/c") ? PlugInMode::Settings
                                                                         : PlugInMode::Download;
}

std::filesystem::path PlugInBaseDir() {
    const std::filesystem::path dir = ProgramDir();
    // KUROFEL_HOME names the main program's folder itself; without it ProgramDir() is
    // the plug-in's own folder, "plug-in" inside the main program's folder.
    if (const char* home = std::getenv("KUROFEL_HOME"); home != nullptr && *home != '\0') {
        return dir;
    }
    return dir.empty() ? dir : dir.parent_path();
}

bool RunAsOnlyPlugIn(const std::function<void()>& program, int pauseRangeMs) {
    if (!IsFirstInstance(kPlugInMutexName, pauseRangeMs)) {
        return false;
    }
    KeptLock lock;
    program();
    return true;
}

} // namespace kurofel
