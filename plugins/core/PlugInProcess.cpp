#include "plugins/core/PlugInProcess.h"

#include "common/AsciiCase.h"
#include "common/Instance.h"
#include "common/RunProgram.h"
#include "platform/Fd.h"
#include "platform/ProgramDir.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>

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

int KeptOutStatus() {
    ScopedInstanceLock probe(kPlugInMutexName);
    if (!probe.TryLock() && probe.Unavailable()) {
        ReportFailureReason(LockUnavailableText(kPlugInMutexName));
        return 1;
    }
    return kPlugInBusyExitCode;
}

void ReportFailureReason(std::string_view reason) {
    const char* named = std::getenv(kReasonFdVariable);
    if (named == nullptr || reason.empty()) {
        return;
    }
    char* end = nullptr;
    const long fd = std::strtol(named, &end, 10);
    // Only the pipe the main program hands over: a stray value must not reach another file.
    struct stat info {};
    if (end == named || *end != '\0' || fd < 3 || fd > 1024 ||
        ::fstat(static_cast<int>(fd), &info) != 0 || !S_ISFIFO(info.st_mode)) {
        return;
    }
    WriteAll(static_cast<int>(fd), std::string(reason) + "\n");
}

} // namespace kurofel
