/*
 * Tests TFolderDialog in two parts: NormalizeFolderDialogOptions, the rule that keeps an option
 * set consistent when new options are assigned, and the modal QFileDialog that Execute opens. The
 * fixture makes a temporary tree of folders and points XDG_CONFIG_HOME at it, so folder lookups
 * read a user-dirs.dirs written by a test; TearDown restores the variable. ExecuteWith queues work
 * on a zero timer that runs inside Execute's modal loop, finds the browser as the active modal
 * widget, drives it through its button box, name field and labels, and closes it. Results are then
 * read back from the dialog.
 */
#include "common/ui/FolderDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kurofel {
namespace {

TEST(FolderDialogOptionsTest, AssignmentKeepsTheSetConsistent) {
    struct Case {
        const char* what;
        TFolderDialogSettings current;
        TFolderDialogOptionSet requested;
        TFolderDialogSettings expected;
    };
    // What the cases require: when both centrings end up requested, the one newly added wins, and
    // when both are new owner centring stays; computers beat printers when both are new. Newly
    // turning computers on drops file-system and printer options and moves the root to sfoNetwork,
    // while the same request with computers already on drops nothing. Printers drop file-system,
    // domain and computer options but keep bfBrowseIncludeFiles. bfShowPathInStatusArea pulls in
    // bfStatusText, and a request without bfStatusText removes the path too.
    const std::vector<Case> cases = {
        {"screen centring replaces owner centring",
         {{bfParentCenter}, sfoDesktopExpanded},
         {bfParentCenter, bfScreenCenter},
         {{bfScreenCenter}, sfoDesktopExpanded}},
        {"owner centring replaces screen centring",
         {{bfScreenCenter, bfStatusText}, sfoDesktopExpanded},
         {bfScreenCenter, bfParentCenter, bfStatusText},
         {{bfParentCenter, bfStatusText}, sfoDesktopExpanded}},
        {"both new: owner centring stays",
         {{}, sfoDesktopExpanded},
         {bfScreenCenter, bfParentCenter},
         {{bfParentCenter}, sfoDesktopExpanded}},
        {"computers: network root, no file-system or printer options",
         {{bfFileSysDirsOnly, bfBrowseForPrinter}, sfoPersonal},
         {bfFileSysDirsOnly, bfFileSysAncestors, bfBrowseForPrinter, bfBrowseForComputer,
          bfDontGoBelowDomain},
         {{bfBrowseForComputer, bfDontGoBelowDomain}, sfoNetwork}},
        {"computers already on: nothing is dropped",
         {{bfBrowseForComputer}, sfoPersonal},
         {bfBrowseForComputer, bfFileSysDirsOnly},
         {{bfBrowseForComputer, bfFileSysDirsOnly}, sfoPersonal}},
        {"printers drop file-system, domain and computer options",
         {{bfBrowseForComputer, bfDontGoBelowDomain}, sfoNetwork},
         {bfBrowseForComputer, bfBrowseForPrinter, bfFileSysDirsOnly, bfDontGoBelowDomain,
          bfFileSysAncestors, bfBrowseIncludeFiles},
         {{bfBrowseForPrinter, bfBrowseIncludeFiles}, sfoNetwork}},
        {"both new: computers win",
         {{}, sfoDesktopExpanded},
         {bfBrowseForComputer, bfBrowseForPrinter},
         {{bfBrowseForComputer}, sfoNetwork}},
        {"the path in the status area brings the status line",
         {{}, sfoDesktopExpanded},
         {bfShowPathInStatusArea},
         {{bfShowPathInStatusArea, bfStatusText}, sfoDesktopExpanded}},
        {"dropping the status line drops the path",
         {{bfStatusText, bfShowPathInStatusArea, bfSyncCustomButton}, sfoDesktopExpanded},
         {bfShowPathInStatusArea, bfSyncCustomButton},
         {{bfSyncCustomButton}, sfoDesktopExpanded}},
        {"status line without a path stays",
         {{bfStatusText, bfShowPathInStatusArea}, sfoDesktopExpanded},
         {bfStatusText},
         {{bfStatusText}, sfoDesktopExpanded}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormalizeFolderDialogOptions(c.current, c.requested), c.expected) << c.what;
    }
}

TEST(FolderDialogOptionsTest, DialogStartsWithItsDefaultsAndNormalizesAssignments) {
    TFolderDialog dialog;
    EXPECT_EQ(dialog.Title(), "Browse for Folder");
    EXPECT_TRUE(dialog.Directory().isEmpty());
    EXPECT_EQ(dialog.RootFolder(), sfoDesktopExpanded);
    EXPECT_EQ(dialog.Options(),
              TFolderDialogOptionSet({bfFileSysDirsOnly, bfStatusText, bfShowPathInStatusArea,
                                      bfSyncCustomButton, bfAlignCustomButton, bfParentCenter}));

    // bfParentCenter is already on, so the newly added screen centring wins; computers drop
    // bfFileSysDirsOnly and move the root to sfoNetwork, showing that SetOptions goes through the
    // same normalization.
    dialog.SetOptions({bfParentCenter, bfScreenCenter, bfBrowseForComputer, bfFileSysDirsOnly});
    EXPECT_EQ(dialog.Options(), TFolderDialogOptionSet({bfScreenCenter, bfBrowseForComputer}));
    EXPECT_EQ(dialog.RootFolder(), sfoNetwork);
}

// Finds a button by its role within the browser's box named buttonBox, so no button text is relied
// on; null when the box or a button with that role is missing.
QPushButton* RoleButton(QFileDialog& browser, QDialogButtonBox::ButtonRole role) {
    auto* box = browser.findChild<QDialogButtonBox*>("buttonBox");
    if (box == nullptr) {
        return nullptr;
    }
    for (QAbstractButton* button : box->buttons()) {
        if (box->buttonRole(button) == role) {
            return qobject_cast<QPushButton*>(button);
        }
    }
    return nullptr;
}

// A failed ASSERT here returns only from this helper; the caller goes on, and ExecuteWith then
// rejects the browser that is still open.
void Click(QFileDialog& browser, QDialogButtonBox::ButtonRole role) {
    QPushButton* button = RoleButton(browser, role);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

class FolderDialogTest : public ::testing::Test {
protected:
    // Makes a, b, c, docs and docs/inner under the temporary folder; the previous XDG_CONFIG_HOME
    // is held in an optional so TearDown can tell an unset variable from a set one.
    void SetUp() override {
        ASSERT_TRUE(folders_.isValid());
        for (const char* name : {"a", "b", "c", "docs", "docs/inner"}) {
            ASSERT_TRUE(QDir(folders_.path()).mkpath(name));
        }
        // Keeps what the file dialog and the XDG lookups read and write inside the test.
        if (const char* config = std::getenv("XDG_CONFIG_HOME")) {
            previousConfig_ = config;
        }
        setenv("XDG_CONFIG_HOME", folders_.path().toUtf8().constData(), 1);
    }

    // Puts the variable back, or removes it, so later tests see the environment they started with.
    void TearDown() override {
        if (previousConfig_) {
            setenv("XDG_CONFIG_HOME", previousConfig_->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
    }

    QString Folder(const char* name) const { return QDir(folders_.path()).filePath(name); }

    // Runs Execute and, inside its modal loop, `inside` on the open browser; a browser
    // that `inside` leaves open fails the test and is cancelled.
    bool ExecuteWith(TFolderDialog& dialog, const std::function<void(QFileDialog&)>& inside) {
        // Fires only after Execute has entered its modal loop, when the browser is the active
        // modal widget; the reference captures stay valid because Execute blocks until this has
        // run.
        QTimer::singleShot(0, [&] {
            auto* browser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (browser == nullptr) {
                ADD_FAILURE() << "no browser is open";
                return;
            }
            inside(*browser);
            if (browser->isVisible()) {
                ADD_FAILURE() << "the browser is still open";
                browser->reject();
            }
        });
        // Per these tests, true after OK and false after Cancel.
        return dialog.Execute();
    }

    QTemporaryDir folders_;
    std::optional<std::string> previousConfig_;
};

// OnShow must have run once while the browser is open and OnClose not yet; after OK, OnClose has
// run once.
TEST_F(FolderDialogTest, OkChoosesThePreselectedFolderAndShowsTitleTextAndPath) {
    TFolderDialog dialog;
    dialog.SetTitle("フォルダの選択");
    dialog.SetText("保存先のフォルダを選んでください");
    dialog.SetDirectory(Folder("a"));
    int shown = 0;
    int closed = 0;
    dialog.OnShow = [&] { ++shown; };
    dialog.OnClose = [&] { ++closed; };

    const bool chosen = ExecuteWith(dialog, [&](QFileDialog& browser) {
        EXPECT_EQ(browser.windowTitle(), "フォルダの選択");
        EXPECT_EQ(dialog.Title(), "フォルダの選択");
        auto* text = browser.findChild<QLabel*>("Text");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), "保存先のフォルダを選んでください");
        auto* status = browser.findChild<QLabel*>("StatusText");
        ASSERT_NE(status, nullptr);
        // With the default options the status label shows the full path of the preselected folder.
        EXPECT_EQ(status->text(), Folder("a"));
        EXPECT_NE(qobject_cast<QAbstractItemView*>(browser.focusWidget()), nullptr)
            << "the folders do not have the focus";
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(closed, 0);
        Click(browser, QDialogButtonBox::AcceptRole);
    });

    EXPECT_TRUE(chosen);
    EXPECT_EQ(dialog.Directory(), Folder("a"));
    EXPECT_EQ(closed, 1);
}

// With only bfParentCenter and no SetText call, the browser has neither a status label nor a text
// label.
TEST_F(FolderDialogTest, WithoutStatusOptionsThereIsNoPathInTheBrowser) {
    TFolderDialog dialog;
    dialog.SetOptions({bfParentCenter});
    dialog.SetDirectory(Folder("a"));

    const bool chosen = ExecuteWith(dialog, [&](QFileDialog& browser) {
        EXPECT_EQ(browser.findChild<QLabel*>("StatusText"), nullptr);
        EXPECT_EQ(browser.findChild<QLabel*>("Text"), nullptr);
        Click(browser, QDialogButtonBox::AcceptRole);
    });
    EXPECT_TRUE(chosen);
}

TEST_F(FolderDialogTest, TypedFolderIsChosen) {
    TFolderDialog dialog;
    dialog.SetDirectory(folders_.path());

    const bool chosen = ExecuteWith(dialog, [&](QFileDialog& browser) {
        auto* name = browser.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        // A bare name is taken relative to the folder the browser shows, so "b" resolves to the b
        // folder under the temporary folder.
        name->setText("b");
        Click(browser, QDialogButtonBox::AcceptRole);
    });

    EXPECT_TRUE(chosen);
    EXPECT_EQ(dialog.Directory(), Folder("b"));
}

TEST_F(FolderDialogTest, SettingDirectoryWhileOpenMovesTheBrowser) {
    TFolderDialog dialog;
    dialog.SetDirectory(Folder("a"));
    std::vector<QString> changes;
    dialog.OnChange = [&](const QString& path) { changes.push_back(path); };

    const bool chosen = ExecuteWith(dialog, [&](QFileDialog& browser) {
        // Setting the directory while the browser is open must move it and its status label at
        // once.
        dialog.SetDirectory(Folder("c"));
        EXPECT_EQ(browser.directory().absolutePath(), Folder("c"));
        EXPECT_EQ(browser.findChild<QLabel*>("StatusText")->text(), Folder("c"));
        Click(browser, QDialogButtonBox::AcceptRole);
    });

    EXPECT_TRUE(chosen);
    EXPECT_EQ(dialog.Directory(), Folder("c"));
    // OnChange may report more than two paths, so only the first (the preselected a) and the last
    // (c) are checked.
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front(), Folder("a"));
    EXPECT_EQ(changes.back(), Folder("c"));
}

TEST_F(FolderDialogTest, CancelEmptiesDirectory) {
    TFolderDialog dialog;
    dialog.SetDirectory(Folder("a"));

    const bool chosen = ExecuteWith(
        dialog, [](QFileDialog& browser) { Click(browser, QDialogButtonBox::RejectRole); });

    EXPECT_FALSE(chosen);
    // After Cancel, Directory is empty rather than still holding the preselected folder.
    EXPECT_TRUE(dialog.Directory().isEmpty());
}

TEST_F(FolderDialogTest, BrowserStaysBelowItsRoot) {
    QFile userDirs(Folder("user-dirs.dirs"));
    ASSERT_TRUE(userDirs.open(QIODevice::WriteOnly));
    // Maps the documents folder to docs through the user-dirs.dirs under the test's config home,
    // which ShellFolderPath(sfoPersonal) must then return.
    userDirs.write("XDG_DOCUMENTS_DIR=\"" + Folder("docs").toUtf8() + "\"\n");
    userDirs.close();
    ASSERT_EQ(TFolderDialog::ShellFolderPath(sfoPersonal), Folder("docs"));

    TFolderDialog dialog;
    dialog.SetRootFolder(sfoPersonal);
    // Outside the root: not selectable, so the browser opens at the root.
    dialog.SetDirectory(Folder("a"));

    const bool chosen = ExecuteWith(dialog, [&](QFileDialog& browser) {
        EXPECT_EQ(browser.directory().absolutePath(), Folder("docs"));
        auto* name = browser.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        // An absolute path outside the root must leave the browser open; the next name is then
        // taken relative to docs, inside the root, and is accepted.
        name->setText(Folder("b"));
        Click(browser, QDialogButtonBox::AcceptRole);
        EXPECT_TRUE(browser.isVisible()) << "a folder outside the root was accepted";
        name->setText("inner");
        Click(browser, QDialogButtonBox::AcceptRole);
    });

    EXPECT_TRUE(chosen);
    EXPECT_EQ(dialog.Directory(), Folder("docs/inner"));
}

// These roots name no folder here and give an empty path, which leaves the browser unrestricted;
// sfoMyComputer gives the file system root. The int value identifies a failing case.
TEST_F(FolderDialogTest, RootsWithoutAFolderHereShowEverything) {
    for (TShellFolder folder : {sfoDesktopExpanded, sfoDesktop, sfoControlPanel, sfoPrinters,
                                sfoRecycleBin, sfoNetwork, sfoNetworkNeighborhood}) {
        EXPECT_TRUE(TFolderDialog::ShellFolderPath(folder).isEmpty()) << int(folder);
    }
    EXPECT_EQ(TFolderDialog::ShellFolderPath(sfoMyComputer), "/");
}

// The given check box is copied into the browser's button row with its name, text and tooltip.
// Clicking the copy runs the given box's clicked handler but leaves its state alone; the copy
// follows the enabled state of OK. On OK the copy's state is written back to the given box, on
// Cancel it is not, and toggled is never emitted on the given box.
TEST_F(FolderDialogTest, CustomButtonCopyRunsTheOriginalsHandlerAndGivesBackItsStateOnOk) {
    QWidget owner;
    auto* keep = new QCheckBox("閉じない", &owner);
    keep->setObjectName("CheckKeep");
    keep->setToolTip("残す");
    int clicks = 0;
    int toggles = 0;
    QObject::connect(keep, &QCheckBox::clicked, [&] { ++clicks; });
    QObject::connect(keep, &QCheckBox::toggled, [&] { ++toggles; });
    owner.show();

    TFolderDialog dialog(&owner);
    dialog.SetCustomButton(keep);
    dialog.SetDirectory(Folder("a"));

    // Cancel comes first, so the given box is still unchecked when the OK run starts and one click
    // checks the copy in both runs.
    for (const bool ok : {false, true}) {
        const bool chosen = ExecuteWith(dialog, [&](QFileDialog& browser) {
            auto* copy = browser.findChild<QCheckBox*>("CheckKeep");
            ASSERT_NE(copy, nullptr);
            EXPECT_NE(copy, keep);
            EXPECT_EQ(copy->text(), "閉じない");
            EXPECT_EQ(copy->toolTip(), "残す");
            EXPECT_EQ(copy->parentWidget(), browser.findChild<QDialogButtonBox*>("buttonBox"))
                << "not in the button row";

            QTest::mouseClick(copy, Qt::LeftButton);
            EXPECT_TRUE(copy->isChecked());
            EXPECT_EQ(clicks, 1);
            EXPECT_FALSE(keep->isChecked());

            QPushButton* okButton = RoleButton(browser, QDialogButtonBox::AcceptRole);
            okButton->setEnabled(false);
            EXPECT_FALSE(copy->isEnabled());
            okButton->setEnabled(true);
            EXPECT_TRUE(copy->isEnabled());

            Click(browser, ok ? QDialogButtonBox::AcceptRole : QDialogButtonBox::RejectRole);
        });
        EXPECT_EQ(chosen, ok);
        EXPECT_EQ(keep->isChecked(), ok);
        EXPECT_EQ(toggles, 0) << "the original was signalled";
        clicks = 0;
    }
}

// Without bfAlignCustomButton the copy is placed on the browser itself at the position it had in
// its owner; bfResizeCustomButton gives it the height of the OK button.
TEST_F(FolderDialogTest, CustomButtonKeepsItsOwnPositionWithoutAlignment) {
    QWidget owner;
    auto* button = new QPushButton("詳細", &owner);
    button->setObjectName("BtnMore");
    button->setGeometry(12, 200, 90, 40);

    TFolderDialog dialog(&owner);
    dialog.SetOptions({bfParentCenter, bfResizeCustomButton});
    dialog.SetCustomButton(button);
    dialog.SetDirectory(Folder("a"));

    ExecuteWith(dialog, [&](QFileDialog& browser) {
        auto* copy = browser.findChild<QPushButton*>("BtnMore");
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->parentWidget(), &browser);
        EXPECT_EQ(copy->pos(), QPoint(12, 200));
        EXPECT_EQ(copy->height(), RoleButton(browser, QDialogButtonBox::AcceptRole)->height());
        Click(browser, QDialogButtonBox::RejectRole);
    });
}

// Without centring, the browser goes to the owner's frame corner plus Left and Top (30 and 20).
// Owner centring puts its centre on the owner frame's centre. Screen centring centres it across
// and puts it a third of the spare height down: on an available height of 1080 with a browser 480
// high, its top is (1080 - 480) / 3 = 200 below the screen's top.
TEST_F(FolderDialogTest, BrowserIsPlacedByTheCentringOptionsOrLeftAndTop) {
    QWidget owner;
    owner.setGeometry(100, 80, 500, 400);
    owner.show();

    struct Case {
        TFolderDialogOptionSet options;
        std::function<QPoint(QWidget& browser)> expected;
    };
    const std::vector<Case> cases = {
        {{bfStatusText},
         [&](QWidget&) { return owner.frameGeometry().topLeft() + QPoint(30, 20); }},
        {{bfParentCenter},
         [&](QWidget& browser) {
             return owner.frameGeometry().center() -
                    QPoint(browser.width() / 2, browser.height() / 2);
         }},
        {{bfScreenCenter},
         [&](QWidget& browser) {
             const QRect screen = browser.screen()->availableGeometry();
             return QPoint(screen.left() + (screen.width() - browser.width()) / 2,
                           screen.top() + (screen.height() - browser.height()) / 3);
         }},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, so no options carry over from the case before.
        TFolderDialog dialog(&owner);
        dialog.SetOptions(c.options);
        dialog.SetLeft(30);
        dialog.SetTop(20);
        ExecuteWith(dialog, [&](QFileDialog& browser) {
            EXPECT_EQ(browser.pos(), c.expected(browser));
            Click(browser, QDialogButtonBox::RejectRole);
        });
    }
}

} // namespace
} // namespace kurofel
