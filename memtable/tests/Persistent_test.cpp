/*
 * Tests how a persistent table saves and loads its file, with FileOps subclasses injected to
 * count, fail, cut short or kill the steps of a save and to measure the reads of a load. A save,
 * as these tests expect it, writes a temporary Data.$$$, keeps the previous file as Data.old,
 * renames the temporary file over Data.dat, then flushes the folder. The failure tests check that
 * each failed step is raised and logged as one line, leaves the old file and no temporary file,
 * and that a later close tries again. Load tests check that a partial or damaged load is not
 * written back, that huge damaged files are refused after bounded reads, and that files spanning
 * many read blocks load whole. Further tests cover filters, CSV, derived file names and a symbolic
 * link planted as the temporary file.
 */
#include "memtable/dataset/DatabaseError.h"
#include "memtable/files/BinaryLayout.h"
#include "memtable/files/PersistentFile.h"
#include "memtable/files/PersistentMessages.h"
#include "memtable/tests/MemTableFixture.h"
#include "platform/FileOps.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace kurofel {
namespace {

using test::TempProgramFolder;

// Counts the steps of a save (every operation but Exists and ReadAll) and fails the chosen one.
class FailingOps : public FileOps {
public:
    // failAt_ is a zero-based index over the counted calls; FailingOps(7) fails the eighth counted
    // call.
    explicit FailingOps(int failAt) : failAt_(failAt) {}
    // The count stays public so a test can check how many steps a save took, as the folder-flush
    // test does with 8.
    int steps = 0;

    int OpenWrite(const std::string& path, bool append, int& fd) override {
        return Step() ? EACCES : FileOps::OpenWrite(path, append, fd);
    }
    int Write(int fd, std::string_view bytes) override {
        return Step() ? ENOSPC : FileOps::Write(fd, bytes);
    }
    int Sync(int fd) override { return Step() ? EIO : FileOps::Sync(fd); }
    int Close(int fd) override {
        // The real descriptor is closed before the failure is reported, so an injected close
        // failure leaks no descriptor and the temporary file can still be removed.
        const bool fail = Step();
        const int result = FileOps::Close(fd);
        return fail ? EIO : result;
    }
    int Unlink(const std::string& path) override { return Step() ? EBUSY : FileOps::Unlink(path); }
    int Link(const std::string& from, const std::string& to) override {
        return Step() ? EPERM : FileOps::Link(from, to);
    }
    int Rename(const std::string& from, const std::string& to) override {
        return Step() ? EBUSY : FileOps::Rename(from, to);
    }
    int SyncFolder(const std::string& folder) override {
        return Step() ? EIO : FileOps::SyncFolder(folder);
    }

private:
    // The comparison uses the count before the increment, so with failAt_ 0 the first call fails.
    // Each later call sees a higher count, so at most one call fails per object.
    bool Step() { return steps++ == failAt_; }
    int failAt_;
};

// A table of Name/Num rows kept in "Data.dat" with a kept copy "Data.old".
void MakePersistentTable(TVaskMemTable& table, const TempProgramFolder& folder) {
    table.AddField<TStringField>("Name", 10);
    table.AddField<TIntegerField>("Num");
    table.SetPersistent(true);
    table.SetPersistentFile((folder / "Data.dat").string());
    table.Persistence().PersistentBackup = true;
    table.Persistence().PersistentBackupExt = ".old";
}

// Builds the exact bytes a save should produce for rows with the given Num values and Name "n". It
// uses WriteBinaryStream with a fresh table's own PersistentSaveOptions, so tests can compare
// files byte for byte.
std::string FileOf(const std::vector<int>& nums) {
    TVaskMemTable table;
    test::MakeNameNumTable(table);
    for (int n : nums) {
        test::AppendRow(table, "n", n);
    }
    std::string out;
    WriteBinaryStream(table, out, table.Persistence().PersistentSaveOptions);
    return out;
}

TEST(Persistent, FirstCloseCreatesFileWithoutKeptCopy) {
    TempProgramFolder folder;
    {
        TVaskMemTable table;
        MakePersistentTable(table, folder);
        table.Open();
        test::AppendRow(table, "n", 1);
        table.Close();
        EXPECT_TRUE(table.PersistentSaved());
    }
    EXPECT_EQ(folder.ReadFile("Data.dat"), FileOf({1}));
    EXPECT_FALSE(folder.Exists("Data.old"));
    // No Data.$$$ is left, so the temporary file was renamed into Data.dat and did not linger.
    EXPECT_FALSE(folder.Exists("Data.$$$"));
}

TEST(Persistent, CycleKeepsPreviousFileAndWritesOnce) {
    TempProgramFolder folder;
    folder.WriteFile("Data.dat", FileOf({1, 2}));
    folder.WriteFile("Data.old", "older");
    int saves = 0;
    {
        TVaskMemTable table;
        MakePersistentTable(table, folder);
        table.OnProgress = [&](TVaskMemTable&, int percent, TVaskProgressCode code) {
            // Only a save progress event at 100 is counted, so the count equals the number of
            // completed saves.
            saves += code == mtpcSave && percent == 100;
        };
        table.Open();
        EXPECT_EQ(test::Nums(table), (std::vector<int>{1, 2}));
        EXPECT_TRUE(table.LoadedCompletely());
        test::AppendRow(table, "n", 3);
        table.Edit();
        table.FieldByName("Num").SetAsInteger(99); // pending at close: cancelled
    }                                              // destroyed while open
    // One save, run by the destructor. The pending Num of 99 was cancelled, so the file holds 1,
    // 2, 3, and Data.old holds the loaded file in place of "older".
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(folder.ReadFile("Data.dat"), FileOf({1, 2, 3}));
    EXPECT_EQ(folder.ReadFile("Data.old"), FileOf({1, 2}));
    EXPECT_FALSE(folder.Exists("Data.$$$"));
}

TEST(Persistent, EveryFailedStepIsReportedAndKeepsTheOldFile) {
    const std::string oldFile = FileOf({1});
    const std::string newFile = FileOf({1, 2});
    // Steps: create, write, flush, close, remove kept copy, link, rename (then the folder
    // flush, which cannot fail the save).
    for (int step = 0; step < 7; ++step) {
        SCOPED_TRACE(step);
        TempProgramFolder folder;
        folder.WriteFile("Data.dat", oldFile);
        folder.WriteFile("Data.old", "older");
        FailingOps ops(step);
        TVaskMemTable table;
        MakePersistentTable(table, folder);
        std::vector<std::string> log;
        table.OnPersistentLog = [&](const std::string& line) { log.push_back(line); };
        table.Open();
        test::AppendRow(table, "n", 2);
        // The ops are set after Open, so the load runs on the default ops and only the save's
        // steps are counted.
        table.SetFileOps(&ops);
        // Step 5 is the link of the old file to the kept copy. Its failure falls back to copying,
        // so the close succeeds with nothing raised.
        if (step == 5) {
            // Without hard links the kept copy is copied instead; the save succeeds.
            table.Close();
            EXPECT_EQ(folder.ReadFile("Data.old"), oldFile);
            EXPECT_EQ(folder.ReadFile("Data.dat"), newFile);
            continue;
        }
        std::string raised;
        try {
            table.Close();
            ADD_FAILURE() << "the failed step was taken for success";
        } catch (const EMemTableError& error) {
            raised = error.what();
        }
        // One line, in Japanese like the rest of the log, names the file, the step where there
        // is one to name, and the system's reason; the closer is told the same line.
        ASSERT_EQ(log.size(), 1u);
        // The text raised by Close equals the single log line.
        EXPECT_EQ(raised, log[0]);
        const std::string steps[] = {"ファイル " + (folder / "Data.$$$").string() +
                                         " を作成できません",
                                     "ストリームへの書き込みエラー",
                                     "ストリームへの書き込みエラー",
                                     "ストリームへの書き込みエラー",
                                     "保存できませんでした (控えのファイルの削除)",
                                     "",
                                     "保存できませんでした (新しいファイルの名前の変更)"};
        // Entries 5 of steps and errors are never read, since step 5 returns earlier. The write,
        // flush and close steps share one message, and only the EIO or ENOSPC reason tells them
        // apart.
        const int errors[] = {EACCES, ENOSPC, EIO, EIO, EBUSY, 0, EBUSY};
        EXPECT_EQ(log[0], (folder / "Data.dat").string() + ": " + steps[step] + ": " +
                              std::strerror(errors[step]))
            << test::Utf8(log[0]);
        // A failed Close leaves the table open with its rows and not marked saved, so a retry can
        // still write them.
        EXPECT_TRUE(table.Active());
        EXPECT_FALSE(table.PersistentSaved());
        EXPECT_EQ(folder.ReadFile("Data.dat"), oldFile);
        EXPECT_FALSE(folder.Exists("Data.$$$"));
        // The next close tries again.
        table.SetFileOps(nullptr);
        table.Close();
        EXPECT_EQ(folder.ReadFile("Data.dat"), newFile);
        // This holds even at step 4, where removing the previous kept copy "older" failed during
        // the first close.
        EXPECT_EQ(folder.ReadFile("Data.old"), oldFile);
        EXPECT_FALSE(folder.Exists("Data.$$$"));
    }
}

// Writes until the disk is full: the write that goes past `room` bytes writes what still fits,
// then fails with ENOSPC. Links fail as on a file system without them when asked to.
class FullDiskOps : public FileOps {
public:
    FullDiskOps(std::size_t room, bool links) : room_(room), links_(links) {}
    int Write(int fd, std::string_view bytes) override {
        // Example: with room 10, a write of 25 bytes writes 10, leaves room 0 and returns ENOSPC.
        // Every later write then writes nothing and fails.
        const std::size_t fits = std::min(room_, bytes.size());
        room_ -= fits;
        const int error = FileOps::Write(fd, bytes.substr(0, fits));
        // An error from the real write takes precedence over the simulated full disk.
        return error != 0 ? error : fits < bytes.size() ? ENOSPC : 0;
    }
    int Link(const std::string& from, const std::string& to) override {
        // EPERM on the link makes the save copy the kept file, and that copy also goes through
        // Write and uses up room.
        return links_ ? FileOps::Link(from, to) : EPERM;
    }

private:
    std::size_t room_;
    bool links_;
};

std::vector<std::string> FolderEntries(const TempProgramFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Persistent, FullDiskLeavesNoPartlyWrittenFile) {
    const std::string oldFile = FileOf({1});
    const std::string newFile = FileOf({1, 2});
    // In the first case half the new file fits, so writing the temporary file fails. In the second
    // the new file fits whole but only half the old one does, so with links refused the copy into
    // Data.old is cut.
    const struct {
        const char* what;
        std::size_t room;
        bool links;
    } cases[] = {
        {"temporary file cut", newFile.size() / 2, true},
        {"copy of the kept file cut", newFile.size() + oldFile.size() / 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempProgramFolder folder;
        folder.WriteFile("Data.dat", oldFile);
        FullDiskOps ops(c.room, c.links);
        TVaskMemTable table;
        MakePersistentTable(table, folder);
        table.OnPersistentLog = [](const std::string&) {};
        table.Open();
        test::AppendRow(table, "n", 2);
        table.SetFileOps(&ops);
        EXPECT_THROW(table.Close(), EMemTableError);
        EXPECT_FALSE(table.PersistentSaved());
        // Data.dat is the only entry left: neither the cut temporary file nor a cut kept copy
        // remains.
        EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"Data.dat"});
        EXPECT_EQ(folder.ReadFile("Data.dat"), oldFile);
        // The table whose close failed is ended without another save attempt through the full-disk
        // ops.
        table.CloseWithoutSaving();
    }
}

TEST(Persistent, FailedFolderFlushAfterTheRenameStillCountsAsSaved) {
    const std::string oldFile = FileOf({1});
    const std::string newFile = FileOf({1, 2});
    TempProgramFolder folder;
    folder.WriteFile("Data.dat", oldFile);
    // Steps before the folder flush: create, write, flush, close, remove kept copy, link, rename.
    FailingOps ops(7);
    std::vector<std::string> log;
    {
        TVaskMemTable table;
        MakePersistentTable(table, folder);
        table.OnPersistentLog = [&](const std::string& line) { log.push_back(line); };
        table.Open();
        test::AppendRow(table, "n", 2);
        table.SetFileOps(&ops);
        // The folder flush fails after the rename, when Data.dat already holds the new rows, so
        // Close returns normally, the table closes as saved, and the failure is only logged.
        EXPECT_NO_THROW(table.Close());
        EXPECT_FALSE(table.Active());
        EXPECT_TRUE(table.PersistentSaved());
    } // destroyed: nothing is written again
    // Eight counted steps: the seven before the folder flush and the flush itself.
    EXPECT_EQ(ops.steps, 8);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(
        log[0].ends_with("Data.dat は保存しましたが, フォルダーをディスクに書き出せませんでした: " +
                         std::string(std::strerror(EIO))))
        << test::Utf8(log[0]);
    EXPECT_EQ(folder.ReadFile("Data.dat"), newFile);
    EXPECT_EQ(folder.ReadFile("Data.old"), oldFile);
    EXPECT_FALSE(folder.Exists("Data.$$$"));
}

// Kills the process just before its chosen step; a write is cut in the middle first.
class KillingOps : public FileOps {
public:
    explicit KillingOps(int killAt) : killAt_(killAt) {}
    int OpenWrite(const std::string& path, bool append, int& fd) override {
        Step();
        return FileOps::OpenWrite(path, append, fd);
    }
    int Write(int fd, std::string_view bytes) override {
        // On the chosen write, half the bytes go to the file before the kill, so a partly written
        // temporary file is left on disk.
        if (steps_ == killAt_) {
            FileOps::Write(fd, bytes.substr(0, bytes.size() / 2));
        }
        Step();
        return FileOps::Write(fd, bytes);
    }
    int Sync(int fd) override {
        Step();
        return FileOps::Sync(fd);
    }
    int Close(int fd) override {
        Step();
        return FileOps::Close(fd);
    }
    int Unlink(const std::string& path) override {
        Step();
        return FileOps::Unlink(path);
    }
    int Link(const std::string& from, const std::string& to) override {
        Step();
        return FileOps::Link(from, to);
    }
    int Rename(const std::string& from, const std::string& to) override {
        Step();
        return FileOps::Rename(from, to);
    }
    int SyncFolder(const std::string& folder) override {
        Step();
        return FileOps::SyncFolder(folder);
    }

private:
    void Step() {
        // SIGKILL ends the process at once, with no destructors and no cleanup, as a crash or
        // power cut would.
        if (steps_++ == killAt_) {
            ::raise(SIGKILL);
        }
    }
    int killAt_;
    int steps_ = 0;
};

TEST(Persistent, KilledSaveLeavesOldOrNewFile) {
    const std::string oldFile = FileOf({1});
    const std::string newFile = FileOf({1, 2});
    // A save counts eight steps, so step 8 kills nothing and the child finishes the save normally.
    for (int step = 0; step <= 8; ++step) {
        SCOPED_TRACE(step);
        TempProgramFolder folder;
        folder.WriteFile("Data.dat", oldFile);
        // The save runs in a forked child, so the kill ends only the child while the parent
        // inspects the folder.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            KillingOps ops(step);
            TVaskMemTable table;
            MakePersistentTable(table, folder);
            table.Open();
            test::AppendRow(table, "n", 2);
            table.SetFileOps(&ops);
            // _exit skips the destructors and test teardown of the forked copy, so only the parent
            // reports results.
            table.Close();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_EQ(step < 8, WIFSIGNALED(status));
        const std::string now = folder.ReadFile("Data.dat");
        EXPECT_TRUE(now == oldFile || now == newFile);
        // Through step 6, which is killed just before the rename, the old file remains. At step 7
        // the rename is done and only the folder flush is cut off, so the new file is in place.
        EXPECT_EQ(now, step >= 7 ? newFile : oldFile);
        // Whether Data.old exists depends on how far the save got, but if it exists it must hold
        // the old content.
        if (folder.Exists("Data.old")) {
            EXPECT_EQ(folder.ReadFile("Data.old"), oldFile);
        }
    }
}

TEST(Persistent, PartialLoadIsNotWrittenBack) {
    TempProgramFolder folder;
    std::vector<int> nums(25);
    for (int i = 0; i < 25; ++i) {
        nums[static_cast<std::size_t>(i)] = i;
    }
    const std::string whole = FileOf(nums);
    folder.WriteFile("Data.dat", whole);
    std::vector<std::string> log;
    {
        TVaskMemTable table;
        MakePersistentTable(table, folder);
        table.OnPersistentLog = [&](const std::string& line) { log.push_back(line); };
        // The limit of 10 loads 10 of the 25 rows, so the close must refuse to write back and log
        // one line saying so.
        table.Persistence().LoadLimit = 10;
        table.Open();
        EXPECT_EQ(table.RecordCount(), 10);
        EXPECT_FALSE(table.LoadedCompletely());
        table.Close();
    }
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(folder.ReadFile("Data.dat"), whole);
    EXPECT_FALSE(folder.Exists("Data.old"));

    // A damaged file: the load fails, and the table does not replace it.
    const std::string damaged = whole.substr(0, whole.size() / 2);
    folder.WriteFile("Data.dat", damaged);
    {
        TVaskMemTable table;
        MakePersistentTable(table, folder);
        table.OnPersistentLog = [&](const std::string& line) { log.push_back(line); };
        EXPECT_THROW(table.Open(), EMemTableError);
    }
    EXPECT_EQ(folder.ReadFile("Data.dat"), damaged);
    EXPECT_FALSE(folder.Exists("Data.old"));
}

// Counts the bytes the loads read; reading a file whole fails the test.
class CountingReadOps : public FileOps {
public:
    std::uint64_t bytesRead = 0;
    // Any whole-file read fails the test, so loads must go through Read, where each call's bytes
    // are added to bytesRead.
    int ReadAll(const std::string& path, std::string&) override {
        ADD_FAILURE() << "read whole: " << path;
        return EIO;
    }
    int Read(int fd, char* buffer, std::size_t count, std::size_t& got) override {
        const int error = FileOps::Read(fd, buffer, count, got);
        bytesRead += got;
        return error;
    }
};

TEST(Persistent, AHugeDamagedFileIsRefusedWithoutBeingReadWhole) {
    // The file is 1 GiB, written as the case's start bytes followed by zeros.
    constexpr off_t kSize = off_t{1} << 30;
    // The start of a sound Name/Num file, then a record whose text claims 2 GiB.
    const std::string longText("TPF0\x03\xFB\x00\x01\x00\x01\x00\x01"
                               "\x01\x02\x00\x08\x0C\xFF\xFF\xFF\x7F",
                               21);
    const struct {
        const char* what;
        TVaskMemTablePersistentSaveFormat format;
        std::string start; // then zeros up to kSize
        const char* error;
    } cases[] = {
        {"binary, zeros", mtsfBinary, "", msg::SInvalidImage},
        {"binary, zeros after the signature", mtsfBinary, "TPF0", msg::SInvalidPropertyValue},
        {"binary, a text longer than the file", mtsfBinary, longText, msg::SReadError},
        {"csv, zeros", mtsfCSV, "", msg::SInvalidImage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempProgramFolder folder;
        folder.WriteFile("Data.dat", c.start);
        // Sparse: no disk is used for the zeros.
        ASSERT_EQ(::truncate((folder / "Data.dat").c_str(), kSize), 0);
        CountingReadOps ops;
        TVaskMemTable table;
        MakePersistentTable(table, folder);
        table.Persistence().PersistentSaveFormat = c.format;
        table.SetFileOps(&ops);
        std::vector<std::string> log;
        table.OnPersistentLog = [&](const std::string& line) { log.push_back(line); };
        try {
            table.Open();
            ADD_FAILURE() << "loaded";
        } catch (const EMemTableError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        // Each load must give up after reading less than 1 MiB of the 1 GiB file.
        EXPECT_LT(ops.bytesRead, std::uint64_t{1} << 20);
        EXPECT_EQ(table.RecordCount(), 0);
        table.Close(); // not written back
        EXPECT_EQ(std::filesystem::file_size(folder / "Data.dat"), std::uintmax_t{kSize});
        EXPECT_FALSE(folder.Exists("Data.old"));
        // The second log line must end with the notice that the file was not read to the end and
        // is not written back.
        ASSERT_EQ(log.size(), 2u);
        EXPECT_TRUE(log[1].ends_with("Data.dat は最後まで読み込めなかったので, 書き戻しません."))
            << test::Utf8(log[1]);
    }
}

TEST(Persistent, FilesOfManyReadBlocksLoadWhole) {
    std::vector<std::string> notes;
    for (int i = 0; i < 3000; ++i) {
        // One value longer than several blocks; lines and values cross block ends anywhere.
        notes.push_back(std::string(i == 1500 ? 40000 : i % 40, static_cast<char>('a' + i % 26)));
    }
    for (const auto format : {mtsfBinary, mtsfCSV}) {
        SCOPED_TRACE(format == mtsfBinary ? "binary" : "csv");
        TempProgramFolder folder;
        const auto makeTable = [&](TVaskMemTable& table) {
            table.AddField<TIntegerField>("Num");
            table.AddField<TMemoField>("Note");
            table.SetPersistent(true);
            table.SetPersistentFile((folder / "Data.dat").string());
            table.Persistence().PersistentSaveFormat = format;
            // mtfSaveBlobs is set so the Note memo values are written into the file and come back
            // on load.
            table.Persistence().PersistentSaveOptions |= SaveBit(mtfSaveBlobs);
        };
        {
            TVaskMemTable table;
            makeTable(table);
            table.Open();
            for (std::size_t i = 0; i < notes.size(); ++i) {
                table.Append();
                table.FieldByName("Num").SetAsInteger(static_cast<int>(i));
                table.FieldByName("Note").SetAsString(notes[i]);
                table.Post();
            }
            table.Close();
        }
        CountingReadOps ops;
        TVaskMemTable table;
        makeTable(table);
        table.SetFileOps(&ops);
        table.Open();
        EXPECT_TRUE(table.LoadedCompletely());
        // The load reads each byte of the file exactly once, in pieces through Read.
        EXPECT_EQ(ops.bytesRead, std::filesystem::file_size(folder / "Data.dat"));
        std::vector<std::string> loaded;
        for (table.First(); !table.Eof(); table.Next()) {
            EXPECT_EQ(table.FieldByName("Num").AsInteger(), static_cast<int>(loaded.size()));
            loaded.push_back(table.FieldByName("Note").AsString());
        }
        EXPECT_EQ(loaded, notes);
        table.CloseWithoutSaving();
    }
}

TEST(Persistent, CloseWithoutSaving) {
    TempProgramFolder folder;
    folder.WriteFile("Data.dat", FileOf({1}));
    TVaskMemTable table;
    MakePersistentTable(table, folder);
    table.Open();
    test::AppendRow(table, "n", 2);
    table.CloseWithoutSaving();
    EXPECT_FALSE(table.Active());
    EXPECT_EQ(folder.ReadFile("Data.dat"), FileOf({1}));
    table.Open();
    EXPECT_EQ(test::Nums(table), (std::vector<int>{1}));
}

TEST(Persistent, FilteredTableWritesWhatItShowsUnlessSaveFiltered) {
    for (bool saveFiltered : {false, true}) {
        SCOPED_TRACE(saveFiltered);
        TempProgramFolder folder;
        TVaskMemTable table;
        MakePersistentTable(table, folder);
        if (saveFiltered) {
            // With mtfSaveFiltered the file gets all four rows despite the filter; without it,
            // only rows 1 and 3, which the filter shows.
            table.Persistence().PersistentSaveOptions |= SaveBit(mtfSaveFiltered);
        }
        table.Open();
        for (int i = 0; i < 4; ++i) {
            test::AppendRow(table, "n", i);
        }
        table.OnFilterRecord = [](TDataSet& ds, bool& accept) {
            accept = ds.FieldByName("Num").AsInteger() % 2 != 0;
        };
        table.SetFiltered(true);
        table.Close();
        EXPECT_EQ(folder.ReadFile("Data.dat"),
                  saveFiltered ? FileOf({0, 1, 2, 3}) : FileOf({1, 3}));
    }
}

TEST(Persistent, CsvTableCycleAndClearRecords) {
    TempProgramFolder folder;
    {
        TVaskMemTable table;
        MakePersistentTable(table, folder);
        table.SetPersistentFile((folder / "Fav.csv").string());
        table.Persistence().PersistentSaveFormat = mtsfCSV;
        table.Open();
        EXPECT_EQ(table.RecordCount(), 0);
        test::AppendRow(table, "a%b", 1);
        table.Close();
        // Each CSV line quotes every value and ends with a comma and CRLF, the header names the
        // fields, and the % in the value is doubled.
        EXPECT_EQ(folder.ReadFile("Fav.csv"), "\"Name\",\"Num\",\r\n\"a%%b\",\"1\",\r\n");
        table.Open();
        EXPECT_EQ(test::Nums(table), (std::vector<int>{1}));
        std::vector<int> progress;
        table.OnProgress = [&](TVaskMemTable&, int percent, TVaskProgressCode code) {
            if (code == mtpcEmpty) {
                progress.push_back(percent);
            }
        };
        // Only mtpcEmpty progress is enabled, and ClearRecords reports it at 0 and at 100.
        table.SetProgressFlags(ProgressBit(mtpcEmpty));
        table.ClearRecords();
        EXPECT_EQ(progress, (std::vector<int>{0, 100}));
        EXPECT_EQ(table.RecordCount(), 0);
        EXPECT_TRUE(table.Eof());
        table.Close();
    }
    EXPECT_EQ(folder.ReadFile("Fav.csv"), "\"Name\",\"Num\",\r\n");
    // The kept copy name comes from replacing .csv with .old, and it holds the file as it was
    // before ClearRecords.
    EXPECT_EQ(folder.ReadFile("Fav.old"), "\"Name\",\"Num\",\r\n\"a%%b\",\"1\",\r\n");
}

TEST(Persistent, FileNames) {
    EXPECT_EQ(ChangeFileExt("/a/KurofelMas.dat", ".$$$"), "/a/KurofelMas.$$$");
    EXPECT_EQ(ChangeFileExt("/a/KurofelMas.dat", ".old"), "/a/KurofelMas.old");
    EXPECT_EQ(ChangeFileExt("/a.b/Kurofel", ".$$$"), "/a.b/Kurofel.$$$");
    // Only the last extension is replaced, and a dot in a folder name is not taken for an
    // extension.
    EXPECT_EQ(ChangeFileExt("x.tar.gz", ".$$$"), "x.tar.$$$");
}

TEST(Persistent, TemporaryFileRefusesSymbolicLink) {
    TempProgramFolder folder;
    folder.WriteFile("target", "keep");
    // Data.$$$ already exists as a symbolic link to target, so the save must fail rather than
    // write through the link. Target keeps "keep", and the table is then ended without saving.
    ASSERT_EQ(::symlink((folder / "target").c_str(), (folder / "Data.$$$").c_str()), 0);
    TVaskMemTable table;
    MakePersistentTable(table, folder);
    std::vector<std::string> log;
    table.OnPersistentLog = [&](const std::string& line) { log.push_back(line); };
    table.Open();
    EXPECT_THROW(table.Close(), EMemTableError);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(folder.ReadFile("target"), "keep");
    table.CloseWithoutSaving();
}

} // namespace
} // namespace kurofel
