#include "platform/FileReplace.h"

#include "platform/tests/FailingFileOps.h"
#include "tests/support/Cat.h"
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

unsigned ModeOf(const std::filesystem::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

TEST(FileReplace, EachFailedStepLeavesTheOldFileAndNoTemporaryFile) {
    struct Case {
        ReplaceStep step;
        int error;
    };
    const Case cases[] = {
        {ReplaceStep::Create, EACCES}, {ReplaceStep::Mode, EPERM}, {ReplaceStep::Write, ENOSPC},
        {ReplaceStep::Sync, EIO},      {ReplaceStep::Close, EIO},  {ReplaceStep::Rename, EBUSY},
    };
    for (const Case& c : cases) {
        for (const bool oldFileThere : {true, false}) {
            SCOPED_TRACE(static_cast<int>(c.step));
            SCOPED_TRACE(oldFileThere);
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
            if (oldFileThere) {
                EXPECT_EQ(folder.ReadFile("Kurofel.ini"), "old contents");
                EXPECT_EQ(test::FolderEntries(folder.Path()),
                          std::vector<std::string>{"Kurofel.ini"});
            } else {
                EXPECT_TRUE(test::FolderEntries(folder.Path()).empty());
            }
        }
    }
}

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
    test::FailingFileOps ops(ReplaceStep::None, 0, EIO);
    const ReplaceResult result = ReplaceFile(folder / "Kurofel.ini", "new", 0600, ops);
    EXPECT_TRUE(result.Ok());
    EXPECT_EQ(result.folderError, EIO);
    EXPECT_EQ(folder.ReadFile("Kurofel.ini"), "new");
    EXPECT_EQ(test::FolderEntries(folder.Path()), std::vector<std::string>{"Kurofel.ini"});
}

// Sets a file's modification time an hour before this process started: what a replacement
// killed in an earlier run leaves behind.
void MakeOld(const std::filesystem::path& file) {
    struct timespec times[2] = {ProcessStartTime(), ProcessStartTime()};
    times[0].tv_sec -= 3600;
    times[1].tv_sec -= 3600;
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << file;
}

TEST(FileReplace, TheFirstWriteInAFolderRemovesTheTemporaryFilesOfAnEarlierKilledRun) {
    struct Case {
        const char* target;
        std::vector<std::string> oldTemps;  // removed
        std::vector<std::string> oldOthers; // kept
    };
    const Case cases[] = {
        {"KurofelNtf.txt",
         {".KurofelNtf.txt.a1B2c3", ".Other.txt.Zz9Yy8"},
         {".KurofelNtf.txt.a1B2c", ".notes.md.a1B2c3", "KurofelNtf.txt.a1B2c3", "Kurofel.ini"}},
        {"4a9f.ics",
         {".77c0.ics.Zz9Yy8", ".4a9f.ics.000000"},
         {".ics.Zz9Yy8", ".77c0.ics.Zz9Yy8~", "77c0.ics"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        test::TempProgramFolder folder;
        std::vector<std::string> kept = c.oldOthers;
        for (const std::string& name : c.oldTemps) {
            folder.WriteFile(name, "half written");
            MakeOld(folder / name);
        }
        for (const std::string& name : c.oldOthers) {
            folder.WriteFile(name, "someone's");
            MakeOld(folder / name);
        }
        // A folder of the same name is no file of ours.
        const std::string dir = test::Cat(".", c.target, ".Dir123");
        std::filesystem::create_directory(folder / dir);
        MakeOld(folder / dir);
        kept.push_back(dir);
        // A replacement still under way, begun after this process started.
        std::string running = TempSiblingPattern(folder / c.target);
        const int fd = ::mkstemp(running.data());
        ASSERT_GE(fd, 0);
        ::close(fd);
        kept.push_back(std::filesystem::path(running).filename().string());

        ASSERT_TRUE(ReplaceFile(folder / c.target, "new", 0600).Ok());
        kept.emplace_back(c.target);
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(test::FolderEntries(folder.Path()), kept);
    }
}

} // namespace
} // namespace kurofel
