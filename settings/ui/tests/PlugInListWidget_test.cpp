/*
 * Drives a `PlugInListWidget` over a `PlugInList` loaded from three text plug-ins in a temporary
 * program folder. It checks the texts and tooltips, the enabling of the up, down and setup buttons
 * for each selection, and moving lines along with their ticks in both the list and the model. It
 * also checks that setup passes the selected plug-in to a replaced shell opener.
 */
#include "settings/ui/PlugInListWidget.h"

#include "common/RunProgram.h"
#include "settings/PlugInLauncher.h"
#include "settings/PlugInList.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TempProgramFolder.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kurofel {
namespace {

class PlugInListWidgetTest : public ::testing::Test {
protected:
    // The list is loaded before `Reload` so that the widget shows all three files. The window must
    // be exposed before `visualItemRect` and the mouse clicks give usable positions.
    void SetUp() override {
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            home_.WriteFile(std::string("plug-in/") + name, "text\n");
        }
        test::RecordingUi ui;
        plugIns_.LoadPlugInList(home_ / "Kurofel.ini", true, ui);
        EXPECT_TRUE(ui.questions.empty()) << "no question expected";
        widget_.Reload();
        widget_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget_));
        list_ = widget_.findChild<QListWidget*>("PlugInList");
        up_ = widget_.findChild<QPushButton*>("ButtonUp");
        down_ = widget_.findChild<QPushButton*>("ButtonDown");
        setup_ = widget_.findChild<QPushButton*>("ButtonSetup");
        ASSERT_TRUE(list_ && up_ && down_ && setup_);
    }
    // Restores the default opener, so the one recorded in `SetupOpensTheSelectedPlugIn` does not
    // reach later tests.
    void TearDown() override { SetShellOpener({}); }

    std::vector<bool> Enabled() const {
        return {up_->isEnabled(), down_->isEnabled(), setup_->isEnabled()};
    }
    QStringList Lines() const {
        QStringList lines;
        for (int i = 0; i < list_->count(); ++i) {
            lines << list_->item(i)->text();
        }
        return lines;
    }

    test::TempProgramFolder home_;
    PlugInList plugIns_;
    PlugInListWidget widget_{plugIns_};
    QListWidget* list_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
    QPushButton* setup_ = nullptr;
};

TEST_F(PlugInListWidgetTest, ShowsTheListWithItsTexts) {
    EXPECT_EQ(Lines(), (QStringList{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(list_->toolTip(), "plug-Inフォルダーに入っているプラグインの一覧です.");
    EXPECT_EQ(up_->text(), "↑");
    EXPECT_EQ(down_->text(), "↓");
    EXPECT_EQ(setup_->text(), "設定(&T)");
    EXPECT_EQ(up_->toolTip(), "プラグインの実行順を変えます.");
    EXPECT_EQ(down_->toolTip(), "プラグインの実行順を変えます.");
    EXPECT_EQ(setup_->toolTip(), "プラグインの設定画面を開きます.");
}

TEST_F(PlugInListWidgetTest, ButtonsFollowTheSelection) {
    // With no selection all three buttons are off. The first row cannot go up and the last cannot
    // go down, while setup needs only a selection.
    EXPECT_EQ(Enabled(), (std::vector<bool>{false, false, false}));
    const struct {
        int row;
        std::vector<bool> enabled; // up, down, setup
    } cases[] = {
        {0, {false, true, true}},
        {1, {true, true, true}},
        {2, {true, false, true}},
    };
    for (const auto& c : cases) {
        const QRect rect = list_->visualItemRect(list_->item(c.row));
        QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, rect.center());
        EXPECT_EQ(widget_.SelectedIndex(), c.row);
        EXPECT_EQ(Enabled(), c.enabled) << c.row;
    }
}

// A ticked line moves with its tick, in the list and in the model, and stays selected.
TEST_F(PlugInListWidgetTest, MovesATickedLineWithItsTick) {
    // Unticking in the list reaches the model, which `Checked(0)` confirms. Only b.txt stays
    // ticked, so the moves below show whether the tick travels with its line.
    list_->item(0)->setCheckState(Qt::Unchecked);
    list_->item(2)->setCheckState(Qt::Unchecked);
    ASSERT_FALSE(plugIns_.Checked(0));
    list_->setCurrentRow(1);

    QTest::mouseClick(up_, Qt::LeftButton);
    EXPECT_EQ(Lines(), (QStringList{"b.txt", "a.txt", "c.txt"}));
    EXPECT_EQ(list_->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(list_->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(plugIns_.PlugInNames(), (std::vector<std::string>{"b.txt", "a.txt", "c.txt"}));
    EXPECT_TRUE(plugIns_.Checked(0));
    EXPECT_FALSE(plugIns_.Checked(1));
    EXPECT_EQ(widget_.SelectedIndex(), 0);
    EXPECT_EQ(Enabled(), (std::vector<bool>{false, true, true}));

    // Called directly while row 0 is selected: the list must not change.
    widget_.ButtonUpClick(); // the first line stays where it is
    EXPECT_EQ(Lines(), (QStringList{"b.txt", "a.txt", "c.txt"}));

    // Two moves take b.txt from row 0 to row 1, then to row 2, and the selection follows it each
    // time.
    QTest::mouseClick(down_, Qt::LeftButton);
    QTest::mouseClick(down_, Qt::LeftButton);
    EXPECT_EQ(Lines(), (QStringList{"a.txt", "c.txt", "b.txt"}));
    EXPECT_EQ(list_->item(2)->checkState(), Qt::Checked);
    EXPECT_EQ(plugIns_.PlugInNames(), (std::vector<std::string>{"a.txt", "c.txt", "b.txt"}));
    EXPECT_EQ((std::vector<bool>{plugIns_.Checked(0), plugIns_.Checked(1), plugIns_.Checked(2)}),
              (std::vector<bool>{false, false, true}));
    EXPECT_EQ(widget_.SelectedIndex(), 2);
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, false, true}));

    widget_.ButtonDownClick(); // nor does the last
    EXPECT_EQ(Lines(), (QStringList{"a.txt", "c.txt", "b.txt"}));
}

// A plain text plug-in is opened for its settings through the opener.
TEST_F(PlugInListWidgetTest, SetupOpensTheSelectedPlugIn) {
    // The fake opener records every target, so the test can check both whether and what was
    // opened.
    std::vector<std::string> targets;
    SetShellOpener([&targets](const std::string& target) {
        targets.push_back(target);
        return std::vector<std::string>{"true"};
    });
    // With no row selected, setup opens nothing.
    widget_.ButtonSetupClick();
    EXPECT_TRUE(targets.empty());

    // Row 1 is b.txt, so the opener must receive that file's path inside the plug-in folder.
    list_->setCurrentRow(1);
    QTest::mouseClick(setup_, Qt::LeftButton);
    EXPECT_EQ(targets, std::vector<std::string>{(PlugInDir() / "b.txt").string()});
}

} // namespace
} // namespace kurofel
