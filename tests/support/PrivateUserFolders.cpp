#include "tests/support/PrivateUserFolders.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kurofel::test {

namespace {

void Set(const char* name, const std::filesystem::path& value) {
    ::setenv(name, value.c_str(), 1);
}

} // namespace

PrivateUserFolders::PrivateUserFolders() : owner_(::getpid()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kurofel-user-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary home folder");
    }
    path_ = pattern;
    // Where the session's login manager would make it: private to the user.
    const auto runtime = path_ / "runtime";
    if (::mkdir(runtime.c_str(), 0700) != 0) {
        throw std::runtime_error("cannot create a temporary runtime folder");
    }

    Set("HOME", path_);
    Set("XDG_CONFIG_HOME", path_ / ".config");
    Set("XDG_DATA_HOME", path_ / ".local/share");
    Set("XDG_CACHE_HOME", path_ / ".cache");
    Set("XDG_STATE_HOME", path_ / ".local/state");
    Set("XDG_RUNTIME_DIR", runtime);
    // The machine's own /run/user and /tmp hold the runtime folders of real instances; a child
    // started without XDG_RUNTIME_DIR looks below this folder instead, where neither is made.
    Set("KUROFEL_SYSTEM_ROOT", path_ / "system");
    // Without KUROFEL_HOME the program folder is the test program's own, in the build tree; a
    // value from the user's shell would name their books.
    ::unsetenv("KUROFEL_HOME");
    // The password store, the systemd timer and the crontab are the user's too: a test that
    // needs one brings its own.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    Set("KUROFEL_SYSTEMCTL", path_ / "no-systemctl");
    Set("KUROFEL_CRONTAB", path_ / "no-crontab");
}

PrivateUserFolders::~PrivateUserFolders() {
    if (::getpid() != owner_) {
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace kurofel::test
