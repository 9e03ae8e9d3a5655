#include "platform/DeferredSync.h"

#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace kurofel {
namespace {

// The file systems' flush as the commit asks for it, failing with `error` unless it is 0.
class RecordingFlush : public FileOps {
public:
    int SyncFileSystems(const std::vector<std::string>& folders) override {
        calls.push_back(folders);
        return error != 0 ? error : FileOps::SyncFileSystems(folders);
    }
    std::vector<std::vector<std::string>> calls;
    int error = 0;
};

// The commit flushes the folders its writes named, each once, through the file operations, and
// forgets them whether the flush worked or not.
TEST(DeferredSync, ACommitFlushesTheWrittenFoldersOnceAndReportsAFailure) {
    test::TempProgramFolder folder;
    std::filesystem::create_directories(folder / "a");
    RecordingFlush flush;
    DeferredSync sync(flush);
    DeferredSyncOps ops(SystemFileOps(), sync);
    ASSERT_EQ(ops.SyncFolder((folder / "a").string()), 0);
    ASSERT_EQ(ops.SyncFolder(folder.Path().string()), 0);
    ASSERT_EQ(ops.SyncFolder((folder / "a").string()), 0);
    flush.error = EIO;
    EXPECT_EQ(sync.Commit(), EIO);
    ASSERT_EQ(flush.calls.size(), 1u);
    EXPECT_EQ(flush.calls[0].size(), 2u);
    EXPECT_TRUE(sync.Empty());

    flush.error = 0;
    EXPECT_EQ(sync.Commit(), 0);
    EXPECT_EQ(flush.calls.size(), 1u) << "nothing written, nothing to flush";
    ops.SyncFolder((folder / "a").string());
    EXPECT_EQ(sync.Commit(), 0);
    // The system's flush of a folder that is gone says so.
    ops.SyncFolder((folder / "gone").string());
    EXPECT_EQ(sync.Commit(), ENOENT);
}

} // namespace
} // namespace kurofel
