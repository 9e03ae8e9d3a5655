#include "common/ProgramVersion.h"

#include "common/VersionInfo.h"

namespace kurofel {

// The executable does not change while it runs, so its note is read once.
std::string RunningProgramVersion() {
    static const std::string version = [] {
        TVersionInfoRec rec;
        GetVersionInfo("/proc/self/exe", rec);
        return rec.FileVersion;
    }();
    return version;
}

} // namespace kurofel
