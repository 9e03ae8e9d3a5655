/*
 * Tests the static main command table. They cover which commands each menu, popup, toolbar group
 * and drop-down lists and in what order, their captions and shortcut keys, and which commands
 * MainState enables in each state. Small helpers turn table rows into name lists. EnabledNames
 * takes one snapshot of the state's command states and asks CommandEnabled about every row
 * together with a CommandAvailability. This lets the fixture tests compare whole sets of names for
 * idle, for a running LongOperation and for CommandHold scopes.
 */
#include "mainwindow/CommandTable.h"

#include "database/LongOperation.h"
#include "database/MainState.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/FixedClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kurofel {
namespace {

using test::Utf8;

// Keeps the order of the pointers given, so the tests can compare sequences and not just sets.
std::vector<std::string> Names(const std::vector<const CommandEntry*>& commands) {
    std::vector<std::string> names;
    for (const CommandEntry* command : commands) {
        names.emplace_back(command->name);
    }
    return names;
}

// Returns pointers to the matching entries in MainCommandTable order. accept is a plain function
// pointer, so only lambdas without captures can be passed.
std::vector<const CommandEntry*> Where(bool (*accept)(const CommandEntry&)) {
    std::vector<const CommandEntry*> commands;
    for (const CommandEntry& command : MainCommandTable()) {
        if (accept(command)) {
            commands.push_back(&command);
        }
    }
    return commands;
}

// Returns the names of commands whose menus include menu, in table order. A command may list
// several menus.
std::vector<std::string> InMenu(MenuId menu) {
    std::vector<std::string> names;
    for (const CommandEntry& command : MainCommandTable()) {
        if (std::find(command.menus.begin(), command.menus.end(), menu) != command.menus.end()) {
            names.emplace_back(command.name);
        }
    }
    return names;
}

// Command states are read from the state once. Each row index is then checked with CommandEnabled
// against the same snapshot and the availability, and row indices match MainCommandTable.
std::set<std::string> EnabledNames(const MainState& state,
                                   const CommandAvailability& availability) {
    std::set<std::string> names;
    const CommandStates states = state.Commands();
    for (std::size_t row = 0; row < MainCommandTable().size(); ++row) {
        if (CommandEnabled(row, states, availability)) {
            names.insert(MainCommandTable()[row].name);
        }
    }
    return names;
}

TEST(CommandTable, EachMenuListsItsCommandsInOrder) {
    // Top-level menus are the entries without a parent, taken in MainMenuTable order.
    std::vector<std::string> mainMenus;
    for (const MenuEntry& menu : MainMenuTable()) {
        if (!menu.parent) {
            mainMenus.push_back(menu.caption);
        }
    }
    EXPECT_EQ(mainMenus,
              (std::vector<std::string>{"ファイル(&F)", "編集(&E)", "表示(&V)", "お気に入り(&O)",
                                        "データベース(&D)", "ヘルプ(&H)"}));
    EXPECT_EQ(MenuOf(MenuId::DatabaseNotify).parent, MenuId::Database);
    // The enabled state of the search submenu follows the command mFind1.
    EXPECT_EQ(MenuOf(MenuId::DatabaseFind).stateCommand, Command::mFind1);

    // ActionSetFavo appears under both Edit and Favorites, so membership is checked per menu, not
    // as one menu per command.
    const std::map<MenuId, std::vector<std::string>> menus = {
        {MenuId::File, {"mHTML", "mInport", "mBackupFavo", "ActionExit"}},
        {MenuId::Edit,
         {"mUndo", "ActionEditCopy", "ActionEditSelectAll", "ActionSetFavo", "ActionOrder",
          "ActionDelete", "ActionSetup"}},
        {MenuId::ViewTitles, {"mViewNoDelete", "mViewDelete", "mViewAllTitle"}},
        {MenuId::View,
         {"ActionDispFavo", "ActionDispBook", "ActionShowWeb", "ActionDispMemo",
          "ActionDispStatusBar", "mViewLog"}},
        {MenuId::Favorites,
         {"ActionSetFavo", "ActionSendFavo", "ActionEditFavo", "ActionFindFavo"}},
        {MenuId::Database,
         {"ActionDLL", "ActionALLView", "ActionCancel", "ActionClear", "mMakeShortCut",
          "ActionTaskEdit", "ActionDataRecover"}},
        {MenuId::DatabaseNotify,
         {"ActionAutoInfo", "mMailInfo", "mAppointInfo", "mTaskInfo", "ActionVCalendar",
          "ActionICalendar"}},
        {MenuId::DatabaseFind, {"ActionFind", "mMoreFind", "mAppendFind", "ActionFindAmazon"}},
        {MenuId::Help, {"mOpenHelp", "mAbout"}},
    };
    for (const auto& [menu, names] : menus) {
        EXPECT_EQ(InMenu(menu), names) << Utf8(MenuOf(menu).caption);
    }
    // Popup commands come in table order. ActionShopHP is in the popup although none of the menus
    // checked above lists it.
    EXPECT_EQ(Names(Where([](const CommandEntry& c) { return c.popup; })),
              (std::vector<std::string>{"ActionSetFavo", "ActionOrder", "ActionDelete",
                                        "ActionDispBook", "ActionShowWeb", "ActionSendFavo",
                                        "ActionAutoInfo", "mMailInfo", "mAppointInfo", "mTaskInfo",
                                        "ActionVCalendar", "ActionICalendar", "ActionShopHP"}));
}

TEST(CommandTable, TheToolBarHoldsItsGroupsInOrderWithTheirDropDowns) {
    // Buttons are the commands with toolBarPlace above 0, sorted by place. A new group starts at
    // the first button and at each toolBarGroupStart.
    std::vector<const CommandEntry*> buttons =
        Where([](const CommandEntry& c) { return c.toolBarPlace > 0; });
    std::sort(buttons.begin(), buttons.end(), [](const CommandEntry* a, const CommandEntry* b) {
        return a->toolBarPlace < b->toolBarPlace;
    });
    std::vector<std::vector<std::string>> groups;
    for (const CommandEntry* button : buttons) {
        if (groups.empty() || button->toolBarGroupStart) {
            groups.emplace_back();
        }
        groups.back().emplace_back(button->name);
    }
    EXPECT_EQ(groups,
              (std::vector<std::vector<std::string>>{
                  {"ActionExit", "ActionSetFavo", "ActionDelete", "ActionOrder"},
                  {"ActionSetup", "ActionDispBook", "ActionShowWeb", "ActionShopHP"},
                  {"ActionSendFavo", "ActionEditFavo", "ActionFindFavo", "ActionFindAmazon"},
                  {"ActionDLL", "ActionAutoInfo", "ActionFind", "ActionDispFavo", "ActionALLView",
                   "ActionCancel", "ActionClear"}}));
    // After sorting, the places must run 1, 2, 3 and so on, so a gap or a repeated place fails.
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->toolBarPlace, static_cast<int>(i) + 1) << "no gaps, no repeats";
    }

    // Each drop-down lists its members in table order, and exactly one command owns it.
    const std::map<DropDown, std::vector<std::string>> dropDowns = {
        {DropDown::Notify,
         {"popNotifyChecked", "mMailInfo", "mAppointInfo", "mTaskInfo", "ActionVCalendar",
          "ActionICalendar"}},
        {DropDown::Search, {"popFindStart", "mMoreFind", "mAppendFind", "ActionFindAmazon"}},
    };
    for (const auto& [dropDown, names] : dropDowns) {
        std::vector<std::string> in;
        std::vector<std::string> owners;
        for (const CommandEntry& command : MainCommandTable()) {
            if (command.inDropDown == dropDown) {
                in.emplace_back(command.name);
            }
            if (command.ownDropDown == dropDown) {
                owners.emplace_back(command.name);
            }
        }
        EXPECT_EQ(in, names);
        EXPECT_EQ(owners.size(), 1u);
    }
    // The toolbar caption of a command can differ from its menu caption.
    EXPECT_EQ(MainCommandTable()[*FindCommand("ActionSetFavo")].toolCaption, "マーク");
}

// An empty expected string means the command has no separate menu caption, or no shortcut key.
TEST(CommandTable, CaptionsAndKeys) {
    const struct {
        const char* name;
        const char* caption;
        const char* menuCaption;
        const char* key;
    } cases[] = {
        {"mHTML", "HTMLで開いて印刷", "", "Ctrl+P"},
        {"ActionExit", "終了", "", "Ctrl+Q"},
        {"mUndo", "元に戻す", "", "Ctrl+Z"},
        {"ActionEditCopy", "コピー(&C)", "", "Ctrl+C"},
        {"ActionEditSelectAll", "すべてを選択(&A)", "", "Ctrl+A"},
        {"ActionSetFavo", "購入予定リストに追加", "", "Ctrl+B"},
        {"ActionOrder", "注文済み", "注文済みフラグ", ""},
        {"ActionDelete", "除外/復活", "", "F12"},
        {"ActionSetup", "各種設定...", "", ""},
        {"ActionDispFavo", "購入予定リストの表示", "", "Ctrl+M"},
        {"ActionDispBook", "明細を表示...", "", "Ctrl+D"},
        {"ActionSendFavo", "お気に入りにキーワードを登録する...", "", "F5"},
        {"ActionFindFavo", "お気に入りキーワードで検索", "", "F4"},
        {"ActionAutoInfo", "通知する", "", "Ctrl+I"},
        {"ActionFind", "キーワード検索開始", "", "Ctrl+F"},
        {"mMoreFind", "絞込み検索", "", "Ctrl+F3"},
        {"mAppendFind", "追加検索", "", "F3"},
        {"ActionALLView", "すべて表示", "すべての新刊情報を表示", ""},
        {"ActionClear", "検索条件のクリア", "", "Ctrl+Del"},
        {"mMakeShortCut", "自動処理ショートカット作成", "", ""},
        {"ActionTaskEdit", "定期的に本の発売情報を更新する", "", ""},
        {"mOpenHelp", "ヘルプを見る...", "", ""},
    };
    for (const auto& c : cases) {
        const std::optional<std::size_t> row = FindCommand(c.name);
        ASSERT_TRUE(row) << c.name;
        const CommandEntry& command = MainCommandTable()[*row];
        EXPECT_EQ(command.caption, c.caption) << c.name << ": " << Utf8(command.caption);
        EXPECT_EQ(command.menuCaption, c.menuCaption) << c.name;
        EXPECT_STREQ(command.key, c.key) << c.name;
    }
    // Every non-empty shortcut key may belong to only one command in the whole table.
    std::set<std::string> keys;
    for (const CommandEntry& command : MainCommandTable()) {
        if (*command.key != '\0') {
            EXPECT_TRUE(keys.insert(command.key).second) << "one command per key: " << command.key;
        }
    }
    // Names that are not in the table give no row.
    EXPECT_FALSE(FindCommand("ActionSchedule"));
    EXPECT_FALSE(FindCommand("ActionDispToolBar"));
}

// Each test starts from an idle MainState over a fixed clock, with default availability.
class CommandTableStates : public ::testing::Test {
protected:
    test::FixedClock clock_;
    MainState state_{clock_};
    CommandAvailability availability_;

    // The commands whose behaviour exists in this build and that follow no protocol state.
    const std::set<std::string> free_ = {
        "mViewNoDelete",       "mViewDelete", "mViewAllTitle", "ActionDispMemo",
        "ActionDispStatusBar", "mViewLog",    "mMakeShortCut", "ActionTaskEdit",
        "ActionDataRecover",   "mOpenHelp",   "mAbout",        "ActionEditCopy",
        "ActionEditSelectAll", "mHTML",       "ActionShowWeb", "ActionShopHP"};
    // The list's commands, which the command set takes while an operation runs.
    const std::set<std::string> list_ = {
        "ActionSetFavo", "ActionOrder", "ActionDelete", "ActionFindFavo", "ActionFind",
        "popFindStart",  "mMoreFind",   "mAppendFind",  "ActionClear",    "ActionFindAmazon"};

    // Adds every free command to names. WithList adds the list commands as well, so each
    // expectation spells out only what differs between states.
    std::set<std::string> With(std::set<std::string> names) const {
        names.insert(free_.begin(), free_.end());
        return names;
    }
    std::set<std::string> WithList(std::set<std::string> names) const {
        names.insert(list_.begin(), list_.end());
        return With(names);
    }
};

TEST_F(CommandTableStates, IdleBusyAndUpdateEnableTheirSets) {
    // When idle, ActionCancel, mUndo and the unavailable mInport and mBackupFavo are off.
    EXPECT_EQ(EnabledNames(state_, availability_),
              WithList({"ActionExit", "ActionSetup", "ActionDispFavo", "ActionDLL", "ActionALLView",
                        "ActionSendFavo", "ActionEditFavo", "ActionDispBook", "ActionVCalendar",
                        "ActionICalendar", "ActionAutoInfo", "popNotifyChecked", "mMailInfo",
                        "mAppointInfo", "mTaskInfo"}));
    {
        // While the search runs, only Setup and Cancel stay on beyond the free commands. The
        // LongOperation gives the set back when its scope ends.
        LongOperation search(state_, "x");
        ASSERT_TRUE(search.Started());
        EXPECT_EQ(EnabledNames(state_, availability_), With({"ActionSetup", "ActionCancel"}));
    }
    {
        // The update run holds only its own command and lets the rest be used.
        CommandHold update(state_, HeldCommands{false, {Command::ActionDLL}, true});
        // Compared with idle, only ActionDLL goes off and ActionCancel comes on.
        EXPECT_EQ(EnabledNames(state_, availability_),
                  WithList({"ActionExit", "ActionSetup", "ActionDispFavo", "ActionALLView",
                            "ActionCancel", "ActionSendFavo", "ActionEditFavo", "ActionDispBook",
                            "ActionVCalendar", "ActionICalendar", "ActionAutoInfo",
                            "popNotifyChecked", "mMailInfo", "mAppointInfo", "mTaskInfo"}));
    }
    {
        // The settings window takes the command set, itself and Cancel.
        CommandHold settings(
            state_, HeldCommands{true, {Command::ActionSetup, Command::ActionCancel}, false});
        EXPECT_EQ(EnabledNames(state_, availability_), With({}));
    }
    // Every hold is released at the end of its scope, so the idle set returns unchanged.
    EXPECT_EQ(EnabledNames(state_, availability_),
              WithList({"ActionExit", "ActionSetup", "ActionDispFavo", "ActionDLL", "ActionALLView",
                        "ActionSendFavo", "ActionEditFavo", "ActionDispBook", "ActionVCalendar",
                        "ActionICalendar", "ActionAutoInfo", "popNotifyChecked", "mMailInfo",
                        "mAppointInfo", "mTaskInfo"}));
}

TEST_F(CommandTableStates, UnavailableCommandsStayDisabledWhenTheSetComesBack) {
    const std::set<std::string> unavailable = {"mInport", "mBackupFavo"};
    // By default every row is available except mInport and mBackupFavo.
    for (std::size_t row = 0; row < MainCommandTable().size(); ++row) {
        const std::string name = MainCommandTable()[row].name;
        EXPECT_EQ(availability_.Available(row), unavailable.count(name) == 0) << name;
    }
    ASSERT_TRUE(availability_.SetAvailable("ActionAutoInfo", false));
    { LongOperation search(state_, "x"); }
    // Marked unavailable, ActionAutoInfo stays off even after the operation has ended and given
    // the set back.
    EXPECT_EQ(EnabledNames(state_, availability_).count("ActionAutoInfo"), 0u);

    ASSERT_TRUE(availability_.SetAvailable("ActionAutoInfo", true));
    EXPECT_EQ(EnabledNames(state_, availability_).count("ActionAutoInfo"), 1u);
    {
        LongOperation search(state_, "x");
        EXPECT_EQ(EnabledNames(state_, availability_).count("ActionAutoInfo"), 0u)
            << "an available command still follows the protocol";
    }
    ASSERT_TRUE(availability_.SetAvailable("ActionExit", false));
    // Availability can also turn off a command that is enabled when idle.
    EXPECT_EQ(EnabledNames(state_, availability_).count("ActionExit"), 0u);
    // An unknown name makes SetAvailable return false and changes nothing.
    EXPECT_FALSE(availability_.SetAvailable("ActionSchedule", true));
}

} // namespace
} // namespace kurofel
