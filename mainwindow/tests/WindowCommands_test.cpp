/*
 * Tests the window's setup command, the desktop shortcut for the automatic run and the help page
 * path. ActionSetupExecute runs a settings dialog and then an apply step. While they run, it
 * disables exit, setup and cancel and shows kSetupOpenText. On return or on an error it empties
 * the status and enables exit and setup again. MakeAutoRunShortcut writes a desktop entry whose
 * Exec line runs the program with /auto, carrying KUROFEL_HOME in when it is set.
 */
#include "mainwindow/WindowCommands.h"

#include "database/MainState.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace kurofel {
namespace {

using test::Utf8;

class SetupCommandTest : public ::testing::Test {
protected:
    test::FixedClock clock_;
    MainState state_{clock_};
    std::vector<std::string> steps_;

    // What the window offers while the settings window is open.
    void NoteCommands(const char* step) {
        // Records the step name, the commands enabled at that moment, and whether the status shows
        // the settings text.
        steps_.push_back(std::string(step) + (state_.Enabled(Command::ActionExit) ? " exit" : "") +
                         (state_.Enabled(Command::ActionSetup) ? " setup" : "") +
                         (state_.Enabled(Command::ActionCancel) ? " cancel" : "") +
                         (state_.StatusText() == kSetupOpenText ? " told" : ""));
    }
};

TEST_F(SetupCommandTest, TheWindowWaitsForTheSettingsThenAppliesThemAndComesBack) {
    state_.SetStatusText("x");
    ActionSetupExecute(
        state_, [this] { NoteCommands("dialog"); }, [this] { NoteCommands("apply"); });
    NoteCommands("after");
    EXPECT_EQ(steps_, (std::vector<std::string>{"dialog told", "apply told", "after exit setup"}));
    // The status set before the command is emptied rather than restored.
    EXPECT_EQ(state_.StatusText(), "");
}

TEST_F(SetupCommandTest, AnErrorStillEmptiesTheStatusAndBringsTheCommandsBack) {
    // A throw from the dialog or from apply must still leave the status empty and exit and setup
    // enabled. A failing dialog keeps apply from running at all.
    for (const bool inDialog : {true, false}) {
        SCOPED_TRACE(inDialog ? "dialog" : "apply");
        const auto fail = [] { throw std::runtime_error("broken"); };
        const auto note = [this] { NoteCommands("ran"); };
        steps_.clear();
        EXPECT_THROW(ActionSetupExecute(state_, inDialog ? std::function<void()>(fail) : note,
                                        inDialog ? std::function<void()>(note) : fail),
                     std::runtime_error);
        NoteCommands("after");
        const std::vector<std::string> expected =
            inDialog ? std::vector<std::string>{"after exit setup"}
                     : std::vector<std::string>{"ran told", "after exit setup"};
        EXPECT_EQ(steps_, expected);
        EXPECT_EQ(state_.StatusText(), "");
    }
}

// The run started from the desktop reads no working folder: a program folder that
// KUROFEL_HOME names goes into the command, as it does into the daily task.
TEST(WindowCommands, TheShortcutStartsTheAutomaticRunFromTheDesktop) {
    test::TempProgramFolder home;
    const std::filesystem::path programDir = home / "My Kurofel";
    const std::filesystem::path desktop = home / "Desktop";
    std::filesystem::create_directories(desktop);
    const std::string name = Utf8(kShortcutName);
    EXPECT_EQ(name, Utf8("クロフェル自動処理"));
    const std::filesystem::path file = desktop / (name + ".desktop");
    const std::string program = (programDir / "Kurofel").string();
    // Exec quotes the program path. When KUROFEL_HOME is set it goes in front through env, quoted
    // as one word with its % doubled, since % starts a field code in a desktop entry's Exec line.
    const struct {
        const char* home;
        std::string exec;
    } cases[] = {
        {nullptr, "\"" + program + "\" /auto"},
        {"/srv/my books/100%",
         "env \"KUROFEL_HOME=/srv/my books/100%%\" \"" + program + "\" /auto"},
    };
    for (const auto& c : cases) {
        test::ScopedEnv kurofelHome("KUROFEL_HOME", c.home);
        // Both cases write the same file, so the second overwrites the first and its contents are
        // checked again.
        MakeAutoRunShortcut(programDir / "Kurofel", programDir, desktop);
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(
            test::ReadFileBytes(file),
            "[Desktop Entry]\nType=Application\nName=" + name +
                "\nComment=" + Utf8("起動するとダウンロードして、お気に入りの書籍を通知します。") +
                "\nExec=" + c.exec + "\nPath=" + programDir.string() + "\nIcon=" + program + "\n");
    }
}

TEST(WindowCommands, TheHelpPageLivesAmongTheProgramFiles) {
    // The help page sits under the help folder of whatever program folder is given.
    EXPECT_EQ(HelpPagePath("/opt/Kurofel"),
              std::filesystem::path("/opt/Kurofel/help/kurofel.html"));
}

} // namespace
} // namespace kurofel
