#include "platform/RuntimeDir.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedRuntimeDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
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

// The folder of every start of the user: in the home, whatever the environment says of a
// runtime folder. A desktop without a login manager may name a private folder of its own in
// XDG_RUNTIME_DIR; a job that cron starts has none, nor is /run/user/<uid> there before the
// user logs in: all of them meet in one folder.
TEST(RuntimeDir, EveryStartOfTheUserMeetsInTheHomeWhateverItsEnvironment) {
    test::ScopedRuntimeDir temp;
    const fs::path home = temp.Path() / "home";
    fs::create_directory(home);
    const fs::path machine = temp.Path() / "machine";
    const fs::path userRuntime = machine / "run" / "user" / std::to_string(geteuid());
    fs::create_directories(userRuntime);
    ::chmod(userRuntime.c_str(), 0700);
    const fs::path desktopRuntime = temp.Path() / "desktop-runtime";
    fs::create_directory(desktopRuntime);
    ::chmod(desktopRuntime.c_str(), 0700);
    test::ScopedEnv chosen(kRuntimeDirVariable, nullptr);
    test::ScopedEnv homeVariable("HOME", home.string());
    test::ScopedEnv root(kSystemRootVariable, machine.string());

    const fs::path expected = HomeRuntimeDir(home);
    EXPECT_EQ(expected, home / ".local" / "state" / "kurofel" / "run");
    const std::optional<std::string> environments[] = {
        desktopRuntime.string(), // a desktop without a login manager
        std::nullopt,            // cron
        userRuntime.string(),    // a desktop whose login manager made /run/user/<uid>
        (temp.Path() / "gone").string(),
    };
    for (const std::optional<std::string>& xdg : environments) {
        test::ScopedEnv variable("XDG_RUNTIME_DIR", xdg);
        EXPECT_EQ(RuntimeDir(), expected) << xdg.value_or("(unset)");
        EXPECT_EQ(ModeOf(expected), 0700u);
    }
    EXPECT_TRUE(fs::is_empty(desktopRuntime));
    EXPECT_TRUE(fs::is_empty(userRuntime));
}

// The home folder's place is taken when it and every level on the way to it is surely ours,
// else /tmp/kurofel-<uid>. Every base is a temporary folder here, never the machine's own.
TEST(RuntimeDir, TakesTheHomeFolderWhenEveryLevelIsOursElseTmp) {
    test::ScopedRuntimeDir temp;
    const std::string uid = std::to_string(geteuid());
    const fs::path home = temp.Path() / "home";
    const fs::path state = home / ".local" / "state";
    const fs::path elsewhere = temp.Path() / "elsewhere";
    RuntimeDirBases bases;
    bases.tmp = temp.Path() / "tmp";
    fs::create_directories(bases.tmp);

    enum class Place { Home, Tmp };
    struct Case {
        const char* what;
        std::function<void()> make;
        fs::path home;
        Place expected;
    };
    const auto folder = [](const fs::path& path, mode_t mode) {
        return [path, mode] {
            fs::create_directories(path);
            ::chmod(path.c_str(), mode);
        };
    };
    const auto nothing = [] {};
    std::vector<Case> cases = {
        {"an empty home", nothing, home, Place::Home},
        {"levels open to the owner's readers", folder(state, 0755), home, Place::Home},
        {"the folder itself open to others", folder(HomeRuntimeDir(home), 0777), home, Place::Home},
        {"a level others may write to", folder(state, 0777), home, Place::Tmp},
        {"a level that is a link to a folder of ours",
         [&] {
             folder(elsewhere, 0700)();
             fs::create_directories(home / ".local");
             fs::create_directory_symlink(elsewhere, state);
         },
         home, Place::Tmp},
        {"no home", nothing, fs::path(), Place::Tmp},
        {"a home where nothing can be made", nothing, temp.Path() / "a-file" / "home", Place::Tmp},
    };
    if (geteuid() == 0) {
        // That user could move the folder away and put one of theirs in its place.
        cases.push_back({"a level that is a link into another user's folder",
                         [&] {
                             folder(elsewhere, 0755)();
                             ASSERT_EQ(::chown(elsewhere.c_str(), 65534, 65534), 0);
                             fs::create_directories(home / ".local");
                             fs::create_directory_symlink(elsewhere, state);
                         },
                         home, Place::Tmp});
        cases.push_back({"a level of another user",
                         [&] {
                             folder(home / ".local", 0755)();
                             ASSERT_EQ(::chown((home / ".local").c_str(), 65534, 65534), 0);
                         },
                         home, Place::Tmp});
        cases.push_back({"the folder itself another user's",
                         [&] {
                             folder(HomeRuntimeDir(home), 0700)();
                             ASSERT_EQ(::chown(HomeRuntimeDir(home).c_str(), 65534, 65534), 0);
                         },
                         home, Place::Tmp});
    }
    std::ofstream(temp.Path() / "a-file") << "x";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(home);
        fs::remove_all(elsewhere);
        fs::create_directory(home);
        c.make();
        bases.home = c.home;
        const fs::path expected =
            c.expected == Place::Home ? HomeRuntimeDir(home) : bases.tmp / ("kurofel-" + uid);
        EXPECT_EQ(RuntimeDir(bases), expected);
        EXPECT_EQ(ModeOf(expected), 0700u);
        EXPECT_FALSE(fs::exists(elsewhere / "kurofel")) << "nothing was made through a link";
    }
}

// With no place left, each place tried says what stands in its way.
TEST(RuntimeDir, WithoutAnyPlaceEachOneTriedSaysWhy) {
    test::ScopedRuntimeDir temp;
    RuntimeDirBases bases;
    bases.home = temp.Path() / "home";
    fs::create_directories(bases.home / ".local");
    fs::permissions(bases.home / ".local", fs::perms::all);
    bases.tmp = temp.Path() / "tmp";
    fs::create_directories(bases.tmp);
    const fs::path last = bases.tmp / ("kurofel-" + std::to_string(geteuid()));
    std::ofstream(last) << "x";

    const RuntimeDirChoice none = ChooseRuntimeDir(bases);
    EXPECT_TRUE(none.folder.empty());
    std::vector<std::pair<fs::path, PrivateFolderFault>> passedOver;
    for (const PrivateFolderResult& result : none.passedOver) {
        passedOver.emplace_back(result.where, result.fault);
    }
    const std::vector<std::pair<fs::path, PrivateFolderFault>> expected = {
        {bases.home / ".local", PrivateFolderFault::NotPrivate},
        {last, PrivateFolderFault::NotAFolder},
    };
    EXPECT_EQ(passedOver, expected);
}

// Once chosen, the folder is the process's and its children's, whatever the environment says
// later, as long as it and the levels on the way to it stay private; Qt gets a runtime folder
// it accepts.
TEST(RuntimeDir, TheFolderChosenAtStartIsKeptAndGivenToQt) {
    test::ScopedRuntimeDir runtime;
    const fs::path home = runtime.Path() / "home";
    fs::create_directory(home);
    test::ScopedEnv homeVariable("HOME", home.string());
    test::ScopedEnv chosen(kRuntimeDirVariable, nullptr);
    const fs::path expected = HomeRuntimeDir(home);
    ASSERT_EQ(SettleRuntimeDir(), expected);
    EXPECT_EQ(Env(kRuntimeDirVariable), expected.string());
    EXPECT_EQ(Env("XDG_RUNTIME_DIR"), runtime.Path().string()) << "a valid one is kept";

    {
        test::ScopedEnv otherHome("HOME", (runtime.Path() / "other").string());
        EXPECT_EQ(RuntimeDir(), expected);
    }
    for (const fs::path& level : {expected, home / ".local" / "state"}) {
        const fs::perms before = fs::status(level).permissions();
        fs::permissions(level, fs::perms::all);
        EXPECT_TRUE(RuntimeDir().empty()) << level << " is no longer closed to others";
        fs::permissions(level, before);
    }
    EXPECT_EQ(RuntimeDir(), expected);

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
