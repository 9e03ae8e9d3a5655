/*
 * Tests ConvertOldData, which turns previous-format files into current ones. The old book file
 * KurofelMas.bin and its flag file KurofelFlg.dat become KurofelMas.dat, and the old favourites
 * file KurofelFav.dat is appended to KurofelFav.csv. Each test writes files into the fixture's
 * folder and runs ConvertOldData on the shared data object. It then checks the files, the fake
 * window's counters and texts, and that every table was closed again. Failure cases show that the
 * current files stay as they were and that old files are moved aside under a .bad- name, never
 * deleted.
 */
#include "database/OldDataConversion.h"

#include "database/LongOperation.h"
#include "database/tests/DataFiles.h"
#include "database/tests/MainDataFixture.h"
#include "memtable/files/ValueStream.h"
#include "tests/support/Cp932Text.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kurofel::test {
namespace {

namespace fs = std::filesystem;

// Columns the old and new book tables share, read back as one joined string per row; the new
// table's RowID and Flag columns are checked on their own.
const std::vector<std::string> kSharedFields = {
    "ISBN",  "SyoName",     "SyonameKana", "Choname",  "ChonameKana", "SriName", "Syuname",
    "Price", "ReleaseDate", "Memo",        "filename", "maintdate",   "ISBNC"};
// Favourites columns in the order the expected "title|author|series|publisher" strings join them.
const std::vector<std::string> kFavoFields = {"Syoname", "Choname", "Sriname", "Syuname"};

// Counts below 10,000 are padded to five characters before the suffix; longer counts such as
// 12,345 (six characters) and 1,234,567 are written whole, never cut.
TEST(FormatCount, ThousandsSeparatedAndRightAlignedInFive) {
    const struct {
        int count;
        const char* text;
    } cases[] = {{0, "    0件"},    {7, "    7件"},      {999, "  999件"},
                 {1000, "1,000件"}, {12345, "12,345件"}, {1234567, "1,234,567件"}};
    for (const auto& c : cases) {
        EXPECT_EQ(FormatCount(c.count), c.text) << c.count;
    }
}

// n makes author, price, release day and link differ for each row, so a row written to the wrong
// place shows up in the comparison.
TableRow OldBook(const std::string& isbn, const std::string& title, int n) {
    return {{"ISBN", isbn},
            {"SyoName", title},
            {"SyonameKana", "かな"},
            {"Choname", "著者" + std::to_string(n)},
            {"ChonameKana", "ちょしゃ"},
            {"SriName", "シリーズ"},
            {"Syuname", "出版社"},
            {"Price", 500 + n},
            {"ReleaseDate", EncodeDate(2005, 3, 10 + n)},
            {"Memo", "解説"},
            {"filename", "http://example.com/" + std::to_string(n)},
            {"maintdate", EncodeDate(2005, 3, 1)},
            {"ISBNC", 193}};
}

class OldDataConversionTest : public MainDataTest {
protected:
    // Failure paths write to Kurofel.log, which the failure test searches for the set-aside file
    // name.
    OldDataConversionTest() { log.SetActive(true); }

    void WriteOldBooks() {
        // A current book file with one row, which conversion must replace and keep as
        // KurofelMas.old.
        WriteTableFile(DefineTableMas, folder / "KurofelMas.dat", {{{"SyoName", "今の本"}}});
        // Listed by ISBN; by title, having no Japanese ISBN; and listed only by title although
        // it has a Japanese ISBN, which is its key.
        WriteTableFile(DefineTableMasOld, folder / "KurofelMas.bin",
                       {OldBook("4111111111", "甲", 1), OldBook("", "乙", 2),
                        OldBook("4222222222", "丙", 3), OldBook("9780000000", "丁", 4)});
        WriteTableFile(DefineFlagTable, folder / "KurofelFlg.dat",
                       {{{"Syoname", "4111111111"}}, {{"Syoname", "乙"}}, {{"Syoname", "丙"}}});
    }
    std::string LogText() { return folder.ReadFile("Kurofel.log"); }
};

TEST_F(OldDataConversionTest, OldBookFileBecomesTheBookTable) {
    WriteOldBooks();
    const std::string current = folder.ReadFile("KurofelMas.dat");
    const auto oldRows = ReadTableFile(DefineTableMasOld, folder / "KurofelMas.bin", kSharedFields);

    ConvertOldData(data);

    EXPECT_EQ(window.convertWindows, 1);
    EXPECT_TRUE(window.convertErrors.empty());
    EXPECT_EQ(ReadTableFile(DefineTableMas, folder / "KurofelMas.dat", kSharedFields), oldRows);
    EXPECT_EQ(ReadTableFile(DefineTableMas, folder / "KurofelMas.dat", {"RowID", "Flag"}),
              (std::vector<std::string>{"1|6", "2|6", "3|4", "4|4"}));
    EXPECT_EQ(folder.ReadFile("KurofelMas.old"), current);
    EXPECT_FALSE(folder.Exists("KurofelMas.bin"));
    EXPECT_FALSE(folder.Exists("KurofelFlg.dat"));
    EXPECT_EQ(state.NextRowID, 5);
    EXPECT_FALSE(data.tables.TableMas.Active());

    const std::vector<std::string>& progress = window.convertProgress;
    ASSERT_FALSE(progress.empty());
    // One progress line per converted row, so indexes 0 to 3 hold counts 1 to 4; the RowID pass
    // follows from index 4.
    EXPECT_EQ(progress.front(), "新刊マスターコンバート中...    1件");
    EXPECT_EQ(progress[3], "新刊マスターコンバート中...    4件");
    EXPECT_EQ(progress[4], "RowID作成中...    2件");
    EXPECT_EQ(progress.back(), "終了");

    // Converted once: the next start finds nothing to convert.
    ConvertOldData(data);
    // Both old files were removed by the first call, so the second call opens no conversion window
    // and the count stays 1.
    EXPECT_EQ(window.convertWindows, 1);
}

TEST_F(OldDataConversionTest, FailedConversionKeepsTheBookFileAndTheOldFiles) {
    const struct {
        const char* what;
        bool damagedOldFile;
    } cases[] = {{"old file fails to load half-way", true},
                 {"new book file cannot be written", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder with no errors recorded, so .bad- copies left by
        // the last case cannot satisfy this case's checks.
        fs::remove_all(folder.Path());
        fs::create_directory(folder.Path());
        window.convertErrors.clear();
        WriteOldBooks();
        const std::string current = folder.ReadFile("KurofelMas.dat");
        const std::string oldBooks = folder.ReadFile("KurofelMas.bin");
        const std::string flags = folder.ReadFile("KurofelFlg.dat");
        std::string keptOldBooks = oldBooks;
        if (c.damagedOldFile) {
            // Keeping two thirds of the bytes lets loading start and then fail part-way through
            // the rows.
            keptOldBooks = oldBooks.substr(0, oldBooks.size() * 2 / 3);
            folder.WriteFile("KurofelMas.bin", keptOldBooks);
        } else {
            // A directory in the way of KurofelMas.$$$ makes writing the new book file fail while
            // the old file loads fully.
            fs::create_directory(folder / "KurofelMas.$$$");
        }

        ConvertOldData(data);

        EXPECT_EQ(window.convertErrors.size(), 1u);
        // In both cases the current book file is untouched, and the old files are moved aside
        // rather than removed; the damaged case keeps the cut bytes.
        EXPECT_EQ(folder.ReadFile("KurofelMas.dat"), current);
        EXPECT_FALSE(folder.Exists("KurofelMas.bin"));
        EXPECT_FALSE(folder.Exists("KurofelFlg.dat"));
        EXPECT_EQ(folder.ReadFile("KurofelMas.bin.bad-20261214-000000"), keptOldBooks);
        EXPECT_EQ(folder.ReadFile("KurofelFlg.dat.bad-20261214-000000"), flags);
        EXPECT_NE(LogText().find("KurofelMas.bin.bad-20261214-000000"), std::string::npos)
            << Utf8(LogText());
        EXPECT_EQ(window.convertProgress.back(), "終了");
        // Even after a failure the old tables must be closed, so a later step can open or move
        // their files.
        EXPECT_FALSE(data.tables.TableMasOld.Active());
        EXPECT_FALSE(data.tables.VaskMemTableFlag.Active());
    }
}

// A previous-format favourites file as the oldest writer wrote it: no version, no
// definitions, records without frames, status or null marks.
std::string Version100Favorites(const std::vector<std::vector<std::string>>& rows) {
    // The oldest layout: a signature, an empty list where definitions would be, then every value
    // of every row as bare text in one flat list. Nothing marks where a row ends, so records split
    // only by counting four values each.
    std::string out;
    TValueWriter w(out);
    w.WriteRaw("TPF0");
    w.WriteListBegin();
    w.WriteListEnd();
    w.WriteListBegin();
    for (const auto& row : rows) {
        for (const std::string& value : row) {
            w.WriteText(value);
        }
    }
    w.WriteListEnd();
    return out;
}

TEST_F(OldDataConversionTest, OldFavouritesAreAddedToTheFavourites) {
    // The binary form written by the current table code and the oldest hand-made form must both
    // append the same rows.
    for (bool handMade : {false, true}) {
        SCOPED_TRACE(handMade);
        // Rewritten on each pass so the second pass starts from the one existing row, not the
        // three left by the first.
        WriteTableFile(DefineTableFavo, folder / "KurofelFav.csv",
                       {{{"Syoname", "既存"}, {"Choname", "作者"}}});
        if (handMade) {
            folder.WriteFile(
                "KurofelFav.dat",
                Version100Favorites({{"題一", "著一", "叢一", "社一"}, {"題二", "", "", "社二"}}));
        } else {
            WriteTableFile(DefineTableFavoBin, folder / "KurofelFav.dat",
                           {{{"Syoname", "題一"},
                             {"Choname", "著一"},
                             {"Sriname", "叢一"},
                             {"Syuname", "社一"}},
                            {{"Syoname", "題二"}, {"Syuname", "社二"}}});
        }

        ConvertOldData(data);

        EXPECT_EQ(ReadTableFile(DefineTableFavo, folder / "KurofelFav.csv", kFavoFields),
                  (std::vector<std::string>{"既存|作者||", "題一|著一|叢一|社一", "題二|||社二"}));
        EXPECT_FALSE(folder.Exists("KurofelFav.dat"));
        EXPECT_FALSE(data.tables.TableFavo.Active());
        // Favourites are converted without opening the conversion window.
        EXPECT_EQ(window.convertWindows, 0);
    }
}

TEST_F(OldDataConversionTest, DamagedOldFavouritesAddNothingAndStay) {
    WriteTableFile(DefineTableFavo, folder / "KurofelFav.csv", {{{"Syoname", "既存"}}});
    const std::string favorites = folder.ReadFile("KurofelFav.csv");
    // Five values in all, which is not a whole number of four-value records, so loading fails.
    const std::string damaged = Version100Favorites({{"題一", "著一", "叢一", "社一"}, {"題二"}});
    folder.WriteFile("KurofelFav.dat", damaged);

    EXPECT_ANY_THROW(ConvertOldData(data));

    EXPECT_EQ(folder.ReadFile("KurofelFav.csv"), favorites);
    EXPECT_EQ(folder.ReadFile("KurofelFav.dat"), damaged);
    EXPECT_FALSE(data.tables.TableFavo.Active());
    EXPECT_FALSE(data.tables.TableFavoBin.Active());
}

TEST_F(OldDataConversionTest, NothingIsConvertedWhileExitIsDisabled) {
    WriteOldBooks();
    // While the hold lives exit is disabled; conversion is skipped and the old book file stays for
    // a later start.
    CommandHold hold(state, HeldCommands{});
    ConvertOldData(data);
    EXPECT_EQ(window.convertWindows, 0);
    EXPECT_TRUE(folder.Exists("KurofelMas.bin"));
}

} // namespace
} // namespace kurofel::test
