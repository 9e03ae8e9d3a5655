/*
 * Drives the two favourite editors, the grid of TFormFavo2 and the cards of TFormFavo, with
 * synthetic keys, clicks and input-method commits, and checks what reaches the favourites table
 * and its CSV file in a temporary program folder. The fixture fills the table with "b", "c", "a"
 * in that order, so a sorted order can be told from the stored one. Each test builds an editor
 * from Context(), shows it and waits for it to be active before sending input, because the helpers
 * send their events to the focus widget. Results are read back through FavoriteRows and converted
 * from CP932, so every expectation is written in UTF-8.
 */
#include "mainwindow/ui/TFormFavo.h"
#include "mainwindow/ui/TFormFavo2.h"

#include "database/BookTables.h"
#include "mainwindow/Favorites.h"
#include "platform/cp932.h"
#include "settings/RegistryStore.h"
#include "settings/SetupConfig.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/support/ui/SortArrow.h"

#include <QApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kurofel::test {
namespace {

// Text typed into whatever has the focus, a character at a time.
void Type(QWidget* start, const QString& text) {
    // Each character is a bare KeyPress with Key_unknown and only a text, so widgets take it as
    // typed text. There is no release event. The target is looked up again for every character
    // because a keystroke can move the focus, for example when a grid opens a cell editor; start
    // is used only while nothing has the focus.
    for (const QChar ch : text) {
        QWidget* target =
            QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : start;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &press);
    }
}

// Rows are inserted as "b", "c", "a", so neither sort direction matches the stored order.
class FavoriteEditorsTest : public ::testing::Test {
protected:
    FavoriteEditorsTest() {
        // The table is defined, bound to its file and opened, in that order, before any row is
        // appended.
        DefineTableFavo(favorites);
        favorites.SetPersistentFile((folder / "KurofelFav.csv").string());
        favorites.Open();
        for (const char* title : {"b", "c", "a"}) {
            AppendFavorite(favorites, {title, "", "", ""});
        }
        setup.Load();
    }
    // Close writes the file, and the tests use it when they want the file written; the destructor
    // instead closes through CloseWithoutSaving.
    ~FavoriteEditorsTest() override { favorites.CloseWithoutSaving(); }

    // Bundles the table, setup and registry for an editor; the last two members are
    // value-initialized.
    FavoriteEditorContext Context() { return {favorites, setup, registry, {}, {}}; }

    // The titles of the table in its current order (UTF-8).
    std::vector<std::string> Titles() {
        FavoriteRows rows;
        rows.Fill(favorites);
        std::vector<std::string> titles;
        for (int i = 0; i < rows.Count(); ++i) {
            // Column 0 is the title. The field is stored as CP932 and converted here so that
            // expectations can be written in UTF-8.
            titles.push_back(cp932::ToUtf8(rows.At(i)[0]));
        }
        return titles;
    }

    // The template keyword is needed because findChild is a member template called on a dependent
    // type. A failing ASSERT_NE returns only from Click, not from the test.
    template <class Form> void Click(Form& form, const char* button) {
        auto* b = form.template findChild<QPushButton*>(button);
        ASSERT_NE(b, nullptr) << button;
        b->click();
    }

    // Declaration order matters: the folder is built first because setup and registry take their
    // paths from it, and it is destroyed last, after the destructor body has closed the table.
    TempProgramFolder folder;
    TVaskMemTable favorites;
    SetupConfig setup{folder.Path()};
    RegistryStore registry{folder / "registry.ini"};
};

TEST_F(FavoriteEditorsTest, TheListAddsEditsDeletesAndSortsAndSortingKeepsTheTyping) {
    QPointer<TFormFavo2> form = new TFormFavo2(Context());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    auto* grid = form->findChild<QTableView*>("RxDBGrid1");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QString("著者名"));

    Click(*form, "ButtonAdd");
    EXPECT_EQ(grid->model()->rowCount(), 4);
    EXPECT_EQ(grid->currentIndex().row(), 3);
    // Typed text, still in the cell editor when the title is clicked.
    grid->setFocus();
    // Half-width kana followed by two spaces. It is stored as full-width "アイウ" with the trailing
    // blanks gone, as the next check shows.
    Type(grid, "ｱｲｳ  ");
    ASSERT_NE(grid->indexWidget(grid->currentIndex()), nullptr) << "a cell editor is open";
    // The signal is emitted directly, as a mouse click on the header would emit it. The open cell
    // editor must be committed before the rows move, so the new title takes part in the sort.
    grid->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"アイウ", "c", "b", "a"}));
    // The first click sorts descending. Sort direction 1 and arrow 1 go together here; the second
    // click gives -1 for ascending.
    EXPECT_EQ(form->Sort().GridSortDir(), 1);
    EXPECT_EQ(ArrowDirection(*grid->horizontalHeader(), 0), 1) << "down for descending";
    grid->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "b", "c", "アイウ"}));
    EXPECT_EQ(ArrowDirection(*grid->horizontalHeader(), 0), -1);
    // Written and opened again, as the commands that write it do, the table is unsorted.
    favorites.Close();
    favorites.Open();
    QCoreApplication::processEvents();
    EXPECT_EQ(ArrowDirection(*grid->horizontalHeader(), 0), 0);

    // Close wrote the rows in their ascending order, so after Open row 1 holds "b", which is the
    // row deleted next.
    grid->setCurrentIndex(grid->model()->index(1, 0));
    Click(*form, "ButtonDelete");
    EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "c", "アイウ"}));

    // Enter on the last row appends one, and Enter on that empty one no other.
    grid->setCurrentIndex(grid->model()->index(2, 0));
    // The current row is the last one, "アイウ", so the first Enter appends a fourth row. The second
    // Enter is pressed on that still-empty row and adds nothing.
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(grid->model()->rowCount(), 4);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(grid->model()->rowCount(), 4);
    form->close();
    EXPECT_TRUE(favorites.Active()) << "the editor leaves the table open";
    EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "c", "アイウ"}))
        << "the row nobody typed into is not stored";
    // A closed editor goes at the next turn of the event loop; the table goes with the test.
    delete form;
}

TEST_F(FavoriteEditorsTest, CardsAddEditAndDeleteAndPatternsStayAsTyped) {
    // Both modes are run. With UseRegExp on, the title is kept exactly as typed, half-width with
    // its spaces; with it off, it is converted to full width and trimmed.
    for (const bool useRegExp : {false, true}) {
        SCOPED_TRACE(useRegExp);
        setup.SetChecked("UseRegExp_Checked", useRegExp);
        QPointer<TFormFavo> form = new TFormFavo(Context());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        Click(*form, "ButtonAdd");
        const auto titles = form->findChildren<QLineEdit*>("DBEditSyoname");
        // Three cards come from the fixture's rows and one from ButtonAdd. The new card is last
        // and its title takes the focus.
        ASSERT_EQ(titles.size(), 4);
        QLineEdit* title = titles.back();
        ASSERT_EQ(QApplication::focusWidget(), title);
        Type(title, "ｱｲｳ  ");
        // Enter goes on to the series, which Esc leaves as it was.
        QTest::keyClick(title, Qt::Key_Return);
        QWidget* series = QApplication::focusWidget();
        ASSERT_NE(series, nullptr);
        EXPECT_EQ(series->objectName(), "DBEditSriname");
        // Esc after typing "x" puts the series back to empty, which the checks after PostEdit
        // confirm both in the edit and in the table.
        QTest::keyClicks(series, "x");
        QTest::keyClick(series, Qt::Key_Escape);
        form->PostEdit();
        EXPECT_EQ(Titles().back(), useRegExp ? "ｱｲｳ  " : "アイウ");
        EXPECT_EQ(static_cast<QLineEdit*>(series)->text(), QString());

        favorites.Last();
        EXPECT_EQ(favorites.FieldByName("Sriname").AsString(), "");
        // The first card, then delete it.
        form->findChildren<QLineEdit*>("DBEditSyoname").front()->setFocus();
        EXPECT_EQ(form->CurrentCard(), 0);
        Click(*form, "ButtonDelete");
        EXPECT_EQ(Titles().front(), "c");
        form->close();
        delete form;
        // Back to the three rows of the fixture, the deleted "b" first.
        favorites.Last();
        favorites.Delete();
        favorites.First();
        favorites.Insert();
        favorites.FieldByName("Syoname").SetAsString("b");
        favorites.Post();
    }
}

TEST_F(FavoriteEditorsTest, EnterInTheLastPublisherAppendsACardWhoseTitleTakesTheTyping) {
    // The fixture's rows as the file holds them.
    favorites.Close();
    // Close writes the file, so these bytes are the baseline that later comparisons check against.
    const std::string stored = ReadFileBytes(folder / "KurofelFav.csv");
    favorites.Open();
    QPointer<TFormFavo> form = new TFormFavo(Context());
    // The editor goes before the table it watches, also when an assertion ends the test.
    const auto cleanup = qScopeGuard([&form] { delete form; });
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    const auto cards = [&] { return form->findChildren<QLineEdit*>("DBEditSyoname"); };
    // Each Enter goes to whatever has the focus at that moment, because the editor moves the focus
    // between fields and cards.
    const auto enter = [](int times) {
        for (int i = 0; i < times; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            // The table's own news comes through the event loop.
            QCoreApplication::processEvents();
        }
    };

    // Nine Enters from the last publisher: one new card, and Enter goes round in it.
    form->findChildren<QLineEdit*>("DBEditSyuname").back()->setFocus();
    // The first Enter appends a card and puts the focus on its title. The other eight go round
    // title, series, author and publisher twice and end on the title again. The empty card adds no
    // row, so the count stays 3.
    enter(9);
    ASSERT_EQ(cards().size(), 4);
    EXPECT_EQ(QApplication::focusWidget(), cards().back());
    EXPECT_EQ(favorites.RecordCount(), 3);
    // Another card takes the focus: the empty one goes.
    cards().front()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(cards().size(), 3);
    // Added and left empty when the editor closes.
    Click(*form, "ButtonAdd");
    EXPECT_EQ(cards().size(), 4);
    form->close();
    delete form;
    favorites.Close();
    EXPECT_EQ(ReadFileBytes(folder / "KurofelFav.csv"), stored) << "nothing stored";

    favorites.Open();
    form = new TFormFavo(Context());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    form->findChildren<QLineEdit*>("DBEditSyuname").back()->setFocus();
    enter(1);
    const auto titles = cards();
    ASSERT_EQ(titles.size(), 4);
    ASSERT_EQ(QApplication::focusWidget(), titles.back());
    // "d" is typed into the new title and stored as full-width "ｄ". The Enter that follows moves
    // on to the series and stores the row.
    Type(titles.back(), "d");
    enter(1);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "DBEditSriname")
        << "Enter goes on within the new card";
    EXPECT_EQ(Titles(), (std::vector<std::string>{"b", "c", "a", "ｄ"}));
    form->close();
    delete form;
    favorites.Close();
    const std::string written = ReadFileBytes(folder / "KurofelFav.csv");
    // Only an append is allowed. The tail after the old bytes holds exactly one line break, one
    // row, and contains the CP932 bytes of "ｄ".
    ASSERT_TRUE(written.starts_with(stored)) << "the rows before stay byte for byte";
    const std::string added = written.substr(stored.size());
    EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << added;
    EXPECT_NE(added.find(cp932::FromUtf8("ｄ")), std::string::npos) << added;
    // The table is left open, as the fixture opened it.
    favorites.Open();
}

// The title holds backslashes and the series a bar, both of which mean something in a pattern.
// UseRegExp is off, so no route out of a cell editor may rewrite either keyword.
TEST_F(FavoriteEditorsTest, TheListLeavesEveryCellNobodyTypedInAsItWas) {
    setup.SetChecked("UseRegExp_Checked", false);
    AppendFavorite(favorites, {cp932::FromUtf8("C\\+\\+入門"), "", "", ""});
    AppendFavorite(favorites, {"", cp932::FromUtf8("ワンピース|ナルト"), "", ""});
    // Every field of every row, in no particular order: the sort moves the rows.
    const auto fields = [this] {
        FavoriteRows rows;
        rows.Fill(favorites);
        std::vector<std::string> all;
        for (int i = 0; i < rows.Count(); ++i) {
            all.insert(all.end(), rows.At(i).begin(), rows.At(i).end());
        }
        std::sort(all.begin(), all.end());
        return all;
    };
    const std::vector<std::string> stored = fields();

    QPointer<TFormFavo2> form = new TFormFavo2(Context());
    const auto cleanup = qScopeGuard([&form] { delete form; });
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    auto* grid = form->findChild<QTableView*>("RxDBGrid1");
    ASSERT_NE(grid, nullptr);
    const QString plus = QString::fromUtf8("C\\+\\+入門");
    const QString bar = QString::fromUtf8("ワンピース|ナルト");
    // A cell editor opened on each of the two keywords in turn, the first then left.
    const auto openEditors = [&] {
        // The search starts at row 0 and must find exactly one exact match. Setting the current
        // index to the second keyword leaves the first keyword's editor.
        for (const auto& [column, text] : {std::pair(0, plus), std::pair(1, bar)}) {
            const QModelIndexList found = grid->model()->match(
                grid->model()->index(0, column), Qt::DisplayRole, text, 1, Qt::MatchExactly);
            // A fatal assertion here returns only from the lambda. ASSERT_NO_FATAL_FAILURE in the
            // loop is what stops the test.
            ASSERT_EQ(found.size(), 1) << text.toStdString();
            grid->setCurrentIndex(found.front());
            grid->edit(found.front());
            ASSERT_NE(grid->indexWidget(found.front()), nullptr) << "a cell editor is open";
        }
    };
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"leave", [&] { grid->setCurrentIndex(grid->model()->index(0, 0)); }},
        {"sort", [&] { grid->horizontalHeader()->sectionClicked(0); }},
        {"post", [&] { form->PostEdit(); }},
        {"close", [&] { form->close(); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(openEditors());
        step();
        // Stores that the editor defers to the event loop run here, before the fields are
        // compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(fields(), stored);
    }
}

// Every favourite as its four keywords joined (UTF-8), in no particular order: a sorted
// table moves the rows.
std::vector<std::string> AllFavorites(TVaskMemTable& favorites) {
    // A "|" is added after every field, so four fields always give four bars. For example, a title
    // "ａｂｃ" with the other fields empty becomes "ａｂｃ||||".
    FavoriteRows rows;
    rows.Fill(favorites);
    std::vector<std::string> all;
    for (int i = 0; i < rows.Count(); ++i) {
        std::string row;
        for (const std::string& field : rows.At(i)) {
            row += cp932::ToUtf8(field) + "|";
        }
        all.push_back(row);
    }
    std::sort(all.begin(), all.end());
    return all;
}

// A key for whatever has the focus; the editors store and read the table again through the
// event loop, as between two keys of a user.
void Press(Qt::Key key) {
    // The second pass is there for events that the first one posts.
    QTest::keyClick(QApplication::focusWidget(), key);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Every combination of editor kind and UseRegExp is tried with two inputs: "abc" erased by three
// Backspaces, and only blanks (a full-width space and a space). In each case the file must be
// unchanged.
TEST_F(FavoriteEditorsTest, TypedTextErasedOrOnlyBlanksStoresNothing) {
    favorites.Close();
    const std::string stored = ReadFileBytes(folder / "KurofelFav.csv");
    for (const auto& [list, useRegExp] : {std::pair(true, false), std::pair(false, false),
                                          std::pair(true, true), std::pair(false, true)}) {
        setup.SetChecked("UseRegExp_Checked", useRegExp);
        for (const QString& typed : {QString("abc"), QString("　 ")}) {
            SCOPED_TRACE((list ? "list " : "cards ") + typed.toStdString() +
                         (useRegExp ? " as a pattern" : ""));
            favorites.Open();
            QPointer<QWidget> form =
                list ? static_cast<QWidget*>(new TFormFavo2(Context())) : new TFormFavo(Context());
            const auto cleanup = qScopeGuard([&form] { delete form; });
            form->show();
            ASSERT_TRUE(QTest::qWaitForWindowActive(form));
            Click(*form, "ButtonAdd");
            // Nothing in the form has to be focused first, because Type sends each character to
            // the current focus widget and falls back to the form only when there is none.
            Type(form, typed);
            if (typed == "abc") {
                for (int i = 0; i < 3; ++i) {
                    Press(Qt::Key_Backspace);
                }
            }
            Press(Qt::Key_Return);
            form->close();
            delete form;
            favorites.Close();
            EXPECT_EQ(ReadFileBytes(folder / "KurofelFav.csv"), stored);
        }
    }
    favorites.Open();
}

// "shown" is what the focused edit holds after input, and "stored" is what reaches the table. In
// the first case the 39 a's leave one byte; "あ" needs two in CP932 and is refused, and "b" takes
// the last byte. In the second case, 20 letters stored full width take two bytes each. In the
// third case, ten kana make the publisher's 20 bytes, and the input-method commit of eleven kana
// is cut to fit rather than refused whole.
TEST_F(FavoriteEditorsTest, AKeywordTakesNoMoreThanItsFieldHolds) {
    const QString a39(39, 'a');
    const QString kana = QString::fromUtf8("あいうえおかきくけこさし");
    const struct Case {
        const char* name;
        // An index into kFavoriteFields.
        int field;
        bool useRegExp;
        // A character at a time, then what an input method gives at once.
        QString typed;
        QString committed;
        QString shown;
        QString stored;
    } cases[] = {
        {"a double-byte character across the end", 0, true, a39 + "あb", "", a39 + "b", a39 + "b"},
        {"letters stored full width", 2, false, QString(45, 'a'), "", QString(20, 'a'),
         QString(20, QChar(0xFF41))},
        {"the publisher's 20 bytes", 3, false, kana.left(1), kana.mid(1), kana.left(10),
         kana.left(10)},
    };
    for (const bool list : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(list ? "list: " : "cards: ") + c.name);
            setup.SetChecked("UseRegExp_Checked", c.useRegExp);
            QPointer<QWidget> form =
                list ? static_cast<QWidget*>(new TFormFavo2(Context())) : new TFormFavo(Context());
            const auto cleanup = qScopeGuard([&form] { delete form; });
            form->show();
            ASSERT_TRUE(QTest::qWaitForWindowActive(form));
            Click(*form, "ButtonAdd");
            if (list) {
                auto* grid = form->findChild<QTableView*>("RxDBGrid1");
                // After ButtonAdd the current row is the new one; only the column moves to the
                // field under test.
                grid->setCurrentIndex(grid->model()->index(grid->currentIndex().row(), c.field));
            } else {
                // Card edits are named "DBEdit" followed by the field name. The last one belongs
                // to the new card.
                form->findChildren<QLineEdit*>(QString("DBEdit") + kFavoriteFields[c.field])
                    .back()
                    ->setFocus();
            }
            Type(form, c.typed);
            if (!c.committed.isEmpty()) {
                // An input-method commit delivers a whole string at once, not a sequence of key
                // presses.
                QInputMethodEvent commit;
                commit.setCommitString(c.committed);
                QApplication::sendEvent(QApplication::focusWidget(), &commit);
            }
            auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->text(), c.shown);
            Press(Qt::Key_Return);
            // The table is unsorted here, so the new row is the last one.
            favorites.Last();
            EXPECT_EQ(QString::fromStdString(cp932::ToUtf8(
                          favorites.FieldByName(kFavoriteFields[c.field]).AsString())),
                      c.stored);
            form->close();
            delete form;
            // The added row is removed, so every case starts from the fixture's three rows.
            favorites.Last();
            favorites.Delete();
        }
    }
}

// Adds "みっつめ" and "ＺＺＺ", giving five rows, with UseRegExp off, so typed letters are stored full
// width.
class FavoriteEntryTest : public FavoriteEditorsTest {
protected:
    FavoriteEntryTest() {
        setup.SetChecked("UseRegExp_Checked", false);
        for (const char* title : {"みっつめ", "ＺＺＺ"}) {
            AppendFavorite(favorites, {cp932::FromUtf8(title), "", "", ""});
        }
    }

    // An editor of either kind, shown; it goes before the table it watches.
    QWidget* Open(bool list) {
        form = list ? static_cast<QWidget*>(new TFormFavo2(Context())) : new TFormFavo(Context());
        form->show();
        // The result is null when the window never became active, which the callers assert on.
        return QTest::qWaitForWindowActive(form) ? form.data() : nullptr;
    }
    // Runs before the base destructor closes the table. The QPointer is null if a test already
    // deleted the form.
    ~FavoriteEntryTest() override { delete form; }

    // The title of the card whose edit has the focus (UTF-8).
    std::string FocusedCardTitle() {
        QWidget* focused = QApplication::focusWidget();
        for (QLineEdit* title : form->findChildren<QLineEdit*>("DBEditSyoname")) {
            // All edits of one card carry the same "favoriteRow" property, so the title that
            // matches the focused edit's value belongs to the same card. If no title matches, an
            // empty string is returned.
            if (title->property("favoriteRow") == focused->property("favoriteRow")) {
                return title->text().toStdString();
            }
        }
        return {};
    }

    QPointer<QWidget> form;
};

TEST_F(FavoriteEntryTest, FavouritesTypedOneAfterAnotherLeaveEveryEarlierOneAlone) {
    const std::vector<std::string> stored = AllFavorites(favorites);
    for (const bool list : {true, false}) {
        SCOPED_TRACE(list ? "list" : "cards");
        ASSERT_NE(Open(list), nullptr);
        Click(*form, "ButtonAdd");
        Type(form, "abc");
        Press(Qt::Key_Return);
        // In the list, the second Enter on the last row appends the next row. In cards, the
        // title's Enter leads to the series, and the loop below leads to a new card.
        if (list) {
            Press(Qt::Key_Return);
        } else {
            // On through the new favourite's series, author and publisher to a new card.
            Type(form, "s");
            for (int i = 0; i < 3; ++i) {
                Press(Qt::Key_Return);
            }
        }
        Type(form, "def");
        Press(Qt::Key_Return);
        form->close();
        delete form;

        std::vector<std::string> expected = stored;
        expected.push_back(list ? "ａｂｃ||||" : "ａｂｃ||ｓ||");
        expected.push_back("ｄｅｆ||||");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(AllFavorites(favorites), expected);
        // The two new rows are last in the unsorted table, so two Last/Delete pairs remove exactly
        // them.
        for (int i = 0; i < 2; ++i) {
            favorites.Last();
            favorites.Delete();
        }
    }
}

TEST_F(FavoriteEntryTest, TheCursorStaysOnAStoredFavouriteWhereverTheSortPutsIt) {
    // Descending: the new favourite goes before "b" and "a", not last.
    favorites.SortByFields("Syoname", mtcoDescending);
    const std::vector<std::string> stored = AllFavorites(favorites);
    for (const bool list : {true, false}) {
        SCOPED_TRACE(list ? "list" : "cards");
        ASSERT_NE(Open(list), nullptr);
        Click(*form, "ButtonAdd");
        Type(form, "c");
        Press(Qt::Key_Return);
        if (list) {
            auto* grid = form->findChild<QTableView*>("RxDBGrid1");
            const QModelIndex current = grid->currentIndex();
            EXPECT_EQ(current.data().toString(), QString("ｃ"));
            // Six rows: the fixture's five plus "ｃ". Enter moves to the next row instead of
            // appending.
            ASSERT_LT(current.row(), grid->model()->rowCount() - 1) << "the sort moved it";
            Press(Qt::Key_Return);
            EXPECT_EQ(grid->currentIndex().row(), current.row() + 1);
            EXPECT_EQ(grid->model()->rowCount(), 6) << "no row appended";
        } else {
            EXPECT_EQ(QApplication::focusWidget()->objectName(), "DBEditSriname");
            // Even after the sort moves the row, the focus stays in the series of the card titled
            // "ｃ".
            EXPECT_EQ(FocusedCardTitle(), "ｃ");
            Type(form, "s");
            Press(Qt::Key_Return);
            EXPECT_EQ(FocusedCardTitle(), "ｃ");
        }
        form->close();
        delete form;
        std::vector<std::string> expected = stored;
        expected.push_back(list ? "ｃ||||" : "ｃ||ｓ||");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(AllFavorites(favorites), expected);
        // The table is sorted, so the new row need not be last; it is found by its CP932 title
        // instead.
        for (favorites.First(); !favorites.Eof(); favorites.Next()) {
            if (favorites.FieldByName("Syoname").AsString() == cp932::FromUtf8("ｃ")) {
                favorites.Delete();
                break;
            }
        }
    }
}

TEST_F(FavoriteEntryTest, SortDeleteAndEscapeLeaveTheListOnTheUsersFavourite) {
    ASSERT_NE(Open(true), nullptr);
    auto* grid = form->findChild<QTableView*>("RxDBGrid1");
    const auto current = [grid] { return grid->currentIndex().data().toString(); };
    grid->setFocus();
    // Row 1 of the unsorted table is "c".
    grid->setCurrentIndex(grid->model()->index(1, 0));
    ASSERT_EQ(current(), "c");
    // Descending: みっつめ, ＺＺＺ, c, b, a.
    grid->horizontalHeader()->sectionClicked(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(current(), "c");
    Click(*form, "ButtonDelete");
    QCoreApplication::processEvents();
    EXPECT_EQ(current(), "b") << "the row after the deleted one";
    Press(Qt::Key_Return);
    EXPECT_EQ(current(), "a");
    // "y" starts an edit of the title "a", and Esc discards it.
    Type(grid, "y");
    Press(Qt::Key_Escape);
    EXPECT_EQ(current(), "a");
    // The typed title sorts before "b"; the cursor goes with it, and Enter on from there.
    Type(grid, "x");
    Press(Qt::Key_Return);
    EXPECT_EQ(current(), "ｘ");
    EXPECT_EQ(grid->currentIndex().row(), 2);
    Press(Qt::Key_Return);
    EXPECT_EQ(current(), "b");
    form->close();
    EXPECT_EQ(AllFavorites(favorites),
              (std::vector<std::string>{"b||||", "みっつめ||||", "ＺＺＺ||||", "ｘ||||"}));
}

} // namespace
} // namespace kurofel::test
