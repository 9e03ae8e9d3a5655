/*
 * Tests that the task properties dialog shows a task's settings, turning the CP932 bytes it is
 * given into Qt text, and that its editor returns the edited settings on OK and nothing on Cancel.
 * The modal tests queue their clicks with WhenShown before they open the dialog, because Editor
 * and Edit do not return until the dialog closes, so the queued work can only run inside the
 * dialog's own event loop.
 */
#include "settings/ui/TaskPropertiesDialog.h"

#include "common/DateTime.h"
#include "platform/cp932.h"
#include "settings/TaskBackend.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace kurofel {
namespace {

// The name is held as CP932 bytes, as the dialog receives it; the title check below compares it
// with UTF-8 text, so the dialog must convert it back.
const std::string kName = cp932::FromUtf8("本の発売情報の更新");

TaskSettings Sample() {
    TaskSettings settings;
    settings.applicationName = "/opt/Kuro fel/Kurofel";
    settings.parameters = cp932::FromUtf8("/auto \"二 語\"");
    settings.workingDirectory = "/opt/Kuro fel/";
    settings.environment = {{"KUROFEL_HOME", "/srv/books"}};
    // The begin moment is the date value plus the time-of-day value, here 15 December 2026 at
    // 16:00, which the TimeStart and DateBegin fields must split apart again.
    settings.begin = TDateTime(EncodeDate(2026, 12, 15).Value + EncodeTime(16, 0, 0, 0).Value);
    settings.enabled = true;
    return settings;
}

// A missing widget is reported with its object name as a non-fatal failure, and the test keeps
// running.
template <typename T> T* Field(QWidget* dialog, const char* name) {
    T* widget = dialog->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Runs `act` on the modal dialog once it is shown.
void WhenShown(std::function<void(QWidget*)> act) {
    // A zero-delay timer fires from the next event loop that runs, which is the loop of the modal
    // dialog opened right after this call. ASSERT_NE in the lambda only leaves the lambda, not the
    // test.
    QTimer::singleShot(0, [act] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        act(dialog);
    });
}

TEST(TaskPropertiesDialogTest, ShowsTheTasksSettings) {
    TaskPropertiesDialog dialog(kName, Sample());

    EXPECT_EQ(dialog.windowTitle(), "本の発売情報の更新");
    EXPECT_EQ(Field<QLineEdit>(&dialog, "EditProgram")->text(), "/opt/Kuro fel/Kurofel");
    EXPECT_EQ(Field<QLineEdit>(&dialog, "EditParameters")->text(), "/auto \"二 語\"");
    EXPECT_EQ(Field<QLineEdit>(&dialog, "EditWorkingDirectory")->text(), "/opt/Kuro fel/");
    EXPECT_EQ(Field<QTimeEdit>(&dialog, "TimeStart")->time(), QTime(16, 0));
    EXPECT_EQ(Field<QDateEdit>(&dialog, "DateBegin")->date(), QDate(2026, 12, 15));
    EXPECT_TRUE(Field<QCheckBox>(&dialog, "CheckEnabled")->isChecked());
    // Nothing was edited, so the settings must come back exactly as given.
    EXPECT_EQ(dialog.Settings(), Sample());
}

TEST(TaskPropertiesDialogTest, OkReturnsTheEditedSettings) {
    WhenShown([](QWidget* dialog) {
        auto* program = Field<QLineEdit>(dialog, "EditProgram");
        // Selecting everything first makes the typed keys replace the old path instead of adding
        // to it.
        program->selectAll();
        QTest::keyClicks(program, "/usr/bin/Kurofel");
        Field<QLineEdit>(dialog, "EditParameters")->setText("/auto ① €");
        Field<QLineEdit>(dialog, "EditWorkingDirectory")->setText("/srv/");
        Field<QTimeEdit>(dialog, "TimeStart")->setTime(QTime(7, 45));
        Field<QDateEdit>(dialog, "DateBegin")->setDate(QDate(2027, 2, 28));
        // A click toggles the box, so the sample's enabled value of true must come back as false.
        QTest::mouseClick(Field<QCheckBox>(dialog, "CheckEnabled"), Qt::LeftButton);
        auto* buttons = Field<QDialogButtonBox>(dialog, "Buttons");
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    // The call blocks until the queued lambda presses OK.
    const std::optional<TaskSettings> edited = TaskPropertiesDialog::Editor()(kName, Sample());

    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(edited->applicationName, "/usr/bin/Kurofel");
    // The euro sign comes back as 〓, so a character CP932 lacks is stored as that mark, while ① is
    // kept.
    EXPECT_EQ(edited->parameters, cp932::FromUtf8("/auto ① 〓"));
    EXPECT_EQ(edited->workingDirectory, "/srv/");
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDate(edited->begin, year, month, day);
    DecodeTime(edited->begin, hour, minute, second, msec);
    EXPECT_EQ((std::vector<int>{year, month, day, hour, minute, second}),
              (std::vector<int>{2027, 2, 28, 7, 45, 0}));
    EXPECT_FALSE(edited->enabled);
    EXPECT_EQ(edited->environment, Sample().environment) << "not shown, kept as it was";
}

TEST(TaskPropertiesDialogTest, CancelReturnsNothing) {
    WhenShown([](QWidget* dialog) {
        Field<QLineEdit>(dialog, "EditProgram")->setText("/changed");
        auto* buttons = Field<QDialogButtonBox>(dialog, "Buttons");
        QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    // Cancel discards the changed program path, and Edit gives no settings at all.
    EXPECT_EQ(TaskPropertiesDialog::Edit(kName, Sample()), std::nullopt);
}

} // namespace
} // namespace kurofel
