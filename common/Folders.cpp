/*
 * Finds the user's folders from the XDG variables, user-dirs.dirs and the home folder, and keeps
 * the process's temporary folder. HomeFolder, XdgHome and UserDir return empty when nothing
 * absolute is found, and WithSlash passes that empty text through. The temporary folder's path and
 * owning process sit in tempFolder under its mutex, and GetTempDir registers RemoveTempFolder with
 * atexit once.
 */
#include "common/Folders.h"

#include "common/FileUtils.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kurofel {

namespace {

// user-dirs.dirs is a few lines; anything longer is not one.
constexpr std::size_t kUserDirsLimit = 64 * 1024;

std::string WithSlash(std::string folder) {
    // An empty or relative name gives empty; otherwise a slash is added only when one is missing.
    if (folder.empty() || folder.front() != '/') {
        return {};
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// An absolute path from the environment; relative values are invalid per XDG.
std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::string HomeFolder() {
    if (auto home = AbsoluteEnv("HOME"); !home.empty()) {
        return home;
    }
    // HOME is used when it is absolute; otherwise the password database is asked. If sysconf
    // reports no limit, a 16384-byte buffer is used.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return {};
}

// An XDG base folder: the variable when it holds an absolute path, else its place in home.
std::string XdgHome(const char* variable, const char* belowHome) {
    if (auto folder = AbsoluteEnv(variable); !folder.empty()) {
        return folder;
    }
    const auto home = HomeFolder();
    return home.empty() ? std::string() : home + belowHome;
}

std::string ConfigHome() {
    return XdgHome("XDG_CONFIG_HOME", "/.config");
}

// The value of `key` in $XDG_CONFIG_HOME/user-dirs.dirs, a line such as
// XDG_DESKTOP_DIR="$HOME/Desktop"; only "$HOME/..." and absolute values count.
std::string UserDir(std::string_view key) {
    const auto config = ConfigHome();
    if (config.empty()) {
        return {};
    }
    std::ifstream in(config + "/user-dirs.dirs", std::ios::binary);
    if (!in) {
        return {};
    }
    // At most kUserDirsLimit bytes are read; a longer file is parsed only up to that point.
    std::string text(kUserDirsLimit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));

    std::string result;
    std::size_t from = 0;
    while (from < text.size()) {
        auto end = text.find('\n', from);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string_view line(text.data() + from, end - from);
        from = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        // The key must be followed directly by =", so a longer key that shares its prefix, or a
        // line with a blank around =, does not match.
        if (!line.starts_with(key) || line.substr(key.size(), 2) != "=\"") {
            continue;
        }
        line.remove_prefix(key.size() + 2);
        std::string value;
        bool closed = false;
        // A backslash takes the next character literally. A value without its closing quote makes
        // the line count for nothing.
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value += line[i];
            }
        }
        if (!closed) {
            continue;
        }
        // For $HOME/Desktop with home /home/u, the result is /home/u/Desktop, because substr(5)
        // drops the five characters of $HOME. Relative values leave any earlier result in place.
        if (value == "$HOME" || value.starts_with("$HOME/")) {
            const auto home = HomeFolder();
            result = home.empty() ? std::string() : home + value.substr(5);
        } else if (value.starts_with("/")) {
            result = value;
        }
        // A later line for the same key wins, as when the shell reads the file.
    }
    return result;
}

std::string UserDirOr(std::string_view key, std::string_view belowHome) {
    if (auto folder = UserDir(key); !folder.empty()) {
        return folder;
    }
    const auto home = HomeFolder();
    return home.empty() ? std::string() : home + std::string(belowHome);
}

struct TempFolder {
    std::mutex mutex;
    std::string path;
    // owner is the process that made path. A forked child has a different pid, so GetTempDir makes
    // the child its own folder, and RemoveTempFolder leaves the parent's folder alone.
    pid_t owner = 0;
    bool cleanupRegistered = false;
};

TempFolder tempFolder;

void RemoveTempFolder() {
    std::lock_guard lock(tempFolder.mutex);
    // A forked child ends through exit() too; the folder belongs to the process that
    // made it.
    if (!tempFolder.path.empty() && tempFolder.owner == getpid()) {
        DeleteDirTree(tempFolder.path);
        tempFolder.path.clear();
    }
}

std::string TempBase() {
    auto base = AbsoluteEnv("TMPDIR");
    struct stat info {};
    // TMPDIR counts only when it is absolute and names an existing folder.
    if (base.empty() || stat(base.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        base = "/tmp";
    }
    return base;
}

} // namespace

std::string GetSpecialFolder(SpecialFolder folder) {
    switch (folder) {
    case SpecialFolder::Desktop:
    case SpecialFolder::DesktopDirectory:
        return WithSlash(UserDirOr("XDG_DESKTOP_DIR", "/Desktop"));
    case SpecialFolder::Personal:
        return WithSlash(UserDirOr("XDG_DOCUMENTS_DIR", ""));
    case SpecialFolder::AppData:
        return WithSlash(ConfigHome());
    case SpecialFolder::DataHome:
        return WithSlash(XdgHome("XDG_DATA_HOME", "/.local/share"));
    case SpecialFolder::CacheHome:
        return WithSlash(XdgHome("XDG_CACHE_HOME", "/.cache"));
    }
    return {};
}

std::string GetDesktopDir() {
    return GetSpecialFolder(SpecialFolder::DesktopDirectory);
}

std::string GetTempDir() {
    std::lock_guard lock(tempFolder.mutex);
    if (!tempFolder.path.empty() && tempFolder.owner == getpid()) {
        return tempFolder.path;
    }
    std::string pattern = TempBase();
    if (pattern.back() != '/') {
        pattern += '/';
    }
    pattern += "kurofel-XXXXXX";
    // mkdtemp fills in the X's and creates the folder. On failure nothing is stored, so a later
    // call tries again.
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    tempFolder.path = pattern + "/";
    tempFolder.owner = getpid();
    if (!tempFolder.cleanupRegistered) {
        tempFolder.cleanupRegistered = std::atexit(RemoveTempFolder) == 0;
    }
    return tempFolder.path;
}

} // namespace kurofel
