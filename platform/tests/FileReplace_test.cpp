#include "platform/FileReplace.h"

#include "platform/tests/FailingFileOps.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>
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

} // namespace
} // namespace kurofel
