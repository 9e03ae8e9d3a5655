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
#include <utility>
#include <vector>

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

// Without a private XDG_RUNTIME_DIR (as in a job that cron starts) the user's folder under
// /run/user is taken when the login manager made it, then a folder in the home, then one in
// /tmp. Every base is a temporary folder here, never the machine's own.
TEST(RuntimeDir, FallsBackToTheUsersRunFolderThenTheHomeThenTmp) {
    test::ScopedRuntimeDir temp;
    const std::string uid = std::to_string(geteuid());
    const fs::path xdg = temp.Path() / "xdg";
    const fs::path root = temp.Path() / "run-user";
    const fs::path userRuntime = root / uid;
    const fs::path home = temp.Path() / "home";
    RuntimeDirBases bases;
    bases.userRuntimeRoot = root;
    bases.tmp = temp.Path() / "tmp";
    fs::create_directories(bases.tmp);

    enum class Place { Xdg, UserRuntime, Home, Tmp };
    struct Case {
        const char* what;
        const char* xdgRuntimeDir;
        std::function<void()> makeXdg;
        std::function<void()> makeUserRuntime;
        fs::path home;
        Place expected;
    };
    const auto privateFolder = [](const fs::path& folder, mode_t mode) {
        return [folder, mode] {
            fs::create_directory(folder);
            ::chmod(folder.c_str(), mode);
        };
    };
    const auto xdgFolder = [&](mode_t mode) { return privateFolder(xdg, mode); };
    const auto userFolder = [&](mode_t mode) { return privateFolder(userRuntime, mode); };
    const auto nothing = [] {};
    std::vector<Case> cases = {
        {"absolute variable first", xdg.c_str(), xdgFolder(0700), userFolder(0700), home,
         Place::Xdg},
        {"unset variable", nullptr, nothing, userFolder(0700), home, Place::UserRuntime},
        {"relative variable", "relative/run", nothing, userFolder(0700), home, Place::UserRuntime},
        {"empty variable", "", nothing, userFolder(0700), home, Place::UserRuntime},
        {"the variable's folder open to others", xdg.c_str(), xdgFolder(0755), userFolder(0700),
         home, Place::UserRuntime},
        {"the variable's folder missing", xdg.c_str(), nothing, userFolder(0700), home,
         Place::UserRuntime},
        // Anyone may make "kurofel" there before us.
        {"the variable names the shared /tmp", "/tmp", nothing, userFolder(0700), home,
         Place::UserRuntime},
        {"no user folder", nullptr, nothing, nothing, home, Place::Home},
        {"open to others", nullptr, nothing, userFolder(0755), home, Place::Home},
        {"not even ours to write", nullptr, nothing, userFolder(0500), home, Place::Home},
        {"a link to a private folder", nullptr, nothing,
         [&] {
             fs::create_directory(temp.Path() / "elsewhere");
             ::chmod((temp.Path() / "elsewhere").c_str(), 0700);
             fs::create_directory_symlink(temp.Path() / "elsewhere", userRuntime);
         },
         home, Place::Home},
        {"a file", nullptr, nothing, [&] { std::ofstream(userRuntime) << "x"; }, home, Place::Home},
        {"no home", nullptr, nothing, nothing, fs::path(), Place::Tmp},
        {"a home where nothing can be made", nullptr, nothing, nothing,
         temp.Path() / "a-file" / "home", Place::Tmp},
    };
    if (geteuid() == 0) {
        cases.push_back({"the variable's folder another user's", xdg.c_str(),
                         [&] {
                             xdgFolder(0777)();
                             ASSERT_EQ(::chown(xdg.c_str(), 65534, 65534), 0);
                         },
                         userFolder(0700), home, Place::UserRuntime});
        cases.push_back({"another user's", nullptr, nothing,
                         [&] {
                             userFolder(0700)();
                             ASSERT_EQ(::chown(userRuntime.c_str(), 65534, 65534), 0);
                         },
                         home, Place::Home});
    }
    std::ofstream(temp.Path() / "a-file") << "x";
    for (const Case& c : cases) {
        fs::remove_all(root);
        fs::remove_all(xdg);
        fs::remove_all(home);
        fs::remove_all(temp.Path() / "elsewhere");
        fs::create_directories(root);
        c.makeXdg();
        c.makeUserRuntime();
        bases.xdgRuntimeDir = c.xdgRuntimeDir;
        bases.home = c.home;
        const fs::path expected = c.expected == Place::Xdg           ? xdg / "kurofel"
                                  : c.expected == Place::UserRuntime ? userRuntime / "kurofel"
                                  : c.expected == Place::Home        ? HomeRuntimeDir(home)
                                                              : bases.tmp / ("kurofel-" + uid);
        EXPECT_EQ(RuntimeDir(bases), expected) << c.what;
        EXPECT_EQ(ModeOf(expected), 0700u) << c.what;
    }
}

// A folder that is not surely ours is passed over for the next place, down to none at all;
// one of ours that others may use is narrowed, as every private folder is.
TEST(RuntimeDir, AFolderThatIsNotSurelyOursIsPassedOver) {
    test::ScopedRuntimeDir temp;
    const std::string uid = std::to_string(geteuid());
    const fs::path xdg = temp.Path() / "xdg";
    const fs::path folder = xdg / "kurofel";
    const fs::path elsewhere = temp.Path() / "elsewhere";
    RuntimeDirBases bases;
    bases.xdgRuntimeDir = xdg.c_str();
    bases.userRuntimeRoot = temp.Path() / "run-user";
    // No home folder can hold one: the runs go on to /tmp.
    bases.home = temp.Path() / "no-home";
    std::ofstream(bases.home) << "x";
    bases.tmp = temp.Path() / "tmp";
    const fs::path last = bases.tmp / ("kurofel-" + uid);
    fs::create_directories(xdg);
    ::chmod(xdg.c_str(), 0700);
    fs::create_directories(bases.tmp);
    fs::create_directory(elsewhere);
    ::chmod(elsewhere.c_str(), 0700);

    fs::create_directory_symlink(elsewhere, folder);
    EXPECT_EQ(RuntimeDir(bases), last) << "a symbolic link";
    fs::remove(folder);

    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(RuntimeDir(bases), folder) << "ours, open to others";
    EXPECT_EQ(ModeOf(folder), 0700u) << "narrowed";

    if (geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        ::chmod(folder.c_str(), 0755);
        EXPECT_EQ(RuntimeDir(bases), last) << "another user's";
        EXPECT_EQ(ModeOf(folder), 0755u) << "another user's is left as it was";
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

    // Nothing left: each place tried says what stands in its way.
    fs::remove(last);
    std::ofstream(last) << "x";
    const RuntimeDirChoice none = ChooseRuntimeDir(bases);
    EXPECT_TRUE(none.folder.empty()) << "no place left";
    std::vector<std::pair<fs::path, PrivateFolderFault>> passedOver;
    for (const PrivateFolderResult& result : none.passedOver) {
        passedOver.emplace_back(result.where, result.fault);
    }
    const std::vector<std::pair<fs::path, PrivateFolderFault>> expected = {
        {underFile, PrivateFolderFault::CannotOpen},
        {bases.userRuntimeRoot / uid, PrivateFolderFault::CannotOpen},
        {bases.home, PrivateFolderFault::NotAFolder},
        {last, PrivateFolderFault::NotAFolder},
    };
    EXPECT_EQ(passedOver, expected);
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

// No runtime folder at all, as on a machine without a login manager: the folder in the home
// is chosen from the environment's bases, and Qt is given that one.
TEST(RuntimeDir, WithoutARuntimeFolderTheHomeOneIsChosenAndGivenToQt) {
    test::ScopedRuntimeDir temp;
    const fs::path home = temp.Path() / "home";
    fs::create_directory(home);
    test::ScopedEnv chosen(kRuntimeDirVariable, nullptr);
    test::ScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
    test::ScopedEnv homeVariable("HOME", home.string());
    test::ScopedEnv root(kSystemRootVariable, (temp.Path() / "machine").string());
    // Another user's folder, or one open to all, in the shared /tmp changes nothing.
    const fs::path taken =
        temp.Path() / "machine" / "tmp" / ("kurofel-" + std::to_string(geteuid()));
    fs::create_directories(taken);
    fs::permissions(taken, fs::perms::all);

    const fs::path expected = HomeRuntimeDir(home);
    EXPECT_EQ(expected, home / ".local" / "state" / "kurofel" / "run");
    ASSERT_EQ(SettleRuntimeDir(), expected);
    EXPECT_EQ(ModeOf(expected), 0700u);
    EXPECT_EQ(Env(kRuntimeDirVariable), expected.string());
    EXPECT_EQ(Env("XDG_RUNTIME_DIR"), expected.string());
}

} // namespace
} // namespace kurofel
