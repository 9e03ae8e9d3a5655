/*
 * Finds the program folder from KUROFEL_HOME, else from the executable's folder read through the
 * /proc/self/exe link, and finds the program-files folder, which steps out of plug-in/.
 * SettleProgramDir rewrites a relative KUROFEL_HOME through ProgramDir, so the programs it starts
 * read an absolute one.
 */
#include "platform/ProgramDir.h"

#include <cstdlib>
#include <system_error>

namespace kurofel {

namespace {

// The plug-in folder's name inside the main program's folder.
constexpr std::string_view kPlugInFolderName = "plug-in";

std::filesystem::path ExecutableFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

} // namespace

std::filesystem::path ProgramDir() {
    std::error_code ec;
    if (const char* home = std::getenv("KUROFEL_HOME"); home != nullptr && *home != '\0') {
        auto folder = std::filesystem::absolute(home, ec);
        // When absolute fails, the value is kept as given, possibly relative.
        return ec ? std::filesystem::path(home) : folder;
    }
    return ExecutableFolder();
}

void SettleProgramDir() {
    const char* home = std::getenv("KUROFEL_HOME");
    if (home == nullptr || *home == '\0' || home[0] == '/') {
        return;
    }
    const std::filesystem::path folder = ProgramDir();
    if (folder.is_absolute()) {
        ::setenv("KUROFEL_HOME", folder.c_str(), 1);
    }
}

std::filesystem::path ProgramFilesDir() {
    return ProgramFilesDirOf(ExecutableFolder());
}

std::filesystem::path ProgramFilesDirOf(const std::filesystem::path& executableFolder) {
    // E.g. /opt/k/plug-in gives /opt/k; any other folder stays as it is.
    if (executableFolder.filename() == kPlugInFolderName) {
        return executableFolder.parent_path();
    }
    return executableFolder;
}

} // namespace kurofel
