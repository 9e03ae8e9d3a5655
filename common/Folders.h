// The user's special folders (XDG) and the process's private temporary folder.
// Every folder name returned here is a native path ending with "/"; a folder that
// cannot be found gives the empty text, never "/".
#pragma once

#include <string>

namespace kurofel {

// The shell folders the programs ask for, with their XDG counterparts.
enum class SpecialFolder {
    Desktop,          // XDG_DESKTOP_DIR, else ~/Desktop
    DesktopDirectory, // the same folder: the desktop is a plain folder here
    Personal,         // XDG_DOCUMENTS_DIR, else the home folder
    AppData,          // XDG_CONFIG_HOME, else ~/.config
    DataHome,         // XDG_DATA_HOME, else ~/.local/share
    CacheHome,        // XDG_CACHE_HOME, else ~/.cache
};

std::string GetSpecialFolder(SpecialFolder folder);

// The desktop folder (SpecialFolder::DesktopDirectory).
std::string GetDesktopDir();

// A private folder (mode 0700) made with mkdtemp under $TMPDIR or /tmp on the first call
// and the same folder on every later call; the process removes it with its contents when
// it ends normally. Empty when it cannot be made.
std::string GetTempDir();

} // namespace kurofel
