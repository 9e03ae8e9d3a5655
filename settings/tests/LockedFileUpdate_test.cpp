#include "settings/LockedFileUpdate.h"

#include "common/Exceptions.h"
#include "platform/cp932.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <string>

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

} // namespace
} // namespace kurofel
