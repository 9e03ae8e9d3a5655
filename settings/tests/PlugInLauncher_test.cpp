/*
 * Tests how plug-in names are checked, how the plug-in folder is listed, and how a plug-in is
 * started: as a program, through the interpreter named in its header, or through a shell opener.
 * Each launch runs a recorder program, either copied in or named as an interpreter. The recorder
 * writes its arguments and working folder into the file named by KUROFEL_TEST_RECORD, which SetUp
 * points into the temporary home. ReadRecord waits for that file, parses it and deletes it, so
 * each launch must be followed by exactly one ReadRecord before the next. TearDown clears the
 * variable and any installed opener so neither leaks into the next test.
 */
#include "settings/PlugInLauncher.h"

#include "common/RunProgram.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kurofel {
namespace {

namespace fs = std::filesystem;

// Path of the recorder helper, fixed at build time by a macro.
const std::string kRecorder = KUROFEL_PLUGIN_RECORDER;

struct Record {
    std::vector<std::string> argv;
    std::string cwd;
};

class PlugInLauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(PlugInDir());
        // The last argument 1 overwrites any value a previous test left.
        setenv("KUROFEL_TEST_RECORD", RecordFile().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("KUROFEL_TEST_RECORD");
        SetShellOpener({});
    }

    fs::path RecordFile() const { return home_ / "record"; }

    // What the recorder wrote; it is waited for, since StartPlugIn does not wait.
    Record ReadRecord() const {
        // Waits up to 2000 rounds of 10 ms, about 20 seconds, because StartPlugIn returns before
        // the child has run; after that it reads whatever is there.
        for (int round = 0; round < 2000 && !fs::exists(RecordFile()); ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Record record;
        std::istringstream lines(home_.ReadFile("record"));
        for (std::string line; std::getline(lines, line);) {
            // Every line is an argv entry in order, except the one starting with cwd=, whose text
            // after the four-character prefix is the working folder.
            if (line.starts_with("cwd=")) {
                record.cwd = line.substr(4);
            } else {
                record.argv.push_back(line);
            }
        }
        // Removing the record makes the next launch's wait see only its own output.
        fs::remove(RecordFile());
        return record;
    }

    void InstallRecorder(const fs::path& target) const {
        fs::copy_file(kRecorder, target);
        // The copy may lack execute bits; adding owner read, write and execute makes it runnable
        // as a program plug-in.
        fs::permissions(target, fs::perms::owner_all, fs::perm_options::add);
    }

    // Compared in canonical form so a temporary path reached through a link still matches the
    // folder the child reports.
    std::string Canonical(const fs::path& folder) const { return fs::canonical(folder).string(); }

    test::TempProgramFolder home_;
};

TEST(PlugInNameTest, OnlyPlainFileNamesPass) {
    const struct {
        std::string name;
        bool plain;
    } cases[] = {
        {"Tomoriva", true},
        {"tool.sh", true},
        {".hidden", true},
        {"a\\b", true},
        {test::Hex("95 5C 2E 70 6C"), true}, // a double-byte character whose second byte is "\"
        {"", false},
        {".", false},
        {"..", false},
        {"../x", false},
        {"a/b", false},
        {"/etc/passwd", false},
        {"x\n", false},
        {std::string("x\0y", 3), false},
        {"x\x01y", false},
        {"x\x7Fy", false},
    };
    // Each name is checked by both functions: PlugInPath must be empty exactly for the rejected
    // names, that is empty, dot names, any slash, and control bytes such as NUL, LF, 0x01 and DEL.
    // A backslash is an ordinary byte.
    for (const auto& c : cases) {
        EXPECT_EQ(IsPlainPlugInName(c.name), c.plain) << test::ShowBytes(c.name);
        EXPECT_EQ(PlugInPath(c.name).empty(), !c.plain) << test::ShowBytes(c.name);
    }
}

TEST_F(PlugInLauncherTest, ListsRegularFilesSortedByName) {
    for (const char* name : {"b", "a.exe", "c~", ".hidden", "new\nline", "\xF0\x9F\x98\x80"}) {
        home_.WriteFile(std::string("plug-in/") + name, "x");
    }
    home_.WriteFile(test::Utf8("plug-in/プラグイン"), "x");
    fs::create_directories(PlugInDir() / "folder");
    fs::create_symlink(PlugInDir() / "b", PlugInDir() / "link-to-b");
    fs::create_symlink(PlugInDir() / "folder", PlugInDir() / "link-to-folder");

    // Only regular files, and a link to one, are kept, sorted by name. The names with a trailing
    // tilde, a leading dot, a newline or the four-byte sequence are left out, as are the folder
    // and the link to it.
    const std::vector<std::string> expected{"a.exe", "b", "link-to-b", "プラグイン"};
    EXPECT_EQ(ListPlugInFiles(), expected);

    EXPECT_TRUE(PlugInFileExists("b"));
    EXPECT_TRUE(PlugInFileExists("プラグイン"));
    EXPECT_FALSE(PlugInFileExists("folder"));
    EXPECT_FALSE(PlugInFileExists("missing"));
}

TEST_F(PlugInLauncherTest, MissingFolderListsNothing) {
    fs::remove(PlugInDir());
    EXPECT_TRUE(ListPlugInFiles().empty());
}

TEST_F(PlugInLauncherTest, ProgramRunsItselfWithItsArguments) {
    const fs::path program = PlugInDir() / "Recorder";
    InstallRecorder(program);

    // Run directly, the program gets only its own absolute path and runs in the home folder;
    // started with arguments, it runs in the plug-in folder instead.
    ASSERT_TRUE(RunPlugInAndWait("Recorder").started);
    Record record = ReadRecord();
    EXPECT_EQ(record.argv, std::vector<std::string>{program.string()});
    EXPECT_EQ(record.cwd, Canonical(home_.Path()));

    ASSERT_TRUE(StartPlugIn("Recorder", {"/c"}));
    record = ReadRecord();
    EXPECT_EQ(record.argv, (std::vector<std::string>{program.string(), "/c"}));
    EXPECT_EQ(record.cwd, Canonical(PlugInDir()));
}

// The header's interpreter gets its own arguments, the script's absolute path and then the
// plug-in's arguments, each as one argument: blanks inside the path split nothing.
TEST_F(PlugInLauncherTest, ScriptRunsThroughTheInterpreterOfItsHeader) {
    // The header lies between #! and !# on the first line. The blanks and the tab around -w and -x
    // only separate the interpreter's own arguments, and the CRLF line end is not part of them.
    home_.WriteFile("plug-in/my tool.pl",
                    "#! " + kRecorder + "  -w\t-x !#\r\n# My Tool\r\n# ver 1.0\r\nprint 1;\r\n");
    const std::string script = (PlugInDir() / "my tool.pl").string();

    ASSERT_TRUE(RunPlugInAndWait("my tool.pl").started);
    Record record = ReadRecord();
    EXPECT_EQ(record.argv, (std::vector<std::string>{kRecorder, "-w", "-x", script}));
    EXPECT_EQ(record.cwd, Canonical(home_.Path()));

    ASSERT_TRUE(StartPlugIn("my tool.pl", {"/c"}));
    record = ReadRecord();
    EXPECT_EQ(record.argv, (std::vector<std::string>{kRecorder, "-w", "-x", script, "/c"}));
    EXPECT_EQ(record.cwd, Canonical(PlugInDir()));
}

TEST_F(PlugInLauncherTest, RelativeInterpreterIsTakenInThePlugInFolder) {
    InstallRecorder(PlugInDir() / "interp");
    // A header path starting with ./ is taken in the plug-in folder, so argv[0] becomes that
    // absolute path rather than the relative text.
    home_.WriteFile("plug-in/job.txt", "#!./interp!#\n");

    ASSERT_TRUE(StartPlugIn("job.txt", {"/c"}));
    const Record record = ReadRecord();
    EXPECT_EQ(record.argv, (std::vector<std::string>{(PlugInDir() / "interp").string(),
                                                     (PlugInDir() / "job.txt").string(), "/c"}));
}

// The opener gets the document's absolute path and runs in the plug-in folder.
TEST_F(PlugInLauncherTest, OtherFilesGoToTheOpener) {
    home_.WriteFile("plug-in/readme.txt", "just text\n");
    std::vector<std::string> targets;
    // The opener maps a target to a command line; recording its targets shows it is called once
    // per launch, each time with the absolute document path.
    SetShellOpener([&targets](const std::string& target) {
        targets.push_back(target);
        return std::vector<std::string>{kRecorder, target};
    });
    const std::string document = (PlugInDir() / "readme.txt").string();

    ASSERT_TRUE(RunPlugInAndWait("readme.txt").started);
    Record record = ReadRecord();
    EXPECT_EQ(record.argv, (std::vector<std::string>{kRecorder, document}));
    EXPECT_EQ(record.cwd, Canonical(PlugInDir()));

    ASSERT_TRUE(StartPlugIn("readme.txt", {"/c"}));
    record = ReadRecord();
    // Arguments given to StartPlugIn are not passed through the opener: argv is the same as in the
    // run without them.
    EXPECT_EQ(record.argv, (std::vector<std::string>{kRecorder, document}));
    EXPECT_EQ(record.cwd, Canonical(PlugInDir()));
    EXPECT_EQ(targets, (std::vector<std::string>{document, document}));
}

TEST_F(PlugInLauncherTest, NothingStartsOutsideThePlugInFolderOrWithoutAFile) {
    InstallRecorder(home_ / "outside");
    fs::create_directories(PlugInDir() / "sub");
    InstallRecorder(PlugInDir() / "sub" / "inner");
    // An interpreter that does not exist makes the start fail instead of falling back to the
    // opener.
    home_.WriteFile("plug-in/broken.sh", "#!/nonexistent/interpreter!#\n");
    bool opened = false;
    SetShellOpener([&opened](const std::string& target) {
        opened = true;
        return std::vector<std::string>{"true", target};
    });

    // Escapes from the folder, a subfolder or its file, an empty name, a missing file and a broken
    // header must all fail in both calls, with no opener call and no record written.
    for (const char* name : {"../outside", "sub/inner", "sub", "..", "", "missing", "broken.sh"}) {
        EXPECT_FALSE(StartPlugIn(name, {"/c"})) << name;
        EXPECT_FALSE(RunPlugInAndWait(name).started) << name;
    }
    EXPECT_FALSE(opened);
    EXPECT_FALSE(fs::exists(RecordFile()));
}

// A program or a script tells through its exit status how it ended; the opener's status
// belongs to the opener, not to the document it opened.
TEST_F(PlugInLauncherTest, TheExitStatusIsAProgramsOrAScriptsButNotTheOpeners) {
    home_.WriteFile("plug-in/program", "#!/bin/sh\nexit 2\n");
    fs::permissions(PlugInDir() / "program", fs::perms::owner_all);
    // The script kills its own shell, so its status is expected as 128 plus the signal number.
    home_.WriteFile("plug-in/script", "#!/bin/sh!#\nkill -KILL $$\n");
    home_.WriteFile("plug-in/document.txt", "just text\n");
    SetShellOpener([](const std::string& target) {
        // The opener's command exits with 4, yet the document's result below is 0.
        return std::vector<std::string>{"/bin/sh", "-c", "exit 4", target};
    });
    const struct {
        const char* name;
        int exitCode;
    } cases[] = {{"program", 2}, {"script", 128 + SIGKILL}, {"document.txt", 0}};
    for (const auto& c : cases) {
        const RunResult result = RunPlugInAndWait(c.name);
        EXPECT_TRUE(result.started) << c.name;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
    }
}

} // namespace
} // namespace kurofel
