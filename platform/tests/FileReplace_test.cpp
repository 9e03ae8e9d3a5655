/*
 * Tests ReplaceFile, which puts new contents in place of a file through the steps that ReplaceStep
 * names, from Create to Rename, and takes a FailingFileOps to make one chosen step fail with a
 * chosen errno. The checks cover four things: a failed step is reported along with its error and
 * leaves the folder as it was; the requested mode is set on both replaced and new files; a failed
 * folder flush is reported while the replacement still counts; and the first write in a folder
 * removes marked leftovers older than the process. A last test checks that the temporary name from
 * TempSiblingPattern fits within 255 bytes.
 */
#include "platform/FileReplace.h"

#include "platform/tests/FailingFileOps.h"
#include "tests/support/Cat.h"
#include "tests/support/StaleTemps.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kurofel {
namespace {

// Keeps the permission bits plus setuid, setgid and sticky; a failed stat gives 07777, which no
// expected mode equals, so a missing file fails the comparison.
unsigned ModeOf(const std::filesystem::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

TEST(FileReplace, EachFailedStepLeavesTheOldFileAndNoTemporaryFile) {
    struct Case {
        ReplaceStep step;
        int error;
    };
    // Each step is paired with a different errno so the test can check that the very code injected
    // comes back in result.error.
    const Case cases[] = {
        {ReplaceStep::Create, EACCES}, {ReplaceStep::Mode, EPERM}, {ReplaceStep::Write, ENOSPC},
        {ReplaceStep::Sync, EIO},      {ReplaceStep::Close, EIO},  {ReplaceStep::Rename, EBUSY},
    };
    for (const Case& c : cases) {
        // Every step is tried both over an existing file and where no file exists yet.
        for (const bool oldFileThere : {true, false}) {
            SCOPED_TRACE(static_cast<int>(c.step));
            SCOPED_TRACE(oldFileThere);
            // A fresh folder for every pass, so an entry left by one case cannot show up in the
            // next.
            test::TempProgramFolder folder;
            if (oldFileThere) {
                folder.WriteFile("Kurofel.ini", "old contents");
            }
            test::FailingFileOps ops(c.step, c.error);
            const ReplaceResult result =
                ReplaceFile(folder / "Kurofel.ini", "the new and longer contents", 0640, ops);
            EXPECT_FALSE(result.Ok());
            EXPECT_EQ(result.failed, c.step);
            EXPECT_EQ(result.error, c.error);
            // The old contents must read back unchanged and the target must be the only entry, so
            // the temporary file was removed after the failure.
            if (oldFileThere) {
                EXPECT_EQ(folder.ReadFile("Kurofel.ini"), "old contents");
                EXPECT_EQ(test::FolderEntries(folder.Path()),
                          std::vector<std::string>{"Kurofel.ini"});
            } else {
                // With no old file, a failure must not leave behind a target or a temporary file.
                EXPECT_TRUE(test::FolderEntries(folder.Path()).empty());
            }
        }
    }
}

// Without an ops argument ReplaceFile works on the real file system; two different modes show the
// mode is applied as given.
TEST(FileReplace, ReplacesOrCreatesTheFileWithTheGivenMode) {
    test::TempProgramFolder folder;
    folder.WriteFile("Kurofel.ini", "old contents");
    EXPECT_TRUE(ReplaceFile(folder / "Kurofel.ini", "new", 0640).Ok());
    EXPECT_TRUE(ReplaceFile(folder / "launcher.desktop", "[Desktop Entry]\n", 0755).Ok());
    EXPECT_EQ(folder.ReadFile("Kurofel.ini"), "new");
    EXPECT_EQ(ModeOf(folder / "Kurofel.ini"), 0640u);
    EXPECT_EQ(folder.ReadFile("launcher.desktop"), "[Desktop Entry]\n");
    EXPECT_EQ(ModeOf(folder / "launcher.desktop"), 0755u);
    EXPECT_EQ(test::FolderEntries(folder.Path()),
              (std::vector<std::string>{"Kurofel.ini", "launcher.desktop"}));
}

TEST(FileReplace, AFailedFolderFlushIsReportedButTheFileIsReplaced) {
    test::TempProgramFolder folder;
    folder.WriteFile("Kurofel.ini", "old contents");
    // No step fails; the third argument makes only the folder flush fail.
    test::FailingFileOps ops(ReplaceStep::None, 0, EIO);
    const ReplaceResult result = ReplaceFile(folder / "Kurofel.ini", "new", 0600, ops);
    // The flush comes after the rename, so the result is still Ok and folderError carries the code
    // separately.
    EXPECT_TRUE(result.Ok());
    EXPECT_EQ(result.folderError, EIO);
    EXPECT_EQ(folder.ReadFile("Kurofel.ini"), "new");
    EXPECT_EQ(test::FolderEntries(folder.Path()), std::vector<std::string>{"Kurofel.ini"});
}

// The leftovers of an earlier killed run of ours carry the mark; a name without it is someone
// else's however old it is and however much it looks like a temporary file: a user's kept copy
// or note, or the in-flight file of another writer (rsync sets its time back).
TEST(FileReplace, TheFirstWriteInAFolderRemovesOnlyTheMarkedLeftoversOfAnEarlierRun) {
    struct Case {
        const char* target;
        std::vector<std::string> oldTemps;  // removed
        std::vector<std::string> oldOthers; // kept
    };
    // Marked names of other targets are removed too, so the cleanup is not tied to the target's
    // own name. The kept names show what the mark needs: a leading dot, a non-empty name, then
    // ".kurofel-tmp." and exactly six characters at the end. Five characters, a trailing "~", no
    // leading dot or an empty name all keep a file.
    const Case cases[] = {
        {"Kurofel.ini",
         {".Kurofel.ini.kurofel-tmp.a1B2c3", ".KurofelNtf.txt.kurofel-tmp.Zz9Yy8",
          ".\xe6\x9c\xac\x41.vcs.kurofel-tmp.000000" /* 本A in UTF-8 */},
         {".Kurofel.ini.backup", ".Kurofel.ini.mynote", ".KurofelNtf.txt.old123",
          ".Kurofel.ini.Rsync1", ".Kurofel.ini.a1B2c3", ".Kurofel.ini.kurofel-tmp.a1B2c",
          ".Kurofel.ini.kurofel-tmp.a1B2c3~", "Kurofel.ini.kurofel-tmp.a1B2c3",
          ".kurofel-tmp.a1B2c3", "Kurofel.ini"}},
        {"4a9f.ics",
         {".77c0.ics.kurofel-tmp.Zz9Yy8", ".kurofel.ics.kurofel-tmp.q1W2e3"},
         {".kurofel.ics.backup", ".mine.ics.before", ".x.ics.backup", ".77c0.ics.Zz9Yy8",
          "77c0.ics"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        test::TempProgramFolder folder;
        std::vector<std::string> kept = c.oldOthers;
        // Both groups are made older than the process, so only the mark tells them apart.
        for (const std::string& name : c.oldTemps) {
            folder.WriteFile(name, "half written");
            test::MakeOlderThanProcess(folder / name);
        }
        for (const std::string& name : c.oldOthers) {
            folder.WriteFile(name, "someone's");
            test::MakeOlderThanProcess(folder / name);
        }
        // A folder or a link of a marked name is no file of ours.
        const std::string dir = test::Cat(".", c.target, ".kurofel-tmp.Dir123");
        std::filesystem::create_directory(folder / dir);
        test::MakeOlderThanProcess(folder / dir);
        const std::string link = test::Cat(".", c.target, ".kurofel-tmp.Lnk123");
        // The link points at a kept file, so a removal that followed the link would also show in
        // the listing.
        std::filesystem::create_symlink(c.oldOthers.front(), folder / link);
        test::MakeOlderThanProcess(folder / link);
        kept.push_back(dir);
        kept.push_back(link);
        // A write still under way, begun after this process started.
        std::string running = TempSiblingPattern(folder / c.target);
        // mkstemp fills in the six X's of the pattern; the file is newer than the process, so its
        // mark alone does not get it removed.
        const int fd = ::mkstemp(running.data());
        ASSERT_GE(fd, 0);
        ::close(fd);
        kept.push_back(std::filesystem::path(running).filename().string());

        // This first write in the folder is what runs the cleanup.
        ASSERT_TRUE(ReplaceFile(folder / c.target, "new", 0600).Ok());
        // The first case already lists the target among the kept names, so it is added only when
        // missing.
        if (std::find(kept.begin(), kept.end(), c.target) == kept.end()) {
            kept.emplace_back(c.target);
        }
        // FolderEntries is compared against names in sorted order.
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(test::FolderEntries(folder.Path()), kept);
    }
}

TEST(FileReplace, TheMarkFitsBesideTheLongestFileName) {
    test::TempProgramFolder folder;
    // 85 three-byte characters: 255 bytes, the most a name may hold.
    std::string name;
    for (int i = 0; i < 85; ++i) {
        name += "\xe6\x9c\xac";
    }
    // The base name is 255 bytes long, so the name part must be shortened to make room for the
    // mark.
    const std::string temp = std::filesystem::path(TempSiblingPattern(folder / name)).filename();
    EXPECT_LE(temp.size(), 255u);
    EXPECT_TRUE(temp.ends_with(".kurofel-tmp.XXXXXX"));
    // Cut on a character: what is left of the name is whole characters.
    EXPECT_EQ((temp.size() - 1 - 19) % 3, 0u);
    // A name at the limit can still be replaced, and no temporary file is left beside it.
    ASSERT_TRUE(ReplaceFile(folder / name, "new", 0600).Ok());
    EXPECT_EQ(test::FolderEntries(folder.Path()), std::vector<std::string>{name});
}

} // namespace
} // namespace kurofel
