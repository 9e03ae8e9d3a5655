/*
 * Tests PlugInList, which merges the [PlugIn] section of the settings file with the files found in
 * the plug-in folder, asks the user about new files, and writes the merged list back. Load calls
 * LoadPlugInList with the fixture's RecordingUi, whose queued answers a test sets before loading.
 * TearDown fails the test if any message was shown, as opposed to a question. Section reads the
 * stored keys back through ProfileFile, so tests can compare the file line by line in key order.
 */
#include "settings/PlugInList.h"

#include "settings/LockedFileUpdate.h"
#include "settings/PlugInLauncher.h"
#include "settings/ProfileFile.h"
#include "settings/tests/RecordedReport.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kurofel {
namespace {

namespace fs = std::filesystem;

class PlugInListTest : public ::testing::Test {
protected:
    // PlugInDir is not relative to home_, so the folder is made before each test; the launcher and
    // list read it themselves.
    void SetUp() override { fs::create_directories(PlugInDir()); }
    void TearDown() override { EXPECT_TRUE(ui_.messages.empty()) << "no message expected"; }

    fs::path Ini() const { return home_ / "Kurofel.ini"; }

    // A script plug-in whose header lines give its version information.
    void AddScript(const std::string& name, const std::string& product, const std::string& version,
                   const std::string& author) const {
        // The header #!perl!# makes the file a script; the next three comment lines give the
        // product, the version after ver and the author after by, shown together as "Beta Ver.2.0
        // by Bob".
        home_.WriteFile("plug-in/" + name, "#!perl!#\r\n# " + product + "\r\n# ver " + version +
                                               "\r\n# by " + author + "\r\n");
    }
    void AddFile(const std::string& name) const { home_.WriteFile("plug-in/" + name, "data\r\n"); }

    // With autoMode true, no question is asked and every new file is ticked.
    void Load(bool autoMode = false) { list_.LoadPlugInList(Ini(), autoMode, ui_); }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < list_.Count(); ++i) {
            texts.push_back(list_.DisplayText(i));
        }
        return texts;
    }
    std::vector<bool> Checks() const {
        std::vector<bool> checks;
        for (std::size_t i = 0; i < list_.Count(); ++i) {
            checks.push_back(list_.Checked(i));
        }
        return checks;
    }
    // The section as "key=value" lines in file order.
    std::vector<std::string> Section() const {
        const ProfileFile ini(Ini());
        std::vector<std::string> lines;
        // Keys come from ReadSection in file order, so stale keys past count still show up here.
        for (const auto& key : ini.ReadSection("PlugIn")) {
            lines.push_back(key + "=" + ini.ReadString("PlugIn", key, "?"));
        }
        return lines;
    }

    test::TempProgramFolder home_;
    test::RecordingUi ui_;
    PlugInList list_;
};

using Lines = std::vector<std::string>;

// No section yet: the first file found is taken without a question, the second is asked
// about under its product name; an automatic run asks nothing and ticks both.
TEST_F(PlugInListTest, FirstStartAsksAboutEveryNewFileButTheOnlyOne) {
    AddFile("a.txt");
    AddScript("b.pl", "Beta", "2.0", "Bob");
    const struct {
        bool autoMode;
        bool answer;
        Lines questions;
        std::vector<bool> checks;
    } cases[] = {
        {false, false, {"新しいプラグイン[Beta]があります. 使いますか?"}, {true, false}},
        {false, true, {"新しいプラグイン[Beta]があります. 使いますか?"}, {true, true}},
        {true, false, {}, {true, true}},
    };
    // Each round deletes the settings file so the list starts with no section; the one queued
    // answer is used only for b.pl.
    for (const auto& c : cases) {
        fs::remove(Ini());
        ui_.questions.clear();
        ui_.answers = {c.answer};
        Load(c.autoMode);
        EXPECT_EQ(list_.PlugInNames(), (Lines{"a.txt", "b.pl"}));
        EXPECT_EQ(Texts(), (Lines{"a.txt", "Beta"}));
        EXPECT_EQ(ui_.questions, c.questions);
        EXPECT_EQ(Checks(), c.checks);
        // The tick of a.txt is always True because it was taken without asking; only the second
        // tick follows the answer or automatic mode.
        EXPECT_EQ(Section(),
                  (Lines{"count=2", "PlugIn0=a.txt", "PlugInChecked0=True", "PlugIn1=b.pl",
                         c.checks[1] ? "PlugInChecked1=True" : "PlugInChecked1=False"}));
    }
}

TEST_F(PlugInListTest, OnlyNewFileIsTakenWithoutQuestion) {
    // The section names only a file that is gone, so only.pl is the only new file and is taken
    // unasked, as on a first start.
    home_.WriteFile("Kurofel.ini", "[PlugIn]\r\ncount=1\r\nPlugIn0=gone.pl\r\n");
    AddScript("only.pl", "Only", "1", "Me");
    Load();
    EXPECT_TRUE(ui_.questions.empty());
    EXPECT_EQ(list_.PlugInNames(), Lines{"only.pl"});
    EXPECT_EQ(Checks(), std::vector<bool>{true});
}

// A listed file that is gone is dropped; the others keep their order and ticks and show
// their full text; keys beyond the new count stay in the file.
TEST_F(PlugInListTest, ReloadKeepsOrderAndTicksAndDropsRemovedFiles) {
    AddScript("b.pl", "Beta", "2.0", "Bob");
    AddFile("a.txt");
    home_.WriteFile("Kurofel.ini", "[etc]\r\nx=1\r\n[PlugIn]\r\ncount=3\r\n"
                                   "PlugIn0=b.pl\r\nPlugInChecked0=False\r\n"
                                   "PlugIn1=deleted.pl\r\nPlugInChecked1=True\r\n"
                                   "PlugIn2=a.txt\r\nPlugInChecked2=True\r\n");
    Load();
    EXPECT_TRUE(ui_.questions.empty());
    EXPECT_EQ(list_.PlugInNames(), (Lines{"b.pl", "a.txt"}));
    EXPECT_EQ(Texts(), (Lines{"Beta Ver.2.0 by Bob", "a.txt"}));
    EXPECT_EQ(Checks(), (std::vector<bool>{false, true}));
    // count drops to 2 and indexes 0 and 1 are rewritten; the old PlugIn2 keys stay in the file,
    // and the other section is untouched.
    EXPECT_EQ(Section(), (Lines{"count=2", "PlugIn0=b.pl", "PlugInChecked0=False", "PlugIn1=a.txt",
                                "PlugInChecked1=True", "PlugIn2=a.txt", "PlugInChecked2=True"}));
    EXPECT_EQ(ProfileFile(Ini()).ReadString("etc", "x", ""), "1");

    // The stale index-2 keys are never read back.
    fs::remove(PlugInDir() / "b.pl");
    // With b.pl gone, count 1 keeps the loader from reaching PlugIn1 or PlugIn2, though both name
    // a.txt.
    Load();
    EXPECT_EQ(list_.PlugInNames(), Lines{"a.txt"});
    EXPECT_EQ(ProfileFile(Ini()).ReadString("PlugIn", "count", ""), "1");
}

TEST_F(PlugInListTest, OnlyTrueOrMissingTicks) {
    const struct {
        const char* line;
        bool checked;
    } cases[] = {
        {"", true},
        {"PlugInChecked0=True", true},
        {"PlugInChecked0=False", false},
        {"PlugInChecked0=true", false},
        {"PlugInChecked0=1", false},
        {"PlugInChecked0=", false},
    };
    // Only a missing key or exactly True ticks; lower case, 1 and an empty value all untick.
    AddFile("p.txt");
    for (const auto& c : cases) {
        home_.WriteFile("Kurofel.ini",
                        std::string("[PlugIn]\r\ncount=1\r\nPlugIn0=p.txt\r\n") + c.line + "\r\n");
        Load();
        ASSERT_EQ(list_.Count(), 1u);
        EXPECT_EQ(list_.Checked(0), c.checked) << c.line;
    }
}

// Names from the file are data: only plain names of files in the plug-in folder stay,
// however large the count claims to be.
TEST_F(PlugInListTest, NamesThatLeaveThePlugInFolderAreDropped) {
    AddFile("ok.txt");
    home_.WriteFile("outside.txt", "x");
    home_.WriteFile("plug-in/sub/inner.txt", "x");
    // count claims the largest int and PlugIn6 is missing, so the loader must skip the gaps and
    // still end. Only PlugIn7 survives, with its False tick; PlugIn07 adds no second entry, and
    // ok.txt is not asked about because it is already listed.
    home_.WriteFile("Kurofel.ini", "[PlugIn]\r\ncount=2147483647\r\n"
                                   "PlugIn0=../outside.txt\r\nPlugIn1=sub/inner.txt\r\n"
                                   "PlugIn2=..\r\nPlugIn3=sub\r\nPlugIn4=ok\x01.txt\r\n"
                                   "PlugIn5=/etc/hostname\r\nPlugIn7=ok.txt\r\n"
                                   "PlugInChecked7=False\r\nPlugIn07=ok.txt\r\n");
    Load();
    EXPECT_EQ(list_.PlugInNames(), Lines{"ok.txt"});
    EXPECT_EQ(Checks(), std::vector<bool>{false});
    EXPECT_TRUE(ui_.questions.empty());
}

TEST_F(PlugInListTest, ACountThatIsNoCountIsReportedAndListsNothing) {
    AddFile("p.txt");
    test::RecordedReport recorded;
    list_.SetReport(&recorded.report);
    home_.WriteFile("Kurofel.ini", "[PlugIn]\r\ncount=-1\r\nPlugIn0=p.txt\r\n"
                                   "PlugInChecked0=False\r\n");
    // The count is rejected and reported with its default of 0, so the stored False tick is never
    // read.
    Load();
    // The folder's file comes back as a new one, ticked.
    EXPECT_EQ(Checks(), std::vector<bool>{true});
    ASSERT_EQ(recorded.lines.size(), 1u);
    EXPECT_NE(recorded.lines[0].find("[PlugIn] count=-1 (既定値 0)"), std::string::npos);
}

// The list from the folder alone is used, and the file keeps the user's list.
TEST_F(PlugInListTest, AnUnreadableFileIsNotSavedOver) {
    AddFile("a.txt");
    AddFile("b.txt");
    // Padding of kMaxSettingsFileBytes on top of the section puts the file over the limit, so
    // ProfileFile cannot read it.
    const std::string tooLarge =
        "[PlugIn]\r\ncount=1\r\nPlugIn0=b.txt\r\n" + std::string(kMaxSettingsFileBytes, ';');
    home_.WriteFile("Kurofel.ini", tooLarge);
    test::RecordedReport recorded;
    list_.SetReport(&recorded.report);
    Load(true);
    // Loading falls back to the folder's files in name order, and the save reports instead of
    // writing, which gives two report lines.
    list_.SavePlugInList(Ini());
    EXPECT_EQ(list_.PlugInNames(), (Lines{"a.txt", "b.txt"}));
    EXPECT_EQ(home_.ReadFile("Kurofel.ini"), tooLarge);
    ASSERT_EQ(recorded.lines.size(), 2u);
    EXPECT_TRUE(recorded.lines[0].starts_with("E 設定ファイルを読み込めないので"));
    EXPECT_TRUE(recorded.lines[1].starts_with("E 設定ファイルを読み込めなかったので保存しません"));
}

TEST_F(PlugInListTest, ListedNamesCompareWithCase) {
    AddFile("Tool.txt");
    Load();
    // Lookup compares exactly: another case, or the name without its extension, is not listed.
    EXPECT_TRUE(list_.IsPlugInListed("Tool.txt"));
    EXPECT_FALSE(list_.IsPlugInListed("tool.txt"));
    EXPECT_FALSE(list_.IsPlugInListed("Tool"));
}

TEST_F(PlugInListTest, MovesCarryTheirTicksAndAreSavedInTheNewOrder) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        AddFile(name);
    }
    Load(true);
    list_.SetChecked(0, false);

    // Moves past either end, including an index beyond the last, return false and change nothing.
    EXPECT_FALSE(list_.MoveUp(0));
    EXPECT_FALSE(list_.MoveDown(2));
    EXPECT_FALSE(list_.MoveDown(3));
    EXPECT_EQ(list_.PlugInNames(), (Lines{"a.txt", "b.txt", "c.txt"}));

    // Two downward moves carry a.txt, with its cleared tick, to the end.
    EXPECT_TRUE(list_.MoveDown(0));
    EXPECT_TRUE(list_.MoveDown(1));
    EXPECT_EQ(list_.PlugInNames(), (Lines{"b.txt", "c.txt", "a.txt"}));
    EXPECT_EQ(Texts(), list_.PlugInNames());
    EXPECT_EQ(Checks(), (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(list_.MoveUp(2));
    EXPECT_EQ(list_.PlugInNames(), (Lines{"b.txt", "a.txt", "c.txt"}));
    EXPECT_EQ(Checks(), (std::vector<bool>{true, false, true}));

    list_.SavePlugInList(Ini());
    // A fresh list loaded without automatic mode asks nothing, since every file is already listed.
    PlugInList reloaded;
    reloaded.LoadPlugInList(Ini(), false, ui_);
    EXPECT_EQ(reloaded.PlugInNames(), (Lines{"b.txt", "a.txt", "c.txt"}));
    EXPECT_FALSE(reloaded.Checked(1));
    EXPECT_TRUE(ui_.questions.empty());
}

} // namespace
} // namespace kurofel
