#include "platform/RuntimeDir.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedRuntimeDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kurofel {
namespace {

namespace fs = std::filesystem;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "(unset)";
}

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

// A folder that is not surely ours is passed over for the next place, down to none at all.
TEST(RuntimeDir, AFolderThatIsNotSurelyOursIsPassedOver) {
    test::ScopedRuntimeDir temp;
    const std::string uid = std::to_string(geteuid());
    const fs::path xdg = temp.Path() / "xdg";
    const fs::path folder = xdg / "kurofel";
    const fs::path elsewhere = temp.Path() / "elsewhere";
    RuntimeDirBases bases;
    bases.xdgRuntimeDir = xdg.c_str();
    bases.userRuntimeRoot = temp.Path() / "run-user";
    bases.tmp = temp.Path() / "tmp";
    const fs::path last = bases.tmp / ("kurofel-" + uid);
    fs::create_directories(xdg);
    fs::create_directories(bases.tmp);
    fs::create_directory(elsewhere);
    ::chmod(elsewhere.c_str(), 0700);

    fs::create_directory_symlink(elsewhere, folder);
    EXPECT_EQ(RuntimeDir(bases), last) << "a symbolic link";
    fs::remove(folder);

    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(RuntimeDir(bases), last) << "open to others";
    EXPECT_EQ(ModeOf(folder), 0755u) << "left as it was";

    ::chmod(folder.c_str(), 0700);
    if (geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        EXPECT_EQ(RuntimeDir(bases), last) << "another user's";
    }
    fs::remove(folder);

    std::ofstream(folder) << "x";
    EXPECT_EQ(RuntimeDir(bases), last) << "a file";
    fs::remove(folder);

    // The variable names a place below a regular file: nothing can be made there.
    const fs::path underFile = folder / "run";
    std::ofstream(folder) << "x";
    bases.xdgRuntimeDir = underFile.c_str();
    EXPECT_EQ(RuntimeDir(bases), last) << "under a file";

    fs::remove(last);
    std::ofstream(last) << "x";
    EXPECT_TRUE(RuntimeDir(bases).empty()) << "no place left";
}

// Once chosen, the folder is the process's and its children's, whatever XDG_RUNTIME_DIR
// says; Qt gets a runtime folder it accepts.
TEST(RuntimeDir, TheFolderChosenAtStartIsKeptAndGivenToQt) {
    test::ScopedRuntimeDir runtime;
    test::ScopedEnv chosen(kRuntimeDirVariable, nullptr);
    const fs::path expected = runtime.Path() / "kurofel";
    ASSERT_EQ(SettleRuntimeDir(), expected);
    EXPECT_EQ(Env(kRuntimeDirVariable), expected.string());
    EXPECT_EQ(Env("XDG_RUNTIME_DIR"), runtime.Path().string()) << "a valid one is kept";

    {
        test::ScopedEnv otherXdg("XDG_RUNTIME_DIR", "/nonexistent/run");
        EXPECT_EQ(RuntimeDir(), expected);
    }
    ::chmod(expected.c_str(), 0755);
    EXPECT_TRUE(RuntimeDir().empty()) << "a chosen folder that is no longer ours is not used";
    ::chmod(expected.c_str(), 0700);

    // An XDG_RUNTIME_DIR that Qt would refuse, or would have to make itself, is replaced
    // by the chosen folder.
    const fs::path file = runtime.Path() / "file";
    std::ofstream(file) << "x";
    for (const std::string& unusable :
         {(file / "run").string(), std::string("relative"), std::string("")}) {
        test::ScopedEnv chosenAgain(kRuntimeDirVariable, expected.string());
        test::ScopedEnv xdg("XDG_RUNTIME_DIR", unusable);
        EXPECT_EQ(SettleRuntimeDir(), expected) << unusable;
        EXPECT_EQ(Env("XDG_RUNTIME_DIR"), expected.string()) << unusable;
    }
}

} // namespace
} // namespace kurofel
