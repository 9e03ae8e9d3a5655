/*
 * Tests the [etc] section of Kurofel.ini and the etc registry values. It checks defaults for
 * missing or unparsable keys, a single report for out-of-range numbers, the exact CRLF text that
 * is written, and how the execute date falls back to the clock. Each test works in its own
 * TempProgramFolder.
 */
#include "settings/EtcSection.h"

#include "settings/ProfileFile.h"
#include "settings/RegistryStore.h"
#include "settings/tests/RecordedReport.h"
#include "tests/support/FixedClock.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

namespace kurofel {
namespace {

TEST(EtcSectionTest, MissingOrUnreadableKeysGiveTheirDefaults) {
    const auto clock = test::FixedClock::At(2004, 11, 5, 9, 0, 0);
    // Both an empty file and one whose values do not parse must give the defaults; Sort Field is
    // missing in both.
    for (const char* file :
         {"", "[etc]\r\nSort Marker=x\r\nisFavoList=?\r\nDownLordDate=never\r\n"}) {
        test::TempProgramFolder folder;
        folder.WriteFile("Kurofel.ini", file);
        const EtcValues values = ReadEtcSection(ProfileFile(folder / "Kurofel.ini"), clock);
        EXPECT_EQ(values.SortField, "ReleaseDate") << file;
        EXPECT_EQ(values.SortMarker, 1) << file;
        EXPECT_FALSE(values.isFavoList) << file;
        EXPECT_EQ(values.DownLordDate.Value, 0.0) << file;
    }
}

TEST(EtcSectionTest, NumbersOutsideTheirUseAreReportedOnce) {
    test::TempProgramFolder folder;
    folder.WriteFile("Kurofel.ini", "[etc]\r\nSort Marker=3\r\nisFavoList=-1\r\n");
    test::RecordedReport recorded;
    // The same report is used for two reads, yet only two lines come out in total, one per bad
    // key.
    for (int read = 0; read < 2; ++read) {
        const EtcValues values =
            ReadEtcSection(ProfileFile(folder / "Kurofel.ini"), SystemClock(), &recorded.report);
        EXPECT_EQ(values.SortMarker, 1);
        EXPECT_FALSE(values.isFavoList);
    }
    ASSERT_EQ(recorded.lines.size(), 2u);
    EXPECT_NE(recorded.lines[0].find("[etc] Sort Marker=3 (既定値 1)"), std::string::npos);
    EXPECT_NE(recorded.lines[1].find("[etc] isFavoList=-1 (既定値 0)"), std::string::npos);
}

TEST(EtcSectionTest, ValuesRoundTripInTheirWrittenForms) {
    test::TempProgramFolder folder;
    ProfileFile ini(folder / "Kurofel.ini");
    WriteEtcSection(ini, EtcValues{"SyoName", 2, true, EncodeDate(2004, 11, 5)});
    ini.UpdateFile();
    // Keys are written in order with CRLF endings, the flag as 1 and the date as year/month/day.
    EXPECT_EQ(folder.ReadFile("Kurofel.ini"), "[etc]\r\nSort Field=SyoName\r\nSort Marker=2\r\n"
                                              "isFavoList=1\r\nDownLordDate=2004/11/05\r\n");
    const EtcValues values = ReadEtcSection(ProfileFile(folder / "Kurofel.ini"));
    EXPECT_EQ(values.SortField, "SyoName");
    EXPECT_EQ(values.SortMarker, 2);
    EXPECT_TRUE(values.isFavoList);
    EXPECT_EQ(values.DownLordDate.Value, EncodeDate(2004, 11, 5).Value);
}

TEST(EtcSectionTest, ExecuteDateFallsBackToNow) {
    test::TempProgramFolder folder;
    RegistryStore registry(folder / "registry.ini");
    const auto clock = test::FixedClock::At(2004, 11, 5, 9, 30, 0);
    EXPECT_EQ(ReadExecuteDate(registry, clock).Value, clock.Now().Value);
    // This binary value is not taken as a date, so the clock's time still comes back.
    registry.WriteBinaryData("etc", "Execute Date", "1234");
    EXPECT_EQ(ReadExecuteDate(registry, clock).Value, clock.Now().Value);

    // WriteEtcRegistry stores both the root path and the date, and reading gives the date back
    // exactly.
    WriteEtcRegistry(registry, "/opt/kurofel/", TDateTime{38000.5});
    EXPECT_EQ(ReadExecuteDate(registry, clock).Value, 38000.5);
    EXPECT_EQ(registry.ReadString("etc", "RootPath"), "/opt/kurofel/");
}

} // namespace
} // namespace kurofel
