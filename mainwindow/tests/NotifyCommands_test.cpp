#include "mainwindow/MainController.h"

#include "database/BookTables.h"
#include "database/tests/DataFiles.h"
#include "mainwindow/tests/helpers/FakeMainView.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/FixedClock.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kurofel::test {
namespace {

namespace fs = std::filesystem;

class NotifyCommandsTest : public ::testing::Test {
protected:
    NotifyCommandsTest() {
        const std::vector<TableRow> books = {
            {{"RowID", 1},
             {"SyoName", "魔法の本"},
             {"Flag", 0},
             {"ReleaseDate", EncodeDate(2026, 12, 20)}},
            {{"RowID", 2},
             {"SyoName", "魔法の杖"},
             {"Flag", FlagInfo},
             {"ReleaseDate", EncodeDate(2026, 12, 21)}},
            {{"RowID", 3},
             {"SyoName", "魔法の国"},
             {"Flag", FlagDelete},
             {"ReleaseDate", EncodeDate(2026, 12, 22)}},
            {{"RowID", 4},
             {"SyoName", "旅の本"},
             {"Flag", 0},
             {"ReleaseDate", EncodeDate(2026, 12, 23)}},
            {{"RowID", 5},
             {"SyoName", "魔法の庭"},
             {"Flag", FlagOrder},
             {"ReleaseDate", EncodeDate(2027, 1, 9)}},
        };
        WriteTableFile(DefineTableMas, folder / "KurofelMas.dat", books);
        WriteTableFile(DefineTableFavo, folder / "KurofelFav.csv", {{{"Syoname", "魔法"}}});
        main = std::make_unique<MainController>(folder.Path(), view, false, clock,
                                                folder / "registry.ini");
        main->FormCreate();
        main->data.FreeSpace = [](const fs::path&) { return std::uintmax_t{1} << 40; };
        main->ApplySettings();
        main->state.viewMode = ViewMode::AllBooks;
    }

    std::vector<std::string> Flags() {
        return ReadTableFile(DefineTableMas, folder / "KurofelMas.dat", {"RowID", "Flag"});
    }

    TempProgramFolder folder;
    FixedClock clock{EncodeDate(2026, 12, 14)};
    FakeView view;
    std::unique_ptr<MainController> main;
};

TEST_F(NotifyCommandsTest, TheUpdateHookMarksNewFavouriteMatchesAndCountsThem) {
    ASSERT_TRUE(main->data.NotifyNewFavorites);
    main->data.NotifyNewFavorites();

    EXPECT_EQ(Flags(), (std::vector<std::string>{"1|5", "2|4", "3|2", "4|0", "5|13"}));
    EXPECT_EQ(main->state.StatusText(), "2件通知しました. ");
    EXPECT_NE(folder.ReadFile("Kurofel.log").find("2件通知しました."), std::string::npos);
    EXPECT_EQ(main->state.viewMode, ViewMode::PurchaseList);
    EXPECT_FALSE(main->state.busy);
    EXPECT_FALSE(main->data.tables.TableMas.Active());
    EXPECT_FALSE(main->data.tables.TableFavo.Active());

    main->NotifyNewFavorites();
    EXPECT_EQ(main->state.StatusText(), "0件通知しました. ");
}

TEST_F(NotifyCommandsTest, ABookWhoseChannelIsMissingStaysUnnotified) {
    main->Setup.SetChecked("SaveICal_Checked", true);
    main->NotifyNewFavorites();

    EXPECT_EQ(Flags(), (std::vector<std::string>{"1|0", "2|4", "3|2", "4|0", "5|8"}));
    const std::string log = folder.ReadFile("Kurofel.log");
    EXPECT_NE(log.find("魔法の庭: iCalendarへの通知はこの版ではまだ使えません"), std::string::npos)
        << Utf8(log);
    EXPECT_NE(log.find("2件は通知できなかった"), std::string::npos) << Utf8(log);
    EXPECT_EQ(main->state.StatusText(), "iCalendarへの通知はこの版ではまだ使えません");
}

} // namespace
} // namespace kurofel::test
