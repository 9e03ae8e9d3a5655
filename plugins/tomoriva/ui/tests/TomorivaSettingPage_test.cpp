// Tomoriva's window with its settings page: the genre choices read from Tomoriva.ini,
// changed by the user, seen by the run and stored again when the window closes.
#include "plugins/tomoriva/ui/TomorivaSettingPage.h"

#include "plugins/ui/TFormDLL.h"
#include "settings/ProfileFile.h"
#include "tests/support/TempProgramFolder.h"

#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace kurofel {
namespace {

class TomorivaSettingPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The user has unticked 新書 (position 1) and 医学 (position 16).
        folder.WriteFile("Tomoriva.ini", "[Setting]\r\ncount=22\r\nChecked1=False\r\n"
                                         "Checked16=False\r\n");
    }

    std::unique_ptr<TFormDLL> Form(PlugInRun run, PlugInMode mode) {
        auto form = std::make_unique<TFormDLL>(TomorivaProfile(), folder.Path(), std::move(run),
                                               RegistryStore(folder / "registry.ini"));
        form->AddSettingsPage(TomorivaSettingPage(genres), mode);
        pages = form->findChild<QTabWidget*>("PageControl1");
        setting = form->findChild<QListWidget*>("Setting");
        return form;
    }

    ProfileFile Ini() const { return ProfileFile(folder / "Tomoriva.ini"); }

    // The ticks of the list as "1" and "0", in list order.
    std::string Ticks() const {
        std::string ticks;
        for (int row = 0; row < setting->count(); ++row) {
            ticks += setting->item(row)->checkState() == Qt::Checked ? '1' : '0';
        }
        return ticks;
    }

    test::TempProgramFolder folder;
    std::shared_ptr<TTomorivaGenreChecks> genres = std::make_shared<TTomorivaGenreChecks>();
    QTabWidget* pages = nullptr;
    QListWidget* setting = nullptr;
};

TEST_F(TomorivaSettingPageTest, SettingsModeShowsTheStoredGenresAndStoresTheUsersChanges) {
    std::atomic<bool> ran = false;
    auto form = Form([&](TPlugInEngine&) { ran = true; }, PlugInMode::Settings);
    ASSERT_NE(pages, nullptr);
    ASSERT_NE(setting, nullptr);
    EXPECT_EQ(pages->tabText(0), "動作状況");
    EXPECT_EQ(pages->tabText(1), "設定");
    ASSERT_EQ(setting->count(), 22);
    EXPECT_EQ(setting->item(21)->text(), "児童書");

    form->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->windowTitle() == "トモリバプラグイン設定"; }));
    EXPECT_EQ(pages->currentWidget()->objectName(), "TabSheet2");
    EXPECT_EQ(Ticks(), "1011111111111111011111");
    // The window waits for the user; no download starts.
    QTest::qWait(200);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(ran);

    setting->item(1)->setCheckState(Qt::Checked);
    setting->item(21)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(genres->Checked(1));
    EXPECT_FALSE(genres->Checked(21));
    ASSERT_TRUE(form->close());

    const ProfileFile ini = Ini();
    EXPECT_EQ(ini.ReadInteger("Setting", "count", 0), 22);
    EXPECT_EQ(ini.ReadString("Setting", "Checked1", ""), "True");
    EXPECT_EQ(ini.ReadString("Setting", "Checked16", ""), "False");
    EXPECT_EQ(ini.ReadString("Setting", "Checked21", ""), "False");
    EXPECT_EQ(ini.ReadString("TFormDLL", "PageControl1_ActivePage", ""), "TabSheet2");
}

// A run that raises is shown and logged, and the user's genre choices are stored as
// they were, not emptied.
TEST_F(TomorivaSettingPageTest, RunThatRaisesKeepsTheGenreChoices) {
    {
        ProfileFile ini = Ini();
        ini.WriteString("TFormDLL", "PageControl1_ActivePage", "TabSheet2");
        ini.UpdateFile();
    }
    std::atomic<bool> sawChoices = false;
    auto form = Form(
        [&](TPlugInEngine&) {
            sawChoices = genres->Count() == 22 && !genres->Checked(1) && !genres->Checked(16) &&
                         genres->Checked(0);
            throw std::runtime_error("broken page");
        },
        PlugInMode::Download);
    // The page that was active when the window last closed.
    EXPECT_EQ(pages->currentWidget()->objectName(), "TabSheet2");
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 20000));
    EXPECT_TRUE(sawChoices);
    EXPECT_EQ(Ticks(), "1011111111111111011111");

    const ProfileFile ini = Ini();
    EXPECT_EQ(ini.ReadInteger("Setting", "count", 0), 22);
    EXPECT_EQ(ini.ReadString("Setting", "Checked1", ""), "False");
    EXPECT_EQ(ini.ReadString("Setting", "Checked16", ""), "False");
    EXPECT_EQ(ini.ReadString("Setting", "Checked0", ""), "True");
    EXPECT_NE(folder.ReadFile("Kurofel.log").find("broken page"), std::string::npos);
}

} // namespace
} // namespace kurofel
