/*
 * Drives the macro-template editor with real mouse clicks, drag-and-drop events and key presses,
 * and checks both the widgets and the MacroConfig behind them. Each test starts from templates
 * that Load and then Save have written into a fresh program folder. A double-clicked macro goes
 * only into the template that was last clicked or dropped on, and the tests follow that choice
 * through LastTarget. Reset, Close and a plain close are checked against what reaches the profile
 * file. ShowFrom is checked for its transient parent and its placement under a modal dialog.
 */
#include "settings/ui/TSetupMacro.h"

#include "settings/MacroConfig.h"
#include "settings/ProfileFile.h"
#include "settings/SetupConfig.h"
#include "settings/ui/tests/helpers/TypeText.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/TempProgramFolder.h"

#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kurofel {
namespace {

// The default mail body has nine lines. Appending one macro on a new line makes it ten, which is
// the count the double-click test expects.
const QString kMailBody = "%発売日\n%シリーズ名\n%タイトル\n%ISBNコード\n%著者名 著\n%出版社名\n"
                          "%価格円\nURL: %URL\n****************";

// The templates after a first start, and the editor over them.
class TSetupMacroTest : public ::testing::Test {
protected:
    // Saving right after loading puts the first-start defaults on disk. The window must be exposed
    // before item rectangles and click positions inside it mean anything.
    void SetUp() override {
        macro_.Load();
        macro_.Save();
        editor_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor_));
        list_ = editor_.findChild<QListWidget*>("ListBox1");
        mailBody_ = editor_.findChild<QPlainTextEdit*>("MacroMailBody");
        appointmentSubject_ = editor_.findChild<QLineEdit*>("MacroAppointmentSubject");
        taskSubject_ = editor_.findChild<QLineEdit*>("MacroTaskSubject");
        ASSERT_TRUE(list_ && mailBody_ && appointmentSubject_ && taskSubject_);
    }

    // Finds a row by its exact text and records a failure unless exactly one row matches.
    QListWidgetItem* Item(const QString& name) {
        const QList<QListWidgetItem*> items = list_->findItems(name, Qt::MatchExactly);
        EXPECT_EQ(items.size(), 1) << name.toStdString();
        return items.front();
    }
    void DoubleClick(const QString& name) {
        QListWidgetItem* item = Item(name);
        const QPoint at = list_->visualItemRect(item).center();
        // A single click first makes the row current, so the double click lands the way a user's
        // would.
        QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {}, at);
    }
    // The data the list drags the macro with.
    std::unique_ptr<QMimeData> DragData(const QString& name) {
        // Asks the list's model for the same MIME data a drag of that row carries. Qt hands
        // ownership of that object to the caller, so it is wrapped in a unique_ptr.
        const QModelIndex index = list_->model()->index(list_->row(Item(name)), 0);
        return std::unique_ptr<QMimeData>(list_->model()->mimeData({index}));
    }
    // Drops `data` on `target` (a memo's viewport or an edit); whether it was taken.
    static bool Drop(QWidget* target, const QMimeData& data) {
        const QPointF at(5, 5);
        // Follows the order of a real drag, enter and then drop. The drop counts as taken only
        // when the target accepted both events.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &drop);
        return enter.isAccepted() && drop.isAccepted();
    }

    // Members are built in declaration order: the folder first, then the two configs that read its
    // path, then the editor that holds both configs.
    test::TempProgramFolder home_;
    SetupConfig setup_{home_.Path()};
    MacroConfig macro_{home_.Path()};
    TSetupMacro editor_{macro_, setup_};
    QListWidget* list_ = nullptr;
    QPlainTextEdit* mailBody_ = nullptr;
    QLineEdit* appointmentSubject_ = nullptr;
    QLineEdit* taskSubject_ = nullptr;
};

TEST_F(TSetupMacroTest, ListsTheTenMacrosAndTheTemplates) {
    QStringList names;
    for (int i = 0; i < list_->count(); ++i) {
        names << list_->item(i)->text();
    }
    EXPECT_EQ(names, (QStringList{"タイトル", "著者名", "出版社名", "シリーズ名", "発売日", "価格",
                                  "ISBNコード", "メモ", "分類", "URL"}));
    EXPECT_EQ(editor_.windowTitle(), "通知の表示形式の設定");
    EXPECT_EQ(mailBody_->toPlainText(), kMailBody);
    EXPECT_EQ(appointmentSubject_->text(), "%タイトル 発売");
}

TEST_F(TSetupMacroTest, ADoubleClickInsertsIntoTheLastClickedTemplate) {
    DoubleClick("タイトル");
    // No template has been clicked yet, so the double-click changes no text.
    EXPECT_EQ(editor_.LastTarget(), nullptr);
    EXPECT_EQ(mailBody_->toPlainText(), kMailBody);
    EXPECT_EQ(taskSubject_->text(), "%タイトル 発売");

    QTest::mouseClick(mailBody_->viewport(), Qt::LeftButton);
    DoubleClick("発売日");
    EXPECT_EQ(mailBody_->toPlainText(), kMailBody + "\n%発売日");
    // The insert reaches MacroConfig at once: the nine default lines plus the one appended.
    EXPECT_EQ(macro_.MacroMailBody().size(), 10u);

    // Clicking the line edit makes it the target, and the macro is added to its subject text.
    QTest::mouseClick(taskSubject_, Qt::LeftButton);
    DoubleClick("価格");
    EXPECT_EQ(taskSubject_->text(), "%タイトル 発売%価格");
    EXPECT_EQ(test::Utf8(macro_.MacroTaskSubject()), "%タイトル 発売%価格");
}

TEST_F(TSetupMacroTest, ADropAppendsTheMacroAndMakesTheTargetCurrent) {
    const std::unique_ptr<QMimeData> url = DragData("URL");
    ASSERT_NE(url, nullptr);
    // The data has no plain-text format, so the %URL that appears below comes from the editor's
    // own handling of its macro type.
    EXPECT_EQ(url->formats(), QStringList{kMacroMimeType});
    EXPECT_FALSE(url->hasText());

    // The cursor is put at the start, yet the macro lands at the end: a drop appends instead of
    // inserting at the cursor.
    appointmentSubject_->setCursorPosition(0);
    EXPECT_TRUE(Drop(appointmentSubject_, *url));
    EXPECT_EQ(appointmentSubject_->text(), "%タイトル 発売%URL");
    EXPECT_EQ(editor_.LastTarget(), appointmentSubject_);
    // The drop made the subject the current target, so this double-click goes to it without a
    // click.
    DoubleClick("メモ");
    EXPECT_EQ(appointmentSubject_->text(), "%タイトル 発売%URL%メモ");

    auto* taskBody = editor_.findChild<QPlainTextEdit*>("MacroTaskBody");
    // A plain-text edit gets its mouse and drop events on its viewport, so the drop is sent there.
    EXPECT_TRUE(Drop(taskBody->viewport(), *DragData("分類")));
    EXPECT_TRUE(taskBody->toPlainText().endsWith("URL: %URL\n%分類"));
    EXPECT_EQ(editor_.LastTarget(), taskBody);
}

TEST_F(TSetupMacroTest, ResetReloadsAndCloseSaves) {
    QTest::mouseClick(mailBody_->viewport(), Qt::LeftButton);
    QTest::keyClicks(mailBody_, "typed");
    EXPECT_NE(mailBody_->toPlainText(), kMailBody);
    // Reset throws away the typed text by reloading the saved templates, and it also hides the
    // window.
    editor_.findChild<QPushButton*>("ButtonReset")->click();
    EXPECT_EQ(mailBody_->toPlainText(), kMailBody);
    EXPECT_FALSE(editor_.isVisible());

    editor_.ShowFrom(nullptr);
    taskSubject_->clear();
    test::Type(taskSubject_, "%タイトル");
    // Close must write the typed subject to Kurofel.ini under the TSetupMacro section, which is
    // read back raw below.
    editor_.findChild<QPushButton*>("ButtonClose")->click();
    EXPECT_FALSE(editor_.isVisible());
    const ProfileFile ini(home_ / "Kurofel.ini");
    EXPECT_EQ(test::Utf8(ini.ReadRawString("TSetupMacro", "MacroTaskSubject_Text", "")),
              "%タイトル");

    // An emptied body is not written; the next start shows its default lines.
    editor_.ShowFrom(nullptr);
    mailBody_->clear();
    editor_.close();
    // A second config reads the folder the way the next start would. Nine lines means the body
    // fell back to its default.
    MacroConfig next(home_.Path());
    next.Load();
    EXPECT_EQ(next.MacroMailBody().size(), 9u);
}

TEST_F(TSetupMacroTest, OpenedFromAModalDialogItIsThatDialogsWindow) {
    // Closed first, so the empty placement saved below is what ShowFrom reads.
    editor_.close();
    // As a first start leaves it: no placement yet.
    macro_.SetPlacement(WindowPlacement{});
    macro_.Save();
    QDialog owner;
    owner.setWindowModality(Qt::ApplicationModal);
    owner.resize(600, 500);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));

    // The first start's empty placement: centred on the dialog.
    editor_.ShowFrom(&owner);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor_));
    ASSERT_NE(editor_.windowHandle(), nullptr);
    EXPECT_EQ(editor_.windowHandle()->transientParent(), owner.windowHandle());
    // With no stored placement, the editor's frame is centred on the owner's frame.
    EXPECT_EQ(editor_.frameGeometry().center(), owner.frameGeometry().center());

    // A stored placement is taken.
    editor_.close();
    WindowPlacement placement = macro_.Placement();
    // normPos is read as left, top, right, bottom: 540 − 40 = 500 wide and 490 − 50 = 440 high,
    // the size checked below.
    placement.normPos = {40, 50, 540, 490};
    macro_.SetPlacement(placement);
    macro_.Save();
    editor_.ShowFrom(&owner);
    EXPECT_EQ(editor_.size(), QSize(500, 440));
    EXPECT_EQ(editor_.pos(), QPoint(40, 50));
    editor_.close();
    // The dialog would take the fixture's editor with it.
    editor_.setParent(nullptr, Qt::Window);
}

} // namespace
} // namespace kurofel
