#include "common/ProgramVersion.h"

namespace kurofel {

// Until the programs carry their own version notes, every program is the project's version.
std::string RunningProgramVersion() {
    return KUROFEL_VERSION;
}

} // namespace kurofel
