/*
 * Checks that every page in kHelpPages exists both in the sources and beside the built program
 * with identical bytes, and that the about page holds the contact anchor.
 */
#include "common/HelpPages.h"

#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kurofel::test {
namespace {

namespace fs = std::filesystem;

TEST(HelpPages, EveryPageTheWindowsOpenIsInTheSourcesAndInTheProgramFolder) {
    const fs::path sources = KUROFEL_SOURCE_DIR;
    const fs::path programDir = fs::path(KUROFEL_PROGRAM).parent_path();
    for (const std::string_view page : kHelpPages) {
        SCOPED_TRACE(std::string(page));
        ASSERT_TRUE(fs::is_regular_file(sources / page));
        ASSERT_TRUE(fs::is_regular_file(programDir / page));
        EXPECT_EQ(ReadFileBytes(programDir / page), ReadFileBytes(sources / page));
    }
    const std::string about = ReadFileBytes(sources / kAboutHelpPage);
    // Searches for the literal id="…" attribute text, so the anchor must appear as an id attribute
    // in double quotes.
    EXPECT_NE(about.find("id=\"" + std::string(kAboutContactAnchor) + "\""), std::string::npos);
}

} // namespace
} // namespace kurofel::test
