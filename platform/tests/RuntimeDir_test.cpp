#include "platform/RuntimeDir.h"

#include "tests/support/ScopedRuntimeDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kurofel {
namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST(RuntimeDir, IsMadePrivateInsideTheUsersRuntimeFolder) {
    test::ScopedRuntimeDir runtime;
    const fs::path expected = runtime.Path() / "kurofel";
    EXPECT_EQ(RuntimeDir(), expected);
    EXPECT_EQ(ModeOf(expected), 0700u);
    // Found again as it is.
    EXPECT_EQ(RuntimeDir(), expected);
}

TEST(RuntimeDir, WithoutAnAbsoluteRuntimeVariableItIsTheUsersFolderInTmp) {
    test::ScopedRuntimeDir runtime;
    const fs::path expected = "/tmp/kurofel-" + std::to_string(geteuid());
    for (const char* value : {static_cast<const char*>(nullptr), "relative/run"}) {
        if (value == nullptr) {
            unsetenv("XDG_RUNTIME_DIR");
        } else {
            setenv("XDG_RUNTIME_DIR", value, 1);
        }
        EXPECT_EQ(RuntimeDir(), expected) << (value ? value : "unset");
    }
}

TEST(RuntimeDir, AFolderThatIsNotSurelyOursIsRefused) {
    test::ScopedRuntimeDir runtime;
    const fs::path folder = runtime.Path() / "kurofel";
    const fs::path elsewhere = runtime.Path() / "elsewhere";
    fs::create_directory(elsewhere);
    ::chmod(elsewhere.c_str(), 0700);

    fs::create_directory_symlink(elsewhere, folder);
    EXPECT_TRUE(RuntimeDir().empty()) << "a symbolic link";
    fs::remove(folder);

    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    EXPECT_TRUE(RuntimeDir().empty()) << "open to others";
    EXPECT_EQ(ModeOf(folder), 0755u) << "left as it was";

    ::chmod(folder.c_str(), 0700);
    if (geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        EXPECT_TRUE(RuntimeDir().empty()) << "another user's";
    }
    fs::remove(folder);

    std::ofstream(folder) << "x";
    EXPECT_TRUE(RuntimeDir().empty()) << "a file";
}

} // namespace
} // namespace kurofel
