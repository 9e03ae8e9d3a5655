/*
 * Tests the conversion window against a main-data fixture. The tests cover its fixed look, the
 * conversion of an old-format book file when the window is shown, a damaged file that still ends
 * in a closed window with the file moved aside and a status reported, and ConvertOldData's
 * start-up wait ending once the window is gone. ConvertWindowPort makes the fixture's main window
 * create the real window. A message pump that runs Qt events is installed for each test, so code
 * that pumps messages lets the queued FormActivate and the close run.
 */
#include "database/ui/TFormConvert.h"

#include "common/Waits.h"
#include "database/OldDataConversion.h"
#include "database/tests/DataFiles.h"
#include "database/tests/MainDataFixture.h"
#include "tests/support/Cat.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kurofel::test {
namespace {

namespace fs = std::filesystem;

// The window the main window would make: the real conversion window.
class ConvertWindowPort : public FakeMainWindow {
public:
    // There is no main window here, so the window is not centred on anything.
    void ShowConvertWindow(MainData& data) override { ShowFormConvert(data, nullptr); }
    bool ConvertWindowExists() override { return FormConvert() != nullptr; }
};

class TFormConvertTest : public ::testing::Test {
protected:
    TFormConvertTest()
        : setup(folder.Path()), data(folder.Path(), state, log, setup, window, clock) {
        SetMessagePump([] { QApplication::processEvents(); });
    }
    ~TFormConvertTest() override { SetMessagePump({}); }

    // Writes old-format rows whose ISBNs are "4" followed by 100000000 + i: count 3 gives
    // 4100000001, 4100000002 and 4100000003, all titled "title".
    void WriteOldBooks(int count) {
        std::vector<TableRow> rows;
        for (int i = 1; i <= count; ++i) {
            rows.push_back(
                {{"ISBN", Cat("4", std::to_string(100000000 + i))}, {"SyoName", "title"}});
        }
        WriteTableFile(DefineTableMasOld, folder / "KurofelMas.bin", rows);
    }
    // Lets events run until the conversion window is gone, for at most ten seconds.
    static bool WindowGone() {
        QElapsedTimer timer;
        timer.start();
        // Each pass runs pending events, which include FormActivate and the close, then sleeps 10
        // ms. A window that never goes ends the loop after 10000 ms, and the final check then
        // fails.
        while (FormConvert() != nullptr && timer.elapsed() < 10000) {
            QApplication::processEvents();
            WaitSeconds(0.01);
        }
        return FormConvert() == nullptr;
    }

    TempProgramFolder folder;
    FixedClock clock{EncodeDate(2026, 12, 14)};
    MainState state;
    TLogFile log{clock};
    SetupConfig setup;
    ConvertWindowPort window;
    MainData data;
};

TEST_F(TFormConvertTest, LooksAsTheConversionWindow) {
    // The window is built directly and never shown, so FormActivate is never queued and nothing is
    // converted; the window still registers itself.
    TFormConvert form(data);
    EXPECT_EQ(form.windowTitle(), "新刊データコンバート");
    EXPECT_EQ(form.size(), QSize(337, 69));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    auto* label1 = form.findChild<QLabel*>("Label1");
    auto* label2 = form.findChild<QLabel*>("Label2");
    ASSERT_NE(label1, nullptr);
    ASSERT_NE(label2, nullptr);
    EXPECT_EQ(label1->font().pixelSize(), 21);
    EXPECT_EQ(label2->text(), "しばらくお待ちください.");
    EXPECT_EQ(FormConvert(), &form);
}

TEST_F(TFormConvertTest, ConvertsWhenFirstShownAndClosesItself) {
    WriteOldBooks(3);
    ShowFormConvert(data, nullptr);
    TFormConvert* form = FormConvert();
    ASSERT_NE(form, nullptr);
    std::vector<QString> shown;
    // A zero-interval timer samples Label1 on each pass of the event loop and keeps the non-empty
    // progress texts it sees while the window lives.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        TFormConvert* f = FormConvert();
        if (f != nullptr && !f->findChild<QLabel*>("Label1")->text().isEmpty()) {
            shown.push_back(f->findChild<QLabel*>("Label1")->text());
        }
    });
    probe.start(0);

    ASSERT_TRUE(WindowGone());
    EXPECT_FALSE(folder.Exists("KurofelMas.bin"));
    // The converted table holds RowIDs 1 to 3, in the order the old rows were written.
    EXPECT_EQ(ReadTableFile(DefineTableMas, folder / "KurofelMas.dat", {"RowID", "Flag"}),
              (std::vector<std::string>{"1|4", "2|4", "3|4"}));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "新刊マスターコンバート中...    1件");
    EXPECT_EQ(shown.back(), "RowID作成中...    4件");
}

TEST_F(TFormConvertTest, ClosesAlsoAfterAnErrorAndReportsIt) {
    WriteOldBooks(3);
    const std::string whole = folder.ReadFile("KurofelMas.bin");
    // Cutting the last five bytes makes the conversion throw, so this exercises the catch in
    // FormActivate and the close after it.
    folder.WriteFile("KurofelMas.bin", whole.substr(0, whole.size() - 5));
    ShowFormConvert(data, nullptr);
    ASSERT_TRUE(WindowGone());
    EXPECT_FALSE(folder.Exists("KurofelMas.bin"));
    // The damaged file is renamed with a suffix built from the fixed clock, not deleted.
    EXPECT_TRUE(folder.Exists("KurofelMas.bin.bad-20261214-000000"));
    EXPECT_FALSE(state.StatusText().empty());
}

TEST_F(TFormConvertTest, StartUpWaitEndsWhenTheWindowIsGone) {
    WriteOldBooks(2);
    // A window that never went would stop the wait only through this cancel.
    QTimer::singleShot(10000, [this] { state.cancelRequested = true; });
    // ConvertOldData shows the window and waits for it. The cancel timer has not fired yet, so a
    // clear cancel flag shows that the wait ended because the window went.
    ConvertOldData(data);
    EXPECT_EQ(FormConvert(), nullptr);
    EXPECT_FALSE(state.cancelRequested);
    EXPECT_FALSE(folder.Exists("KurofelMas.bin"));
}

} // namespace
} // namespace kurofel::test
