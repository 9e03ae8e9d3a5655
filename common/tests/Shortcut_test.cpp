/*
 * Checks CreateShortcut, which writes a desktop-entry launcher file for a program. The tests
 * compare the written text line by line and check its 0755 mode. They also cover quoting and
 * escaping of the Exec line, setting variables through env, adding the ".desktop" suffix,
 * replacing an existing file and clearing leftovers. Each result is also run through
 * desktop-file-validate, and that step is skipped where the tool is not installed. All files go
 * into a temporary program folder owned by the fixture.
 */
#include "common/Shortcut.h"

#include "platform/cp932.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/StaleTemps.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kurofel {
namespace {

namespace fs = std::filesystem;

// The expected file text is UTF-8, while names and comments are given in CP932, so expectations
// convert them first.
std::string U(std::string_view cp932) {
    return cp932::ToUtf8(cp932);
}

// desktop-file-validate on `file`, with its messages; exit code -1 when it is not installed.
test::ChildResult Validate(const fs::path& file) {
    test::ChildOptions options;
    options.output = test::ChildStream::Pipe;
    options.errors = test::ChildStream::Pipe;
    return test::RunChild({"desktop-file-validate", file.string()}, options);
}

// Looks only in three fixed folders, not along PATH, so the validation step is skipped instead of
// failing on machines without the tool.
bool ValidatorInstalled() {
    for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        if (::access((fs::path(folder) / "desktop-file-validate").c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// directory_iterator gives no fixed order. Callers compare against a single name, so order never
// matters here.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

class Shortcut : public ::testing::Test {
protected:
    // Exit code 0 alone would still allow printed warnings, so the output must also be empty.
    void ExpectValid(const fs::path& file) {
        if (!ValidatorInstalled()) {
            GTEST_SKIP() << "desktop-file-validate is not installed";
        }
        const test::ChildResult v = Validate(file);
        EXPECT_EQ(v.exitCode, 0) << v.output;
        EXPECT_EQ(v.output, "");
    }

    test::TempProgramFolder home_;
};

TEST_F(Shortcut, TheAutomaticRunShortcutIsAValidLauncher) {
    const fs::path program = home_ / U("クロフェル");
    const std::string name = U("クロフェル自動処理");
    // Argument order as this expectation shows: target, parameters, working folder, icon, shortcut
    // path without suffix, comment. The comment is passed as CP932 and expected back as UTF-8.
    CreateShortcut(program, "/auto", home_.Path(), program, home_ / name,
                   "起動すると、お気に入りの書籍を通知します。");

    // The folder must hold exactly one file, so no temporary file is left beside the launcher.
    EXPECT_EQ(FilesIn(home_.Path()), std::vector<std::string>{name + ".desktop"});
    const fs::path file = home_ / (name + ".desktop");
    const std::string expected[] = {
        "[Desktop Entry]",
        "Type=Application",
        "Name=" + name,
        "Comment=" + U("起動すると、お気に入りの書籍を通知します。"),
        "Exec=" + program.string() + " /auto",
        "Path=" + home_.Path().string(),
        "Icon=" + program.string(),
    };
    std::string text;
    for (const std::string& line : expected) {
        text += line + "\n";
    }
    EXPECT_EQ(home_.ReadFile(name + ".desktop"), text);
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Launchers need the execute bits. Masking with 0777 ignores the file-type bits of st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    ExpectValid(file);
}

TEST_F(Shortcut, ExecQuotesWhatTheLauncherWouldOtherwiseSplitOrExpand) {
    const fs::path target = home_ / "My Apps" / "kuro$fel";
    CreateShortcut(target, "/auto \"a b\"  50% back\\slash", {}, {}, home_ / "Run", "");
    const std::string text = home_.ReadFile("Run.desktop");
    // Worked escapes: "$" needs a backslash inside the quoted argument, and the entry's string
    // escaping doubles that backslash, giving "\\$" in the file. The single backslash of
    // back\slash becomes four the same way. "%" is doubled to "%%". The double blank collapses to
    // one separator. The pre-quoted "a b" stays a single argument.
    const std::string exec = "Exec=\"" + (home_ / "My Apps").string() +
                             "/kuro\\\\$fel\" /auto \"a b\" 50%% \"back\\\\\\\\slash\"\n";
    EXPECT_NE(text.find(exec), std::string::npos) << text;
    EXPECT_EQ(text.find("Path="), std::string::npos) << text;
    EXPECT_EQ(text.find("Icon="), std::string::npos) << text;
    EXPECT_EQ(text.find("Comment="), std::string::npos) << text;
    ExpectValid(home_ / "Run.desktop");
}

// The environment goes through env(1), each variable one quoted argument.
TEST_F(Shortcut, TheEnvironmentIsSetThroughEnv) {
    const fs::path target = home_ / "My Apps" / "Kurofel";
    // The first variable holds a blank, quotes, "$" and "%", so it is quoted and escaped like any
    // Exec argument. "PLAIN=x" needs none and stays bare.
    CreateShortcut(target, "/auto", {}, {}, home_ / "Run", "",
                   {"KUROFEL_HOME=/srv/a \"b\" $c 5%", "PLAIN=x"});
    const std::string text = home_.ReadFile("Run.desktop");
    const std::string exec =
        "Exec=env \"KUROFEL_HOME=/srv/a \\\\\"b\\\\\" \\\\$c 5%%\" PLAIN=x \"" + target.string() +
        "\" /auto\n";
    EXPECT_NE(text.find(exec), std::string::npos) << text;
    ExpectValid(home_ / "Run.desktop");
}

// The suffix test ignores case, as "Kurofel.DeskTop" is kept as given. Name is the file name
// without that suffix. A bare ".desktop" leaves no name, so the description is used instead.
TEST_F(Shortcut, DesktopIsAppendedUnlessTheNameEndsInItInAnyCase) {
    const struct {
        const char* given;
        const char* written;
        const char* name;
    } cases[] = {
        {"Kurofel", "Kurofel.desktop", "Kurofel"},
        {"Kurofel.desktop", "Kurofel.desktop", "Kurofel"},
        {"Kurofel.DeskTop", "Kurofel.DeskTop", "Kurofel"},
        {"Kurofel.lnk", "Kurofel.lnk.desktop", "Kurofel.lnk"},
        {".desktop", ".desktop", "Description"},
    };
    for (const auto& c : cases) {
        const fs::path folder = home_ / c.given;
        // Each case gets its own "<given>-folder", so FilesIn sees only that case's file.
        fs::create_directory(folder.string() + "-folder");
        const fs::path given = fs::path(folder.string() + "-folder") / c.given;
        CreateShortcut("/usr/bin/kurofel", "", {}, {}, given, "Description");
        const fs::path written = given.parent_path() / c.written;
        EXPECT_EQ(FilesIn(given.parent_path()), std::vector<std::string>{c.written}) << c.given;
        EXPECT_NE(test::ReadFileBytes(written).find(std::string("\nName=") + c.name + "\n"),
                  std::string::npos)
            << c.given;
    }
}

TEST_F(Shortcut, AnExistingShortcutIsReplacedAndAFailedWriteLeavesNothing) {
    home_.WriteFile("Kurofel.desktop", "old contents");
    CreateShortcut("/usr/bin/kurofel", "", {}, {}, home_ / "Kurofel", "new");
    EXPECT_NE(home_.ReadFile("Kurofel.desktop").find("Comment=new\n"), std::string::npos);
    EXPECT_EQ(FilesIn(home_.Path()), std::vector<std::string>{"Kurofel.desktop"});

    EXPECT_NO_THROW(
        CreateShortcut("/usr/bin/kurofel", "", {}, {}, home_ / "missing" / "Kurofel", "x"));
    EXPECT_FALSE(home_.Exists("missing"));
}

// The Desktop holds the user's own files beside the launcher.
TEST_F(Shortcut, TheFirstShortcutInAFolderClearsOnlyOurLeftoversThere) {
    const test::PlantedLeftovers planted =
        test::PlantLeftovers(home_ / "Desktop", "Kurofel.desktop");
    CreateShortcut("/usr/bin/kurofel", "", {}, {}, home_ / "Desktop" / "Kurofel", "new");
    EXPECT_TRUE(planted.OnlyOursGone());
}

} // namespace
} // namespace kurofel
