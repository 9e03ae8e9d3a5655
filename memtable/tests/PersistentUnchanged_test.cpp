/*
 * Tests that a persistent table rewrites its file at close only when the rows no longer match what
 * it loaded or last saved. MakeTable gives each table the same three fields and the same file
 * settings. WriteThreeRows uses a separate table to create the file, so the table under test
 * always loads a file that a close wrote. The tests compare the file's bytes and its stamp, and
 * the content of Data.old, to tell whether a close wrote, rotated or left the file alone. Every
 * write path, a sort, a filter and a replaced file must clear FileIsCurrent. SaveKeepingRecords
 * must behave like a close but leave the table open.
 */
#include "memtable/dataset/DateTimeField.h"
#include "memtable/dataset/NumericField.h"
#include "memtable/dataset/StringField.h"
#include "memtable/files/BinaryLayout.h"
#include "memtable/records/VaskMemTable.h"
#include "memtable/tests/MemTableFixture.h"
#include "platform/FileOps.h"
#include "tests/support/Cat.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kurofel {
namespace {

using test::TempProgramFolder;

// Name (in the record), Note (out of line) and Num, kept in "Data.dat" with a kept "Data.old".
void MakeTable(TVaskMemTable& table, const TempProgramFolder& folder) {
    table.AddField<TStringField>("Name", 10);
    table.AddField<TStringField>("Note", 40);
    table.AddField<TIntegerField>("Num");
    table.SetPersistent(true);
    // The kept copy takes the name of this file with its extension replaced by
    // PersistentBackupExt, so the tests read it as Data.old in the same folder.
    table.SetPersistentFile((folder / "Data.dat").string());
    table.Persistence().PersistentBackup = true;
    table.Persistence().PersistentBackupExt = ".old";
}

// Writes Data.dat holding rows 1..3 through a table's own save.
void WriteThreeRows(const TempProgramFolder& folder) {
    // This table is separate from the one under test, so the rows reach the file through a full
    // Open, Post and Close cycle.
    TVaskMemTable table;
    MakeTable(table, folder);
    table.Open();
    for (int i = 1; i <= 3; ++i) {
        table.Append();
        table.FieldByName("Name").SetAsString(test::Cat("n", std::to_string(i)));
        table.FieldByName("Note").SetAsString("note " + std::to_string(i));
        table.FieldByName("Num").SetAsInteger(i);
        table.Post();
    }
    // No file existed before this table opened, so this close writes rows 1 to 3, and the folder
    // has no Data.old yet.
    table.Close();
}

// Writes Data.dat holding rows 1..3, opens `table` on it, and gives the file's bytes.
std::string OpenOnThreeRows(TVaskMemTable& table, const TempProgramFolder& folder) {
    WriteThreeRows(folder);
    // The bytes are read before the table under test opens, so a later comparison can show whether
    // its close rewrote or rotated the file.
    std::string bytes = folder.ReadFile("Data.dat");
    MakeTable(table, folder);
    table.Open();
    return bytes;
}

// The stamp is read through SystemFileOps. A nonzero result fails the test but still returns the
// default stamp, so the comparisons that follow still run.
FileStamp StampOf(const TempProgramFolder& folder, const char* name) {
    FileStamp stamp;
    EXPECT_EQ(SystemFileOps().Stamp((folder / name).string(), stamp), 0);
    return stamp;
}

TEST(PersistentUnchanged, CloseWithoutChangeLeavesFileAndKeptCopyAlone) {
    TempProgramFolder folder;
    WriteThreeRows(folder);
    // Data.old is given content that no save writes, so a close that rotates the file would
    // visibly replace it.
    folder.WriteFile("Data.old", "older");
    const std::string bytes = folder.ReadFile("Data.dat");
    const FileStamp stamp = StampOf(folder, "Data.dat");
    TVaskMemTable table;
    MakeTable(table, folder);
    // Two cycles on one table check that an unchanged close does not leave the next Open treating
    // the file as changed.
    for (int cycle = 0; cycle < 2; ++cycle) {
        table.Open();
        EXPECT_EQ(test::Nums(table), (std::vector<int>{1, 2, 3}));
        EXPECT_TRUE(table.FileIsCurrent());
        table.Close();
    }
    EXPECT_EQ(folder.ReadFile("Data.dat"), bytes);
    // A rewrite of the same rows could produce equal bytes; only the unchanged stamp shows that no
    // write took place.
    EXPECT_EQ(StampOf(folder, "Data.dat"), stamp);
    EXPECT_EQ(folder.ReadFile("Data.old"), "older");
}

TEST(PersistentUnchanged, EveryWritePathMakesTheCloseWrite) {
    const struct {
        const char* name;
        std::function<void(TVaskMemTable&)> change;
        std::vector<int> nums; // what the file holds afterwards
    } cases[] = {
        {"insert", [](TVaskMemTable& t) { test::AppendRow(t, "n4", 4); }, {1, 2, 3, 4}},
        {"edit in the record",
         [](TVaskMemTable& t) {
             t.First();
             t.Edit();
             t.FieldByName("Num").SetAsInteger(7);
             t.Post();
         },
         {7, 2, 3}},
        {"edit out of line",
         [](TVaskMemTable& t) {
             // Only Note changes here, so the Num list after the reload is still 1, 2, 3. The
             // differing bytes checked after the close are what show the out-of-line edit was
             // saved.
             t.First();
             t.Edit();
             t.FieldByName("Note").SetAsString("changed");
             t.Post();
         },
         {1, 2, 3}},
        {"delete",
         [](TVaskMemTable& t) {
             t.First();
             t.Delete();
         },
         {2, 3}},
        {"delete by bookmarks",
         [](TVaskMemTable& t) {
             t.Last();
             // The bookmark of the last record selects row 3, so the file keeps rows 1 and 2.
             t.DeleteBookmarks({t.GetBookmark()});
         },
         {1, 2}},
        {"clear records", [](TVaskMemTable& t) { t.ClearRecords(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramFolder folder;
        TVaskMemTable table;
        const std::string before = OpenOnThreeRows(table, folder);
        c.change(table);
        // Each change must clear FileIsCurrent before the close; otherwise the close would skip
        // the write and the checks below fail.
        EXPECT_FALSE(table.FileIsCurrent());
        table.Close();
        // Data.old equal to the loaded bytes shows the close rotated the old file into the kept
        // copy before it wrote the new one.
        EXPECT_EQ(folder.ReadFile("Data.old"), before);
        EXPECT_NE(folder.ReadFile("Data.dat"), before);
        table.Open();
        EXPECT_EQ(test::Nums(table), c.nums);
        table.Close();
    }
}

// A save writes the rows its order and record test show, and over a file someone replaced: in
// each of these cases the close still writes.
TEST(PersistentUnchanged, SortFilterOrReplacedFileStillWrite) {
    const struct {
        const char* name;
        std::function<void(TVaskMemTable&, const TempProgramFolder&)> act;
        std::vector<int> nums;
    } cases[] = {
        {"sorted",
         [](TVaskMemTable& t, const TempProgramFolder&) { t.SortByFields("Num", 1); },
         {3, 2, 1}},
        {"filtered",
         [](TVaskMemTable& t, const TempProgramFolder&) {
             // The filter hides the row with Num 2, so a save writes only rows 1 and 3.
             t.OnFilterRecord = [](TDataSet& ds, bool& accept) {
                 accept = ds.FieldByName("Num").AsInteger() != 2;
             };
             t.SetFiltered(true);
         },
         {1, 3}},
        {"file replaced",
         [](TVaskMemTable&, const TempProgramFolder& folder) { folder.WriteFile("Data.dat", ""); },
         {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramFolder folder;
        WriteThreeRows(folder);
        TVaskMemTable table;
        MakeTable(table, folder);
        table.Open();
        c.act(table, folder);
        // For the replaced file, the rows are unchanged but the file on disk no longer matches
        // what was loaded, so the close writes rows 1 to 3 back over the empty file.
        EXPECT_FALSE(table.FileIsCurrent());
        table.Close();
        // The filter is removed before reopening, so Nums lists every row the file holds and not
        // only the rows the filter accepts.
        table.OnFilterRecord = nullptr;
        table.SetFiltered(false);
        table.Open();
        EXPECT_EQ(test::Nums(table), c.nums);
        table.Close();
    }
}

// A save that keeps the records: the file and its kept copy as a close leaves them, an edit in
// progress dropped, and the table still open; an unchanged close then writes nothing, while a
// change made afterwards reaches the file at the close.
TEST(PersistentUnchanged, SaveKeepingRecordsWritesOnceAndStaysOpen) {
    for (const bool changeAfter : {false, true}) {
        SCOPED_TRACE(changeAfter ? "changed after the save" : "unchanged after the save");
        TempProgramFolder folder;
        TVaskMemTable table;
        const std::string before = OpenOnThreeRows(table, folder);
        // Row 4 is posted, while the change of the first row's Num to 9 stays pending. The save
        // writes 1 to 4 and drops the 9, as the reload at the end shows.
        test::AppendRow(table, "n4", 4);
        table.First();
        table.Edit();
        table.FieldByName("Num").SetAsInteger(9);
        ASSERT_TRUE(table.SaveKeepingRecords());
        EXPECT_TRUE(table.Active());
        EXPECT_EQ(table.State(), dsBrowse) << "the edit in progress is dropped";
        EXPECT_TRUE(table.FileIsCurrent());
        // The save rotates the file the way a close does, so Data.old holds the bytes that were
        // loaded.
        EXPECT_EQ(folder.ReadFile("Data.old"), before);
        const std::string saved = folder.ReadFile("Data.dat");
        const FileStamp stamp = StampOf(folder, "Data.dat");
        if (changeAfter) {
            table.Last();
            // Deleting row 4 after the save makes the table differ from the saved file, so the
            // close writes again and rotates the saved file into Data.old.
            table.Delete();
        }
        table.Close();
        if (changeAfter) {
            EXPECT_EQ(folder.ReadFile("Data.old"), saved);
        } else {
            // With no change after the save, the close neither writes Data.dat nor rotates it, so
            // the stamp and the kept copy both stay as the save left them.
            EXPECT_EQ(StampOf(folder, "Data.dat"), stamp);
            EXPECT_EQ(folder.ReadFile("Data.old"), before);
        }
        table.Open();
        EXPECT_EQ(test::Nums(table),
                  changeAfter ? (std::vector<int>{1, 2, 3}) : (std::vector<int>{1, 2, 3, 4}));
        table.Close();
    }
}

// A file that did not load completely is not written over, by this save as by a close.
TEST(PersistentUnchanged, SaveKeepingRecordsIsRefusedLikeTheClose) {
    TempProgramFolder folder;
    WriteThreeRows(folder);
    const std::string bytes = folder.ReadFile("Data.dat");
    TVaskMemTable table;
    MakeTable(table, folder);
    // With a limit of 2, only two of the three rows load, so the table does not count as loaded
    // completely.
    table.Persistence().LoadLimit = 2;
    table.Open();
    ASSERT_EQ(table.RecordCount(), 2);
    EXPECT_FALSE(table.SaveKeepingRecords());
    EXPECT_TRUE(table.Active());
    // The table is ended without a save. The file must still match the bytes read before Open, and
    // Data.old must not exist, since the refused save rotated nothing.
    table.CloseWithoutSaving();
    EXPECT_EQ(folder.ReadFile("Data.dat"), bytes);
    EXPECT_FALSE(folder.Exists("Data.old"));
}

TEST(PersistentUnchanged, MissingFileIsCreatedByTheFirstClose) {
    TempProgramFolder folder;
    TVaskMemTable table;
    MakeTable(table, folder);
    table.Open();
    // With no file to load, the table is not current even with zero rows, so the first close
    // writes. There is no Data.old because nothing existed to keep.
    EXPECT_FALSE(table.FileIsCurrent());
    table.Close();
    EXPECT_TRUE(folder.Exists("Data.dat"));
    EXPECT_FALSE(folder.Exists("Data.old"));
}

} // namespace
} // namespace kurofel
