/*
 * Tests for NotifyRecord, which keeps delivery marks for each book under a 64-character key in a
 * text file with one CRLF-ended line per key. Marks set in memory reach the file only on Save, and
 * Load reads them back. The tests cover the round trip, the dropping of lines in other forms,
 * forgetting keys, reads and writes that fail, how NotifyRecordKey derives a key from a book, and
 * the clearing of leftovers on the first Save.
 */
#include "notify/NotifyRecord.h"

#include "platform/tests/FailingFileOps.h"
#include "tests/support/StaleTemps.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace kurofel {
namespace {

namespace fs = std::filesystem;

// Two keys of the 64-character length the record accepts. kKeyA sorts before kKeyB, and the
// expected file text depends on that order.
const std::string kKeyA(64, 'a');
const std::string kKeyB(64, 'b');

TEST(NotifyRecord, KeepsWhatWasDeliveredAcrossRunsUntilTheBookIsForgotten) {
    test::TempProgramFolder folder;
    const fs::path file = folder / kNotifyRecordFileName;
    NotifyRecord record(file);
    record.Load();
    record.SetDelivered(kKeyB, NotifyKind::ICalendar);
    record.SetDelivered(kKeyA, NotifyKind::VCalendar);
    record.SetDelivered(kKeyA, NotifyKind::Mail);
    record.Save();
    // Key B was set first but is written second, so lines are ordered by key. Both kinds set on
    // key A share one line.
    EXPECT_EQ(folder.ReadFile(kNotifyRecordFileName), kKeyA + " 03\r\n" + kKeyB + " 4\r\n");

    // Lines of another form are left out.
    folder.WriteFile(kNotifyRecordFileName, folder.ReadFile(kNotifyRecordFileName) + "short 1\r\n" +
                                                std::string(64, 'C') + " 1\r\n" +
                                                std::string(64, 'c') + " 9x\r\n");
    // The three added lines are a short key, a key of capital letters, and a malformed field after
    // a good-length key. All three are counted as dropped, while the two good lines still load.
    NotifyRecord next(file);
    next.Load();
    EXPECT_TRUE(next.Delivered(kKeyA, NotifyKind::Mail));
    EXPECT_TRUE(next.Delivered(kKeyA, NotifyKind::VCalendar));
    EXPECT_FALSE(next.Delivered(kKeyA, NotifyKind::ICalendar));
    EXPECT_TRUE(next.Delivered(kKeyB, NotifyKind::ICalendar));
    EXPECT_FALSE(next.Delivered(std::string(64, 'c'), NotifyKind::Mail));
    EXPECT_EQ(next.DroppedLines(), 3u);

    next.Forget(kKeyB);
    next.Save();
    EXPECT_EQ(folder.ReadFile(kNotifyRecordFileName), kKeyA + " 03\r\n");
    // Key B was already forgotten, so keeping only it empties the record. Saving an empty record
    // removes the file instead of writing an empty one.
    next.KeepOnly({kKeyB});
    next.Save();
    EXPECT_FALSE(fs::exists(file));
    // Loading with no file raises nothing and leaves no marks.
    next.Load();
    EXPECT_FALSE(next.Delivered(kKeyA, NotifyKind::Mail));
}

TEST(NotifyRecord, AFileThatCannotBeWrittenOrReadRaisesAndStaysAsItWas) {
    test::TempProgramFolder folder;
    const fs::path file = folder / kNotifyRecordFileName;
    folder.WriteFile(kNotifyRecordFileName, kKeyB + " 1\r\n");
    // File operations that fail at the write step with ENOSPC, so Save fails while it replaces the
    // file.
    test::FailingFileOps full(ReplaceStep::Write, ENOSPC);
    NotifyRecord failing(file, full);
    failing.Load();
    failing.SetDelivered(kKeyA, NotifyKind::Task);
    EXPECT_THROW(failing.Save(), ENotifyError);
    EXPECT_EQ(folder.ReadFile(kNotifyRecordFileName), kKeyB + " 1\r\n");
    // Only the record file remains, so the failed save left no temporary file behind.
    EXPECT_EQ(test::FolderEntries(folder.Path()).size(), 1u);

    fs::remove(file);
    // A directory in place of the file makes Load fail. The Task mark set in memory before that is
    // no longer reported afterwards.
    fs::create_directory(file);
    EXPECT_THROW(failing.Load(), ENotifyError);
    EXPECT_FALSE(failing.Delivered(kKeyA, NotifyKind::Task));
}

TEST(NotifyRecord, ABookIsKeptByItsIsbnOrTitleAndItsReleaseDate) {
    BookInfo book;
    book.ISBN = "4-06-123456-7";
    book.Syoname = std::string("本");
    book.ReleaseDate = EncodeDate(2026, 12, 20);
    // With an ISBN present, a new title keeps the key. A new release date changes it, and so does
    // clearing the ISBN.
    const std::string key = NotifyRecordKey(book);
    EXPECT_EQ(key.size(), 64u);
    BookInfo retitled = book;
    retitled.Syoname = "本 新装版";
    EXPECT_EQ(NotifyRecordKey(retitled), key);
    BookInfo moved = book;
    moved.ReleaseDate = EncodeDate(2026, 12, 21);
    EXPECT_NE(NotifyRecordKey(moved), key);
    BookInfo untitled = book;
    untitled.ISBN.clear();
    EXPECT_NE(NotifyRecordKey(untitled), key);
}

TEST(NotifyRecord, TheFirstSaveClearsOnlyOurLeftoversInItsFolder) {
    test::TempProgramFolder folder;
    // Files planted beside the record, some named as this program's leftovers and some not.
    const test::PlantedLeftovers planted =
        test::PlantLeftovers(folder.Path(), kNotifyRecordFileName);
    NotifyRecord record(folder / kNotifyRecordFileName);
    record.SetDelivered(kKeyA, NotifyKind::Mail);
    record.Save();
    EXPECT_TRUE(planted.OnlyOursGone());
}

} // namespace
} // namespace kurofel
