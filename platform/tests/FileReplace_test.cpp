#include "platform/FileReplace.h"

#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace kurofel {
namespace {

// The system's operations, except that the chosen step fails with the chosen error; a failing
// write first writes half its bytes, as a disk that fills up does.
class FailingOps : public FileOps {
public:
    FailingOps(ReplaceStep step, int error, int folderError = 0)
        : step_(step), error_(error), folderError_(folderError) {}

    int CreateTemp(std::string& path, int& fd) override {
        return step_ == ReplaceStep::Create ? error_ : FileOps::CreateTemp(path, fd);
    }
    int SetMode(int fd, unsigned mode) override {
        return step_ == ReplaceStep::Mode ? error_ : FileOps::SetMode(fd, mode);
    }
    int Write(int fd, std::string_view bytes) override {
        if (step_ == ReplaceStep::Write) {
            FileOps::Write(fd, bytes.substr(0, bytes.size() / 2));
            return error_;
        }
        return FileOps::Write(fd, bytes);
    }
    int Sync(int fd) override { return step_ == ReplaceStep::Sync ? error_ : FileOps::Sync(fd); }
    int Close(int fd) override {
        const int closed = FileOps::Close(fd);
        return step_ == ReplaceStep::Close ? error_ : closed;
    }
    int Rename(const std::string& from, const std::string& to) override {
        return step_ == ReplaceStep::Rename ? error_ : FileOps::Rename(from, to);
    }
    int SyncFolder(const std::string& folder) override {
        return folderError_ != 0 ? folderError_ : FileOps::SyncFolder(folder);
    }

private:
    ReplaceStep step_;
    int error_;
    int folderError_;
};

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
            FailingOps ops(c.step, c.error);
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
    FailingOps ops(ReplaceStep::None, 0, EIO);
    const ReplaceResult result = ReplaceFile(folder / "Kurofel.ini", "new", 0600, ops);
    EXPECT_TRUE(result.Ok());
    EXPECT_EQ(result.folderError, EIO);
    EXPECT_EQ(folder.ReadFile("Kurofel.ini"), "new");
    EXPECT_EQ(test::FolderEntries(folder.Path()), std::vector<std::string>{"Kurofel.ini"});
}

} // namespace
} // namespace kurofel
