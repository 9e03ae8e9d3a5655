/*
 * Tests MakePrivateFolder and CheckPrivateFolder, and their Below forms, which take a base folder
 * as it is and apply the rules to each level under it. Make creates missing levels as 0700
 * whatever the umask is, and narrows an existing folder of ours to 0700. Check only reports and
 * changes nothing. Both return a PrivateFolderResult whose fault says why a path was refused and
 * whose where names the first level refused. Links, non-folders, other users' levels and levels
 * that others may write to are refused and left alone. Cases that need a second owner are run only
 * as root.
 */
#include "platform/PrivateFolder.h"

#include "tests/support/ScopedRuntimeDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kurofel {
namespace {

namespace fs = std::filesystem;

// lstat reports a link's own mode rather than its target's.
mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Restores the umask of the process when it ends.
class ScopedUmask {
public:
    // umask returns the mask it replaces, and that mask is kept for the destructor.
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

class PrivateFolder : public ::testing::Test {
protected:
    test::ScopedRuntimeDir temp_;
    // temp_ is declared first, so it already exists when base_ is initialized from it.
    const fs::path base_ = temp_.Path();
};

TEST_F(PrivateFolder, EveryMissingLevelIsMadeForTheOwnerAloneWhateverTheUmask) {
    const fs::path folder = base_ / "a" / "b" / "c";
    {
        // A umask that would leave the owner unable to enter what it made.
        ScopedUmask mask(0277);
        // Inside the block, so the umask is restored before the modes are read.
        ASSERT_TRUE(MakePrivateFolder(folder).Ok());
    }
    for (const fs::path& level : {base_ / "a", base_ / "a" / "b", folder}) {
        // Under 0277 a plain mkdir with 0777 would give 0500; every level must still be exactly
        // 0700.
        EXPECT_EQ(ModeOf(level), 0700u) << level;
    }
    EXPECT_TRUE(CheckPrivateFolder(folder).Ok());
    // An existing folder that already meets the rules is accepted again.
    EXPECT_TRUE(MakePrivateFolder(folder).Ok()) << "found again as it is";
}

TEST_F(PrivateFolder, AFolderOfOursOpenToOthersIsNarrowedOnlyWhenMade) {
    const fs::path folder = base_ / "open";
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0777);
    const PrivateFolderResult checked = CheckPrivateFolder(folder);
    // Check reports the open folder itself as where, and leaves its 0777 as it is.
    EXPECT_EQ(checked.fault, PrivateFolderFault::NotPrivate);
    EXPECT_EQ(checked.where, folder);
    EXPECT_EQ(ModeOf(folder), 0777u) << "a check changes nothing";

    EXPECT_TRUE(MakePrivateFolder(folder).Ok());
    // Make narrows a folder of ours that was open to others down to 0700.
    EXPECT_EQ(ModeOf(folder), 0700u);
}

// What is not surely ours is refused and left as it is, and the result names it.
TEST_F(PrivateFolder, WhatIsNotARealFolderOfOursIsRefusedAndLeftAlone) {
    const fs::path target = base_ / "target";
    fs::create_directory(target);
    ::chmod(target.c_str(), 0755);
    const fs::path link = base_ / "link";
    fs::create_directory_symlink(target, link);
    const fs::path file = base_ / "file";
    std::ofstream(file) << "x";

    struct Case {
        const char* what;
        fs::path folder;
        PrivateFolderFault fault;
        fs::path where;
    };
    // For a path below a file, where names the file, the first level that fails.
    std::vector<Case> cases = {
        {"a link to a folder", link, PrivateFolderFault::Link, link},
        {"a file", file, PrivateFolderFault::NotAFolder, file},
        {"below a file", file / "sub", PrivateFolderFault::NotAFolder, file},
    };
    if (geteuid() == 0) {
        const fs::path others = base_ / "others";
        fs::create_directory(others);
        ::chmod(others.c_str(), 0755);
        // As root, the folder can be handed to uid and gid 65534, which are not the test's own.
        ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
        cases.push_back({"another user's", others, PrivateFolderFault::NotOurs, others});
    }
    for (const Case& c : cases) {
        const PrivateFolderResult made = MakePrivateFolder(c.folder);
        EXPECT_EQ(made.fault, c.fault) << c.what;
        EXPECT_EQ(made.where, c.where) << c.what;
        // Check refuses every one of these cases as well.
        EXPECT_EQ(CheckPrivateFolder(c.folder).Ok(), false) << c.what;
    }
    EXPECT_EQ(ModeOf(target), 0755u) << "the link's target is not narrowed";
    if (geteuid() == 0) {
        EXPECT_EQ(ModeOf(base_ / "others"), 0755u);
    }
}

// Below a folder taken as it is (the home), every level on the way is held to the rule: a
// level that whoever else may change, or that leads elsewhere, is refused and left as it is,
// so that nobody else can move the folder away.
TEST_F(PrivateFolder, EveryLevelBelowTheBaseIsOursAndClosedToOthers) {
    const fs::path home = base_ / "home";
    // Three levels are made below the home, which is itself taken as it is.
    const fs::path inside = "state/app/run";
    const fs::path state = home / "state";
    const fs::path elsewhere = base_ / "elsewhere";
    struct Case {
        const char* what;
        std::function<void()> make;
        PrivateFolderFault fault;
        fs::path where;
    };
    // Returns a maker rather than acting, so each case builds its state after the home is reset.
    const auto folder = [](const fs::path& path, mode_t mode) {
        return [path, mode] {
            fs::create_directories(path);
            ::chmod(path.c_str(), mode);
        };
    };
    // Others may read a level (0755) but not write to it (0777); even a link to a folder of ours
    // is refused.
    std::vector<Case> cases = {
        {"nothing there yet", [] {}, PrivateFolderFault::None, {}},
        {"a level open to its owner's readers", folder(state, 0755), PrivateFolderFault::None, {}},
        {"a level others may write to", folder(state, 0777), PrivateFolderFault::NotPrivate, state},
        {"a level that is a link to a folder of ours",
         [&] {
             folder(elsewhere, 0700)();
             fs::create_directory_symlink(elsewhere, state);
         },
         PrivateFolderFault::Link, state},
        {"a level that is a file", [&] { std::ofstream(state) << "x"; },
         PrivateFolderFault::NotAFolder, state},
    };
    if (geteuid() == 0) {
        cases.push_back({"a link into another user's folder",
                         [&] {
                             folder(elsewhere, 0755)();
                             ASSERT_EQ(::chown(elsewhere.c_str(), 65534, 65534), 0);
                             fs::create_directory_symlink(elsewhere, state);
                         },
                         PrivateFolderFault::Link, state});
        cases.push_back({"a level of another user",
                         [&] {
                             folder(state, 0755)();
                             ASSERT_EQ(::chown(state.c_str(), 65534, 65534), 0);
                         },
                         PrivateFolderFault::NotOurs, state});
        cases.push_back({"a level another group may write to",
                         [&] {
                             // Group-writable and owned by root, with group 65534, so a group
                             // other than ours could change it.
                             folder(state, 0775)();
                             ASSERT_EQ(::chown(state.c_str(), 0, 65534), 0);
                         },
                         PrivateFolderFault::NotPrivate, state});
    }
    // Where every user has a group of their own, folders are made writable for it.
    const passwd* user = ::getpwuid(geteuid());
    const group* own = ::getgrgid(getegid());
    // Detects a group of the user's own: it has the user's name and has no members, or only the
    // user. There, 0775 on a level is accepted.
    if (user != nullptr && own != nullptr && std::string(user->pw_name) == own->gr_name &&
        (own->gr_mem[0] == nullptr ||
         (std::string(own->gr_mem[0]) == user->pw_name && own->gr_mem[1] == nullptr))) {
        cases.push_back({"a level only the user's own group may write to",
                         folder(state, 0775),
                         PrivateFolderFault::None,
                         {}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty home and no elsewhere folder.
        fs::remove_all(home);
        fs::remove_all(elsewhere);
        fs::create_directory(home);
        c.make();
        const PrivateFolderResult made = MakePrivateFolderBelow(home, inside);
        EXPECT_EQ(made.fault, c.fault);
        EXPECT_EQ(made.where, c.where);
        const PrivateFolderResult checked = CheckPrivateFolderBelow(home, inside);
        // Check must reach the same fault and place as Make did.
        EXPECT_EQ(checked.fault, c.fault);
        EXPECT_EQ(checked.where, c.where);
        if (made.Ok()) {
            EXPECT_EQ(ModeOf(home / inside), 0700u);
            // Only the levels Make created are checked for 0700; state may keep the mode a case
            // gave it.
            EXPECT_EQ(ModeOf(home / "state" / "app"), 0700u);
        }
        // No level may have been created through a link.
        EXPECT_FALSE(fs::exists(elsewhere / "app")) << "nothing was made through the link";
    }
    ASSERT_TRUE(MakePrivateFolderBelow(home, inside).Ok());
    ::chmod((home / inside).c_str(), 0750);
    // 0750 gives others no write access, yet the folder itself must be exactly owner-only, unlike
    // the levels on the way to it.
    EXPECT_EQ(CheckPrivateFolderBelow(home, inside).fault, PrivateFolderFault::NotPrivate)
        << "a check changes nothing";
    // Make narrows the folder itself back to 0700.
    EXPECT_TRUE(MakePrivateFolderBelow(home, inside).Ok());
    EXPECT_EQ(ModeOf(home / inside), 0700u) << "the folder itself is narrowed";
}

} // namespace
} // namespace kurofel
