#include "platform/RuntimeDir.h"

#include "tests/support/ScopedRuntimeDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kurofel {
namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST(RuntimeDir, IsMadePrivateInsideTheUsersRuntimeFolder) {
    test::ScopedRuntimeDir runtime;
    const fs::path expected = runtime.Path() / "kurofel";
    EXPECT_EQ(RuntimeDir(), expected);
    EXPECT_EQ(ModeOf(expected), 0700u);
    // Found again as it is.
    EXPECT_EQ(RuntimeDir(), expected);
}

// Without an absolute XDG_RUNTIME_DIR (as in a job that cron starts) the user's folder under
// /run/user is taken when the login manager made it, before a folder in /tmp. Both bases are
// temporary folders here, never the machine's own.
TEST(RuntimeDir, FallsBackToTheUsersRunFolderBeforeTmp) {
    test::ScopedRuntimeDir temp;
    const std::string uid = std::to_string(geteuid());
    const fs::path xdg = temp.Path() / "xdg";
    const fs::path root = temp.Path() / "run-user";
    const fs::path userRuntime = root / uid;
    RuntimeDirBases bases;
    bases.userRuntimeRoot = root;
    bases.tmp = temp.Path() / "tmp";
    fs::create_directories(xdg);
    fs::create_directories(bases.tmp);

    enum class Place { Xdg, UserRuntime, Tmp };
    struct Case {
        const char* what;
        const char* xdgRuntimeDir;
        std::function<void()> makeUserRuntime;
        Place expected;
    };
    const auto folder = [&](mode_t mode) {
        return [&, mode] {
            fs::create_directory(userRuntime);
            ::chmod(userRuntime.c_str(), mode);
        };
    };
    const Case cases[] = {
        {"absolute variable first", xdg.c_str(), folder(0700), Place::Xdg},
        {"unset variable", nullptr, folder(0700), Place::UserRuntime},
        {"relative variable", "relative/run", folder(0700), Place::UserRuntime},
        {"empty variable", "", folder(0700), Place::UserRuntime},
        {"no user folder", nullptr, [] {}, Place::Tmp},
        {"open to others", nullptr, folder(0755), Place::Tmp},
        {"not even ours to write", nullptr, folder(0500), Place::Tmp},
        {"a link to a private folder", nullptr,
         [&] {
             fs::create_directory(temp.Path() / "elsewhere");
             ::chmod((temp.Path() / "elsewhere").c_str(), 0700);
             fs::create_directory_symlink(temp.Path() / "elsewhere", userRuntime);
         },
         Place::Tmp},
        {"a file", nullptr, [&] { std::ofstream(userRuntime) << "x"; }, Place::Tmp},
    };
    for (const Case& c : cases) {
        fs::remove_all(root);
        fs::remove_all(temp.Path() / "elsewhere");
        fs::create_directories(root);
        c.makeUserRuntime();
        bases.xdgRuntimeDir = c.xdgRuntimeDir;
        const fs::path expected = c.expected == Place::Xdg ? xdg / "kurofel"
                                  : c.expected == Place::UserRuntime
                                      ? userRuntime / "kurofel"
                                      : bases.tmp / ("kurofel-" + uid);
        EXPECT_EQ(RuntimeDir(bases), expected) << c.what;
        EXPECT_EQ(ModeOf(expected), 0700u) << c.what;
    }

    if (geteuid() == 0) {
        fs::remove_all(root);
        fs::create_directories(userRuntime);
        ::chmod(userRuntime.c_str(), 0700);
        ASSERT_EQ(::chown(userRuntime.c_str(), 65534, 65534), 0);
        bases.xdgRuntimeDir = nullptr;
        EXPECT_EQ(RuntimeDir(bases), bases.tmp / ("kurofel-" + uid)) << "another user's";
    }
}

TEST(RuntimeDir, AFolderThatIsNotSurelyOursIsRefused) {
    test::ScopedRuntimeDir runtime;
    const fs::path folder = runtime.Path() / "kurofel";
    const fs::path elsewhere = runtime.Path() / "elsewhere";
    fs::create_directory(elsewhere);
    ::chmod(elsewhere.c_str(), 0700);

    fs::create_directory_symlink(elsewhere, folder);
    EXPECT_TRUE(RuntimeDir().empty()) << "a symbolic link";
    fs::remove(folder);

    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    EXPECT_TRUE(RuntimeDir().empty()) << "open to others";
    EXPECT_EQ(ModeOf(folder), 0755u) << "left as it was";

    ::chmod(folder.c_str(), 0700);
    if (geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        EXPECT_TRUE(RuntimeDir().empty()) << "another user's";
    }
    fs::remove(folder);

    std::ofstream(folder) << "x";
    EXPECT_TRUE(RuntimeDir().empty()) << "a file";
}

} // namespace
} // namespace kurofel
