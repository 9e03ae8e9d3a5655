#include "database/DiskSpace.h"

#include "database/tests/MainDataFixture.h"
#include "tests/support/Cp932Text.h"

#include <string>

namespace kurofel::test {
namespace {

class DiskSpaceTest : public MainDataTest {
protected:
    void FreeBytes(std::uintmax_t bytes) {
        data.FreeSpace = [bytes](const std::filesystem::path&) { return bytes; };
    }
};

TEST_F(DiskSpaceTest, MissingBookFileAlwaysPasses) {
    FreeBytes(0);
    EXPECT_TRUE(CheckDiskSpace(data));
    EXPECT_FALSE(state.cancelRequested);
    EXPECT_EQ(window.closeRequests, 0);
}

TEST_F(DiskSpaceTest, PassesFromTwoAndAHalfTimesTheBookFile) {
    folder.WriteFile("KurofelMas.dat", std::string(1000, 'x'));
    FreeBytes(2500);
    EXPECT_TRUE(CheckDiskSpace(data));
    EXPECT_EQ(window.closeRequests, 0);

    FreeBytes(2499);
    EXPECT_FALSE(CheckDiskSpace(data));
    EXPECT_TRUE(state.cancelRequested);
    EXPECT_TRUE(state.allowCloseWhileBusy);
    EXPECT_EQ(window.closeRequests, 1);
    EXPECT_EQ(state.StatusText(), "ディスクがいっぱいです.");
    EXPECT_EQ(window.messages.size(), 1u);
}

TEST_F(DiskSpaceTest, FullDiskInAnAutomaticRunLogsWithoutAMessageBox) {
    folder.WriteFile("KurofelMas.dat", std::string(1000, 'x'));
    log.SetActive(true);
    state.autoMode = true;
    FreeBytes(10);
    EXPECT_FALSE(CheckDiskSpace(data));
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(window.closeRequests, 1);
    const std::string logText = folder.ReadFile("Kurofel.log");
    EXPECT_NE(logText.find("ディスクがいっぱいです. (C.ERROR)"), std::string::npos) << Utf8(logText);
}

} // namespace
} // namespace kurofel::test
