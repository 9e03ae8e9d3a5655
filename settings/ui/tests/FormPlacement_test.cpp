/*
 * Checks the storing and restoring of a window's placement, and the helpers that store booleans
 * and integers in text form. Each test gets a fresh `RegistryStore` file inside its own temporary
 * program folder.
 */
#include "settings/ui/FormPlacement.h"

#include "tests/support/TempProgramFolder.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kurofel {
namespace {

constexpr std::string_view kKey = "TFormTest";

class FormPlacementTest : public ::testing::Test {
protected:
    test::TempProgramFolder home_;
    RegistryStore registry_{home_ / "registry.ini"};
};

// NormPos is left, top, right + 1, bottom + 1: a window at (30, 40) sized 300 x 200 is stored as
// "30,40,330,240". `qWaitFor` allows up to 5000 ms because maximising happens asynchronously.
TEST_F(FormPlacementTest, AMaximisedWindowKeepsItsNormalRectangleAndComesBackMaximised) {
    QWidget form;
    form.setGeometry(30, 40, 300, 200);
    form.showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.isMaximized(); }, 5000));
    SaveFormPlacement(form, registry_, kKey);
    EXPECT_EQ(registry_.ReadInteger(kKey, "ShowCmd"), 3);
    EXPECT_EQ(registry_.ReadString(kKey, "NormPos"), "30,40,330,240");
    EXPECT_EQ(registry_.ReadString(kKey, "Visible"), "True");

    QWidget next;
    // A fresh widget gets both the maximised state and the old normal rectangle back.
    RestoreFormPlacement(next, registry_, kKey);
    EXPECT_TRUE(next.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(next.normalGeometry(), QRect(30, 40, 300, 200));
}

// Each case starts from a deleted key and a window at `before`, so any field that is not restored
// leaves that geometry unchanged.
TEST_F(FormPlacementTest, RestoresOnlyWhatTheStoredValuesHold) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect before(10, 20, 200, 100);
    struct Case {
        std::string normPos;
        int showCmd;
        QRect expected;
        bool maximised;
    };
    // A left edge 1000 pixels past the screen's right edge, with a width of 400, is off every
    // screen; only the 400 x 300 size is applied. Three fields, a non-number, and a zero width (50
    // to 50) each leave the window untouched. An empty NormPos only maximises.
    const Case cases[] = {
        {"50,60,450,360", 1, QRect(50, 60, 400, 300), false},
        // Minimised comes back in the normal state.
        {"50,60,450,360", 2, QRect(50, 60, 400, 300), false},
        // No screen holds it any more: only the size is taken.
        {std::to_string(screen.right() + 1000) + ",0," + std::to_string(screen.right() + 1400) +
             ",300",
         1, QRect(10, 20, 400, 300), false},
        {"50,60,450", 1, before, false},
        {"a,60,450,360", 1, before, false},
        {"50,60,50,360", 1, before, false},
        {"", 3, before, true},
    };
    for (const Case& c : cases) {
        registry_.DeleteKey(kKey);
        registry_.WriteInteger(kKey, "ShowCmd", c.showCmd);
        // An empty case text means NormPos is not written at all, rather than written as an empty
        // string.
        if (!c.normPos.empty()) {
            registry_.WriteString(kKey, "NormPos", c.normPos);
        }
        QWidget form;
        form.setGeometry(before);
        RestoreFormPlacement(form, registry_, kKey);
        EXPECT_EQ(form.geometry(), c.expected) << c.normPos;
        EXPECT_EQ(form.isMaximized(), c.maximised) << c.normPos;
    }
}

// Booleans are written as "True" and "False" and integers as decimal text, negative numbers
// included.
TEST_F(FormPlacementTest, StoredPropertiesTakeTheSettingsFileValueForms) {
    RegistryChanges changes;
    WriteStoredBoolean(changes, kKey, "mViewDelete_Checked", true);
    WriteStoredBoolean(changes, kKey, "ActionDispMemo_Checked", false);
    WriteStoredInteger(changes, kKey, "PanelMemo_Height", -83);
    registry_.Apply(changes);
    EXPECT_EQ(registry_.ReadString(kKey, "mViewDelete_Checked"), "True");
    EXPECT_EQ(registry_.ReadString(kKey, "ActionDispMemo_Checked"), "False");
    EXPECT_EQ(registry_.ReadString(kKey, "PanelMemo_Height"), "-83");
    EXPECT_EQ(ReadStoredInteger(registry_, kKey, "PanelMemo_Height"), -83);

    // Hand-edited values.
    struct Case {
        const char* text;
        std::optional<bool> checked;
        std::optional<int> number;
    };
    // Reading trims whitespace and ignores letter case for booleans. "1" is a number and not a
    // boolean, and "12a" or an empty value is neither.
    const Case cases[] = {
        {" true ", true, std::nullopt},
        {"FALSE", false, std::nullopt},
        {"1", std::nullopt, 1},
        {" 120\t", std::nullopt, 120},
        {"12a", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        registry_.WriteString(kKey, "Value", c.text);
        EXPECT_EQ(ReadStoredBoolean(registry_, kKey, "Value"), c.checked) << c.text;
        EXPECT_EQ(ReadStoredInteger(registry_, kKey, "Value"), c.number) << c.text;
    }
    EXPECT_EQ(ReadStoredBoolean(registry_, kKey, "Missing"), std::nullopt);
    // A value written with `WriteInteger` is not text, so `ReadStoredInteger` refuses it.
    registry_.WriteInteger(kKey, "Value", 1);
    EXPECT_EQ(ReadStoredInteger(registry_, kKey, "Value"), std::nullopt) << "another type";
}

} // namespace
} // namespace kurofel
