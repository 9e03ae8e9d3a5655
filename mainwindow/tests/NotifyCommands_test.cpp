#include "mainwindow/MainController.h"

#include "common/Waits.h"
#include "database/BookTables.h"
#include "database/tests/DataFiles.h"
#include "mainwindow/tests/helpers/FakeMainView.h"
#include "platform/cp932.h"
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

    // The update's notification with the wait window's Cancel pressed at the first message
    // pump, which comes while the list is filled: whether the run counted as complete, and
    // that the log says the list was cut.
    bool NotifyCancelledAtTheFirstPump() {
        int pumps = 0;
        SetMessagePump([&] {
            ++pumps;
            view.CancelWaitWindow();
        });
        const bool notified = main->NotifyNewFavorites();
        SetMessagePump({});
        EXPECT_GT(pumps, 0);
        const std::string log = folder.ReadFile("Kurofel.log");
        EXPECT_NE(log.find("お気に入りに合う本を探す途中で中止したので, 残りの本は通知していません "
                           "(C.ERROR)"),
                  std::string::npos)
            << Utf8(log);
        return notified;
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

TEST_F(NotifyCommandsTest, ABookWhoseChannelFailsStaysUnnotified) {
    main->Setup.SetChecked("SaveICal_Checked", true);
    main->Setup.SetText("vCalSaveTo_Text", "none");
    main->NotifyNewFavorites();

    EXPECT_EQ(Flags(), (std::vector<std::string>{"1|0", "2|4", "3|2", "4|0", "5|8"}));
    const std::string error =
        cp932::FromUtf8((folder / "none" / "kurofel.ics").string()) + "iCalendar作成エラー";
    const std::string log = folder.ReadFile("Kurofel.log");
    // The events of both books go into the file at one commit, whose failure is logged once.
    EXPECT_NE(log.find("Kurofel.log: " + error + " (C.ERROR)"), std::string::npos) << Utf8(log);
    EXPECT_NE(log.find("2件は通知できなかった"), std::string::npos) << Utf8(log);
    EXPECT_EQ(main->state.StatusText(), error);
}

// The wait window's Cancel ends the list and the walk; the books they did not reach are as
// unnotified as those that failed, so the update that ran them does not count as complete.
TEST_F(NotifyCommandsTest, BooksTheCancelledWalkDidNotReachCountAsUnnotified) {
    EXPECT_FALSE(NotifyCancelledAtTheFirstPump());
    EXPECT_EQ(Flags(), (std::vector<std::string>{"1|0", "2|4", "3|2", "4|0", "5|8"}));
}

// A cancel that comes before the fill has listed any match leaves the walk nothing to miss:
// the empty list is all that tells this run from one that found no new match.
TEST_F(NotifyCommandsTest, ACancelBeforeAnyMatchWasListedIsAFailure) {
    // The first book matches no favourite; the pump after it cancels.
    WriteTableFile(DefineTableMas, folder / "KurofelMas.dat",
                   {{{"RowID", 1}, {"SyoName", "旅の本"}, {"Flag", 0}},
                    {{"RowID", 2}, {"SyoName", "魔法の本"}, {"Flag", 0}}});
    EXPECT_FALSE(NotifyCancelledAtTheFirstPump());
    EXPECT_EQ(Flags(), (std::vector<std::string>{"1|0", "2|0"}));
}

// The events' titles in the order of the file.
std::vector<std::string> Summaries(const std::string& calendar) {
    std::vector<std::string> titles;
    const std::string key = "\r\nSUMMARY;LANGUAGE=ja:";
    for (std::size_t at = calendar.find(key); at != std::string::npos;
         at = calendar.find(key, at + 1)) {
        const std::size_t start = at + key.size();
        titles.push_back(
            cp932::FromUtf8(calendar.substr(start, calendar.find('\r', start) - start)));
    }
    return titles;
}

TEST_F(NotifyCommandsTest, TheAutomaticRunWritesCalendarFilesOfTheNewMatchesInTheProgramFolder) {
    main->Setup.SetChecked("SaveICal_Checked", true);
    main->Setup.SetChecked("SaveVCal_Checked", true);
    main->NotifyNewFavorites();

    EXPECT_EQ(Flags(), (std::vector<std::string>{"1|5", "2|4", "3|2", "4|0", "5|13"}));
    EXPECT_EQ(Summaries(folder.ReadFile("kurofel.ics")),
              (std::vector<std::string>{"魔法の庭 発売", "魔法の本 発売"}));
    std::vector<std::string> calendars;
    for (const std::string& name : FolderEntries(folder.Path())) {
        if (name.ends_with(".vcs")) {
            calendars.push_back(cp932::FromUtf8(name));
        }
    }
    EXPECT_EQ(calendars, (std::vector<std::string>{"魔法の庭.vcs", "魔法の本.vcs"}));
    EXPECT_TRUE(view.iCalendarDialogs.empty());
}

TEST_F(NotifyCommandsTest, TheCalendarCommandsNotifyTheSelectedRowsThroughTheirChannelOnly) {
    main->ShowAllBooks();
    ASSERT_EQ(main->display.TableDisp.RecordCount(), 4);
    // The grid's rows, as the window shows them.
    main->display.UpdateRows();
    main->state.cancelRequested = true;
    view.chosenICalendarFile = folder / "picked.ics";
    main->NotifyCommand(NotifyKind::ICalendar, {0, 2});
    EXPECT_EQ(view.iCalendarDialogs, std::vector<fs::path>{folder / "kurofel.ics"});
    EXPECT_EQ(Summaries(folder.ReadFile("picked.ics")).size(), 2u);

    main->NotifyCommand(NotifyKind::VCalendar, {1});
    std::size_t vcs = 0;
    for (const std::string& name : FolderEntries(folder.Path())) {
        vcs += name.ends_with(".vcs") ? 1 : 0;
    }
    EXPECT_EQ(vcs, 1u);
    EXPECT_EQ(view.iCalendarDialogs.size(), 1u);
    EXPECT_EQ(Flags(), (std::vector<std::string>{"1|0", "2|4", "3|2", "4|0", "5|8"}))
        << "commands on selected rows mark nothing";
}

} // namespace
} // namespace kurofel::test
