/*
 * Runs DeleteDirTree, FileSizeOf and SameFileBytes on real files in a temporary folder. For
 * deletion, the fixture builds a tree with a nested folder, a read-only file, and links to a
 * folder and a file outside the tree. The tests then check that the whole tree goes while the link
 * targets stay, and they check which answer comes back for refused names and for missing ones.
 */
#include "common/FileUtils.h"

#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace kurofel {
namespace {

namespace fs = std::filesystem;

class DeleteDirTreeTest : public ::testing::Test {
protected:
    DeleteDirTreeTest() {
        folder_.WriteFile("outside/keep.txt", "keep");
        folder_.WriteFile("tree/a.txt", "a");
        folder_.WriteFile("tree/sub/deeper/b.txt", "b");
        folder_.WriteFile("tree/sub/read-only.txt", "r");
        // A file the owner may only read must still be deleted with the tree.
        fs::permissions(folder_ / "tree/sub/read-only.txt", fs::perms::owner_read);
        fs::create_directory_symlink(folder_ / "outside", folder_ / "tree/sub/link-to-folder");
        fs::create_symlink(folder_ / "outside/keep.txt", folder_ / "tree/link-to-file");
    }

    test::TempProgramFolder folder_;
};

TEST_F(DeleteDirTreeTest, RemovesTheWholeTreeButNothingALinkInsidePointsTo) {
    EXPECT_TRUE(DeleteDirTree((folder_ / "tree").string() + "/"));
    // symlink_status does not follow links, so a link left at the tree's place would still count
    // as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder_ / "tree")));
    EXPECT_EQ(folder_.ReadFile("outside/keep.txt"), "keep");
}

TEST_F(DeleteDirTreeTest, ALinkGivenAsTheFolderIsNotFollowed) {
    fs::create_directory_symlink(folder_ / "outside", folder_ / "link");
    // When the folder name is itself a link, the call fails and leaves both the link and its
    // target.
    EXPECT_FALSE(DeleteDirTree((folder_ / "link").string()));
    EXPECT_TRUE(fs::is_symlink(folder_ / "link"));
    EXPECT_EQ(folder_.ReadFile("outside/keep.txt"), "keep");
}

TEST_F(DeleteDirTreeTest, EmptyAndRootNamesAreRefusedWithTrue) {
    // Empty, blank and root names, including "/tmp/.." which names the root, give true without
    // deleting anything, and /tmp is checked afterwards to prove nothing was removed.
    for (const std::string name : {"", "  \t", "/", "//", " / ", "/tmp/.."}) {
        EXPECT_TRUE(DeleteDirTree(name)) << '"' << name << '"';
    }
    EXPECT_TRUE(fs::exists("/tmp"));
}

TEST_F(DeleteDirTreeTest, AMissingFolderGivesFalse) {
    // A missing folder gives false, unlike a refused name, which gives true.
    EXPECT_FALSE(DeleteDirTree((folder_ / "missing").string()));
}

TEST(FileSizeOf, CountsTheBytesOfRegularFilesOnly) {
    test::TempProgramFolder folder;
    folder.WriteFile("empty", "");
    folder.WriteFile("five", "12345");
    fs::create_directory(folder / "folder");
    // -1 stands for both a missing file and a folder, so only regular files report a size.
    EXPECT_EQ(FileSizeOf((folder / "missing").string()), -1);
    EXPECT_EQ(FileSizeOf((folder / "folder").string()), -1);
    EXPECT_EQ(FileSizeOf((folder / "empty").string()), 0);
    EXPECT_EQ(FileSizeOf((folder / "five").string()), 5);
}

TEST(FileSizeOf, SizesAbove4GBAreExact) {
    test::TempProgramFolder folder;
    const auto name = (folder / "sparse").string();
    // 5 GiB plus 3 is 5368709123 bytes, beyond any 32-bit count; ftruncate makes the file sparse,
    // and the test is skipped where the file system refuses that size.
    const long long size = 5LL * 1024 * 1024 * 1024 + 3;
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    const bool grown = ftruncate(fd, size) == 0;
    close(fd);
    if (!grown) {
        GTEST_SKIP() << "the file system holds no file of 5 GB";
    }
    EXPECT_EQ(FileSizeOf(name), 5368709123.0);
}

TEST(SameFileBytes, ComparesEveryByteAndTheLength) {
    test::TempProgramFolder folder;
    // 70000 bytes is more than 65536, so the differing last byte lies past the first 64 KiB.
    const std::string big(70000, 'x');
    struct Case {
        std::string first;
        std::string second;
        bool same;
    };
    const Case cases[] = {
        {"abc", "abc", true},
        {"", "", true},
        {"abc", "abd", false},
        {"", "a", false},
        {"abc", "abcd", false},
        {big, big, true},
        {big, big.substr(0, big.size() - 1) + "y", false},
        {big, big + "x", false},
    };
    for (const auto& c : cases) {
        folder.WriteFile("1", c.first);
        folder.WriteFile("2", c.second);
        EXPECT_EQ(SameFileBytes((folder / "1").string(), (folder / "2").string()), c.same)
            << c.first.size() << " and " << c.second.size() << " bytes";
        // Each pair is also compared in swapped order, so a length difference is caught whichever
        // file is longer.
        EXPECT_EQ(SameFileBytes((folder / "2").string(), (folder / "1").string()), c.same);
    }
}

TEST(SameFileBytes, AMissingFileGivesFalse) {
    test::TempProgramFolder folder;
    folder.WriteFile("1", "");
    fs::create_directory(folder / "folder");
    EXPECT_FALSE(SameFileBytes((folder / "1").string(), (folder / "missing").string()));
    EXPECT_FALSE(SameFileBytes((folder / "missing").string(), (folder / "1").string()));
    // A folder compared with itself is false, not true.
    EXPECT_FALSE(SameFileBytes((folder / "folder").string(), (folder / "folder").string()));
}

} // namespace
} // namespace kurofel
