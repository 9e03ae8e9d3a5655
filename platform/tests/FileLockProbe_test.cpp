#include "platform/FileLockProbe.h"

#include "platform/Fd.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

namespace kurofel {
namespace {

Fd OpenLockFile(const std::filesystem::path& file) {
    return Fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
}

// The probe sees a lock held anywhere (here in this process, through a descriptor of its own)
// on that file only, and leaves it held.
TEST(FileLockProbe, SeesAnFlockOnTheFileWithoutTakingOrFreeingIt) {
    test::TempProgramFolder folder;
    const auto file = folder / "x.lock";
    EXPECT_EQ(FlockState(file), FileLockState::Free) << "no file";
    const Fd holder = OpenLockFile(file);
    ASSERT_GE(holder.Get(), 0);
    EXPECT_EQ(FlockState(file), FileLockState::Free) << "open, not locked";

    const Fd other = OpenLockFile(folder / "other.lock");
    ASSERT_EQ(::flock(other.Get(), LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(FlockState(file), FileLockState::Free) << "another file's lock";

    ASSERT_EQ(::flock(holder.Get(), LOCK_SH | LOCK_NB), 0);
    EXPECT_EQ(FlockState(file), FileLockState::Held);
    const Fd taker = OpenLockFile(file);
    EXPECT_NE(::flock(taker.Get(), LOCK_EX | LOCK_NB), 0) << "the probe freed the lock";

    ASSERT_EQ(::flock(holder.Get(), LOCK_UN), 0);
    EXPECT_EQ(FlockState(file), FileLockState::Free);
}

} // namespace
} // namespace kurofel
