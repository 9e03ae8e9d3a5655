#include "platform/RuntimeDir.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kurofel {

namespace {

bool IsSet(const char* value) {
    return value != nullptr && *value != '\0';
}

std::filesystem::path AccountHome() {
    const passwd* account = ::getpwuid(::geteuid());
    return account != nullptr && account->pw_dir != nullptr ? account->pw_dir : "";
}

// Under the home folder itself, not XDG_STATE_HOME: a job that cron starts is not told the
// desktop's variables, and must meet the desktop's instance all the same.
const std::filesystem::path kHomeRuntimeInside = ".local/state/kurofel/run";

// The folder `name` made private inside the shared `parent`, which must be there already: the
// shared temporary folder is never made by us.
PrivateFolderResult MakeInsideShared(const std::filesystem::path& parent, const std::string& name) {
    struct stat info {};
    if (::stat(parent.c_str(), &info) != 0) {
        return {PrivateFolderFault::CannotOpen, parent, errno};
    }
    if (!S_ISDIR(info.st_mode)) {
        return {PrivateFolderFault::NotAFolder, parent, 0};
    }
    return MakePrivateFolder(parent / name);
}

} // namespace

RuntimeDirBases EnvironmentRuntimeDirBases() {
    RuntimeDirBases bases;
    const char* home = std::getenv("HOME");
    bases.home = IsSet(home) && home[0] == '/' ? std::filesystem::path(home) : AccountHome();
    if (const char* root = std::getenv(kSystemRootVariable); IsSet(root) && root[0] == '/') {
        bases.tmp = std::filesystem::path(root) / "tmp";
    }
    return bases;
}

std::filesystem::path HomeRuntimeDir(const std::filesystem::path& home) {
    return home / kHomeRuntimeInside;
}

RuntimeDirChoice ChooseRuntimeDir(const RuntimeDirBases& bases) {
    RuntimeDirChoice choice;
    if (!bases.home.empty()) {
        const PrivateFolderResult made = MakePrivateFolderBelow(bases.home, kHomeRuntimeInside);
        if (made.Ok()) {
            choice.folder = HomeRuntimeDir(bases.home);
            return choice;
        }
        choice.passedOver.push_back(made);
    }
    const std::string last = "kurofel-" + std::to_string(::geteuid());
    const PrivateFolderResult made = MakeInsideShared(bases.tmp, last);
    if (made.Ok()) {
        choice.folder = bases.tmp / last;
    } else {
        choice.passedOver.push_back(made);
    }
    return choice;
}

RuntimeDirChoice ChooseRuntimeDir() {
    if (const char* chosen = std::getenv(kRuntimeDirVariable); IsSet(chosen)) {
        const std::filesystem::path folder(chosen);
        // The levels below the home are held to the rule each time, as when it was chosen.
        const std::filesystem::path home = EnvironmentRuntimeDirBases().home;
        RuntimeDirChoice choice;
        PrivateFolderResult check =
            !folder.is_absolute() ? PrivateFolderResult{PrivateFolderFault::NotAFolder, folder, 0}
            : !home.empty() && folder == HomeRuntimeDir(home)
                ? CheckPrivateFolderBelow(home, kHomeRuntimeInside)
                : CheckPrivateFolder(folder);
        if (check.Ok()) {
            choice.folder = folder;
        } else {
            choice.passedOver.push_back(check);
        }
        return choice;
    }
    return ChooseRuntimeDir(EnvironmentRuntimeDirBases());
}

std::filesystem::path RuntimeDir(const RuntimeDirBases& bases) {
    return ChooseRuntimeDir(bases).folder;
}

std::filesystem::path RuntimeDir() {
    return ChooseRuntimeDir().folder;
}

std::filesystem::path SettleRuntimeDir() {
    const std::filesystem::path folder = RuntimeDir();
    if (folder.empty()) {
        return folder;
    }
    ::setenv(kRuntimeDirVariable, folder.c_str(), 1);
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (!IsSet(xdg) || xdg[0] != '/' || !IsPrivateFolder(xdg)) {
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    return folder;
}

} // namespace kurofel
