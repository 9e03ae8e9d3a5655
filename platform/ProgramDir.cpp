#include "platform/ProgramDir.h"

#include <cstdlib>
#include <system_error>

namespace kurofel {

std::filesystem::path ProgramDir() {
    std::error_code ec;
    if (const char* home = std::getenv("KUROFEL_HOME"); home != nullptr && *home != '\0') {
        auto folder = std::filesystem::absolute(home, ec);
        return ec ? std::filesystem::path(home) : folder;
    }
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

} // namespace kurofel
