/*
 * Tests SetupConfig and MacroConfig, the two dialogs that share one INI settings file in the
 * program folder under sections "TSetup" and "TSetupMacro". Lists are stored in their own sections
 * named "<dialog>.<list>", which hold "Count" and "Item0" onward. Each test prepares the file by
 * hand, runs Load and Save in the order the program does, and checks what was read, what was
 * written back and what lines reached a RecordedReport. Save writes nothing before the first
 * active Load or after a Load that could not read the file. Hand edits and keys the dialogs do not
 * own survive a save. Bad numbers fall back to per-key defaults with one warning each.
 */
#include "settings/SetupConfig.h"

#include "settings/LockedFileUpdate.h"
#include "settings/MacroConfig.h"
#include "settings/ProfileFile.h"
#include "settings/tests/RecordedReport.h"
#include "settings/tests/SharedFileTests.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/TempProgramFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kurofel {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using KeyValues = std::vector<std::pair<std::string, std::string>>;

// Pairs come in file order, so matching them with ElementsAre also checks the order in which the
// save wrote the keys.
KeyValues SectionOf(const ProfileFile& ini, std::string_view section) {
    KeyValues pairs;
    for (const std::string& key : ini.ReadSection(section)) {
        pairs.emplace_back(key, ini.ReadRawString(section, key, "<missing>"));
    }
    return pairs;
}

// What the first start leaves in section "TSetup", in file order.
KeyValues FirstStartSetup(const std::string& programDir) {
    // The 64 pairs a first start writes, in the order Save emits them; DataDir_Text defaults to
    // the program folder, the only value that depends on the run.
    return {
        {"FormVersion", "0"},
        {"AutoInfomation_Checked", "True"},
        {"SendMail_Checked", "False"},
        {"SaveAppoint_Checked", "False"},
        {"CheckAppoint_Checked", "True"},
        {"isPrivate_Checked", "True"},
        {"SetAlarm_Checked", "True"},
        {"AlarmTime_Text", "5"},
        {"SaveTask_Checked", "False"},
        {"CheckTask_Checked", "True"},
        {"TaskCategories_Text", ""},
        {"CalendarDir_Text", ""},
        {"TaskDir_Text", ""},
        {"SaveVCal_Checked", "False"},
        {"SaveICal_Checked", "False"},
        {"vCalSendMail_Checked", "False"},
        {"isPrivateVCal_Checked", "True"},
        {"vCalSaveTo_Text", ""},
        {"UseIEProxy_Checked", "True"},
        {"UseProxy_Checked", "False"},
        {"ProxyServer_Text", ""},
        {"ProxyPort_Text", ""},
        {"TimeOut_Text", "60"},
        {"UseMAPI_Checked", "False"},
        {"SendmailPath_Text", ""},
        {"SmtpServer_Text", ""},
        {"SMTPPort_Text", "25"},
        {"MailFrom_Text", ""},
        {"MailSize_Text", "0"},
        {"QonConnect_Checked", "True"},
        {"OpenHP_Checked", "False"},
        {"DownLordDays_Text", "10"},
        {"DLLBooks_Checked", "True"},
        {"DLLBunko_Checked", "True"},
        {"DLLCD_Checked", "True"},
        {"DLLComic_Checked", "True"},
        {"DLLDVD_Checked", "True"},
        {"DLLGame_Checked", "True"},
        {"CheckEdited_Checked", "True"},
        {"FontSet_FontName", ""},
        {"FontSize_ItemIndex", "-1"},
        {"Color0_ColorValue", "8388608"},
        {"Color1_ColorValue", "128"},
        {"Color2_ColorValue", "0"},
        {"Color3_ColorValue", "12632256"},
        {"Color4_ColorValue", "16711680"},
        {"OddColor_Caption", "$FFE0E0"},
        {"EveColor_Caption", "$FFFFFF"},
        {"DrawColLines_Checked", "False"},
        {"DrawRowLines_Checked", "False"},
        {"DataDir_Text", programDir},
        {"DataDelete_Checked", "True"},
        {"DataDeleteDays_Text", "30"},
        {"ReadOnStart_ItemIndex", "1"},
        {"UseRegExp_Checked", "False"},
        {"UseFuzzyDic_Checked", "False"},
        {"AskAddFavo_Checked", "True"},
        {"AskAutoAddFavo_Checked", "False"},
        {"ShiftDays_Text", "0"},
        {"POP3UserID_Text", ""},
        {"POP3Password_Hint", ""},
        {"POP3ServerAddress_Text", ""},
        {"POP3ServerPort_Text", "110"},
        {"UsePOPBeforeSMTP_Checked", "False"},
    };
}

// The template lines shared by the appointment and task bodies; the mail body adds one line in
// front and a rule line after, giving 1 + 7 + 1 = 9 lines.
const std::vector<std::string> kBookLines = {
    "%シリーズ名", "%タイトル", "%ISBNコード", "%著者名 著", "%出版社名", "%価格円", "URL: %URL"};

// The shape of a list section in the file: "Count" first, then "Item0" to "Item<n-1>"; seven lines
// give eight pairs.
KeyValues ListSection(const std::vector<std::string>& lines) {
    KeyValues pairs = {{"Count", std::to_string(lines.size())}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        pairs.emplace_back("Item" + std::to_string(i), lines[i]);
    }
    return pairs;
}

// The start-up of the main window: each dialog loads, sets itself up and saves.
void FirstStart(SetupConfig& setup, MacroConfig& macro) {
    // Load must come before Save, since Save writes nothing until a Load has run.
    setup.Load();
    setup.Save();
    macro.Load();
    macro.Save();
}

// A first start with no file writes five sections: the two dialogs and the three template lists of
// MacroConfig; the TSetup lists are empty, so they get no section.
TEST(SetupConfigTest, FirstStartWritesEveryKeyAtItsDefault) {
    test::TempProgramFolder folder;
    SetupConfig setup(folder.Path());
    MacroConfig macro(folder.Path());
    FirstStart(setup, macro);

    const ProfileFile ini(folder / "Kurofel.ini");
    EXPECT_THAT(ini.ReadSections(),
                ElementsAre("TSetup", "TSetupMacro", "TSetupMacro.MacroAppointmentBody_Lines",
                            "TSetupMacro.MacroMailBody_Lines", "TSetupMacro.MacroTaskBody_Lines"));
    const KeyValues setupKeys = SectionOf(ini, "TSetup");
    // 64 = the version key plus 63 settings.
    EXPECT_EQ(setupKeys.size(), 64u); // "FormVersion" and the 63 scalar keys
    EXPECT_THAT(setupKeys, ElementsAreArray(FirstStartSetup(folder.Path().string())));
    EXPECT_THAT(SectionOf(ini, "TSetupMacro"),
                ElementsAre(std::pair("FormVersion", "0"), std::pair("Flags", "0"),
                            std::pair("ShowCmd", "0"), std::pair("PixelsPerInch", "96"),
                            std::pair("MinMaxPos", "-1,-1,-1,-1"), std::pair("NormPos", "0,0,0,0"),
                            std::pair("Visible", "False"),
                            std::pair("MacroAppointmentSubject_Text", "%タイトル 発売"),
                            std::pair("MacroTaskSubject_Text", "%タイトル 発売")));
    std::vector<std::string> mailLines = kBookLines;
    mailLines.insert(mailLines.begin(), "%発売日");
    mailLines.push_back("****************");
    EXPECT_THAT(SectionOf(ini, "TSetupMacro.MacroMailBody_Lines"),
                ElementsAreArray(ListSection(mailLines)));
    EXPECT_THAT(SectionOf(ini, "TSetupMacro.MacroAppointmentBody_Lines"),
                ElementsAreArray(ListSection(kBookLines)));
    EXPECT_THAT(SectionOf(ini, "TSetupMacro.MacroTaskBody_Lines"),
                ElementsAreArray(ListSection(kBookLines)));

    const std::string bytes = folder.ReadFile("Kurofel.ini");
    // The file is written with CR LF line ends and in the key order of FirstStartSetup.
    EXPECT_TRUE(bytes.starts_with("[TSetup]\r\nFormVersion=0\r\nAutoInfomation_Checked=True\r\n"));
    // The settings file is written as owner-only 0600.
    EXPECT_EQ(test::FileMode(folder / "Kurofel.ini"), 0600u);
}

// Save before the first Load writes nothing, so a program that changes a value early cannot
// replace a file it never read.
TEST(SetupConfigTest, NothingIsSavedBeforeTheFirstLoadOrWhileInactive) {
    test::TempProgramFolder folder;
    SetupConfig setup(folder.Path());
    setup.SetChecked("UseProxy_Checked", true);
    setup.Save();
    EXPECT_FALSE(folder.Exists("Kurofel.ini"));

    folder.WriteFile("Kurofel.ini", "[TSetup]\r\nUseProxy_Checked=False\r\n");
    // While inactive, Load neither reads the file nor counts as the first load, so the in-memory
    // True survives.
    setup.SetActive(false);
    setup.Load();
    EXPECT_TRUE(setup.Checked("UseProxy_Checked"));
    EXPECT_FALSE(setup.LoadedOnce());
    setup.SetActive(true);
    // Active again, Load takes the file's False over the value set in memory.
    setup.Load();
    EXPECT_FALSE(setup.Checked("UseProxy_Checked"));
}

// Scalars lose ASCII blanks and tabs at both ends on read and on save; the full-width blank is not
// one of the trimmed characters.
TEST(SetupConfigTest, ScalarValuesAreTrimmedOnWriteAndOnRead) {
    test::TempProgramFolder folder;
    folder.WriteFile("Kurofel.ini",
                     "[TSetup]\r\nSmtpServer_Text= \tmail.example.jp \r\nMailFrom_Text=　me　\r\n");
    SetupConfig setup(folder.Path());
    setup.Load();
    EXPECT_EQ(setup.Text("SmtpServer_Text"), "mail.example.jp");
    EXPECT_EQ(setup.Text("MailFrom_Text"), "　me　"); // full-width blanks stay

    // The stored text loses its leading blanks and trailing tab.
    setup.SetText("ProxyServer_Text", "  proxy.example.jp\t");
    setup.Save();
    const ProfileFile ini(folder / "Kurofel.ini");
    EXPECT_EQ(ini.ReadRawString("TSetup", "ProxyServer_Text", ""), "proxy.example.jp");
    EXPECT_EQ(ini.ReadRawString("TSetup", "MailFrom_Text", ""), "　me　");
}

// List items are stored as given, blanks included, and each save rewrites the whole section, so a
// shorter list leaves no stale items behind.
TEST(SetupConfigTest, ListSectionsAreRewrittenOnEverySave) {
    test::TempProgramFolder folder;
    SetupConfig setup(folder.Path());
    setup.Load();
    setup.SetLines("MailTo_Lines", {"a@example.jp", "  b@example.jp "});
    setup.Save();
    {
        const ProfileFile ini(folder / "Kurofel.ini");
        EXPECT_THAT(SectionOf(ini, "TSetup.MailTo_Lines"),
                    ElementsAre(std::pair("Count", "2"), std::pair("Item0", "a@example.jp"),
                                std::pair("Item1", "  b@example.jp ")));
        // An empty list gets no section at all.
        EXPECT_FALSE(ini.SectionExists("TSetup.vCalMailTo_Lines"));
    }
    SetupConfig next(folder.Path());
    next.Load();
    EXPECT_THAT(next.MailTo(), ElementsAre("a@example.jp", "  b@example.jp "));

    setup.SetLines("MailTo_Lines", {"only@example.jp"});
    setup.Save();
    EXPECT_THAT(SectionOf(ProfileFile(folder / "Kurofel.ini"), "TSetup.MailTo_Lines"),
                ElementsAre(std::pair("Count", "1"), std::pair("Item0", "only@example.jp")));

    // Emptying a list removes its section from the file.
    setup.SetLines("MailTo_Lines", {});
    setup.Save();
    EXPECT_FALSE(ProfileFile(folder / "Kurofel.ini").SectionExists("TSetup.MailTo_Lines"));
}

// The cases show the rule: when "Count" is sane and its last item "Item<Count-1>" is present,
// exactly Count lines are read, with gaps filled by empty lines and nothing at or above Count.
// Otherwise, or when Count is absent, lines are read up to the highest item present, capped at
// kMaxStoredLines, and one warning gives the line count. A missing section, or "Count=0" with no
// items, keeps the list already in memory.
TEST(SetupConfigTest, AListIsItsCountOfItemsOrItsItemsUpToTheLastOneThere) {
    struct Case {
        const char* section; // the list section as found in the file
        std::vector<std::string> expected;
        std::string warning; // the start of the one warning line; none when empty
    };
    const std::vector<std::string> before = {"kept@example.jp"};
    const char* const readItems = "W 設定の一覧の件数が正しくないので最後の項目まで読み込みます: "
                                  "[TSetup.MailTo_Lines] ";
    const std::string countRead = std::string(readItems) + "Count=";
    // A list of the most lines there can be, with only its last item.
    std::vector<std::string> lastOfTheMost(kMaxStoredLines - 1);
    lastOfTheMost.push_back("last");
    for (const Case& c : {
             // In the no-Count case, "item3" matches despite its case, "Item02" is not an item
             // because of its leading zero, and " y " keeps its blanks, giving 4 lines.
             Case{"", before, ""},
             Case{"[TSetup.MailTo_Lines]\r\nCount=0\r\n", before, ""},
             Case{"[TSetup.MailTo_Lines]\r\nCount=-1\r\n", before,
                  "W 設定の値が正しくないので既定値を使います: [TSetup.MailTo_Lines] Count=-1"},
             Case{"[TSetup.MailTo_Lines]\r\nCount= 3 \r\nItem0=x\r\nItem2=z\r\nItem3=no\r\n",
                  {"x", "", "z"},
                  ""},
             Case{"[TSetup.MailTo_Lines]\r\nItem0=x\r\nItem1= y \r\nitem3=after a gap\r\n"
                  "Item02=not an item\r\n",
                  {"x", " y ", "", "after a gap"},
                  std::string(readItems) + "Countなし (4行)"},
             Case{"[TSetup.MailTo_Lines]\r\nCount=-1\r\nItem0=x\r\nItem1=y\r\n",
                  {"x", "y"},
                  countRead},
             Case{"[TSetup.MailTo_Lines]\r\nCount=0\r\nItem0=x\r\n", {"x"}, countRead},
             Case{"[TSetup.MailTo_Lines]\r\nCount=abc\r\nItem0=x\r\n", {"x"}, countRead},
             Case{"[TSetup.MailTo_Lines]\r\nCount=100001\r\nItem0=x\r\n", {"x"}, countRead},
             // A "Count" above the items there pads nothing.
             Case{"[TSetup.MailTo_Lines]\r\nCount=100000\r\nItem0=x\r\n",
                  {"x"},
                  countRead + "100000 (1行)"},
             Case{"[TSetup.MailTo_Lines]\r\nCount=5\r\nItem0=x\r\nItem1=y\r\n",
                  {"x", "y"},
                  countRead + "5 (2行)"},
             // Nothing after a gap is lost, and nothing at or above "Count" is read.
             Case{"[TSetup.MailTo_Lines]\r\nCount=5\r\nItem3=d\r\nItem0=a\r\nItem1=b\r\n"
                  "Item5=beyond\r\n",
                  {"a", "b", "", "d"},
                  countRead + "5 (4行)"},
             Case{"[TSetup.MailTo_Lines]\r\nCount=2147483647\r\nItem99999=last\r\n"
                  "Item100000=beyond\r\n",
                  lastOfTheMost, countRead + "2147483647 (100000行)"},
         }) {
        SCOPED_TRACE(c.section);
        test::TempProgramFolder folder;
        folder.WriteFile("Kurofel.ini", c.section);
        test::RecordedReport recorded;
        SetupConfig setup(folder.Path());
        setup.SetReport(&recorded.report);
        // Set before Load so each case shows whether Load replaced the list or kept it.
        setup.SetLines("MailTo_Lines", before);
        setup.Load();
        EXPECT_EQ(setup.MailTo(), c.expected);
        if (c.warning.empty()) {
            EXPECT_TRUE(recorded.lines.empty()) << recorded.lines.front();
        } else {
            ASSERT_EQ(recorded.lines.size(), 1u);
            EXPECT_TRUE(recorded.lines[0].starts_with(c.warning)) << recorded.lines[0];
        }
    }
}

// The start-up of every run, the automatic one included, loads the settings and saves them
// at once: a hand-made list without "Count" comes out of it whole, with its "Count".
TEST(SetupConfigTest, AListWithoutCountSurvivesTheLoadAndSaveOfAStart) {
    // The load warns once about the missing Count, and the save writes the list back with Count=2,
    // so the next start reads it without a warning.
    test::TempProgramFolder folder;
    folder.WriteFile("Kurofel.ini", "[TSetup]\r\nSendMail_Checked=True\r\n"
                                    "[TSetup.MailTo_Lines]\r\nItem0=a@example.jp\r\n"
                                    "Item1=b@example.jp\r\n");
    test::RecordedReport recorded;
    {
        SetupConfig setup(folder.Path());
        setup.SetReport(&recorded.report);
        setup.Load();
        setup.Save();
    }
    EXPECT_THAT(recorded.lines,
                ElementsAre("W 設定の一覧の件数が正しくないので最後の項目まで読み込みます: "
                            "[TSetup.MailTo_Lines] Countなし (2行)"));
    EXPECT_THAT(SectionOf(ProfileFile(folder / "Kurofel.ini"), "TSetup.MailTo_Lines"),
                ElementsAre(std::pair("Count", "2"), std::pair("Item0", "a@example.jp"),
                            std::pair("Item1", "b@example.jp")));
    SetupConfig next(folder.Path());
    next.Load();
    EXPECT_THAT(next.MailTo(), ElementsAre("a@example.jp", "b@example.jp"));
}

// A hand-edited NUL in a template line and in its section's name: the start's load and save take
// them without it, say so once each, and leave a file that holds no NUL.
TEST(SetupConfigTest, ANulInAListItemIsDroppedNamedOnceAndSavedClean) {
    using namespace std::string_literals;
    // The "s" literal keeps the two NULs: one inside the section name and one inside Item1.
    test::TempProgramFolder folder;
    folder.WriteFile("Kurofel.ini", "[TSetupMacro.MacroMail\0Body_Lines]\r\nCount=2\r\n"
                                    "Item0=%タイトル\r\nItem1=****\0****\r\n"s);
    test::RecordedReport recorded;
    MacroConfig macro(folder.Path());
    macro.SetReport(&recorded.report);
    // Load, Save, Load reproduces a start followed by a later reread; the second Load reads the
    // cleaned file, so no new lines are reported.
    macro.Load();
    macro.Save();
    macro.Load();

    EXPECT_THAT(macro.MacroMailBody(), ElementsAre("%タイトル", "********"));
    // One line for the section name and one for the value, each naming where the NUL was found.
    EXPECT_THAT(recorded.lines, ElementsAre("W 設定のセクション名にあったNUL文字を取り除きました: "
                                            "[TSetupMacro.MacroMailBody_Lines]",
                                            "W 設定の値にあったNUL文字を取り除きました: "
                                            "[TSetupMacro.MacroMailBody_Lines] Item1"));
    EXPECT_EQ(folder.ReadFile("Kurofel.ini").find('\0'), std::string::npos);
}

// An emptied template gets no section, and a fresh MacroConfig that finds no section keeps its own
// default of nine lines; the edited subject is still saved.
TEST(SetupConfigTest, AnEmptiedTemplateComesBackWithItsDefaultLines) {
    test::TempProgramFolder folder;
    {
        MacroConfig macro(folder.Path());
        macro.Load();
        macro.SetLines("MacroMailBody_Lines", {});
        macro.SetText("MacroTaskSubject_Text", "%タイトル");
        macro.Save();
    }
    EXPECT_FALSE(
        ProfileFile(folder / "Kurofel.ini").SectionExists("TSetupMacro.MacroMailBody_Lines"));
    MacroConfig next(folder.Path());
    next.Load();
    // 9 = the leading line, the seven book lines and the rule line.
    EXPECT_EQ(next.MacroMailBody().size(), 9u);
    EXPECT_EQ(next.MacroMailBody().front(), "%発売日");
    EXPECT_EQ(next.MacroTaskSubject(), "%タイトル");
}

// The hand edit uses a comment line, a lower-case section and key, blanks around "=", values that
// are not valid for their keys, a key of the user's own and a section no dialog owns.
TEST(SetupConfigTest, AHandEditedFileIsReadAndSavedWithoutLosingAnything) {
    test::TempProgramFolder folder;
    folder.WriteFile("Kurofel.ini", "; my settings\r\n"
                                    "[tsetup]\r\n"
                                    "useproxy_checked = true\r\n"
                                    "DLLCD_Checked=maybe\r\n"
                                    "FontSize_ItemIndex=big\r\n"
                                    "Color2_ColorValue=255\r\n"
                                    "MyOwnKey=mine\r\n"
                                    "\r\n"
                                    "[PlugIn]\r\n"
                                    "count=1\r\n"
                                    "PlugIn0=Tomoriva\r\n");
    SetupConfig setup(folder.Path());
    setup.Load();
    EXPECT_TRUE(setup.Checked("UseProxy_Checked"));
    // "maybe" is not a Boolean, so the default True is kept and not replaced by False.
    EXPECT_TRUE(setup.Checked("DLLCD_Checked"));        // not a Boolean: the default stays
    EXPECT_EQ(setup.Integer("FontSize_ItemIndex"), -1); // not a number: the default stays
    EXPECT_EQ(setup.ColorValue(2), 255);
    setup.Save();

    const ProfileFile ini(folder / "Kurofel.ini");
    // 65 = the 64 keys written by the dialog plus MyOwnKey, which the save leaves in place.
    EXPECT_EQ(ini.ReadSection("TSetup").size(), 65u); // 64 keys and the user's own
    EXPECT_EQ(ini.ReadString("TSetup", "MyOwnKey", ""), "mine");
    // The value is rewritten in the canonical "True" form.
    EXPECT_EQ(ini.ReadRawString("TSetup", "UseProxy_Checked", ""), "True");
    EXPECT_EQ(ini.ReadString("PlugIn", "PlugIn0", ""), "Tomoriva");
    const std::string bytes = folder.ReadFile("Kurofel.ini");
    // The comment line, the section's spelling and the key's spelling and position are kept; only
    // the value is normalised and the blanks around "=" go.
    EXPECT_TRUE(bytes.starts_with("; my settings\r\n[tsetup]\r\nuseproxy_checked=True\r\n"));
    // Keys the file lacked are appended after the user's own key, in the dialog's key order
    // starting with FormVersion.
    EXPECT_NE(bytes.find("MyOwnKey=mine\r\nFormVersion=0\r\n"), std::string::npos);
}

// A negative FormVersion makes Load skip the stored values, so UseProxy_Checked keeps its default
// False.
TEST(SetupConfigTest, ANegativeFormVersionKeepsTheValuesAsTheyAre) {
    test::TempProgramFolder folder;
    folder.WriteFile("Kurofel.ini", "[TSetup]\r\nFormVersion=-1\r\nUseProxy_Checked=True\r\n");
    SetupConfig setup(folder.Path());
    setup.Load();
    EXPECT_FALSE(setup.Checked("UseProxy_Checked"));
}

// SaveOnDestroy writes only when there has been no Save since the last Load.
TEST(SetupConfigTest, TheDestroySaveHappensOnlyWhenNotSavedSinceTheLoad) {
    test::TempProgramFolder folder;
    SetupConfig setup(folder.Path());
    setup.Load();
    setup.Save();
    setup.SetText("MailFrom_Text", "late@example.jp");
    setup.SaveOnDestroy();
    // The key exists with an empty value, so the "-" default does not show: the earlier Save wrote
    // it and SaveOnDestroy added nothing.
    EXPECT_EQ(ProfileFile(folder / "Kurofel.ini").ReadString("TSetup", "MailFrom_Text", "-"), "");
    setup.Load();
    setup.SetText("MailFrom_Text", "late@example.jp");
    setup.SaveOnDestroy();
    EXPECT_EQ(ProfileFile(folder / "Kurofel.ini").ReadString("TSetup", "MailFrom_Text", "-"),
              "late@example.jp");
}

// Number and colour readers parse the current text and fall back to each reader's own default when
// it is not usable; no Load is needed.
TEST(SetupConfigTest, ReadersFallBackToTheirOwnNumbers) {
    test::TempProgramFolder folder;
    SetupConfig setup(folder.Path());
    EXPECT_EQ(setup.DownLordDays(), 10);
    EXPECT_EQ(setup.DataDeleteDays(kDataDeleteDaysForDeletion), 30);
    EXPECT_EQ(setup.FontSizeText(), "9");
    EXPECT_EQ(setup.FontSizePoints(), 9);
    EXPECT_EQ(setup.OddColorValue(), 0xFFE0E0);
    EXPECT_EQ(setup.EveColorValue(0), 0xFFFFFF);

    setup.SetText("DownLordDays_Text", "abc");
    setup.SetText("TimeOut_Text", "");
    setup.SetText("MailSize_Text", "1,000");
    setup.SetText("ShiftDays_Text", " 2 ");
    setup.SetText("DataDeleteDays_Text", "x");
    setup.SetText("OddColor_Caption", "white");
    setup.SetText("EveColor_Caption", "$00FF");
    setup.SetInteger("FontSize_ItemIndex", 3);
    EXPECT_EQ(setup.DownLordDays(), 10);
    EXPECT_EQ(setup.TimeOutSeconds(), 60);
    EXPECT_EQ(setup.MailSizeBytes(), 0);
    EXPECT_EQ(setup.ShiftDays(), 2);
    // DataDeleteDays takes the use it is read for: bad text gives 100 when deleting but 30 when
    // searching.
    EXPECT_EQ(setup.DataDeleteDays(kDataDeleteDaysForDeletion), 100);
    EXPECT_EQ(setup.DataDeleteDays(kDataDeleteDaysForSearch), 30);
    // A bad odd-row colour gives 0xE0FFE0, not the number the stored default text "$FFE0E0" would
    // parse to.
    EXPECT_EQ(setup.OddColorValue(), 0xE0FFE0);
    // A short hex text is accepted: "$00FF" is 255.
    EXPECT_EQ(setup.EveColorValue(0), 0xFF);
    // The font size comes from the list index: index 3 gives "12", and index -1 at the default
    // gives "9".
    EXPECT_EQ(setup.FontSizeText(), "12");
    EXPECT_EQ(setup.FontSizePoints(), 12);
    setup.SetInteger("FontSize_ItemIndex", 22);
    // An index past the end of the size list gives 9 points.
    EXPECT_EQ(setup.FontSizePoints(), 9);
}

// ColorTextToInt reads "$" and "0x" hex, a minus before "$", and plain decimal; the result is a
// 32-bit int, so "$FFFFFFFF" wraps to -1.
TEST(SetupConfigTest, ColourTextsReadAsDelphiIntegers) {
    struct Case {
        const char* text;
        int expected;
    };
    // A bare "$", a non-hex digit, nine hex digits, which would not fit 32 bits, and empty text
    // all give the fallback -5.
    for (const Case& c : {Case{"$FFE0E0", 0xFFE0E0}, Case{"0x10", 16}, Case{"-$10", -16},
                          Case{"12632256", 12632256}, Case{"$FFFFFFFF", -1}, Case{"$", -5},
                          Case{"$1G", -5}, Case{"$123456789", -5}, Case{"", -5}}) {
        EXPECT_EQ(ColorTextToInt(c.text, -5), c.expected) << c.text;
    }
}

// The initializer fills flags, showCmd, pixelsPerInch, minMaxPos, normPos and visible in that
// order; positions are stored as four comma-separated numbers.
TEST(SetupConfigTest, PlacementKeysRoundTrip) {
    test::TempProgramFolder folder;
    MacroConfig macro(folder.Path());
    macro.Load();
    macro.SetPlacement({2, 1, 120, {-1, -1, -8, -8}, {10, 20, 461, 402}, true});
    macro.Save();
    EXPECT_EQ(ProfileFile(folder / "Kurofel.ini").ReadString("TSetupMacro", "NormPos", ""),
              "10,20,461,402");
    MacroConfig next(folder.Path());
    next.Load();
    const WindowPlacement& placement = next.Placement();
    EXPECT_EQ(placement.flags, 2);
    EXPECT_EQ(placement.showCmd, 1);
    EXPECT_EQ(placement.pixelsPerInch, 120);
    EXPECT_THAT(placement.minMaxPos, ElementsAre(-1, -1, -8, -8));
    EXPECT_THAT(placement.normPos, ElementsAre(10, 20, 461, 402));
    EXPECT_TRUE(placement.visible);
}

// A CR or LF would start a new line in the file, so such a text is refused with invalid_argument
// and the old value stays.
TEST(SetupConfigTest, ValuesTheFileCouldNotHoldAreRefused) {
    test::TempProgramFolder folder;
    SetupConfig setup(folder.Path());
    EXPECT_THROW(setup.SetText("MailFrom_Text", "a\r\nBcc: b"), std::invalid_argument);
    // One bad item refuses the whole list, which stays empty.
    EXPECT_THROW(setup.SetLines("MailTo_Lines", {"a", "b\nc"}), std::invalid_argument);
    EXPECT_EQ(setup.Text("MailFrom_Text"), "");
    EXPECT_TRUE(setup.MailTo().empty());
    // Reading a key as the wrong kind, such as a text key read as a check box, or naming a key
    // that does not exist, throws logic_error.
    EXPECT_THROW(setup.Checked("MailFrom_Text"), std::logic_error);
    EXPECT_THROW(setup.Text("NoSuch_Text"), std::logic_error);
}

TEST(SetupConfigTest, HandEditedNumbersOutsideTheirUseGiveTheDefaultAndOneWarning) {
    using Reader = int (*)(const SetupConfig&);
    const Reader downLordDays = [](const SetupConfig& s) { return s.DownLordDays(); };
    const Reader timeOut = [](const SetupConfig& s) { return s.TimeOutSeconds(); };
    const Reader mailSize = [](const SetupConfig& s) { return s.MailSizeBytes(); };
    const Reader shiftDays = [](const SetupConfig& s) { return s.ShiftDays(); };
    const Reader deleteDays = [](const SetupConfig& s) {
        return s.DataDeleteDays(kDataDeleteDaysForDeletion);
    };
    const Reader smtpPort = [](const SetupConfig& s) { return s.SmtpPort(); };
    const Reader pop3Port = [](const SetupConfig& s) { return s.Pop3ServerPort(); };
    const Reader fontSize = [](const SetupConfig& s) { return s.FontSizePoints(); };
    const Reader readOnStart = [](const SetupConfig& s) { return s.ReadOnStart(); };
    const Reader color0 = [](const SetupConfig& s) { return s.ColorValue(0); };
    const Reader color2 = [](const SetupConfig& s) { return s.ColorValue(2); };
    const Reader oddColor = [](const SetupConfig& s) { return s.OddColorValue(); };
    const Reader eveColor = [](const SetupConfig& s) { return s.EveColorValue(-7); };
    struct Case {
        const char* key;
        const char* value;
        Reader read;
        int expected;
        bool warns;
    };
    for (const Case& c : {
             // DataDeleteDays above 36500 gives 36500 silently, DownLordDays below 0 gives 0
             // silently, and a colour outside 0 to 0xFFFFFF warns. The value passed to
             // EveColorValue is the fallback used for a bad text.
             Case{"DataDeleteDays_Text", "-1000", deleteDays, 100, true},
             Case{"DataDeleteDays_Text", "abc", deleteDays, 100, true},
             Case{"DataDeleteDays_Text", "99999999999", deleteDays, 100, true},
             Case{"DataDeleteDays_Text", "0", deleteDays, 0, false},
             Case{"DataDeleteDays_Text", "36500", deleteDays, 36500, false},
             // Stored before the upper end: it keeps books no shorter than it asked.
             Case{"DataDeleteDays_Text", "2147483647", deleteDays, 36500, false},
             Case{"DownLordDays_Text", "abc", downLordDays, 10, true},
             // A negative number always meant "never", as 0 does.
             Case{"DownLordDays_Text", "-1", downLordDays, 0, false},
             Case{"DownLordDays_Text", "0", downLordDays, 0, false}, // no update at start
             Case{"DownLordDays_Text", "36501", downLordDays, 10, true},
             Case{"DownLordDays_Text", "36500", downLordDays, 36500, false},
             Case{"TimeOut_Text", "0", timeOut, 60, true},
             Case{"TimeOut_Text", "-5", timeOut, 60, true},
             Case{"TimeOut_Text", "86401", timeOut, 60, true},
             Case{"TimeOut_Text", "86400", timeOut, 86400, false},
             Case{"MailSize_Text", "-1", mailSize, 0, true},
             Case{"MailSize_Text", "1,000", mailSize, 0, true},
             Case{"MailSize_Text", "5000", mailSize, 5000, false},
             Case{"MailSize_Text", "10000000", mailSize, 10000000, false},
             Case{"MailSize_Text", "10000001", mailSize, 0, true},
             Case{"ShiftDays_Text", "-1000", shiftDays, 0, true},
             Case{"ShiftDays_Text", "36501", shiftDays, 0, true},
             Case{"ShiftDays_Text", "36500", shiftDays, 36500, false},
             Case{"SMTPPort_Text", "0", smtpPort, 25, true},
             Case{"SMTPPort_Text", "65536", smtpPort, 25, true},
             Case{"SMTPPort_Text", "smtp", smtpPort, 25, true},
             Case{"SMTPPort_Text", "587", smtpPort, 587, false},
             Case{"POP3ServerPort_Text", "-110", pop3Port, 110, true},
             Case{"POP3ServerPort_Text", "65535", pop3Port, 65535, false},
             Case{"FontSize_ItemIndex", "22", fontSize, 9, true},
             Case{"FontSize_ItemIndex", "-2", fontSize, 9, true},
             Case{"FontSize_ItemIndex", "big", fontSize, 9, true},
             Case{"FontSize_ItemIndex", "3", fontSize, 12, false},
             Case{"ReadOnStart_ItemIndex", "3", readOnStart, 1, true},
             Case{"ReadOnStart_ItemIndex", "-1", readOnStart, 1, true},
             Case{"ReadOnStart_ItemIndex", "0", readOnStart, 0, false},
             Case{"Color0_ColorValue", "-1", color0, 8388608, true},
             Case{"Color2_ColorValue", "16777216", color2, 0, true},
             Case{"Color2_ColorValue", "255", color2, 255, false},
             Case{"OddColor_Caption", "$FFFFFFFF", oddColor, 0xE0FFE0, true},
             Case{"OddColor_Caption", "white", oddColor, 0xE0FFE0, true},
             Case{"OddColor_Caption", "$0000FF", oddColor, 0xFF, false},
             Case{"OddColor_Caption", "$000000", oddColor, 0, false},
             Case{"EveColor_Caption", "-$10", eveColor, -7, true},
         }) {
        const std::string line = std::string(c.key) + "=" + c.value;
        SCOPED_TRACE(line);
        test::TempProgramFolder folder;
        folder.WriteFile("Kurofel.ini", "[TSetup]\r\n" + line + "\r\n");
        test::RecordedReport recorded;
        SetupConfig setup(folder.Path());
        setup.SetReport(&recorded.report);
        setup.Load();
        EXPECT_EQ(c.read(setup), c.expected);
        // Read twice, so the single expected line also shows that a repeated read reports nothing
        // new.
        EXPECT_EQ(c.read(setup), c.expected);
        if (c.warns) {
            ASSERT_EQ(recorded.lines.size(), 1u);
            // The warning quotes the line as found in the file and is followed by the default in
            // parentheses.
            EXPECT_TRUE(recorded.lines[0].starts_with(
                "W 設定の値が正しくないので既定値を使います: [TSetup] " + line + " ("))
                << test::Utf8(recorded.lines[0]);
        } else {
            EXPECT_TRUE(recorded.lines.empty());
        }
    }
}

// Keys that are absent take their defaults with no warning, even though the file exists and has a
// TSetup section.
TEST(SetupConfigTest, MissingKeysTakeTheirDefaultsWithoutAWarning) {
    test::TempProgramFolder folder;
    folder.WriteFile("Kurofel.ini", "[TSetup]\r\nFormVersion=0\r\n");
    test::RecordedReport recorded;
    SetupConfig setup(folder.Path());
    MacroConfig macro(folder.Path());
    setup.SetReport(&recorded.report);
    macro.SetReport(&recorded.report);
    setup.Load();
    macro.Load();
    EXPECT_EQ(setup.DownLordDays(), 10);
    EXPECT_EQ(setup.TimeOutSeconds(), 60);
    EXPECT_EQ(setup.MailSizeBytes(), 0);
    EXPECT_EQ(setup.ShiftDays(), 0);
    EXPECT_EQ(setup.DataDeleteDays(kDataDeleteDaysForDeletion), 30);
    EXPECT_EQ(setup.SmtpPort(), 25);
    EXPECT_EQ(setup.Pop3ServerPort(), 110);
    EXPECT_EQ(setup.FontSizePoints(), 9);
    EXPECT_EQ(setup.ReadOnStart(), 1);
    EXPECT_EQ(setup.ColorValue(4), 16711680);
    EXPECT_EQ(setup.OddColorValue(), 0xFFE0E0);
    EXPECT_EQ(setup.EveColorValue(0), 0xFFFFFF);
    EXPECT_TRUE(recorded.lines.empty());
}

// Load itself reports stored numbers it cannot parse, such as a word, a number with a suffix, or a
// position with three numbers instead of four, each with the default it used, in the order Load
// reads them.
TEST(SetupConfigTest, LoadReportsStoredNumbersThatAreNoNumbers) {
    test::TempProgramFolder folder;
    folder.WriteFile("Kurofel.ini", "[TSetupMacro]\r\nFormVersion=zero\r\nPixelsPerInch=96dpi\r\n"
                                    "NormPos=1,2,3\r\nShowCmd=1\r\n"
                                    "[TSetupMacro.MacroMailBody_Lines]\r\nCount=-2\r\n");
    test::RecordedReport recorded;
    MacroConfig macro(folder.Path());
    macro.SetReport(&recorded.report);
    macro.Load();
    EXPECT_EQ(macro.Placement().pixelsPerInch, 96);
    // The valid ShowCmd is still read; one bad key does not spoil the rest.
    EXPECT_EQ(macro.Placement().showCmd, 1);
    // Count=-2 with no items leaves the default nine-line mail body.
    EXPECT_EQ(macro.MacroMailBody().size(), 9u);
    EXPECT_THAT(
        recorded.lines,
        ElementsAre(::testing::HasSubstr("[TSetupMacro] FormVersion=zero (既定値 0)"),
                    ::testing::HasSubstr("[TSetupMacro] PixelsPerInch=96dpi (既定値 96)"),
                    ::testing::HasSubstr("[TSetupMacro] NormPos=1,2,3 (既定値 0,0,0,0)"),
                    ::testing::HasSubstr("[TSetupMacro.MacroMailBody_Lines] Count=-2 (既定値 0)")));
}

// A file one header longer than kMaxSettingsFileBytes cannot be read, so the stored 3000 is
// ignored and the defaults are used.
TEST(SetupConfigTest, AnUnreadableFileGivesTheDefaultsAndIsNeverSavedOver) {
    test::TempProgramFolder folder;
    const std::string tooLarge =
        "[TSetup]\r\nDataDeleteDays_Text=3000\r\n" + std::string(kMaxSettingsFileBytes, ';');
    folder.WriteFile("Kurofel.ini", tooLarge);
    test::RecordedReport recorded;
    SetupConfig setup(folder.Path());
    MacroConfig macro(folder.Path());
    setup.SetReport(&recorded.report);
    macro.SetReport(&recorded.report);
    // Every later save, from either dialog and including SaveOnDestroy, is refused, so the file
    // keeps its exact bytes.
    FirstStart(setup, macro);
    setup.SetText("MailFrom_Text", "me@example.jp");
    setup.Save();
    setup.SaveOnDestroy();

    EXPECT_EQ(setup.DataDeleteDays(kDataDeleteDaysForDeletion), 30);
    EXPECT_EQ(folder.ReadFile("Kurofel.ini"), tooLarge);
    const std::string file = (folder / "Kurofel.ini").string();
    // The read error and the refused save are each reported once, despite four save attempts.
    EXPECT_THAT(recorded.lines,
                ElementsAre("E 設定ファイルを読み込めないので既定値を使います. "
                            "ファイルは書き換えません: " +
                                file + " (ファイルが大きすぎます (16777216バイトまで))",
                            "E 設定ファイルを読み込めなかったので保存しません: " + file));
}

} // namespace
} // namespace kurofel
