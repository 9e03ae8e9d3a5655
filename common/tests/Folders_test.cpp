/*
 * Checks how the special folders are found under a HOME set to a temporary folder. The defaults
 * below HOME apply unless user-dirs.dirs names other folders. XDG_CONFIG_HOME, when absolute,
 * moves both the AppData folder and user-dirs.dirs. The temporary folder belongs to one process,
 * is created under TMPDIR, and is removed when that process ends.
 */
#include "common/Folders.h"

#include "common/RunProgram.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kurofel {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

class Folders : public ::testing::Test {
protected:
    std::string Home() const { return home_.Path().string(); }

    test::TempProgramFolder home_;
    // Members are built in declaration order, so home_ exists before its path is put into HOME.
    ScopedEnv homeVar_{"HOME", home_.Path().string()};
    ScopedEnv configVar_{"XDG_CONFIG_HOME", std::nullopt};
};

TEST_F(Folders, WithoutUserDirsTheXdgDefaultsBelowHomeAreUsed) {
    EXPECT_EQ(GetDesktopDir(), Home() + "/Desktop/");
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::Desktop), Home() + "/Desktop/");
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::Personal), Home() + "/");
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::AppData), Home() + "/.config/");
}

TEST_F(Folders, UserDirsNameTheFoldersBelowHomeOrAbsolute) {
    // The entries use $HOME with escaped quotes and leading blanks, plus an absolute path; the
    // comment line must be skipped.
    home_.WriteFile(".config/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                              "XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n"
                                              "  XDG_DOCUMENTS_DIR=\"/srv/papers/\"\n");
    EXPECT_EQ(GetDesktopDir(), Home() + "/My \"Desk\"/");
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::Personal), "/srv/papers/");

    // A relative folder name is ignored, and Personal falls back to HOME.
    home_.WriteFile(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"relative/ignored\"\n");
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::Personal), Home() + "/");
}

TEST_F(Folders, XdgConfigHomeIsTheAppDataFolderAndHoldsUserDirs) {
    home_.WriteFile("conf/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    ScopedEnv config("XDG_CONFIG_HOME", Home() + "/conf");
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::AppData), Home() + "/conf/");
    EXPECT_EQ(GetDesktopDir(), Home() + "/Bureau/");

    // A relative XDG_CONFIG_HOME is ignored, and AppData falls back to HOME/.config.
    ScopedEnv relative("XDG_CONFIG_HOME", "conf");
    EXPECT_EQ(GetSpecialFolder(SpecialFolder::AppData), Home() + "/.config/");
}

TEST_F(Folders, AnUnknownFolderIsEmptyNotTheRoot) {
    // A value outside the enum gives an empty string rather than a root path.
    EXPECT_EQ(GetSpecialFolder(static_cast<SpecialFolder>(99)), "");
}

TEST(TempDir, IsOnePrivateFolderOfThisProcess) {
    const std::string folder = GetTempDir();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(GetTempDir(), folder);
    struct stat info {};
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // lstat keeps a link from passing as the folder; the mode must be exactly 0700 and the owner
    // the current user.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, getuid());
}

// A process made the folder under $TMPDIR, kept it while a forked child of it ended,
// and removed it when it ended itself.
TEST(TempDir, LivesUnderTmpdirUntilItsProcessEnds) {
    test::TempProgramFolder base;
    ScopedEnv tmpdir("TMPDIR", base.Path().string());
    // The helper child writes the folder's name as the first line of the report and "kept" as the
    // second, after a forked child of its own has ended.
    ASSERT_EQ(RunAndWait({KUROFEL_TEST_CHILD, "tempdir", (base / "report").string()}).exitCode, 0);

    const std::string report = base.ReadFile("report");
    const auto newline = report.find('\n');
    ASSERT_NE(newline, std::string::npos) << report;
    const std::string folder = report.substr(0, newline);
    // The folder sits two levels below TMPDIR.
    EXPECT_EQ(fs::path(folder).parent_path().parent_path(), base.Path());
    EXPECT_EQ(report.substr(newline + 1), "kept");
    // Once the helper has exited, its folder must be gone.
    EXPECT_FALSE(fs::exists(folder));
}

} // namespace
} // namespace kurofel
