/*
 * Tests ProfileFile, the reader and writer of INI-style settings files, against text written by
 * hand, damaged bytes and saves from several objects or processes. Reads come from the file as
 * loaded at construction or at the object's last UpdateFile. WriteString and its typed forms only
 * record changes, and UpdateFile merges them into whatever the file holds at that moment, keeping
 * untouched lines as they were except for line ends, byte order marks and NULs. Section and key
 * names match without regard to case, and the first occurrence wins. A file that cannot be read
 * leaves the object empty and is never replaced.
 */
#include "settings/ProfileFile.h"

#include "common/Exceptions.h"
#include "settings/LockedFileUpdate.h"
#include "settings/tests/SharedFileTests.h"
#include "tests/support/Cat.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/TempProgramFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kurofel {
namespace {

using ::testing::ElementsAre;

// A file as people edit it: other case, blanks around "=", comments, a stray line, a key
// and a section given twice, LF and CRLF line ends mixed, CP932 text.
constexpr std::string_view kHandEdited = "; settings written by hand\r\n"
                                         "[tsetup]\r\n"
                                         "UseProxy_Checked = False\n"
                                         "Extra Key=kept\r\n"
                                         "  ; comment inside\r\n"
                                         "useproxy_checked=True\r\n"
                                         "stray text\r\n"
                                         "TimeOut_Text=  90  \r\n"
                                         "\r\n"
                                         "[Other]\r\n"
                                         "Title=本の発売情報\r\n"
                                         "[TSETUP]\r\n"
                                         "Dup=second section";

TEST(ProfileFileTest, ReadsAHandEditedFileTheWayTheProfileApiDoes) {
    test::TempProgramFolder folder;
    folder.WriteFile("Kurofel.ini", kHandEdited);
    const ProfileFile ini(folder / "Kurofel.ini");

    // Key lookup ignores case, and the earlier of the two UseProxy_Checked lines wins even though
    // the later one says True.
    EXPECT_EQ(ini.ReadString("TSetup", "USEPROXY_CHECKED", "-"), "False"); // the first wins
    // A section name given with blanks still matches, and ReadString trims the value;
    // ReadRawString on the next line keeps the two blanks on each side.
    EXPECT_EQ(ini.ReadString(" TSetup ", "TimeOut_Text", "-"), "90");
    EXPECT_EQ(ini.ReadRawString("TSetup", "TimeOut_Text", "-"), "  90  ");
    EXPECT_EQ(ini.ReadString("other", "title", "-"), "本の発売情報");
    EXPECT_EQ(ini.ReadString("TSetup", "Dup", "-"), "-"); // only the first section counts
    // A line without "=" is no key at all.
    EXPECT_EQ(ini.ReadString("TSetup", "stray text", "-"), "-");
    // Keys are listed once each in file order, in the spelling first seen: the duplicate in
    // another case and the stray line are absent, and Dup from the second TSETUP copy is not
    // included.
    EXPECT_THAT(ini.ReadSection("TSETUP"),
                ElementsAre("UseProxy_Checked", "Extra Key", "TimeOut_Text"));
    // The repeated section is listed once, under its first spelling.
    EXPECT_THAT(ini.ReadSections(), ElementsAre("tsetup", "Other"));
    EXPECT_TRUE(ini.SectionExists("OTHER"));
    EXPECT_TRUE(ini.ValueExists("tsetup", "extra key"));
    EXPECT_FALSE(ini.ValueExists("Missing", "Title"));
}

TEST(ProfileFileTest, SavingAHandEditedFileChangesOnlyWhatWasWritten) {
    test::TempProgramFolder folder;
    folder.WriteFile("Kurofel.ini", kHandEdited);
    ProfileFile ini(folder / "Kurofel.ini");
    // Writing an existing key changes its first line in place, keeping the file's spelling and
    // dropping the blanks around "="; the later duplicate line stays as it was.
    ini.WriteString("TSetup", "USEPROXY_CHECKED", "True");
    // A new key goes after the section's last key and before the blank line that closes it, not
    // into the second TSETUP copy.
    ini.WriteString("tsetup", "New", "v");
    // A new section is appended at the end with the value's blanks as given, and the unterminated
    // last line gains CRLF.
    ini.WriteString("Added", "k", " spaced ");
    ini.UpdateFile();

    EXPECT_EQ(folder.ReadFile("Kurofel.ini"), "; settings written by hand\r\n"
                                              "[tsetup]\r\n"
                                              "UseProxy_Checked=True\r\n"
                                              "Extra Key=kept\r\n"
                                              "  ; comment inside\r\n"
                                              "useproxy_checked=True\r\n"
                                              "stray text\r\n"
                                              "TimeOut_Text=  90  \r\n"
                                              "New=v\r\n"
                                              "\r\n"
                                              "[Other]\r\n"
                                              "Title=本の発売情報\r\n"
                                              "[TSETUP]\r\n"
                                              "Dup=second section\r\n"
                                              "[Added]\r\n"
                                              "k= spaced \r\n");
}

TEST(ProfileFileTest, TypedReadingsFollowTheirRules) {
    test::TempProgramFolder folder;
    folder.WriteFile("Kurofel.ini", "[s]\r\nt=True\r\nt2= True \r\nl=true\r\none=1\r\nf=False\r\n"
                                    "n=12\r\nb= -7 \r\nx=12abc\r\nh=$1F\r\ne=\r\n");
    const ProfileFile ini(folder / "Kurofel.ini");
    struct BoolCase {
        const char* key;
        bool def;
        bool expected;
    };
    // Only True, after trimming, reads as true; lower-case true, 1, False and an empty value read
    // false, and the default applies only to a missing key.
    for (const BoolCase& c :
         {BoolCase{"t", false, true}, BoolCase{"t2", false, true}, BoolCase{"l", true, false},
          BoolCase{"one", true, false}, BoolCase{"f", true, false}, BoolCase{"e", true, false},
          BoolCase{"missing", true, true}, BoolCase{"missing", false, false}}) {
        EXPECT_EQ(ini.ReadBool("s", c.key, c.def), c.expected) << c.key;
    }
    struct IntCase {
        const char* key;
        int expected;
    };
    // Integers are trimmed of blanks; trailing text, a $ hex form or an empty value give the
    // default 99.
    for (const IntCase& c : {IntCase{"n", 12}, IntCase{"b", -7}, IntCase{"x", 99}, IntCase{"h", 99},
                             IntCase{"e", 99}, IntCase{"missing", 99}}) {
        EXPECT_EQ(ini.ReadInteger("s", c.key, 99), c.expected) << c.key;
    }
}

TEST(ProfileFileTest, WritesTypedValuesAndEndsEveryLineWithCrLf) {
    test::TempProgramFolder folder;
    ProfileFile ini(folder / "Kurofel.ini");
    ini.WriteBool("s", "on", true);
    ini.WriteBool("s", "off", false);
    ini.WriteInteger("s", "n", -42);
    // Writes only mark the object modified; UpdateFile touches the disk and clears the flag.
    EXPECT_TRUE(ini.Modified());
    EXPECT_FALSE(folder.Exists("Kurofel.ini")); // nothing before UpdateFile
    ini.UpdateFile();
    EXPECT_FALSE(ini.Modified());
    EXPECT_EQ(folder.ReadFile("Kurofel.ini"), "[s]\r\non=True\r\noff=False\r\nn=-42\r\n");
}

TEST(ProfileFileTest, RefusesNamesAndValuesTheFileCouldNotHold) {
    test::TempProgramFolder folder;
    ProfileFile ini(folder / "Kurofel.ini");
    struct Case {
        std::string_view section, key, value;
    };
    using namespace std::string_view_literals;
    // Line breaks or NUL anywhere, an "=" or a leading [ or ; in a key, a ] in a section, and a
    // blank or empty name are each refused before anything is recorded, as Modified shows below.
    for (const Case& c : {Case{"s", "k", "a\r\nb"}, Case{"s", "k", "a\nb"}, Case{"s", "k", "a\rb"},
                          Case{"s", "k", "a\0b"sv}, Case{"s", "k\n", "v"}, Case{"s\r", "k", "v"},
                          Case{"s", "k=x", "v"}, Case{"s", "[k", "v"}, Case{"s", ";k", "v"},
                          Case{"s]", "k", "v"}, Case{"s", " ", "v"}, Case{"", "k", "v"}}) {
        EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), Exception) << c.key << c.value;
    }
    EXPECT_FALSE(ini.Modified());
}

TEST(ProfileFileTest, TheRefusalOfAValueNamesWhatTheValueHolds) {
    test::TempProgramFolder folder;
    ProfileFile ini(folder / "Kurofel.ini");
    using namespace std::string_view_literals;
    struct Case {
        std::string_view value;
        std::string message;
    };
    // A value holding both NUL and a line break is reported as a line break, so that check comes
    // first; the message names the key, not the value.
    for (const Case& c :
         {Case{"a\r\nb", "設定ファイルの値に改行は入れられません: Item8"},
          Case{"a\0b\nc"sv, "設定ファイルの値に改行は入れられません: Item8"},
          Case{"****\0****"sv, "設定ファイルの値にNUL文字は入れられません: Item8"}}) {
        try {
            ini.WriteString("s", "Item8", c.value);
            ADD_FAILURE() << "taken: " << c.value;
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << test::Utf8(e.what());
        }
    }
}

// A hand-edited value with a NUL cannot be written back as it stands: it is read without the
// NUL, named once, and the next save of anything writes the whole file clean.
TEST(ProfileFileTest, ANulInAValueIsDroppedOnReadingAndTheNextSaveWritesItClean) {
    using namespace std::string_literals;
    test::TempProgramFolder folder;
    // A NUL in a key's name or in a comment is dropped as well: the line is kept, clean.
    folder.WriteFile("Kurofel.ini", "[Body_Lines]\r\nCount=3\r\nItem0=a\r\nItem1=**\0**\r\n"
                                    "Item\0002=c\r\n; a note\0\r\n"
                                    "[etc]\r\nSort Field = \0x\0 \r\n"s);
    ProfileFile ini(folder / "Kurofel.ini");
    // Reading drops the NUL inside the value. The NUL in the next key's name is dropped too,
    // turning it into Item2.
    EXPECT_EQ(ini.ReadRawString("Body_Lines", "Item1", "-"), "****");
    EXPECT_EQ(ini.ReadRawString("Body_Lines", "Item2", "-"), "c");
    // Both NULs in the etc value are dropped, and trimming then leaves x.
    EXPECT_EQ(ini.ReadString("etc", "sort field", "-"), "x");
    // Each cleaned name or value is recorded once as a section and key: Item1, the renamed Item2
    // and Sort Field. The comment's NUL is cleaned but not recorded.
    ASSERT_EQ(ini.MendedValues().size(), 3u);
    EXPECT_EQ(ini.MendedValues()[0].section, "Body_Lines");
    EXPECT_EQ(ini.MendedValues()[0].key, "Item1");
    EXPECT_EQ(ini.MendedValues()[1].key, "Item2");
    EXPECT_EQ(ini.MendedValues()[2].section, "etc");
    EXPECT_EQ(ini.MendedValues()[2].key, "Sort Field");

    // Writing back a single value is enough: the save rewrites every cleaned line, so Sort Field
    // keeps its raw spacing but loses its NULs.
    ini.WriteString("Body_Lines", "Item1", ini.ReadRawString("Body_Lines", "Item1", ""));
    ini.UpdateFile();
    EXPECT_EQ(folder.ReadFile("Kurofel.ini"),
              "[Body_Lines]\r\nCount=3\r\nItem0=a\r\nItem1=****\r\nItem2=c\r\n; a note\r\n"
              "[etc]\r\nSort Field = x \r\n");
    // Reloaded, the clean file has nothing left to mend.
    EXPECT_TRUE(ProfileFile(folder / "Kurofel.ini").MendedValues().empty());
}

// What a hand-edited file reads is what it reads after the program saved into it, and what the
// program saved is there: byte order marks, repeated or split by NULs, are no line of the file,
// and a name that only a dropped NUL made never hides the real one.
TEST(ProfileFileTest, AHandEditedFileReadsTheSameAfterASave) {
    using namespace std::string_literals;
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        std::string file;
        const char* section;
        const char* key;                 // "Key" as read before and after the save
        std::vector<std::string> mended; // MendedValues as "section/key"
    };
    for (const Case& c : {
             // Marks at the start, repeated or broken by NULs, are skipped, so the first [A] wins
             // with 1. In the fourth case the bytes after the real mark turn the first header into
             // a line that is not a header, so only the second [A] counts and gives 2.
             Case{"two marks", bom + bom + "[A]\r\nKey=1\r\n[A]\r\nKey=2\r\n", "A", "1", {}},
             Case{"a NUL in the mark",
                  "\xEF\xBB\0\xBF[A]\r\nKey=1\r\n[A]\r\nKey=2\r\n"s,
                  "A",
                  "1",
                  {}},
             Case{"NULs around two marks, LF",
                  "\0"s + bom + "\0"s + bom + "\0[A]\nKey=1\n[A]\nKey=2"s,
                  "A",
                  "1",
                  {}},
             Case{"a mark that is not one, CR",
                  bom + "\xEF\xBB[A]\rKey=1\r[A]\rKey=2\r",
                  "A",
                  "2",
                  {}},
             Case{"a mended section first",
                  "[Us\0er]\r\nKey=1\r\n[User]\r\nKey=2\r\n"s,
                  "User",
                  "2",
                  {}},
             Case{"a mended section after a mark",
                  "\xEF\xBB\0\xBF[Us\0er]\nKey=1\r\n[USER]\r\nKey=2\r\n"s,
                  "User",
                  "2",
                  {}},
             Case{"a mended key first", "[User]\r\nKe\0y=1\r\nkey=2\r\n"s, "User", "2", {}},
             Case{"the real ones first",
                  "[User]\r\nKey=2\r\nKe\0y=1\r\n[Us\0er]\r\nKey=3\r\n"s,
                  "User",
                  "2",
                  {}},
             Case{"mended without a real one",
                  "[Us\0er]\r\nKe\0y=1\r\n"s,
                  "User",
                  "1",
                  {"User/", "User/Key"}},
         }) {
        SCOPED_TRACE(c.name);
        test::TempProgramFolder folder;
        folder.WriteFile("Kurofel.ini", c.file);
        ProfileFile ini(folder / "Kurofel.ini");
        // A section or key whose name came about only by dropping a NUL never hides a real one. In
        // the last case there is no real one, so the cleaned names are used and both are recorded,
        // the section with an empty key.
        EXPECT_EQ(ini.ReadString(c.section, "Key", "-"), c.key);
        std::vector<std::string> mended;
        for (const ProfileFile::MendedValue& value : ini.MendedValues()) {
            mended.push_back(value.section + "/" + value.key);
        }
        EXPECT_EQ(mended, c.mended);

        // After adding one key and saving, Key must read the same, the new key must be there, and
        // no mark may open the file once its NULs are removed.
        ini.WriteString(c.section, "Saved", "yes");
        ini.UpdateFile();
        const ProfileFile after(folder / "Kurofel.ini");
        EXPECT_EQ(after.ReadString(c.section, "Key", "-"), c.key);
        EXPECT_EQ(after.ReadString(c.section, "Saved", "-"), "yes");
        std::string written = folder.ReadFile("Kurofel.ini");
        std::erase(written, '\0');
        EXPECT_FALSE(written.starts_with("\xEF\xBB\xBF")) << test::ShowBytes(written);
    }
}

// Many keys in one section, as a long hand-made list gives: each is written once, in order,
// a key of another case is the same key, and new keys go after the last key, in front of the
// comment that leads into the next section.
TEST(ProfileFileTest, ASectionOfManyKeysKeepsItsOrderAndFindsEveryKeyInAnyCase) {
    test::TempProgramFolder folder;
    folder.WriteFile("Kurofel.ini", "[List]\r\nITEM1=old\r\n; next\r\n[Next]\r\nk=v\r\n");
    // With 10000 keys, lookup by name in any case must still keep the file order; ITEM1 is
    // overwritten where it stands.
    constexpr int kItems = 10000;
    ProfileFile ini(folder / "Kurofel.ini");
    for (int item = 0; item < kItems; ++item) {
        ini.WriteString("list", "Item" + std::to_string(item), std::to_string(item));
    }
    ini.WriteString("LIST", "item0", "first");
    ini.UpdateFile();

    // ITEM1 keeps its spelling and place, item0 written last under another case updates Item0
    // instead of adding a line, and new keys go before the "; next" comment.
    std::string expected = "[List]\r\nITEM1=1\r\nItem0=first\r\n";
    for (int item = 2; item < kItems; ++item) {
        expected += "Item" + std::to_string(item) + "=" + std::to_string(item) + "\r\n";
    }
    expected += "; next\r\n[Next]\r\nk=v\r\n";
    EXPECT_EQ(folder.ReadFile("Kurofel.ini"), expected);
    const std::vector<std::string> keys = ini.ReadSection("List");
    ASSERT_EQ(keys.size(), std::size_t{kItems});
    EXPECT_EQ(keys[0], "ITEM1");
    EXPECT_EQ(keys[kItems - 1], "Item" + std::to_string(kItems - 1));
    EXPECT_EQ(ini.ReadString("list", "item9999", "-"), "9999");
}

TEST(ProfileFileTest, EraseSectionRemovesEveryCopyOfIt) {
    test::TempProgramFolder folder;
    folder.WriteFile("Kurofel.ini", "[a]\r\nx=1\r\n[List]\r\nCount=1\r\n[b]\r\ny=2\r\n[LIST]\r\n"
                                    "Item0=z\r\n");
    ProfileFile ini(folder / "Kurofel.ini");
    // Both [List] and [LIST] go, with their keys; the later write then appends one fresh section
    // at the end.
    ini.EraseSection("list");
    EXPECT_FALSE(ini.SectionExists("List"));
    ini.WriteString("List", "Count", "0");
    ini.UpdateFile();
    EXPECT_EQ(folder.ReadFile("Kurofel.ini"), "[a]\r\nx=1\r\n[b]\r\ny=2\r\n[List]\r\nCount=0\r\n");
}

TEST(ProfileFileTest, ASaveMergesWithWhatOthersWroteMeanwhile) {
    test::TempProgramFolder folder;
    folder.WriteFile("Kurofel.ini", "[PlugIn]\r\ncount=1\r\n[etc]\r\nSort Marker=1\r\n");
    ProfileFile first(folder / "Kurofel.ini");
    ProfileFile second(folder / "Kurofel.ini");
    first.WriteString("etc", "Sort Marker", "2");
    first.EraseSection("PlugIn");
    second.WriteString("etc", "isFavoList", "1");
    // first removes PlugIn and changes Sort Marker; second, saved after it, adds its own key to
    // the file first left behind instead of restoring the erased section or the old value.
    first.UpdateFile();
    second.UpdateFile();

    EXPECT_EQ(folder.ReadFile("Kurofel.ini"), "[etc]\r\nSort Marker=2\r\nisFavoList=1\r\n");
    // Reads of an object follow the file only as of its own last save.
    EXPECT_FALSE(first.ValueExists("etc", "isFavoList"));
    EXPECT_TRUE(second.ValueExists("etc", "Sort Marker"));
    EXPECT_EQ(second.ReadString("etc", "Sort Marker", ""), "2");
}

TEST(ProfileFileTest, SavesFromTwoProcessesLoseNoKey) {
    test::TempProgramFolder folder;
    const std::filesystem::path file = folder / "Kurofel.ini";
    constexpr int kWrites = 25;
    // Two child processes each save 25 keys, building a new object for every save, so each save
    // has to merge with the other child's work; a total of 50 keys shows none was lost.
    ASSERT_TRUE(test::RunInChildren(2, [&](int child) {
        for (int i = 0; i < kWrites; ++i) {
            ProfileFile ini(file);
            ini.WriteInteger("s", test::Cat("k", std::to_string(child), "_", std::to_string(i)), i);
            ini.UpdateFile();
        }
    }));
    const ProfileFile ini(file);
    EXPECT_EQ(ini.ReadSection("s").size(), 2u * kWrites);
    for (int child = 0; child < 2; ++child) {
        for (int i = 0; i < kWrites; ++i) {
            EXPECT_EQ(ini.ReadInteger(
                          "s", test::Cat("k", std::to_string(child), "_", std::to_string(i)), -1),
                      i);
        }
    }
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(ProfileFileTest, ANewFileIsPrivateAndAnOldOneKeepsItsMode) {
    test::TempProgramFolder folder;
    ProfileFile fresh(folder / "Kurofel.ini");
    fresh.WriteString("s", "k", "v");
    fresh.UpdateFile();
    // A file the save creates gets mode 0600, while an existing file keeps its 0640 after the
    // replacement.
    EXPECT_EQ(test::FileMode(folder / "Kurofel.ini"), 0600u);

    folder.WriteFile("Shared.ini", "[s]\r\n");
    ::chmod((folder / "Shared.ini").c_str(), 0640);
    ProfileFile shared(folder / "Shared.ini");
    shared.WriteString("s", "k", "v");
    shared.UpdateFile();
    EXPECT_EQ(test::FileMode(folder / "Shared.ini"), 0640u);
}

TEST(ProfileFileTest, AFailedSaveKeepsTheChangesPending) {
    test::TempProgramFolder folder;
    ProfileFile ini(folder / "missing" / "Kurofel.ini");
    ini.WriteString("s", "k", "v");
    // The missing folder makes the save throw, and Modified stays true, so the recorded changes
    // are not lost.
    EXPECT_THROW(ini.UpdateFile(), EInOutError);
    EXPECT_TRUE(ini.Modified());
}

TEST(ProfileFileTest, AnyLineEndAndAByteOrderMarkReadAlikeAndSavesEndInCrLf) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        std::string file;
    };
    // CRLF, LF, CR alone, a mix of them and a leading mark all read the same sections and values,
    // and the save writes CRLF everywhere and drops the mark.
    for (const Case& c : {
             Case{"CR LF", "[TSetup]\r\nTimeOut_Text=30\r\n\r\n[Tomoriva]\r\nPageWaitMs=0\r\n"},
             Case{"LF", "[TSetup]\nTimeOut_Text=30\n\n[Tomoriva]\nPageWaitMs=0\n"},
             Case{"CR", "[TSetup]\rTimeOut_Text=30\r\r[Tomoriva]\rPageWaitMs=0"},
             Case{"mixed", "[TSetup]\rTimeOut_Text=30\n\r\n[Tomoriva]\r\nPageWaitMs=0\r"},
             Case{"BOM", bom + "[TSetup]\r\nTimeOut_Text=30\r\n\r\n[Tomoriva]\r\nPageWaitMs=0"},
             Case{"BOM and CR", bom + "[TSetup]\rTimeOut_Text=30\r\r[Tomoriva]\rPageWaitMs=0\r"},
         }) {
        SCOPED_TRACE(c.name);
        test::TempProgramFolder folder;
        folder.WriteFile("Kurofel.ini", c.file);
        ProfileFile ini(folder / "Kurofel.ini");
        EXPECT_EQ(ini.ReadError(), "");
        EXPECT_THAT(ini.ReadSections(), ElementsAre("TSetup", "Tomoriva"));
        EXPECT_EQ(ini.ReadString("TSetup", "TimeOut_Text", "-"), "30");
        EXPECT_EQ(ini.ReadString("Tomoriva", "PageWaitMs", "-"), "0");

        ini.WriteString("TSetup", "TimeOut_Text", "20");
        ini.UpdateFile();
        EXPECT_EQ(folder.ReadFile("Kurofel.ini"),
                  "[TSetup]\r\nTimeOut_Text=20\r\n\r\n[Tomoriva]\r\nPageWaitMs=0\r\n");
    }
}

TEST(ProfileFileTest, AFileThatCannotBeReadReadsEmptyAndIsNeverReplaced) {
    test::TempProgramFolder folder;
    // Padding as long as the byte limit after the header pushes the file over it.
    const std::string tooLarge =
        "[TSetup]\r\nTimeOut_Text=30\r\n" + std::string(kMaxSettingsFileBytes, ';');
    folder.WriteFile("large.ini", tooLarge);
    std::filesystem::create_directory(folder / "folder.ini");
    // A FIFO would block a plain open until a writer came; it has to be refused as not a regular
    // file.
    ASSERT_EQ(::mkfifo((folder / "fifo.ini").c_str(), 0600), 0);
    struct Case {
        const char* name;
        const char* reason;
    };
    for (const Case& c : {Case{"large.ini", "ファイルが大きすぎます"},
                          Case{"folder.ini", "通常のファイルではありません"},
                          Case{"fifo.ini", "通常のファイルではありません"}}) {
        SCOPED_TRACE(c.name);
        // Each unreadable path says why, reads as empty, and refuses the save, so the empty view
        // never replaces what the file holds.
        ProfileFile ini(folder / c.name);
        EXPECT_TRUE(ini.ReadError().starts_with(c.reason)) << test::Utf8(ini.ReadError());
        EXPECT_TRUE(ini.ReadSections().empty());
        ini.WriteString("TSetup", "TimeOut_Text", "20");
        EXPECT_THROW(ini.UpdateFile(), EInOutError);
    }
    // The replacement refuses them too, without waiting for a writer of the FIFO.
    for (const char* name : {"large.ini", "folder.ini", "fifo.ini"}) {
        EXPECT_THROW(UpdateLockedFile(folder / name, [](const std::string& s) { return s + ";"; }),
                     EInOutError)
            << name;
    }
    // All three paths are unchanged after both kinds of refused update.
    EXPECT_EQ(folder.ReadFile("large.ini"), tooLarge);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "folder.ini"));
    EXPECT_TRUE(std::filesystem::is_fifo(folder / "fifo.ini"));
    // A missing file is no error: the first start has none.
    EXPECT_EQ(ProfileFile(folder / "missing.ini").ReadError(), "");
}

} // namespace
} // namespace kurofel
