#include "settings/LockedFileUpdate.h"

#include "common/Exceptions.h"
#include "platform/cp932.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/StaleTemps.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <sys/stat.h>

namespace kurofel {
namespace {

TEST(LockedFileUpdateTest, AFailureNamesTheFileInJapanese) {
    test::TempProgramFolder folder;
    // A folder that does not exist: the file can neither be opened nor made. The name is a
    // native one, in UTF-8.
    const std::filesystem::path file = folder.Path() / std::filesystem::path(u8"無い/設定.ini");
    try {
        UpdateLockedFile(file, [](const std::string& current) { return current; });
        FAIL() << "no error";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.what(), "ファイル " + cp932::FromUtf8(file.string()) +
                                    " を開けません: No such file or directory")
            << test::Utf8(error.what());
    }
}

// A change that gives the same text back leaves the file alone, unless its mode is to change;
// a new file is written even when empty, and a different text replaces the file.
TEST(LockedFileUpdateTest, TheSameTextIsNotWrittenAgain) {
    test::TempProgramFolder folder;
    const std::filesystem::path file = folder.Path() / "a.ini";
    struct stat made {};
    UpdateLockedFile(
        file, [](const std::string&) { return std::string(); }, 0600u);
    ASSERT_EQ(::stat(file.c_str(), &made), 0) << "a new file is made even when empty";
    struct {
        const char* name;
        std::string text;
        std::optional<unsigned> mode;
        bool replaced;
    } const cases[] = {
        {"same text", "", std::nullopt, false},
        {"same text and mode", "", 0600u, false},
        {"same text, another mode", "", 0640u, true},
        {"another text", "[a]\r\n", std::nullopt, true},
        {"that text again", "[a]\r\n", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        struct stat before {};
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        UpdateLockedFile(
            file, [&](const std::string&) { return c.text; }, c.mode);
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino != before.st_ino, c.replaced) << "a replacement is a new file";
        EXPECT_EQ(folder.ReadFile("a.ini"), c.text);
    }
}

TEST(LockedFileUpdateTest, TheFirstWriteInAFolderClearsOnlyOurLeftoversThere) {
    test::TempProgramFolder folder;
    const test::PlantedLeftovers planted = test::PlantLeftovers(folder.Path(), "Kurofel.ini");
    UpdateLockedFile(folder / "Kurofel.ini", [](const std::string&) { return "[etc]\r\n"; });
    EXPECT_TRUE(planted.OnlyOursGone());
}

} // namespace
} // namespace kurofel
