/*
 * Checks TAboutForm from outside, through child widgets found by object name: the labels filled
 * from a TVersionInfoRec, the two links that hand their address to the callback given to the form,
 * the application icon shown in the image, and the OK button ending a modal run. Forms built with
 * a record and a callback are compared against fixed texts. The default-constructed form is
 * compared against what GetVersionInfo reads from the running test binary, so that test holds
 * whatever values the binary carries.
 */
#include "common/ui/AboutForm.h"

#include "platform/ProgramDir.h"
#include "platform/cp932.h"
#include "tests/support/TempProgramFolder.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <vector>

namespace kurofel {
namespace {

// Gives a marker such as "<no LabelTitle>" instead of dereferencing null, so a renamed or missing
// label fails the comparison with a readable value rather than crashing the run.
QString LabelText(const TAboutForm& form, const char* name) {
    auto* label = form.findChild<QLabel*>(name);
    return label != nullptr ? label->text() : QString("<no %1>").arg(name);
}

TEST(AboutFormTest, ShowsTheGivenVersionInformation) {
    TVersionInfoRec info;
    info.ProductName = cp932::FromUtf8("クロフェル");
    info.FileVersion = "1.4.2";
    info.LegalCopyright = cp932::FromUtf8("ドーンクレスト");
    TAboutForm form(info, [](const QString&) {});

    EXPECT_EQ(form.objectName(), "TAboutForm");
    EXPECT_EQ(form.windowTitle(), "バージョン情報");
    EXPECT_EQ(form.size(), QSize(334, 204));
    // The stored colour 16776176 is hexadecimal FFFBF0 read as blue, green, red: a pale blue.
    EXPECT_EQ(form.palette().color(QPalette::Window).rgb(), QColor("#F0FBFF").rgb());
    EXPECT_EQ(LabelText(form, "LabelTitle"), "クロフェル");
    EXPECT_EQ(LabelText(form, "LabelVersion"), "バージョン 1.4.2");
    EXPECT_EQ(LabelText(form, "LabelCopyLeft"), "作者 ドーンクレスト");
    EXPECT_EQ(LabelText(form, "Label2"),
              "最新バージョンはこのホームページからダウンロードできます。");
    EXPECT_EQ(LabelText(form, "Label1"),
              "要望、感想、質問、バグなどは、こちらのBBSまでご連絡ください");
    auto* ok = form.findChild<QPushButton*>("BtnCancel");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "OK");
}

// The expected texts keep each prefix and its trailing space even when the field is empty, so the
// form joins prefix and field without checking for an empty value.
TEST(AboutFormTest, EmptyVersionInformationLeavesOnlyThePrefixes) {
    TAboutForm form(TVersionInfoRec{}, [](const QString&) {});

    EXPECT_EQ(LabelText(form, "LabelTitle"), "");
    EXPECT_EQ(LabelText(form, "LabelVersion"), "バージョン ");
    EXPECT_EQ(LabelText(form, "LabelCopyLeft"), "作者 ");
}

TEST(AboutFormTest, DefaultShowsTheRunningProgramsInformation) {
    TVersionInfoRec running;
    // Reads the version record of the test executable itself through /proc/self/exe; the default
    // form must show the same title and version.
    GetVersionInfo("/proc/self/exe", running);
    TAboutForm form;

    EXPECT_EQ(LabelText(form, "LabelTitle"),
              QString::fromStdString(cp932::ToUtf8(running.ProductName)));
    EXPECT_EQ(LabelText(form, "LabelVersion"),
              "バージョン " + QString::fromStdString(cp932::ToUtf8(running.FileVersion)));
}

TEST(AboutFormTest, LinksShowAndOpenThePagesAmongTheProgramFiles) {
    // Not in the program folder of KUROFEL_HOME.
    test::TempProgramFolder folder;
    // Addresses are compared as file URLs under ProgramFilesDir, fully encoded: the label shows
    // the decoded form from toDisplayString, while the callback must receive the encoded one (a
    // space in the folder name shows as a space but is passed as %20).
    const QString base = QUrl::fromLocalFile(QString::fromStdString(ProgramFilesDir().string()))
                             .toString(QUrl::FullyEncoded);
    std::vector<QString> opened;
    TAboutForm form(TVersionInfoRec{}, [&](const QString& address) { opened.push_back(address); });

    struct Link {
        const char* label;
        QString address;
    };
    for (const Link& link : {Link{"Label3", base + "/help/index.html"},
                             Link{"Label4", base + "/help/index.html#contact"}}) {
        auto* label = form.findChild<QLabel*>(link.label);
        ASSERT_NE(label, nullptr) << link.label;
        EXPECT_EQ(label->text(), QUrl(link.address).toDisplayString()) << link.label;
        EXPECT_EQ(label->toolTip(), "ホームページを開く");
        EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
        // Cleared before each click, so each label must hand over exactly one address, its own.
        opened.clear();
        QTest::mouseClick(label, Qt::LeftButton);
        EXPECT_EQ(opened, std::vector<QString>{link.address}) << link.label;
    }
}

TEST(AboutFormTest, ImageShowsTheProgramIconWhenThereIsOne) {
    // The application icon is set only while each form is built and is then restored, so the form
    // must take the icon when it is constructed; the second form, built with no icon, must leave
    // its image empty.
    const QIcon previous = QApplication::windowIcon();
    QPixmap red(16, 16);
    red.fill(Qt::red);
    QApplication::setWindowIcon(QIcon(red));
    TAboutForm withIcon(TVersionInfoRec{}, [](const QString&) {});
    QApplication::setWindowIcon(QIcon());
    TAboutForm withoutIcon(TVersionInfoRec{}, [](const QString&) {});
    QApplication::setWindowIcon(previous);

    auto* image = withIcon.findChild<QLabel*>("ImageMain");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), QSize(64, 64));
    const QPixmap shown = image->pixmap();
    ASSERT_FALSE(shown.isNull());
    // Only the centre pixel is checked, which is red whatever size the 16 by 16 icon is drawn at
    // in the 64 by 64 label.
    EXPECT_EQ(shown.toImage().pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));
    EXPECT_TRUE(withoutIcon.findChild<QLabel*>("ImageMain")->pixmap().isNull());
}

TEST(AboutFormTest, OkClosesTheBox) {
    QWidget parent;
    TAboutForm about(&parent);
    // A zero-delay timer fires only once exec has entered its loop, so the click lands on the
    // shown modal box; if OK leaves it open, done() ends the loop so the test fails instead of
    // hanging.
    QTimer::singleShot(0, [&] {
        if (auto* ok = about.findChild<QPushButton*>("BtnCancel")) {
            QTest::mouseClick(ok, Qt::LeftButton);
        }
        if (about.isVisible()) {
            ADD_FAILURE() << "OK did not close the box";
            about.done(QDialog::Accepted);
        }
    });
    // The OK button is the one named BtnCancel, and closing with it must give Rejected.
    EXPECT_EQ(about.exec(), QDialog::Rejected);
    EXPECT_FALSE(about.isVisible());
}

} // namespace
} // namespace kurofel
