/*
 * Tests the list commands that toggle a book's exclude, mark and order bits, undo exclusions, copy
 * rows and select all, each through a MainController built over a twelve-book file. FlagFixture
 * writes that file before it builds the controller, loads every book into the grid, and reads
 * results back two ways: FileFlags from the file on disk, and ListFlag from the in-memory list
 * table with its filter lifted. Expected flags come from Flipped applied to a snapshot taken
 * before the command. Rows are always addressed by title through RowOf, because grid row numbers
 * depend on the sort.
 */
#include "mainwindow/FlagCommands.h"

#include "database/BookTables.h"
#include "database/LongOperation.h"
#include "database/tests/DataFiles.h"
#include "mainwindow/MainController.h"
#include "mainwindow/tests/helpers/FakeMainView.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ScopedRuntimeDir.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kurofel::test {
namespace {

// Twelve books, RowID 1 to 12: one undated, one without an ISBN, one already excluded, one
// whose memo holds a TAB and a line break.
std::vector<TableRow> Books() {
    std::vector<TableRow> rows;
    for (int n = 1; n <= 12; ++n) {
        // Zero-pads the number to two digits: 3 gives "03" and 11 gives "11". The same suffix ends
        // the title, the ISBN and the memo, so "本03" is the book with RowID 3 and ISBN
        // "4000000003".
        const std::string no = (n < 10 ? "0" : "") + std::to_string(n);
        TableRow row = {{"RowID", n},
                        {"ISBN", n == 11 ? std::string() : "40000000" + no},
                        {"SyoName", "本" + no},
                        {"Choname", "著者" + no},
                        {"Syuname", "出版社"},
                        {"Price", 1000 + n},
                        {"ReleaseDate", n == 12 ? TDateTime(0) : EncodeDate(2026, 12, n)},
                        {"Memo", n == 5 ? std::string("一行目\t続き\r\n二行目") : "解説" + no},
                        {"Flag", n == 7 ? FlagDelete : 0}};
        rows.push_back(std::move(row));
    }
    return rows;
}

// A main window over the twelve books, all of them loaded into the list as the grid shows it.
class FlagFixture {
public:
    // The file must exist before the controller is created, so that ShowAllBooks loads these
    // twelve rows.
    FlagFixture() {
        WriteTableFile(DefineTableMas, folder / "KurofelMas.dat", Books());
        main = std::make_unique<MainController>(folder.Path(), view, false, clock,
                                                folder / "registry.ini");
        main->FormCreate();
        main->ApplySettings();
        // Reports 2^40 bytes free for any path, so results do not depend on the test machine's
        // disk.
        main->data.FreeSpace = [](const std::filesystem::path&) {
            return std::optional<std::uintmax_t>(std::uintmax_t{1} << 40);
        };
        // Counts each selection clear; a toggle test expects exactly one per command.
        main->display.OnClearSelection = [this] { ++selectionsCleared; };
        main->ShowAllBooks();
        // Refreshes the grid from the list, so that RowOf and CellText see the loaded rows.
        main->display.UpdateRows();
        selectionsCleared = 0; // the load's sort clears it too
    }

    // The grid row of the book titled `title`; -1 when the list does not show it.
    int RowOf(const std::string& title) {
        // Scans column 0 from the top and returns the first row whose text equals the title.
        for (int row = 0; row < main->display.RowCount(); ++row) {
            if (main->display.CellText(row, 0) == title) {
                return row;
            }
        }
        return -1;
    }
    // The flags of the book file, by title.
    std::map<std::string, int> FileFlags() {
        std::map<std::string, int> flags;
        for (const std::string& row :
             ReadTableFile(DefineTableMas, folder / "KurofelMas.dat", {"SyoName", "Flag"})) {
            // Each row is read as "title|flag" for the two requested columns, so the text after
            // the first '|' is parsed as the flag.
            const std::size_t bar = row.find('|');
            flags[row.substr(0, bar)] = std::stoi(row.substr(bar + 1));
        }
        return flags;
    }
    // The flag of the list row showing `title`, whether or not the display filter shows it.
    int ListFlag(const std::string& title) {
        TVaskMemTable& disp = main->display.TableDisp;
        const bool filtered = disp.Filtered();
        disp.SetFiltered(false);
        const bool found = disp.Locate("Syoname", Variant(title), 0);
        const int flag = found ? disp.FieldByName("Flag").AsInteger() : -1;
        disp.SetFiltered(filtered);
        return flag;
    }
    std::string RowIdOf(const std::string& title) {
        // Drops the title's first two bytes and parses the rest, which strips the leading zero:
        // "本03" gives "3", the RowID that Books gave that book.
        return std::to_string(std::stoi(title.substr(2)));
    }

    ScopedRuntimeDir runtime;
    TempProgramFolder folder;
    FixedClock clock{EncodeDate(2026, 12, 14)};
    FakeView view;
    // Declared after the view, clock and folder, so it is destroyed before them.
    std::unique_ptr<MainController> main;
    int selectionsCleared = 0;
};

// XORs `bit` into each named title's flag. A title missing from the map starts at 0, and a title
// named twice cancels itself out. For example, mark on 0 gives FlagMark, and applying it again
// gives 0.
std::map<std::string, int> Flipped(std::map<std::string, int> flags,
                                   const std::vector<std::string>& titles, int bit) {
    for (const std::string& title : titles) {
        flags[title] ^= bit;
    }
    return flags;
}

TEST(FlagCommands, EachToggleFlipsItsBitInTheListAndTheBookFileAndBackAgain) {
    struct Case {
        const char* name;
        // Holds a member-function pointer, so the call is c.run(main, rows).
        std::function<void(MainController&, const std::vector<int>&)> run;
        int bit;
        const char* text;
        const char* mark; // the star column of a row with only this bit
    };
    const Case cases[] = {
        {"exclude", &MainController::ActionDeleteExecute, FlagDelete, kDeleteToggledText, "×"},
        {"mark", &MainController::ActionSetFavoExecute, FlagMark, kMarkToggledText, "○"},
        {"order", &MainController::ActionOrderExecute, FlagOrder, kOrderToggledText, "★"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlagFixture f;
        MainController& main = *f.main;
        // Every row stays in the list, so that the same rows can be toggled back.
        main.display.SetDisplayFilter(TitleFilter::AllTitle);
        main.display.UpdateRows();
        const std::map<std::string, int> before = f.FileFlags();
        const int first = f.RowOf("本03");
        const int second = f.RowOf("本01");
        ASSERT_LT(first, second) << "the list is newest first";

        // The selection names 本01 twice. The status count of 2 and a single flip of each book show
        // that a duplicate row is toggled only once.
        c.run(main, {second, first, second});
        EXPECT_EQ(main.state.StatusText(), "2" + std::string(c.text));
        const std::map<std::string, int> once = Flipped(before, {"本01", "本03"}, c.bit);
        EXPECT_EQ(f.FileFlags(), once);
        // 本01 started at 0, so after one toggle its flag is exactly the case's bit.
        EXPECT_EQ(f.ListFlag("本01"), c.bit);
        main.display.UpdateRows();
        // Column 9 is the star column. It is read right after UpdateRows without a reload, so the
        // grid shows the new bit at once.
        EXPECT_EQ(main.display.CellText(f.RowOf("本03"), 9), c.mark) << "shown at once";
        EXPECT_FALSE(main.state.busyGrid);
        EXPECT_TRUE(main.state.Enabled(Command::ActionExit));
        EXPECT_EQ(f.selectionsCleared, 1);
        if (c.bit == FlagDelete) {
            // Ascending view order, whatever order the selection came in.
            EXPECT_EQ(main.windowState.UndoList,
                      (std::vector<std::string>{f.RowIdOf("本03"), f.RowIdOf("本01")}));
            EXPECT_TRUE(main.state.Enabled(Command::mUndo));
        } else {
            EXPECT_TRUE(main.windowState.UndoList.empty());
            EXPECT_FALSE(main.state.Enabled(Command::mUndo));
        }

        // A second toggle of the same two books flips each bit back, which restores the snapshot.
        c.run(main, {f.RowOf("本01"), f.RowOf("本03")});
        EXPECT_EQ(f.FileFlags(), before);
        EXPECT_EQ(f.ListFlag("本03"), 0);

        // Without a selection the current row is toggled.
        main.display.GotoRow(f.RowOf("本07"));
        // An empty selection acts on the current row. For the exclude case, 本07 already has
        // FlagDelete, so the toggle clears that bit.
        c.run(main, {});
        EXPECT_EQ(main.state.StatusText(), "1" + std::string(c.text));
        EXPECT_EQ(f.FileFlags(), Flipped(before, {"本07"}, c.bit));
    }
}

TEST(FlagCommands, UndoBringsBackTheExclusionsSinceTheLastUndo) {
    FlagFixture f;
    MainController& main = *f.main;
    const std::map<std::string, int> before = f.FileFlags();
    // Counts the rows that the default filter shows, before any exclusion.
    const int shown = main.display.RowCount();
    EXPECT_FALSE(main.state.Enabled(Command::mUndo)) << "nothing to undo at first";

    main.ActionDeleteExecute({f.RowOf("本02"), f.RowOf("本04"), f.RowOf("本06")});
    EXPECT_EQ(main.state.StatusText(), "3件削除/復活しました. ");
    main.display.UpdateRows();
    // The three newly excluded books leave the grid once it is refreshed, so the count drops by 3.
    EXPECT_EQ(main.display.RowCount(), shown - 3) << "the excluded rows vanish";
    EXPECT_EQ(f.RowOf("本04"), -1);
    EXPECT_TRUE(main.state.Enabled(Command::mUndo));

    main.UndoExclude();
    EXPECT_EQ(f.FileFlags(), before);
    main.display.UpdateRows();
    EXPECT_EQ(main.display.RowCount(), shown) << "the view was loaded again";
    EXPECT_FALSE(main.state.Enabled(Command::mUndo));
    EXPECT_TRUE(main.windowState.UndoList.empty());

    // Two exclusions, one undo: both come back. A further exclusion's undo takes back only it.
    main.ActionDeleteExecute({f.RowOf("本02")});
    main.display.UpdateRows();
    main.ActionDeleteExecute({f.RowOf("本03")});
    main.UndoExclude();
    EXPECT_EQ(f.FileFlags(), before);
    main.display.UpdateRows();
    main.ActionDeleteExecute({f.RowOf("本08")});
    main.display.UpdateRows();
    main.ActionDeleteExecute({f.RowOf("本09")});
    main.UndoExclude();
    EXPECT_EQ(f.FileFlags(), before);

    // Under "all titles" an excluded book is shown: excluding it again restores it, and the
    // undo excludes it once more.
    main.display.SetDisplayFilter(TitleFilter::AllTitle);
    main.display.UpdateRows();
    // 本07 carries FlagDelete, so this toggle clears it to 0. The undo then sets it again, which
    // matches the snapshot.
    main.ActionDeleteExecute({f.RowOf("本07")});
    EXPECT_EQ(f.FileFlags()["本07"], 0);
    main.UndoExclude();
    EXPECT_EQ(f.FileFlags(), before);
}

TEST(FlagCommands, CopyGivesTheTitlesAndTheRowsInTheGridsColumnOrder) {
    FlagFixture f;
    MainController& main = *f.main;
    // Date, title, memo, price: the grid's columns as the user has moved them.
    const std::vector<int> columns = {2, 0, 11, 3};
    const std::string titles = "発売日\tタイトル\t解説\t価格\r\n";

    // The selection names 本12 first, yet the text lists 本05 first. The memo's TAB becomes one
    // blank and its CR and LF become one blank each. The price 1005 is shown as "1,005". The
    // result is UTF-8, with a header line of column titles.
    const std::optional<std::string> two =
        main.ActionEditCopyExecute({f.RowOf("本12"), f.RowOf("本05")}, columns);
    ASSERT_TRUE(two);
    EXPECT_EQ(*two, Utf8(titles + "2026/12/05\t本05\t一行目 続き  二行目\t1,005\r\n" +
                         "未定\t本12\t解説12\t1,012\r\n"));
    // The copy leaves the busy flag cleared.
    EXPECT_FALSE(main.state.busy);

    main.display.GotoRow(f.RowOf("本01"));
    const std::optional<std::string> current = main.ActionEditCopyExecute({}, columns);
    ASSERT_TRUE(current);
    EXPECT_EQ(*current, Utf8(titles + "2026/12/01\t本01\t解説01\t1,001\r\n"));

    // Select-all covers every grid row, from 0 to RowCount()-1.
    const RowRange all = main.ActionEditSelectAllExecute();
    EXPECT_EQ(all.first, 0);
    EXPECT_EQ(all.last, main.display.RowCount() - 1);
}

TEST(FlagCommands, NothingIsToggledUndoneOrCopiedWhileAnotherOperationRuns) {
    struct Case {
        const char* name;
        std::function<std::optional<CommandHold>(MainState&)> arrange;
        bool copies;
    };
    const Case cases[] = {
        {"a loading command",
         [](MainState& s) {
             s.busy = true;
             // Builds a CommandHold in place on the state. It lives until the block ends at 287,
             // which releases it.
             return std::optional<CommandHold>(std::in_place, s, HeldCommands{});
         },
         false},
        {"a grid operation",
         [](MainState& s) {
             s.busyGrid = true;
             return std::optional<CommandHold>();
         },
         true},
        {"an update",
         [](MainState& s) {
             s.updateRunning = true;
             return std::optional<CommandHold>();
         },
         false},
        {"the command set held",
         [](MainState& s) { return std::optional<CommandHold>(std::in_place, s, HeldCommands{}); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlagFixture f;
        MainController& main = *f.main;
        // One earlier exclusion leaves UndoList as {"2"}. This shows that the guarded UndoExclude
        // did not run.
        main.ActionDeleteExecute({f.RowOf("本02")});
        main.display.UpdateRows();
        const std::map<std::string, int> before = f.FileFlags();
        // A marker status text: any command that ran would overwrite it.
        main.state.SetStatusText("前の表示");
        {
            std::optional<CommandHold> hold = c.arrange(main.state);
            main.ActionDeleteExecute({f.RowOf("本01")});
            main.ActionSetFavoExecute({f.RowOf("本01")});
            main.ActionOrderExecute({f.RowOf("本01")});
            main.UndoExclude();
            // Copy still works under a grid operation or a bare hold, but not while loading or
            // updating.
            EXPECT_EQ(main.ActionEditCopyExecute({f.RowOf("本01")}, {0}).has_value(), c.copies);
            if (hold) {
                EXPECT_FALSE(main.state.Enabled(Command::ActionOrder));
                EXPECT_FALSE(main.state.Enabled(Command::mUndo));
            }
        }
        // Clears the busy flags by hand. The hold has already been released by leaving the block.
        main.state.busy = main.state.busyGrid = main.state.updateRunning = false;
        EXPECT_EQ(f.FileFlags(), before);
        EXPECT_EQ(f.ListFlag("本01"), 0);
        EXPECT_EQ(main.windowState.UndoList, std::vector<std::string>{"2"});
        EXPECT_EQ(main.state.StatusText(), "前の表示");
        EXPECT_TRUE(main.state.Enabled(Command::mUndo)) << "back once the operation ended";
    }
}

// An import numbers the books afresh. A list row's RowID then names another book: the toggle
// takes the book with the row's ISBN, and without an ISBN the one with its title.
TEST(FlagCommands, AToggleFindsItsBookByIsbnThenTitleOnceRowIdsNameOthers) {
    FlagFixture f;
    MainController& main = *f.main;
    TVaskMemTable& book = main.data.tables.TableMas;
    // Opens the table only if it is not already open, before RowIDs are renumbered in place.
    if (!book.Active()) {
        book.Open();
    }
    TField& rowId = book.FieldByName("RowID");
    for (book.First(); !book.Eof(); book.Next()) {
        book.Edit();
        // Shifts each RowID by one and wraps around: 3 becomes 4, 11 becomes 12, and 12 becomes 1.
        // The grid, loaded before this, still holds the old RowIDs, so list row 本04 carries a
        // RowID that now belongs to 本03.
        rowId.SetAsInteger(rowId.AsInteger() % 12 + 1);
        book.Post();
    }
    book.Close();
    const std::map<std::string, int> before = f.FileFlags();

    // 本04 must be found by its ISBN. 本11 has no ISBN, so it must be found by its title.
    main.ActionSetFavoExecute({f.RowOf("本04"), f.RowOf("本11")});
    EXPECT_EQ(f.FileFlags(), Flipped(before, {"本04", "本11"}, FlagMark));
}

} // namespace
} // namespace kurofel::test
