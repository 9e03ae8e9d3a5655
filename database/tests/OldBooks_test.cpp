/*
 * These tests run DeleteOldBooks and PurgeFlags on table files written straight into the fixture's
 * temporary program folder, then read the files back. Deletion judges a book's age by its release
 * date, or by its registration date when it has none, against the days setting. It refuses to
 * start on a pending cancel or a full disk. Purging drops flag rows whose key matches no book.
 * Between the steps the book table stays loaded only while its file is unchanged.
 */
#include "database/OldBooks.h"

#include "database/BookTables.h"
#include "database/tests/DataFiles.h"
#include "database/tests/MainDataFixture.h"
#include "tests/support/Cp932Text.h"

#include <optional>
#include <string>
#include <vector>

namespace kurofel::test {
namespace {

// Titles reads only this column, so it returns the titles in file order.
const std::vector<std::string> kTitle = {"SyoName"};

// A book titled `title` with a release date and a registration date given in days before
// today (nothing when not given).
TableRow Book(const std::string& title, std::optional<int> releasedAgo,
              std::optional<int> registeredAgo = std::nullopt, int flag = 0) {
    // The same date as the fixture's clock, so "days ago" counts from the clock's today.
    const TDateTime today = EncodeDate(2026, 12, 14);
    TableRow row = {{"SyoName", Variant(title)}, {"Flag", Variant(flag)}};
    if (releasedAgo) {
        // A negative count gives a date after today.
        row.emplace_back("ReleaseDate", Variant(TDateTime(today.Value - *releasedAgo)));
    }
    if (registeredAgo) {
        row.emplace_back("maintdate", Variant(TDateTime(today.Value - *registeredAgo)));
    }
    return row;
}

class OldBooksTest : public MainDataTest {
protected:
    // The file is written directly, as another program would, without going through data.
    void WriteBooks(const std::vector<TableRow>& rows) {
        WriteTableFile(DefineTableMas, folder / "KurofelMas.dat", rows);
    }
    std::vector<std::string> Titles() {
        return ReadTableFile(DefineTableMas, folder / "KurofelMas.dat", kTitle);
    }
    // Each flag row holds only its key.
    void WriteFlags(const std::vector<std::string>& keys) {
        std::vector<TableRow> rows;
        for (const auto& key : keys) {
            rows.push_back({{"Syoname", Variant(key)}});
        }
        WriteTableFile(DefineFlagTable, folder / "KurofelFlg.dat", rows);
    }
    std::vector<std::string> FlagKeys() {
        return ReadTableFile(DefineFlagTable, folder / "KurofelFlg.dat", {"Syoname"});
    }
};

// At the fixture's setting a book 30 days old goes and one 29 days old stays. A book with no dates
// goes, and so does a flagged one, marks notwithstanding. A future release date keeps a book even
// though it was registered 40 days ago. That makes four deleted.
TEST_F(OldBooksTest, DeletesBooksOfTheConfiguredAgeByReleaseDateElseByRegistration) {
    WriteBooks({
        Book("released30", 30),
        Book("released29", 29),
        Book("undated-registered30", std::nullopt, 30),
        Book("undated-registered29", std::nullopt, 29),
        Book("no-dates", std::nullopt),
        Book("marked-ordered-excluded", 31, 0, FlagMark | FlagOrder | FlagDelete),
        Book("released-tomorrow", -1, 40),
    });
    log.SetActive(true);
    // The deletion appends its count to the text already shown rather than replacing it.
    state.SetStatusText("3/5件追加/更新しました. ");

    DeleteOldBooks(data);

    EXPECT_EQ(Titles(), (std::vector<std::string>{"released29", "undated-registered29",
                                                  "released-tomorrow"}));
    EXPECT_EQ(state.StatusText(), "3/5件追加/更新しました.  /     4件削除しました.");
    EXPECT_NE(folder.ReadFile("Kurofel.log").find("    4件削除しました."), std::string::npos);
    // The deletion wrote the file and so leaves the table closed.
    EXPECT_FALSE(state.busy);
    EXPECT_FALSE(data.tables.TableMas.Active());
}

// Empty or non-numeric text counts as 100 days, so only "100" goes. "0" deletes today's book but
// not tomorrow's, and " 50 " is read as 50 despite its spaces.
TEST_F(OldBooksTest, DaysSettingThatIsNoNumberCountsAsOneHundred) {
    const struct {
        std::string days;
        std::vector<std::string> kept;
    } cases[] = {
        {"abc", {"99", "49", "today", "future"}},
        {"", {"99", "49", "today", "future"}},
        {"0", {"future"}},
        {" 50 ", {"49", "today", "future"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        WriteBooks({Book("100", 100), Book("99", 99), Book("49", 49), Book("today", 0),
                    Book("future", -1)});
        setup.SetText("DataDeleteDays_Text", c.days);
        DeleteOldBooks(data);
        EXPECT_EQ(Titles(), c.kept);
    }
}

// A hand-edited "-1000" once deleted every book, the future ones included.
TEST_F(OldBooksTest, AHandEditedDaySettingBelowZeroActsAsOneHundredAndIsLoggedOnce) {
    // The setting comes from the ini file here, not from SetText, so the negative value reaches
    // DeleteOldBooks as written.
    folder.WriteFile("Kurofel.ini", "[TSetup]\r\nDataDeleteDays_Text=-1000\r\n");
    setup.Load();
    log.SetActive(true);
    for (int run = 0; run < 2; ++run) {
        WriteBooks({Book("100", 100), Book("99", 99), Book("today", 0), Book("future", -1)});
        DeleteOldBooks(data);
        EXPECT_EQ(Titles(), (std::vector<std::string>{"99", "today", "future"}));
    }
    // The warning appears exactly once over both runs, since its first and last positions
    // coincide.
    const std::string log = folder.ReadFile("Kurofel.log");
    const std::string warning =
        "設定の値が正しくないので既定値を使います: [TSetup] DataDeleteDays_Text=-1000 "
        "(既定値 100)\r\n";
    EXPECT_NE(log.find(warning), std::string::npos) << Utf8(log);
    EXPECT_EQ(log.find(warning), log.rfind(warning));
}

// A pending cancel stops both steps before they open the table.
TEST_F(OldBooksTest, CancelOrFullDiskBeforeTheStartChangesNothing) {
    WriteBooks({Book("old", 300)});
    state.cancelRequested = true;
    DeleteOldBooks(data);
    PurgeFlags(data);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"old"}));
    EXPECT_FALSE(data.tables.TableMas.Active());

    state.cancelRequested = false;
    // A free-space check that reports 0 bytes makes the deletion refuse to start.
    data.FreeSpace = [](const std::filesystem::path&) { return std::uintmax_t{0}; };
    DeleteOldBooks(data);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"old"}));
    EXPECT_EQ(window.closeRequests, 2); // the guard's request and the deletion's own
    EXPECT_FALSE(state.busy);
}

TEST_F(OldBooksTest, PurgeDropsFlagRowsWhoseBookIsGone) {
    // The flag keyed by this book's ISBN survives although no book has its key as title.
    TableRow renamed = Book("New title", 0);
    renamed.emplace_back("ISBN", Variant("4000000011"));
    WriteBooks({renamed, Book("Kept title", 0)});
    // The first two orphans lie next to each other: deleting one must not skip the other.
    WriteFlags({"Gone A", "4999999999", "4000000011", "Kept title", "kept title", "Gone B"});

    // "kept title" is dropped next to "Kept title", so titles are matched case-sensitively. Keys
    // matching no title or ISBN go.
    PurgeFlags(data);

    EXPECT_EQ(FlagKeys(), (std::vector<std::string>{"4000000011", "Kept title"}));
    EXPECT_EQ(Titles(), (std::vector<std::string>{"New title", "Kept title"}));
    // The purge closes the flag table and leaves the book file as it was.
    EXPECT_FALSE(data.tables.VaskMemTableFlag.Active());
    EXPECT_FALSE(state.busy);
}

TEST_F(OldBooksTest, PurgeWithoutAFlagFileMakesAnEmptyOne) {
    WriteBooks({Book("A", 0)});
    // With no flag file to read, the purge writes an empty one.
    PurgeFlags(data);
    EXPECT_TRUE(FlagKeys().empty());
    EXPECT_FALSE(state.busy);
}

// Between the steps of the pruning a book table that its file still equals stays loaded; a
// file that changed meanwhile is read again, so that no step works on rows the file no longer
// holds, nor writes them back over it.
TEST_F(OldBooksTest, AnUnchangedBookTableStaysLoadedAndAFileChangedMeanwhileIsReadAgain) {
    WriteBooks({Book("Kept", 0), Book("Other", 0)});
    WriteFlags({"Kept", "Later"});

    // Nothing is old enough to delete, so nothing is written and the table stays loaded with both
    // rows.
    DeleteOldBooks(data);
    ASSERT_TRUE(data.tables.TableMas.Active());
    EXPECT_EQ(data.tables.TableMas.RecordCount(), 2);

    // Another program replaces the book file.
    WriteBooks({Book("Later", 0)});
    // The purge notices the replaced file and reloads it. "Kept" goes because its book is no
    // longer in the file, and the table now holds the single new row.
    PurgeFlags(data);

    EXPECT_EQ(FlagKeys(), (std::vector<std::string>{"Later"}));
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Later"}));
    ASSERT_TRUE(data.tables.TableMas.Active());
    EXPECT_EQ(data.tables.TableMas.RecordCount(), 1);
}

// A deletion is written when the step ends, and the next step works on what was written.
TEST_F(OldBooksTest, TheStepAfterADeletionSeesTheWrittenTable) {
    // Here the deletion writes, so the table is closed and the purge reads the written file,
    // dropping the flag of the deleted book.
    WriteBooks({Book("old", 300), Book("new", 0)});
    WriteFlags({"old", "new"});

    DeleteOldBooks(data);
    EXPECT_FALSE(data.tables.TableMas.Active());
    EXPECT_EQ(Titles(), (std::vector<std::string>{"new"}));
    PurgeFlags(data);

    EXPECT_EQ(FlagKeys(), (std::vector<std::string>{"new"}));
}

} // namespace
} // namespace kurofel::test
