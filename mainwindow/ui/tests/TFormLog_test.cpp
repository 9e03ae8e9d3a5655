/*
 * Tests the log viewer window. Each test writes a log in CP932 into a temporary program folder and
 * opens a viewer on it, passing a settings object, a registry file and an error callback that
 * collects messages. The test then checks the shown text, font, placement or error reporting, and
 * closes the window through its Close button. Open waits until the memo holds text or an error has
 * come in, because neither is there right after construction. Close flushes deferred deletions so
 * that a null QPointer proves the window freed itself.
 */
#include "mainwindow/ui/TFormLog.h"

#include "platform/cp932.h"
#include "settings/RegistryStore.h"
#include "settings/SetupConfig.h"
#include "tests/support/TempProgramFolder.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace kurofel {
namespace {

// CP932 of NEC row 13 ("①") and 81 60 ("～", U+FF5E in CP932) as well as plain kana and kanji.
constexpr char kLogText[] = "--- START ---\t2024-03-08 10:00:00\r\n"
                            "Version 1.0.0\r\n"
                            "Kurofel.log: 更新できませんでした①～ (C.ERROR)\r\n";
// Appended to the log in the second test. Its separators are tabs, and that test's check on the
// end of the text matches them exactly.
constexpr char kMoreText[] = "--- END ---\t2024-03-08\t10:01:00\r\n";

class TFormLogTest : public ::testing::Test {
protected:
    void WriteLog(const std::string& utf8) const {
        // The UTF-8 text is encoded to CP932 before writing, so the viewer's decoding is what gets
        // tested. The CRLF line ends are written as they stand.
        folder_.WriteFile("Kurofel.log", cp932::FromUtf8(utf8));
    }

    // Opens a viewer and waits for its first activation to have run.
    QPointer<TFormLog> Open() {
        QPointer<TFormLog> form =
            new TFormLog(folder_ / "Kurofel.log", setup_, RegistryStore(folder_ / "registry.ini"),
                         [this](const std::exception& error) {
                             // The message arrives in CP932, and converting it back to UTF-8 lets
                             // the tests search it for Japanese words.
                             errors_.push_back(cp932::ToUtf8(error.what()));
                         });
        form->show();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !Text(form).isEmpty() || !errors_.empty(); }, 5000));
        return form;
    }

    static QString Text(const QPointer<TFormLog>& form) {
        return form->findChild<QPlainTextEdit*>("Memo1")->toPlainText();
    }

    static void Close(QPointer<TFormLog>& form) {
        form->findChild<QPushButton*>("ButtonClose")->click();
        // Runs pending deferred deletions at once, so the QPointer turns null if clicking Close
        // scheduled the window's deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(form.isNull()) << "closing frees the window";
    }

    test::TempProgramFolder folder_;
    // Built from folder_, which therefore has to be declared before it.
    SetupConfig setup_{folder_.Path()};
    std::vector<std::string> errors_;
};

TEST_F(TFormLogTest, ShowsTheCp932LogAsUnicodeReadOnly) {
    WriteLog(kLogText);
    QPointer<TFormLog> form = Open();
    EXPECT_EQ(form->windowTitle(), "ログ表示");
    EXPECT_EQ(form->minimumSize(), QSize(190, 90));
    EXPECT_EQ(form->parentWidget(), nullptr) << "a window of its own";
    auto* memo = form->findChild<QPlainTextEdit*>("Memo1");
    EXPECT_TRUE(memo->isReadOnly());
    // The CRLF pairs come back as single newlines, and the CP932 tilde comes back as U+FF5E.
    EXPECT_EQ(Text(form),
              QString::fromUtf8("--- START ---\t2024-03-08 10:00:00\n"
                                "Version 1.0.0\n"
                                "Kurofel.log: 更新できませんでした①\uFF5E (C.ERROR)\n"));
    EXPECT_TRUE(errors_.empty());
    Close(form);
}

TEST_F(TFormLogTest, KeepsTheTextItLoadedUntilANewWindowIsOpened) {
    WriteLog(kLogText);
    QPointer<TFormLog> form = Open();
    const QString first = Text(form);
    // The file changes after the window has loaded it. Hiding and showing the window must not
    // reread it.
    WriteLog(std::string(kLogText) + kMoreText);

    form->hide();
    form->show();
    QTest::qWait(10);
    EXPECT_EQ(Text(form), first);
    Close(form);

    // A new window reads the file again, so its text now ends with the appended line.
    form = Open();
    EXPECT_TRUE(Text(form).endsWith("--- END ---\t2024-03-08\t10:01:00\n"))
        << Text(form).toStdString();
    Close(form);
}

TEST_F(TFormLogTest, OpensAtTheEndWhereTheNewestLinesAre) {
    std::string log;
    for (int line = 1; line <= 300; ++line) {
        log += "line " + std::to_string(line) + "\r\n";
    }
    WriteLog(log + "最後の行 (C.ERROR)\r\n");
    QPointer<TFormLog> form = Open();
    auto* memo = form->findChild<QPlainTextEdit*>("Memo1");
    // Block 300 is the 301st line, the one added after the 300 numbered lines.
    const QTextBlock last = memo->document()->findBlockByNumber(300);
    ASSERT_EQ(last.text(), "最後の行 (C.ERROR)");
    const auto shows = [&](const QTextBlock& block) {
        // A block counts as shown when its cursor rectangle lies inside the viewport. The check on
        // the first block then proves the view scrolled to the end, rather than merely being tall
        // enough.
        return memo->viewport()->rect().contains(memo->cursorRect(QTextCursor(block)));
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(last); }, 5000)) << "the last line shows";
    EXPECT_FALSE(shows(memo->document()->firstBlock()));
    Close(form);
}

TEST_F(TFormLogTest, TakesTheSettingsFontCappedAtTwelvePoints) {
    WriteLog(kLogText);
    setup_.SetText("FontSet_FontName", cp932::FromUtf8("IPAゴシック"));
    // Each pair holds the setting's size text and the expected point size. Sizes above 12, such as
    // 14 or 96, come out as 12.
    const std::pair<const char*, int> cases[] = {{"10", 10}, {"12", 12}, {"14", 12}, {"96", 12}};
    for (const auto& [size, points] : cases) {
        // The setting holds an index into kFontSizes, not the size itself. So the test stores the
        // index of "14" and expects the font to read back as 12.
        const auto index =
            std::find(kFontSizes.begin(), kFontSizes.end(), size) - kFontSizes.begin();
        setup_.SetInteger("FontSize_ItemIndex", static_cast<int>(index));
        QPointer<TFormLog> form = Open();
        EXPECT_EQ(form->font().family(), "IPAゴシック");
        EXPECT_EQ(form->font().pointSize(), points) << size;
        Close(form);
    }
}

TEST_F(TFormLogTest, AReopenedViewerComesBackWhereItWasClosed) {
    WriteLog(kLogText);
    QPointer<TFormLog> form = Open();
    const QRect moved(60, 70, 420, 300);
    form->setGeometry(moved);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->geometry() == moved; }, 5000));
    Close(form);
    // The saved position reads left,top,right,bottom: 60+420 gives 480 and 70+300 gives 370.
    EXPECT_EQ(RegistryStore(folder_ / "registry.ini").ReadString("TFormLog", "NormPos"),
              "60,70,480,370");

    form = Open();
    EXPECT_EQ(form->geometry(), moved);
    const QRect again(80, 50, 300, 200);
    form->setGeometry(again);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->geometry() == again; }, 5000));
    QTest::keyClick(form, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(form.isNull()) << "Escape closes as well";

    form = Open();
    EXPECT_EQ(form->geometry(), again);
    EXPECT_TRUE(errors_.empty());
    Close(form);
}

TEST_F(TFormLogTest, AnUnreadableLogIsReportedAndLeavesTheWindowOpenAndEmpty) {
    // No log is written here, so the file does not exist when the viewer tries to read it.
    QPointer<TFormLog> form = Open();
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("Kurofel.log"), std::string::npos) << errors_[0];
    EXPECT_NE(errors_[0].find("ログファイル"), std::string::npos) << errors_[0];
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(Text(form).isEmpty());
    Close(form);
}

} // namespace
} // namespace kurofel
