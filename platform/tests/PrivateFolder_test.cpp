#include "platform/PrivateFolder.h"

#include "tests/support/ScopedRuntimeDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kurofel {
namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Restores the umask of the process when it ends.
class ScopedUmask {
public:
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
    const fs::path base_ = temp_.Path();
};

TEST_F(PrivateFolder, EveryMissingLevelIsMadeForTheOwnerAloneWhateverTheUmask) {
    const fs::path folder = base_ / "a" / "b" / "c";
    {
        // A umask that would leave the owner unable to enter what it made.
        ScopedUmask mask(0277);
        ASSERT_TRUE(MakePrivateFolder(folder).Ok());
    }
    for (const fs::path& level : {base_ / "a", base_ / "a" / "b", folder}) {
        EXPECT_EQ(ModeOf(level), 0700u) << level;
    }
    EXPECT_TRUE(CheckPrivateFolder(folder).Ok());
    EXPECT_TRUE(MakePrivateFolder(folder).Ok()) << "found again as it is";
}

TEST_F(PrivateFolder, AFolderOfOursOpenToOthersIsNarrowedOnlyWhenMade) {
    const fs::path folder = base_ / "open";
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0777);
    const PrivateFolderResult checked = CheckPrivateFolder(folder);
    EXPECT_EQ(checked.fault, PrivateFolderFault::NotPrivate);
    EXPECT_EQ(checked.where, folder);
    EXPECT_EQ(ModeOf(folder), 0777u) << "a check changes nothing";

    EXPECT_TRUE(MakePrivateFolder(folder).Ok());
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
    std::vector<Case> cases = {
        {"a link to a folder", link, PrivateFolderFault::Link, link},
        {"a file", file, PrivateFolderFault::NotAFolder, file},
        {"below a file", file / "sub", PrivateFolderFault::NotAFolder, file},
    };
    if (geteuid() == 0) {
        const fs::path others = base_ / "others";
        fs::create_directory(others);
        ::chmod(others.c_str(), 0755);
        ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
        cases.push_back({"another user's", others, PrivateFolderFault::NotOurs, others});
    }
    for (const Case& c : cases) {
        const PrivateFolderResult made = MakePrivateFolder(c.folder);
        EXPECT_EQ(made.fault, c.fault) << c.what;
        EXPECT_EQ(made.where, c.where) << c.what;
        EXPECT_EQ(CheckPrivateFolder(c.folder).Ok(), false) << c.what;
    }
    EXPECT_EQ(ModeOf(target), 0755u) << "the link's target is not narrowed";
    if (geteuid() == 0) {
        EXPECT_EQ(ModeOf(base_ / "others"), 0755u);
    }
}

} // namespace
} // namespace kurofel
