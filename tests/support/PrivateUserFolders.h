// The user's own folders kept out of a test program: for the life of the object, HOME, the XDG
// folders (and with them the desktop and document folders that user-dirs.dirs names), the
// runtime folder, the machine-wide places of runtime folders and the program folder setting
// point at a fresh temporary folder or are unset, and the session bus, systemctl and crontab are
// out of reach. A test program makes one first thing in main, before anything can look at the
// environment, so that no test, and no child program a test starts, reads or writes the user's
// files, schedule or password store.
#pragma once

#include <filesystem>
#include <sys/types.h>

namespace kurofel::test {

class PrivateUserFolders {
public:
    PrivateUserFolders();
    // Removes the folder; a forked child that leaves through here keeps it for its parent.
    ~PrivateUserFolders();
    PrivateUserFolders(const PrivateUserFolders&) = delete;
    PrivateUserFolders& operator=(const PrivateUserFolders&) = delete;

    // The temporary folder; HOME names it.
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    pid_t owner_;
};

} // namespace kurofel::test
