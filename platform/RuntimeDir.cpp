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

// The folder `name` made private inside `parent`, a private folder of ours already: inside a
// folder that others may enter, they could have made `name` before us.
PrivateFolderResult MakeInsidePrivate(const std::filesystem::path& parent,
                                      const std::string& name) {
    const PrivateFolderResult checked = CheckPrivateFolder(parent);
    return checked.Ok() ? MakePrivateFolder(parent / name) : checked;
}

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
    bases.xdgRuntimeDir = std::getenv("XDG_RUNTIME_DIR");
    const char* home = std::getenv("HOME");
    bases.home = IsSet(home) && home[0] == '/' ? std::filesystem::path(home) : AccountHome();
    if (const char* root = std::getenv(kSystemRootVariable); IsSet(root) && root[0] == '/') {
        bases.userRuntimeRoot = std::filesystem::path(root) / "run" / "user";
        bases.tmp = std::filesystem::path(root) / "tmp";
    }
    return bases;
}

std::filesystem::path HomeRuntimeDir(const std::filesystem::path& home) {
    // Under the home folder itself, not XDG_STATE_HOME: a job that cron starts is not told
    // the desktop's variables, and must meet the desktop's instance all the same.
    return home / ".local" / "state" / "kurofel" / "run";
}

RuntimeDirChoice ChooseRuntimeDir(const RuntimeDirBases& bases) {
    RuntimeDirChoice choice;
    const auto take = [&choice](const PrivateFolderResult& result,
                                const std::filesystem::path& folder) {
        if (result.Ok()) {
            choice.folder = folder;
            return true;
        }
        choice.passedOver.push_back(result);
        return false;
    };
    const std::string uid = std::to_string(::geteuid());
    if (bases.xdgRuntimeDir != nullptr && bases.xdgRuntimeDir[0] == '/') {
        const std::filesystem::path xdg(bases.xdgRuntimeDir);
        if (take(MakeInsidePrivate(xdg, "kurofel"), xdg / "kurofel")) {
            return choice;
        }
    }
    // Only the folder the login manager made for this user, so that a job without
    // XDG_RUNTIME_DIR, or with a stale one, meets the desktop's instance in the same folder.
    const std::filesystem::path userRuntime = bases.userRuntimeRoot / uid;
    if (take(MakeInsidePrivate(userRuntime, "kurofel"), userRuntime / "kurofel")) {
        return choice;
    }
    if (!bases.home.empty() &&
        take(MakePrivateFolder(HomeRuntimeDir(bases.home)), HomeRuntimeDir(bases.home))) {
        return choice;
    }
    const std::string last = "kurofel-" + uid;
    take(MakeInsideShared(bases.tmp, last), bases.tmp / last);
    return choice;
}

RuntimeDirChoice ChooseRuntimeDir() {
    if (const char* chosen = std::getenv(kRuntimeDirVariable); IsSet(chosen)) {
        const std::filesystem::path folder(chosen);
        RuntimeDirChoice choice;
        PrivateFolderResult check =
            folder.is_absolute() ? CheckPrivateFolder(folder)
                                 : PrivateFolderResult{PrivateFolderFault::NotAFolder, folder, 0};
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
