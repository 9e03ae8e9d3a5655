/*
 * Tests RegistryStore, a typed key and value store kept in an INI-style file, where hand-written
 * values carry prefixes such as "sz:", "dword:" and "hex:". Values of each kind are written
 * through the store and read back. Section and value names match without regard to case but keep
 * the spelling of their first write. A read of the wrong type or size, or of a hand edit that
 * cannot be parsed, gives no value. The tests also cover batched changes, where one bad name makes
 * Apply throw with nothing written, writes from two processes, and the default file location under
 * XDG_CONFIG_HOME.
 */
#include "settings/RegistryStore.h"

#include "common/Exceptions.h"
#include "settings/tests/SharedFileTests.h"
#include "tests/support/Cat.h"
#include "tests/support/TempProgramFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kurofel {
namespace {

using ::testing::ElementsAre;

// Writes one value of each kind with names in one case and reads them back with names in another,
// so both the type round trip and case-blind lookup are checked.
TEST(RegistryStoreTest, ValuesComeBackWithTheirTypes) {
    test::TempProgramFolder folder;
    RegistryStore registry(folder / "config" / "registry.ini");
    using namespace std::string_literals;
    // The "s" literal keeps the embedded NUL, so the text holds a leading backslash, a CR LF pair,
    // a non-ASCII character, a literal backslash-n, a NUL and a trailing blank, and each must come
    // back byte for byte.
    const std::string text = "\\ two\r\nlines 本\\n\0end "s;
    // Binary data starting with NUL and holding 0xff checks that bytes are neither cut at NUL nor
    // sign-mangled.
    const std::string bytes = "\x00\xff\x10 "s;
    registry.WriteString("TFormFavo", "Items", text);
    registry.WriteInteger("TForm1", "Top", -12);
    registry.WriteBinaryData("TForm1", "Blob", bytes);
    registry.WriteDateTime("etc", "Execute Date", TDateTime{38295.75});

    EXPECT_EQ(registry.ReadString("tformfavo", "ITEMS"), text);
    EXPECT_EQ(registry.ReadInteger("TForm1", "top"), -12);
    EXPECT_EQ(registry.ReadBinaryData("TForm1", "Blob"), bytes);
    EXPECT_EQ(registry.ReadDateTime("ETC", "execute date")->Value, 38295.75);
    EXPECT_EQ(registry.GetDataType("TForm1", "Top"), RegDataType::Integer);
    // A date-time reports the Binary type, so it is kept as raw bytes and not as a number.
    EXPECT_EQ(registry.GetDataType("etc", "Execute Date"), RegDataType::Binary);
    // Another type, another size or nothing at all: no value.
    EXPECT_FALSE(registry.ReadInteger("TFormFavo", "Items"));
    EXPECT_FALSE(registry.ReadString("TForm1", "Top"));
    EXPECT_FALSE(registry.ReadDateTime("TForm1", "Blob"));
    EXPECT_FALSE(registry.ReadString("TForm1", "Missing"));
    // Key names come back in first-write order and with their first spelling, not the lower-case
    // spelling used by the reads.
    EXPECT_THAT(registry.GetKeyNames(), ElementsAre("TFormFavo", "TForm1", "etc"));
    EXPECT_THAT(registry.GetValueNames("TForm1"), ElementsAre("Top", "Blob"));

    // Rewriting a value under another spelling replaces it in place: the name keeps its original
    // case and position.
    registry.WriteInteger("tform1", "TOP", 5);
    EXPECT_THAT(registry.GetValueNames("TForm1"), ElementsAre("Top", "Blob"));
    // The delete matches case-blind and removes only that key; the "etc" key stays.
    registry.DeleteKey("TFORM1");
    EXPECT_FALSE(registry.KeyExists("TForm1"));
    EXPECT_TRUE(registry.ValueExists("etc", "Execute Date"));

    // The store creates the config folder as owner-only 0700 and the file as 0600.
    EXPECT_EQ(test::FileMode(folder / "config"), 0700u);
    EXPECT_EQ(test::FileMode(folder / "config" / "registry.ini"), 0600u);
}

// Each line in the written file is a hand edit that the reader either accepts or treats as no
// value.
TEST(RegistryStoreTest, HandEditedValuesThatAreNotUnderstoodReadAsMissing) {
    test::TempProgramFolder folder;
    folder.WriteFile("registry.ini", "[TSetup]\r\n"
                                     "Plain=text without a type\r\n"
                                     "Odd=hex:abc\r\n"
                                     "Bad=sz:back\\slash\r\n"
                                     "Num = dword: 42 \r\n"
                                     "Name=sz: spaced \r\n");
    const RegistryStore registry(folder / "registry.ini");
    // A value with no type prefix still exists as a name, but it has no data type, so every typed
    // read of it fails.
    EXPECT_TRUE(registry.ValueExists("TSetup", "Plain"));
    EXPECT_FALSE(registry.GetDataType("TSetup", "Plain"));
    // "hex:abc" has an odd count of hex digits, so the data cannot be read as whole bytes.
    EXPECT_FALSE(registry.ReadBinaryData("TSetup", "Odd"));
    EXPECT_FALSE(registry.ReadString("TSetup", "Bad"));
    // Blanks around the key, the "=" and the number are all accepted for a dword.
    EXPECT_EQ(registry.ReadInteger("TSetup", "Num"), 42);
    // A string keeps everything after "sz:", leading and trailing blanks included.
    EXPECT_EQ(registry.ReadString("TSetup", "Name"), " spaced ");
}

// RegistryChanges gathers writes for one Apply; a value name holding "=" could not be stored in
// the file, so the whole batch is refused.
TEST(RegistryStoreTest, ChangesGoInOneWriteAndBadNamesRefuseThemAll) {
    test::TempProgramFolder folder;
    RegistryStore registry(folder / "registry.ini");
    RegistryChanges changes;
    changes.WriteString("etc", "RootPath", "/opt/kurofel/");
    changes.WriteInteger("etc", "Bad=Name", 1);
    EXPECT_THROW(registry.Apply(changes), Exception);
    // The file is not even created, so the valid RootPath write was not applied either.
    EXPECT_FALSE(folder.Exists("registry.ini"));
}

// Two child processes each write 25 distinct values to one file; the count of 2 × 25 = 50 names
// holds only if no write is lost when the other process rewrites the file.
TEST(RegistryStoreTest, WritesFromTwoProcessesLoseNoValue) {
    test::TempProgramFolder folder;
    const std::filesystem::path file = folder / "registry.ini";
    constexpr int kWrites = 25;
    ASSERT_TRUE(test::RunInChildren(2, [&](int child) {
        RegistryStore registry(file);
        for (int i = 0; i < kWrites; ++i) {
            registry.WriteInteger("TFormDLL",
                                  test::Cat("v", std::to_string(child), "_", std::to_string(i)), i);
        }
    }));
    const RegistryStore registry(file);
    EXPECT_EQ(registry.GetValueNames("TFormDLL").size(), 2u * kWrites);
    for (int child = 0; child < 2; ++child) {
        for (int i = 0; i < kWrites; ++i) {
            EXPECT_EQ(registry.ReadInteger("TFormDLL", test::Cat("v", std::to_string(child), "_",
                                                                 std::to_string(i))),
                      i);
        }
    }
}

// ScopedEnv points XDG_CONFIG_HOME at the temporary folder, so the default-constructed store
// writes there and not into the real user config.
TEST(RegistryStoreTest, TheDefaultFileIsUnderTheUsersConfigFolder) {
    test::TempProgramFolder folder;
    const test::ScopedEnv config("XDG_CONFIG_HOME", folder.Path().string());
    EXPECT_EQ(DefaultRegistryFile(), folder / "Dorncrest" / "Kurofel" / "registry.ini");
    RegistryStore().WriteString("etc", "RootPath", "/opt/kurofel/");
    EXPECT_EQ(RegistryStore(folder / "Dorncrest" / "Kurofel" / "registry.ini")
                  .ReadString("etc", "RootPath"),
              "/opt/kurofel/");
}

} // namespace
} // namespace kurofel
