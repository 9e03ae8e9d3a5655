/*
 * Drives the main window's command layer through Qt objects looked up by name. It checks the
 * menus, tool bar and shortcuts the window builds, and which commands are enabled as its state
 * goes busy or holds commands. It also covers the bands that fold and are stored in the registry
 * file, the settings dialog, help and the desktop shortcut, and the shop menu. Each test builds a
 * fresh window on a temporary program folder, with a message pump that lets Qt events run during
 * the window's waits and an XDG config folder of its own.
 */
#include "mainwindow/ui/TForm1.h"

#include "common/RunProgram.h"
#include "common/Waits.h"
#include "database/LongOperation.h"
#include "mainwindow/ui/TCuteControlBar.h"
#include "platform/ProgramDir.h"
#include "platform/cp932.h"
#include "settings/RegistryStore.h"
#include "settings/ui/TSetup.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedRuntimeDir.h"
#include "tests/support/TempProgramFolder.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace kurofel {
namespace {

// Lists action captions in order, with "-" for each separator, so a whole menu can be compared to
// one string list.
QStringList Texts(const QList<QAction*>& actions) {
    QStringList texts;
    for (const QAction* action : actions) {
        texts << (action->isSeparator() ? "-" : action->text());
    }
    return texts;
}

// Gives each test its own runtime folder, program folder and config folder; a window made by
// MakeForm keeps its window state in registry.ini inside that program folder.
class TForm1CommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pump runs pending Qt events, so timers and repaints still get through while the
        // window waits; TearDown installs an empty one so no later test inherits it.
        SetMessagePump([] { QCoreApplication::processEvents(); });
    }
    void TearDown() override { SetMessagePump({}); }

    std::unique_ptr<TForm1> MakeForm() {
        return std::make_unique<TForm1>(home_.Path(), false, SystemClock(), home_ / "registry.ini");
    }

    // A missing action fails the test with its name, but the null pointer is still returned, so a
    // caller that dereferences it should assert first.
    static QAction* Action(TForm1& form, const char* name) {
        auto* action = form.findChild<QAction*>(name);
        EXPECT_NE(action, nullptr) << name;
        return action;
    }

    test::ScopedRuntimeDir runtime_;
    test::TempProgramFolder home_;
    // Members start in declaration order, so home_ exists before its config path is put into
    // XDG_CONFIG_HOME.
    test::ScopedEnv config_{"XDG_CONFIG_HOME", (home_ / "config").c_str()};
};

TEST_F(TForm1CommandsTest, MenusToolBarAndKeysComeFromTheCommandTable) {
    // The second shop's host names the last entry of the search button's menu.
    home_.WriteFile("Kurofel.ini", "[Shops]\r\nHost2=shop2.example\r\n");
    auto form = MakeForm();
    EXPECT_EQ(Texts(form->menuBar()->actions()),
              (QStringList{"ファイル(&F)", "編集(&E)", "表示(&V)", "お気に入り(&O)",
                           "データベース(&D)", "ヘルプ(&H)"}));
    auto* database = form->findChild<QMenu*>("mDatabase");
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(Texts(database->actions()),
              (QStringList{"本の発売情報の更新", "発売予定を通知...", "キーワードで絞込み",
                           "すべての新刊情報を表示", "中止", "検索条件のクリア",
                           "自動処理ショートカット作成", "定期的に本の発売情報を更新する",
                           "バックアップから戻す..."}));

    // Each command's menu caption, tool-bar caption (iconText) and shortcut; PortableText gives
    // the key names in English whatever the locale, and an empty string where there is no
    // shortcut, as for ActionOrder.
    const struct {
        const char* name;
        const char* text;
        const char* toolText;
        const char* key;
    } commands[] = {
        {"ActionFind", "キーワード検索開始", "キーワード検索開始", "Ctrl+F"},
        {"ActionClear", "検索条件のクリア", "検索条件のクリア", "Ctrl+Del"},
        {"ActionOrder", "注文済みフラグ", "注文済み", ""},
        {"ActionSetFavo", "購入予定リストに追加", "マーク", "Ctrl+B"},
        {"ActionEditCopy", "コピー(&C)", "コピー(C)", "Ctrl+C"},
        {"mMoreFind", "絞込み検索", "絞込み検索", "Ctrl+F3"},
    };
    for (const auto& c : commands) {
        QAction* action = Action(*form, c.name);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), c.text) << c.name;
        EXPECT_EQ(action->iconText(), c.toolText) << c.name;
        EXPECT_EQ(action->shortcut().toString(QKeySequence::PortableText), c.key) << c.name;
    }

    auto* toolBar = form->findChild<QToolBar*>("ToolBar1");
    ASSERT_NE(toolBar, nullptr);
    QStringList buttons;
    // Tool-bar actions are compared by object name, with "-" for separators, so both the button
    // order and the groups are checked.
    for (const QAction* action : toolBar->actions()) {
        buttons << (action->isSeparator() ? "-" : action->objectName());
    }
    EXPECT_EQ(buttons, (QStringList{"ActionExit",
                                    "ActionSetFavo",
                                    "ActionDelete",
                                    "ActionOrder",
                                    "-",
                                    "ActionSetup",
                                    "ActionDispBook",
                                    "ActionShowWeb",
                                    "ActionShopHP",
                                    "-",
                                    "ActionSendFavo",
                                    "ActionEditFavo",
                                    "ActionFindFavo",
                                    "ActionFindAmazon",
                                    "-",
                                    "ActionDLL",
                                    "ActionAutoInfo",
                                    "ActionFind",
                                    "ActionDispFavo",
                                    "ActionALLView",
                                    "ActionCancel",
                                    "ActionClear"}));
    // widgetForAction gives the button the tool bar made for ActionFind; its drop-down menu holds
    // the search variants.
    auto* search =
        qobject_cast<QToolButton*>(toolBar->widgetForAction(Action(*form, "ActionFind")));
    ASSERT_NE(search, nullptr);
    ASSERT_NE(search->menu(), nullptr);
    EXPECT_EQ(Texts(search->menu()->actions()),
              (QStringList{"検索開始", "絞込み検索", "追加検索", "shop2.exampleで探す"}));
}

TEST_F(TForm1CommandsTest, TheEnabledCommandsFollowIdleBusyAndUpdateStates) {
    auto form = MakeForm();
    const char* names[] = {"ActionExit", "ActionDLL",  "ActionSetup",  "ActionCancel",
                           "ActionFind", "mViewLog",   "ActionDelete", "mUndo",
                           "mMoreFind",  "ActionClear"};
    // Collects the enabled commands in the order of names, so each expected list must keep that
    // order.
    const auto enabled = [&] {
        QStringList on;
        for (const char* name : names) {
            if (Action(*form, name)->isEnabled()) {
                on << name;
            }
        }
        return on;
    };
    const QStringList idle = {"ActionExit", "ActionDLL",    "ActionSetup", "ActionFind",
                              "mViewLog",   "ActionDelete", "mMoreFind",   "ActionClear"};
    EXPECT_EQ(enabled(), idle);
    {
        // While this LongOperation lives the window is busy: only settings, cancel and the log
        // viewer stay on, and the find menu's own entry is off too.
        LongOperation search(form->State(), "x");
        EXPECT_EQ(enabled(), (QStringList{"ActionSetup", "ActionCancel", "mViewLog"}));
        EXPECT_FALSE(form->findChild<QMenu*>("mFind1")->menuAction()->isEnabled());
    }
    {
        // With this hold, the idle list loses only ActionDLL and gains ActionCancel.
        CommandHold update(form->State(), HeldCommands{false, {Command::ActionDLL}, true});
        EXPECT_EQ(enabled(), (QStringList{"ActionExit", "ActionSetup", "ActionCancel", "ActionFind",
                                          "mViewLog", "ActionDelete", "mMoreFind", "ActionClear"}));
    }
    // Leaving each scope brings every command back to its idle state.
    EXPECT_EQ(enabled(), idle);
    EXPECT_TRUE(form->findChild<QMenu*>("mFind1")->menuAction()->isEnabled());
}

TEST_F(TForm1CommandsTest, ABandFoldsComesBackAndIsStoredWithTheWindow) {
    {
        auto form = MakeForm();
        form->show();
        auto* bar = form->findChild<TCuteControlBar*>("CuteControlBar1");
        ASSERT_NE(bar, nullptr);
        QWidget* panel = bar->Band("Panel2");
        ASSERT_NE(panel, nullptr);
        // Clicks 4 pixels in from the band's left edge at half its height; the test expects this
        // click to fold the band away.
        const auto clickGrabber = [&] {
            QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(4, panel->height() / 2));
        };
        clickGrabber();
        ASSERT_TRUE(panel->isHidden());
        // Clicking the first tab of the bar brings the folded band back.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->TabRect(0).center());
        ASSERT_FALSE(panel->isHidden());
        clickGrabber();
        ASSERT_TRUE(panel->isHidden());
        bar->SetBandPosition(bar->Band("Panel3"), {30, 200});
        // Closing the window writes the band states under the TForm1 section, which is read back
        // below once the window is gone.
        EXPECT_TRUE(form->close());
    }
    RegistryStore registry(home_ / "registry.ini");
    EXPECT_EQ(registry.ReadString("TForm1", "Panel2_Visible"), "False");
    EXPECT_EQ(registry.ReadString("TForm1", "ToolBar1_Visible"), "True");
    EXPECT_EQ(registry.ReadString("TForm1", "Panel3_Left"), "30");
    EXPECT_EQ(registry.ReadString("TForm1", "Panel3_Top"), "200");
    EXPECT_EQ(registry.ReadString("TForm1", "ToolBar1_Top"), "0");

    // A new window, never shown, already has the folded band and the moved position from the file.
    auto form = MakeForm();
    auto* bar = form->findChild<TCuteControlBar*>("CuteControlBar1");
    EXPECT_TRUE(bar->Band("Panel2")->isHidden());
    EXPECT_EQ(bar->BandPosition(bar->Band("Panel3")), QPoint(30, 200));
    for (const char* shown : {"ToolBar1", "Panel4", "Panel1", "Panel3"}) {
        EXPECT_FALSE(bar->Band(shown)->isHidden()) << shown;
    }
}

TEST_F(TForm1CommandsTest, TheSettingsCommandSaysWhyTheWindowWaits) {
    // The password the dialog stores on closing stays in the test's own folder.
    test::ScopedEnv noSessionBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    // Not shown: the start-up would write its own status while the dialog is open.
    auto form = MakeForm();
    // The timer reads the status and command states while the modal TSetup runs, then clicks its
    // close button; trigger returns only after that.
    auto* status = form->findChild<QLabel*>("StatusBar1");
    QString seenStatus;
    bool exitWhileOpen = true;
    bool setupWhileOpen = true;
    QString dialogTitle;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TSetup*>(QApplication::activeModalWidget());
        // Only a visible TSetup is read, so a tick that finds another modal widget, or one not yet
        // shown, does nothing.
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        dialogTitle = dialog->windowTitle();
        seenStatus = status->text();
        exitWhileOpen = Action(*form, "ActionExit")->isEnabled();
        setupWhileOpen = Action(*form, "ActionSetup")->isEnabled();
        dialog->findChild<QPushButton*>("ButtonClose")->click();
    });
    answerer.start(20);
    Action(*form, "ActionSetup")->trigger();
    EXPECT_EQ(dialogTitle, "クロフェル設定");
    EXPECT_EQ(seenStatus, "設定ウィンドウを閉じるまで、他の操作は出来ません。");
    EXPECT_FALSE(exitWhileOpen);
    EXPECT_FALSE(setupWhileOpen);
    // After closing, the status is empty again and exit and settings come back, while cancel stays
    // off.
    EXPECT_EQ(status->text(), "");
    EXPECT_TRUE(Action(*form, "ActionExit")->isEnabled());
    EXPECT_TRUE(Action(*form, "ActionSetup")->isEnabled());
    EXPECT_FALSE(Action(*form, "ActionCancel")->isEnabled());
    // Closing wrote the settings section.
    EXPECT_TRUE(home_.Exists("Kurofel.ini"));
}

TEST_F(TForm1CommandsTest, HelpOpensThePageAndTheShortcutGoesToTheDesktop) {
    // Declared before the window: its URL worker may still hold the opener until it is joined.
    std::mutex mutex;
    std::condition_variable openedChanged;
    std::string opened;
    auto form = MakeForm();
    // The fake opener records its target under the mutex and wakes the waiting test, since the
    // window's URL worker calls it from its own thread.
    SetShellOpener([&](const std::string& target) {
        {
            const std::lock_guard lock(mutex);
            opened = target;
        }
        openedChanged.notify_all();
        return std::vector<std::string>{"true"};
    });
    Action(*form, "mOpenHelp")->trigger();
    {
        // The URL worker opens the page at its next look at its slot.
        std::unique_lock lock(mutex);
        // wait_for rechecks the predicate on each wake-up and returns false only after 60 seconds
        // with nothing opened.
        EXPECT_TRUE(openedChanged.wait_for(lock, std::chrono::seconds(60),
                                           [&] { return !opened.empty(); }));
        EXPECT_EQ(opened, (ProgramFilesDir() / "help" / "kurofel.html").string());
    }
    // The default opener is put back before the shortcut part.
    SetShellOpener({});

    const std::filesystem::path desktop = home_ / "My Desktop";
    // The desktop folder is taken from user-dirs.dirs under XDG_CONFIG_HOME; its name holds a
    // space.
    home_.WriteFile("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + desktop.string() + "\"\n");
    Action(*form, "mMakeShortCut")->trigger();
    const std::string content = test::ReadFileBytes(desktop / "クロフェル自動処理.desktop");
    // The shortcut file must start the program with /auto and run it in the program folder.
    EXPECT_NE(content.find(" /auto\n"), std::string::npos) << content;
    EXPECT_NE(content.find("Path=" + home_.Path().string() + "\n"), std::string::npos) << content;
}

TEST_F(TForm1CommandsTest, TheShopMenuListsTheShopsByUseUnderViewAndOnTheShopButton) {
    {
        RegistryStore registry(home_ / "registry.ini");
        // Use counts per shop under etc; the key for 楽天 is stored in CP932.
        registry.WriteInteger("etc", cp932::FromUtf8("楽天"), 3);
        registry.WriteInteger("etc", "Mana House", 1);
        registry.WriteInteger("etc", "shop2.example", 1);
    }
    home_.WriteFile("Kurofel.ini", "[Shops]\r\nHost2=shop2.example\r\nHost4=shop4.example\r\n"
                                   "Host5=shop5.example\r\nHost6=shop6.example\r\n"
                                   "Host7=shop7.example\r\n");
    auto form = MakeForm();
    // 楽天 with 3 uses comes first, then the two shops with one use each, then those never used.
    const QStringList shops{"楽天",   "shop2.example", "Mana House",      "Pelbo",
                            "有隣堂", "紀伊国屋",      "セブンアンドワイ"};
    auto* view = form->findChild<QMenu*>("mView");
    ASSERT_NE(view, nullptr);
    ASSERT_GT(view->actions().size(), 4);
    // The fifth entry of the View menu is the shop submenu.
    QAction* submenu = view->actions()[4];
    EXPECT_EQ(submenu->text(), "本を購入する");
    const QString hint = "本を購入するために本屋さんのホームページを開きます";
    EXPECT_EQ(submenu->toolTip(), hint);
    EXPECT_EQ(Action(*form, "ActionShopHP")->toolTip(), hint);
    ASSERT_NE(submenu->menu(), nullptr);
    EXPECT_EQ(Texts(submenu->menu()->actions()), shops);

    auto* toolBar = form->findChild<QToolBar*>("ToolBar1");
    auto* shopButton =
        qobject_cast<QToolButton*>(toolBar->widgetForAction(Action(*form, "ActionShopHP")));
    ASSERT_NE(shopButton, nullptr);
    // The tool button shows the very same QMenu object, not a copy.
    EXPECT_EQ(shopButton->menu(), submenu->menu());
    for (const char* name : {"ActionShopHP", "ActionShowWeb", "ActionFindAmazon"}) {
        EXPECT_TRUE(Action(*form, name)->isEnabled()) << name;
    }
    // The command that searches the second shop takes its tooltip from Host2.
    EXPECT_EQ(Action(*form, "ActionFindAmazon")->toolTip(),
              "検索欄の条件で shop2.example の本を探します");
    EXPECT_TRUE(Action(*form, "ActionFindAmazon")->isVisible());
}

TEST_F(TForm1CommandsTest, WithoutASiteOfItsOwnTheSecondShopsSearchIsNotOffered) {
    // With no Kurofel.ini there is no Host2, so the command is hidden, and its tool button is
    // hidden too if one was made.
    auto form = MakeForm();
    EXPECT_FALSE(Action(*form, "ActionFindAmazon")->isVisible());
    auto* toolBar = form->findChild<QToolBar*>("ToolBar1");
    QWidget* button = toolBar->widgetForAction(Action(*form, "ActionFindAmazon"));
    EXPECT_TRUE(button == nullptr || button->isHidden());
}

} // namespace
} // namespace kurofel
