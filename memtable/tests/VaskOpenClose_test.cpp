/*
 * Tests two things about a persistent table. Closing it saves its posted rows to its file, and a
 * table opened on that file applies its index and filter. Tables also write binary and CSV files
 * that read back, and a CSV write with the append flag adds rows after the earlier ones. Each test
 * keeps its files in a temporary program folder, which holds them only for the test's run.
 */
#include "memtable/files/BinaryLayout.h"
#include "memtable/files/CsvLayout.h"
#include "memtable/records/VaskMemTable.h"
#include "memtable/tests/MemTableFixture.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kurofel {
namespace {

using test::AppendRow;
using test::Nums;
using test::TempProgramFolder;

// Gives the writing table and the reading table the same Name/Num layout and file, so the reader
// sees the rows the writer saved.
void MakeFileTable(TVaskMemTable& table, const std::string& path) {
    table.AddField<TStringField>("Name", 10);
    table.AddField<TIntegerField>("Num");
    table.SetPersistent(true);
    table.SetPersistentFile(path);
}

TEST(VaskOpenClose, ClosingInInsertStateDropsTheNewRecordAndSavesTheRest) {
    TempProgramFolder folder;
    const std::string path = (folder / "Data.dat").string();
    {
        TVaskMemTable table;
        MakeFileTable(table, path);
        table.Open();
        AppendRow(table, "a", 1);
        AppendRow(table, "b", 2);
        // The third row is appended and filled but never posted, so Close finds the table still in
        // insert state.
        table.Append();
        table.FieldByName("Name").SetAsString("c");
        table.FieldByName("Num").SetAsInteger(3);
        table.Close();
        EXPECT_EQ(table.State(), dsInactive);
    }
    TVaskMemTable again;
    MakeFileTable(again, path);
    // The filter drops the row with Num 1 and the descending index puts 2 before 1, so the
    // filtered table shows {2} and the unfiltered one {2, 1}; row 3 is absent from both, so the
    // unposted row was not saved.
    again.SetFilter("Num<>1");
    again.SetFiltered(true);
    again.IndexDefs().Add("ByNum", "Num", ixDescending);
    again.SetIndexName("ByNum");
    again.Open(); // indexes, then the file, then the filter
    EXPECT_EQ(again.CurrentIndex()->Name(), "ByNum");
    EXPECT_EQ(Nums(again), (std::vector<int>{2}));
    again.SetFiltered(false);
    EXPECT_EQ(Nums(again), (std::vector<int>{2, 1}));
}

TEST(VaskOpenClose, WritesANamedFileInEitherLayout) {
    TempProgramFolder folder;
    TVaskMemTable table;
    test::MakeNameNumTable(table);
    AppendRow(table, "あ", 1);
    AppendRow(table, "b", 2);
    const std::string binary = (folder / "t.dat").string();
    const std::string csv = (folder / "t.csv").string();
    table.WriteBinaryFile(binary, SaveBit(mtfSaveData));
    table.WriteCsvFile(csv, SaveBit(mtfSaveData));
    // This third write carries mtfSaveAppend and mtfSaveNoHeader, so the CSV file holds rows 1 and
    // 2 twice under a single header line, and reading it back gives 1, 2, 1, 2.
    table.WriteCsvFile(csv,
                       SaveBit(mtfSaveData) | SaveBit(mtfSaveAppend) | SaveBit(mtfSaveNoHeader));

    TVaskMemTable fromBinary;
    test::MakeNameNumTable(fromBinary);
    ReadBinaryTable(fromBinary, binary);
    EXPECT_EQ(Nums(fromBinary), (std::vector<int>{1, 2}));
    TVaskMemTable fromCsv;
    test::MakeNameNumTable(fromCsv);
    ReadCsvTable(fromCsv, csv);
    EXPECT_EQ(Nums(fromCsv), (std::vector<int>{1, 2, 1, 2})); // the second write appended
    // Finding the double-byte name shows that non-ASCII text comes through the CSV round trip
    // unchanged.
    EXPECT_TRUE(fromCsv.Locate("Name", Variant("あ"), 0));
}

} // namespace
} // namespace kurofel
