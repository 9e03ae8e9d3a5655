/*
 * Opens the main settings dialog over a SetupConfig loaded from a fresh program folder and drives
 * it with clicks, typed text and focus-out events. Each check looks at the widgets and also at the
 * SetupConfig, Kurofel.ini or PasswordStore, because most edits are written through at once and
 * close saves the rest. Message boxes, the colour and folder choosers and the shell opener are
 * replaced through the dialog's function members, so nothing waits for a user. Enabling rules,
 * cleaning and range checks of fields, help, colours, passwords, the first-start file and a
 * failing daily task are covered.
 */
#include "settings/ui/TSetup.h"

#include "common/RunProgram.h"
#include "platform/ProgramDir.h"
#include "platform/cp932.h"
#include "settings/PasswordStore.h"
#include "settings/PlugInList.h"
#include "settings/ProfileFile.h"
#include "settings/SetupConfig.h"
#include "settings/tests/FakeTaskTools.h"
#include "settings/ui/NumberEdit.h"
#include "settings/ui/tests/helpers/TypeText.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempProgramFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kurofel {
namespace {

using ::testing::ElementsAre;

// Sends focus-out straight to the field. That runs the field's cleaning and range check without
// moving real focus anywhere.
void LeaveField(QWidget* field) {
    QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &event);
}

// The settings of a first start in a fresh program folder, and the dialog over them.
class TSetupTest : public ::testing::Test {
protected:
    // Loading first gives the first-start values that every dialog here is built over.
    void SetUp() override { setup_.Load(); }

    TSetup& Open() {
        // A new dialog is made per test, so a test can change setup_ or the folder before opening
        // it. ShowMessage is set before show, so messages are collected instead of shown in a box.
        dialog_ = std::make_unique<TSetup>(setup_, plugIns_, passwords_, home_.Path());
        dialog_->ShowMessage = [this](const QString& text) { messages_ << text; };
        dialog_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
        return *dialog_;
    }
    template <typename T = QWidget> T* Find(const char* name) {
        T* widget = dialog_->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // A click toggles the box, so two clicks bring back the starting state.
    void Click(const char* name) { Find<QCheckBox>(name)->click(); }
    // The dialog with the proxy and POP3 fields open to typing.
    void OpenWithServerFields() {
        Open();
        // The order matters: UseProxy stays disabled until UseIEProxy is cleared, so clicking
        // UseProxy first would do nothing.
        Click("UseIEProxy");
        Click("UseProxy");
        Click("UsePOPBeforeSMTP");
    }

    // No proxy in the environment unless a test sets one.
    test::ScopedEnv httpProxy_{"http_proxy", nullptr};
    // Both spellings are cleared, so the opening state does not depend on the machine's
    // environment.
    test::ScopedEnv httpProxyUpper_{"HTTP_PROXY", nullptr};
    test::TempProgramFolder home_;
    SetupConfig setup_{home_.Path()};
    PlugInList plugIns_;
    // The password is kept in its own file in the folder, apart from Kurofel.ini.
    PasswordStore passwords_{nullptr, home_ / "pop3-password"};
    std::unique_ptr<TSetup> dialog_;
    QStringList messages_;
};

TEST_F(TSetupTest, PagesAndControlsCarryTheirNames) {
    Open();
    const auto* pages = Find<QTabWidget>("PageControl1");
    ASSERT_NE(pages, nullptr);
    QStringList captions;
    for (int i = 0; i < pages->count(); ++i) {
        captions << pages->tabText(i);
    }
    EXPECT_EQ(captions, (QStringList{"インターネット", "巡回サイト", "表示", "データベース", "通知",
                                     "その他"}));
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(dialog_->windowTitle(), "クロフェル設定");
    // Every stored key has the control it is named after.
    for (const StoredProperty& property : setup_.Properties()) {
        // A key is the control name plus a suffix after the last underscore, as UseProxy_Checked
        // gives UseProxy. rfind keeps names that have inner underscores whole.
        const std::string control = property.key.substr(0, property.key.rfind('_'));
        EXPECT_NE(dialog_->findChild<QWidget*>(QString::fromStdString(control)), nullptr)
            << control;
    }
    // isVisibleTo is judged against the dialog, so a control hidden inside the shown dialog fails
    // it.
    EXPECT_FALSE(Find<QCheckBox>("OpenHP")->isVisibleTo(dialog_.get()));
    EXPECT_EQ(Find<QLineEdit>("POP3Password")->echoMode(), QLineEdit::Password);
}

TEST_F(TSetupTest, TickingCheckBoxesFollowsTheEnablingTable) {
    Open();
    // Each step clicks one check box and lists only the controls it checks. Clicks add up, so
    // every row depends on all the rows before it.
    const struct Step {
        const char* click; // nullptr: the state after opening
        std::map<const char*, bool> enabled;
    } steps[] = {
        {nullptr,
         {{"UseProxy", false},
          {"ProxyServer", false},
          {"SmtpServer", true},
          {"MailFrom", true},
          {"POP3ServerAddress", false},
          {"POP3PasswordLabel", false},
          {"DataDeleteDays", true},
          {"MailTo", false},
          {"CheckAppoint", false},
          {"AlarmTime", false},
          {"CheckTask", false},
          {"vCalSaveTo", false},
          {"vCalSendMail", false},
          {"vCalMailTo", false},
          {"TaskCategories", true},
          {"DataDir", false}}},
        {"UseIEProxy", {{"UseProxy", true}, {"ProxyServer", false}, {"LabelProxyPort", false}}},
        {"UseProxy", {{"ProxyServer", true}, {"ProxyPort", true}, {"LabelProxyServer", true}}},
        {"UsePOPBeforeSMTP",
         {{"POP3ServerAddress", true},
          {"POP3UserID", true},
          {"POP3Password", true},
          {"POP3PasswordLabel", true},
          {"POP3PortLabel", true}}},
        {"UseMAPI",
         {{"SmtpServer", false},
          {"SMTPPort", false},
          {"LabelSMTPServer", false},
          {"UsePOPBeforeSMTP", false},
          {"POP3ServerAddress", false},
          {"POP3PasswordLabel", false},
          {"MailFrom", true},
          {"LabelYourAddress", true}}},
        {"SaveAppoint",
         {{"CheckAppoint", true}, {"isPrivate", true}, {"SetAlarm", true}, {"AlarmTime", true}}},
        {"SetAlarm", {{"AlarmTime", false}, {"CheckAppoint", true}}},
        {"SaveTask", {{"CheckTask", true}}},
        {"SaveICal",
         {{"vCalSaveTo", true},
          {"isPrivateVCal", true},
          {"ButtonVCal", true},
          {"vCalSendMail", false}}},
        {"SaveVCal", {{"vCalSendMail", true}, {"vCalMailTo", false}}},
        {"vCalSendMail", {{"vCalMailTo", true}}},
        {"DataDelete", {{"DataDeleteDays", false}}},
        {"SendMail", {{"MailTo", true}}},
    };
    for (const Step& step : steps) {
        if (step.click != nullptr) {
            Click(step.click);
        }
        for (const auto& [name, enabled] : step.enabled) {
            EXPECT_EQ(Find(name)->isEnabled(), enabled)
                << name << " after " << (step.click ? step.click : "opening");
        }
    }
    // The clicks went through to the settings at once.
    EXPECT_FALSE(setup_.Checked("UseIEProxy_Checked"));
    EXPECT_TRUE(setup_.Checked("UseMAPI_Checked"));
    EXPECT_FALSE(setup_.Checked("SetAlarm_Checked"));
    EXPECT_TRUE(setup_.Checked("vCalSendMail_Checked"));
}

TEST_F(TSetupTest, TheEnvironmentProxyIsMirroredWhileItsBoxIsTicked) {
    // The variable is set for this test only. Host and port are split out of the URL when the
    // dialog opens.
    test::ScopedEnv proxy("http_proxy", "http://cache.example:3128/");
    Open();
    EXPECT_TRUE(Find<QCheckBox>("UseProxy")->isChecked());
    EXPECT_EQ(Find<QLineEdit>("ProxyServer")->text(), "cache.example");
    EXPECT_EQ(Find<QLineEdit>("ProxyPort")->text(), "3128");
    // The server field mirrors the environment but stays disabled while UseIEProxy is ticked.
    EXPECT_FALSE(Find("ProxyServer")->isEnabled());
    EXPECT_EQ(setup_.Text("ProxyServer_Text"), "cache.example");

    // Clearing UseIEProxy hands the proxy fields to the user. It keeps the mirrored values and
    // leaves UseProxy ticked.
    Click("UseIEProxy");
    EXPECT_TRUE(Find("UseProxy")->isEnabled());
    EXPECT_TRUE(Find("ProxyServer")->isEnabled());
    EXPECT_EQ(Find<QLineEdit>("ProxyPort")->text(), "3128");
    EXPECT_TRUE(setup_.Checked("UseProxy_Checked"));
}

TEST_F(TSetupTest, LeavingAFieldCleansItsText) {
    OpenWithServerFields();
    // Full-width characters become ASCII and surrounding spaces are trimmed. Text with no digits
    // falls back to the field's default, so x in ProxyPort gives 80. Leading zeros stay, so ０３０
    // becomes 030.
    const struct {
        const char* field;
        QString typed;
        QString shown;
    } cases[] = {
        {"ProxyPort", "８０８０", "8080"},
        {"ProxyPort", "x", "80"},
        {"SMTPPort", " ２５８７ ", "2587"},
        {"SMTPPort", "abc", "25"},
        {"POP3ServerPort", "x", "110"},
        {"TimeOut", "abc", "60"},
        {"TimeOut", "０３０", "030"},
        {"ProxyServer", "  ｃａｃｈｅ．ｅｘａｍｐｌｅ ", "cache.example"},
        {"SmtpServer", "ｍａｉｌ.example ", "mail.example"},
    };
    for (const auto& c : cases) {
        auto* edit = Find<QLineEdit>(c.field);
        edit->clear();
        test::Type(edit, c.typed);
        LeaveField(edit);
        EXPECT_EQ(edit->text(), c.shown) << c.field << " " << c.typed.toStdString();
        // The cleaned text is what is stored, not the typed text.
        EXPECT_EQ(test::Utf8(setup_.Text(std::string(c.field) + "_Text")), c.shown.toStdString())
            << c.field;
    }

    auto* mailTo = Find<QPlainTextEdit>("MailTo");
    // Blank and space-only lines are dropped, both from the memo and from the stored MailTo list.
    mailTo->setPlainText("a@example.com\n\n   \nb@example.com\n ");
    LeaveField(mailTo);
    EXPECT_EQ(mailTo->toPlainText(), "a@example.com\nb@example.com");
    EXPECT_THAT(setup_.MailTo(), ElementsAre("a@example.com", "b@example.com"));
}

TEST_F(TSetupTest, TheSendmailPathIsTypedWhenTheMailProgramIsUsed) {
    Open();
    auto* edit = Find<QLineEdit>("SendmailPath");
    // The field is disabled until UseMAPI is ticked; the enabling table shows the same tick
    // disabling the SMTP server fields.
    EXPECT_FALSE(edit->isEnabled());
    Click("UseMAPI");
    EXPECT_TRUE(edit->isEnabled());
    test::Type(edit, "/opt/mail/sendmail");
    LeaveField(edit);
    EXPECT_EQ(setup_.Text("SendmailPath_Text"), "/opt/mail/sendmail");
}

TEST_F(TSetupTest, NumberFieldsShowSeparatorsAndStorePlainDigits) {
    // The file is written with CRLF line ends under the TSetup section, and reloading makes the
    // dialog open with 30000.
    home_.WriteFile("Kurofel.ini", "[TSetup]\r\nMailSize_Text=30000\r\n");
    setup_.Load();
    Open();
    auto* mailSize = Find<NumberEdit>("MailSize");
    EXPECT_EQ(mailSize->text(), "30,000");

    mailSize->clear();
    // ASCII digits are typed with no separators. The separators appear only once the field is
    // left.
    QTest::keyClicks(mailSize, "1234567");
    LeaveField(mailSize);
    EXPECT_EQ(mailSize->text(), "1,234,567");
    EXPECT_EQ(setup_.Text("MailSize_Text"), "1234567");
    dialog_->close();
    const ProfileFile ini(home_ / "Kurofel.ini");
    EXPECT_EQ(ini.ReadRawString("TSetup", "MailSize_Text", ""), "1234567");
}

TEST_F(TSetupTest, FullWidthDigitsFromTheInputMethodCountInEveryNumberField) {
    Open();
    // AlarmTime is enabled only once SaveAppoint is ticked, as the enabling table shows.
    Click("SaveAppoint");
    // A separator typed inside a number is dropped, so １，５ gives 15, and a full-width minus gives
    // -1.
    const struct {
        const char* field;
        QString typed;
        QString shown;
        std::string stored;
    } cases[] = {
        {"MailSize", "３０００", "3,000", "3000"}, {"DownLordDays", "１５", "15", "15"},
        {"DataDeleteDays", "６０", "60", "60"},    {"ShiftDays", "１４", "14", "14"},
        {"AlarmTime", "１，５", "15", "15"},       {"AlarmTime", "－１", "-1", "-1"},
    };
    for (const auto& c : cases) {
        auto* field = Find<NumberEdit>(c.field);
        field->clear();
        test::Type(field, c.typed);
        // Checked before the field is left: the keystrokes alone already update the setting.
        EXPECT_EQ(setup_.Text(std::string(c.field) + "_Text"), c.stored) << c.field;
        LeaveField(field);
        EXPECT_EQ(field->text(), c.shown) << c.field;
    }
    // None of these values is out of range, so no message was raised.
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(" / ").toStdString();
}

TEST_F(TSetupTest, ANumberItsUseCannotTakeIsRefusedWithTheNumbersItTakes) {
    OpenWithServerFields();
    const struct {
        const char* field;
        QString typed;
        QString message;
    } cases[] = {
        {"ShiftDays", "-3", "「発売日を遅くする日数」には 0 から 36,500 までの数を入れてください."},
        {"ShiftDays", "４００００",
         "「発売日を遅くする日数」には 0 から 36,500 までの数を入れてください."},
        {"TimeOut", "0",
         "「ダウンロードタイムアウト(秒)」には 1 から 86,400 までの数を入れてください."},
        {"TimeOut", "-5",
         "「ダウンロードタイムアウト(秒)」には 1 から 86,400 までの数を入れてください."},
        {"SMTPPort", "７００００",
         "「SMTPサーバーのポート」には 1 から 65,535 までの数を入れてください."},
        {"ProxyPort", "0",
         "「プロキシサーバーのポート」には 1 から 65,535 までの数を入れてください."},
        {"POP3ServerPort", "65536",
         "「POP3サーバーのポート」には 1 から 65,535 までの数を入れてください."},
        {"MailSize", "-1",
         "「メールを区切る文字数(Bytes)」には 0 から 10,000,000 までの数を入れてください."},
        {"MailSize", "99999999999999",
         "「メールを区切る文字数(Bytes)」には 0 から 10,000,000 までの数を入れてください."},
        {"DataDeleteDays", "-30",
         "「削除するまでの日数」には 0 から 36,500 までの数を入れてください."},
        {"DataDeleteDays", "99999999999999",
         "「削除するまでの日数」には 0 から 36,500 までの数を入れてください."},
        {"DownLordDays", "99999999999",
         "「起動時にダウンロードする間隔(日)」には 0 から 36,500 までの数を入れてください."},
    };
    // A refused number raises exactly one message naming the field's label and its range with
    // separators. Both the field and the stored value then go back to what they held before the
    // typing.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed.toStdString());
        const std::string key = std::string(c.field) + "_Text";
        auto* field = Find<QLineEdit>(c.field);
        const QString before = field->text();
        const std::string stored = setup_.Text(key);
        messages_.clear();
        field->clear();
        test::Type(field, c.typed);
        LeaveField(field);
        EXPECT_EQ(messages_, QStringList{c.message});
        EXPECT_EQ(field->text(), before);
        EXPECT_EQ(setup_.Text(key), stored);
    }

    // What was taken last comes back, and a number still being typed at the close is checked.
    auto* shiftDays = Find<NumberEdit>("ShiftDays");
    shiftDays->clear();
    test::Type(shiftDays, "7");
    LeaveField(shiftDays);
    // After 7 is taken, a minus typed at the start makes -7 while the field still holds focus.
    shiftDays->setCursorPosition(0);
    test::Type(shiftDays, "-");
    EXPECT_EQ(shiftDays->text(), "-7");
    messages_.clear();
    // Focus must be on the field, so the close sees a number still being edited. The close refuses
    // it once and the file keeps the last taken 7.
    shiftDays->setFocus();
    ASSERT_EQ(dialog_->focusWidget(), shiftDays);
    dialog_->close();
    EXPECT_EQ(messages_.size(), 1);
    const ProfileFile ini(home_ / "Kurofel.ini");
    EXPECT_EQ(ini.ReadRawString("TSetup", "ShiftDays_Text", ""), "7");
}

// Every number field whose use limits it, with the numbers it takes: each end is taken, a
// number beyond either end is refused with a message naming the range.
TEST_F(TSetupTest, EveryLimitedNumberFieldTakesItsRangeAndNoOtherNumber) {
    OpenWithServerFields();
    const struct {
        const char* field;
        long long min;
        long long max;
        QString message;
    } ranges[] = {
        {"TimeOut", 1, 86400,
         "「ダウンロードタイムアウト(秒)」には 1 から 86,400 までの数を入れてください."},
        {"ProxyPort", 1, 65535,
         "「プロキシサーバーのポート」には 1 から 65,535 までの数を入れてください."},
        {"SMTPPort", 1, 65535,
         "「SMTPサーバーのポート」には 1 から 65,535 までの数を入れてください."},
        {"POP3ServerPort", 1, 65535,
         "「POP3サーバーのポート」には 1 から 65,535 までの数を入れてください."},
        {"MailSize", 0, 10000000,
         "「メールを区切る文字数(Bytes)」には 0 から 10,000,000 までの数を入れてください."},
        {"DownLordDays", 0, 36500,
         "「起動時にダウンロードする間隔(日)」には 0 から 36,500 までの数を入れてください."},
        {"DataDeleteDays", 0, 36500,
         "「削除するまでの日数」には 0 から 36,500 までの数を入れてください."},
        {"ShiftDays", 0, 36500,
         "「発売日を遅くする日数」には 0 から 36,500 までの数を入れてください."},
    };
    // The table must name exactly the fields that SetupNumberSettings limits, so a limit added
    // there without a row here fails.
    std::set<std::string> listed;
    for (const auto& range : ranges) {
        listed.insert(std::string(range.field) + "_Text");
    }
    std::set<std::string> limited;
    for (const NumberSetting& setting : SetupNumberSettings()) {
        limited.emplace(setting.key);
    }
    EXPECT_EQ(listed, limited) << "every limited number field is in the table above";

    // Types one number, leaves the field and returns the stored text. Messages are cleared first,
    // so each try is judged on its own.
    const auto type = [this](const char* name, long long number) {
        auto* field = Find<QLineEdit>(name);
        messages_.clear();
        field->clear();
        test::Type(field, QString::number(number));
        LeaveField(field);
        return setup_.Text(std::string(name) + "_Text");
    };
    for (const auto& range : ranges) {
        SCOPED_TRACE(range.field);
        const long long top = range.max;
        for (const long long taken : {range.min, top}) {
            EXPECT_EQ(type(range.field, taken), std::to_string(taken));
            EXPECT_TRUE(messages_.isEmpty()) << messages_.join(" / ").toStdString();
        }
        // A refused number leaves the previous value. The max is typed last above, so both
        // refusals leave the max: for TimeOut, 0 and 86401 each leave 86400.
        for (const long long refused : {range.min - 1, top + 1}) {
            EXPECT_EQ(type(range.field, refused), std::to_string(top)) << refused;
            EXPECT_EQ(messages_, QStringList{range.message}) << refused;
        }
    }
}
TEST_F(TSetupTest, TheHelpButtonOpensTheSettingsPageAmongTheProgramFiles) {
    Open();
    std::vector<std::string> opened;
    // The opener records the target instead of launching it. It is reset to empty afterwards, so
    // later tests get the default again.
    SetShellOpener([&](const std::string& target) {
        opened.push_back(target);
        return std::vector<std::string>{"true"};
    });
    Find<QPushButton>("ButtonHelp")->click();
    SetShellOpener({});
    EXPECT_EQ(opened,
              (std::vector<std::string>{(ProgramFilesDir() / "help" / "setup.html").string()}));
}

TEST_F(TSetupTest, ARowColourComesFromTheChooserAsItsCaption) {
    Open();
    std::vector<int> asked;
    std::optional<int> answer = 0x0A0B0C;
    // Replaces the chooser: it records the colour it was opened with and returns answer.
    dialog_->ChooseColor = [&](int initial) {
        asked.push_back(initial);
        return answer;
    };
    auto* eveColor = Find<QPushButton>("EveColor");
    eveColor->click();
    EXPECT_THAT(asked, ElementsAre(0xFFFFFF));
    // The caption keeps the value's hex digits in stored order, while the button colour reads the
    // low byte as red, so 0x0A0B0C shows as red 0x0C and blue 0x0A.
    EXPECT_EQ(eveColor->text(), "$0A0B0C");
    EXPECT_EQ(setup_.Text("EveColor_Caption"), "$0A0B0C");
    EXPECT_EQ(eveColor->palette().color(QPalette::Button), QColor(0x0C, 0x0B, 0x0A));

    // An empty answer, as a cancelled chooser gives, leaves the caption and the setting unchanged.
    answer.reset();
    eveColor->click();
    EXPECT_EQ(eveColor->text(), "$0A0B0C");

    // The panels write in the colour of unreleased books.
    auto* color2 = Find<QComboBox>("Color2");
    // The combo items carry colour values as item data. 0x0000FF shows as red on OddColor, the
    // same low-byte-first order as above.
    color2->setCurrentIndex(color2->findData(0x0000FF));
    EXPECT_EQ(setup_.Integer("Color2_ColorValue"), 0x0000FF);
    EXPECT_EQ(Find<QPushButton>("OddColor")->palette().color(QPalette::ButtonText),
              QColor(0xFF, 0, 0));
}

TEST_F(TSetupTest, MailWithoutAServerAsksForOne) {
    Open();
    Click("SendMail");
    // With SendMail ticked, turning UseMAPI on asks nothing. Turning it off with an empty
    // SmtpServer asks for a server.
    Click("UseMAPI");
    EXPECT_TRUE(messages_.isEmpty());
    Click("UseMAPI");
    EXPECT_EQ(messages_, QStringList{"メールアドレスとSMTPサーバー/ポートを設定してください."});

    QTest::keyClicks(Find<QLineEdit>("SmtpServer"), "mail.example");
    // Once a server is typed, another on-and-off cycle adds no message, so the count stays at 1.
    Click("UseMAPI");
    Click("UseMAPI");
    EXPECT_EQ(messages_.size(), 1);
}

TEST_F(TSetupTest, ThePasswordGoesToTheStoreAndComesBack) {
    Open();
    Click("UsePOPBeforeSMTP");
    QTest::keyClicks(Find<QLineEdit>("POP3Password"), "s3cret");
    Click("SendMail");
    dialog_->close();

    // The file holds only a marker that a password is stored. The password itself went to
    // passwords_.
    const std::string ini = home_.ReadFile("Kurofel.ini");
    EXPECT_NE(ini.find("POP3Password_Hint=stored\r\n"), std::string::npos);
    EXPECT_EQ(ini.find("s3cret"), std::string::npos);
    EXPECT_EQ(passwords_.Load(), "s3cret");

    SetupConfig reread(home_.Path());
    reread.Load();
    // A dialog built from a reread config fetches the password back from the store into the field.
    TSetup again(reread, plugIns_, passwords_, home_.Path());
    again.show();
    auto* field = again.findChild<QLineEdit*>("POP3Password");
    EXPECT_EQ(field->text(), "s3cret");
    EXPECT_TRUE(field->toolTip().isEmpty());
}

// Kurofel.ini as a first start leaves it, with the program folder's name taken out.
std::string FirstStartFile(const test::TempProgramFolder& home) {
    std::string bytes = home.ReadFile("Kurofel.ini");
    const std::string folder = home.Path().string();
    // Every occurrence of the temporary folder's path becomes <home>. Searching again from the
    // start after each replace catches repeats, so files made in two different folders compare
    // equal.
    for (std::size_t at = bytes.find(folder); at != std::string::npos; at = bytes.find(folder)) {
        bytes.replace(at, folder.size(), "<home>");
    }
    return bytes;
}

TEST_F(TSetupTest, TheStoreFolderFieldsWriteTheirKeys) {
    Open();
    // The chooser always answers the same folder, whichever field asks.
    dialog_->ChooseFolder = [](const QString&) { return std::optional<QString>("/data/予定"); };
    // Both are disabled until their Save boxes are ticked.
    EXPECT_FALSE(Find("ButtonCalendarDir")->isEnabled());
    EXPECT_FALSE(Find("TaskDir")->isEnabled());
    Click("SaveAppoint");
    Click("SaveTask");
    Find<QToolButton>("ButtonCalendarDir")->click();
    // The setting holds CP932 bytes, while the field shows the Unicode text.
    EXPECT_EQ(setup_.Text("CalendarDir_Text"), cp932::FromUtf8("/data/予定"));
    EXPECT_EQ(Find<QLineEdit>("CalendarDir")->text(), "/data/予定");
    QTest::keyClicks(Find<QLineEdit>("TaskDir"), "/tasks");
    // ASCII typing is stored as typed; its bytes are the same in CP932.
    EXPECT_EQ(setup_.Text("TaskDir_Text"), "/tasks");
    // The chooser's answer replaces the typed folder.
    Find<QToolButton>("ButtonTaskDir")->click();
    EXPECT_EQ(setup_.Text("TaskDir_Text"), cp932::FromUtf8("/data/予定"));
}

TEST_F(TSetupTest, ClosingAtTheFirstStartWritesTheStorageFile) {
    test::RecordingUi ui;
    plugIns_.LoadPlugInList(home_ / "Kurofel.ini", true, ui);
    Open();
    dialog_->close();

    // A second folder gets its first-start file from Load and Save alone, with no dialog. Once
    // paths are masked, the two files must match byte for byte.
    test::TempProgramFolder bare;
    SetupConfig bareSetup(bare.Path());
    PlugInList bareList;
    bareSetup.Load();
    bareList.LoadPlugInList(bare / "Kurofel.ini", true, ui);
    bareSetup.Save();
    EXPECT_EQ(FirstStartFile(home_), FirstStartFile(bare));
}

// The modal window shown next (the task's properties), handed to `act`.
void WhenModalShown(std::function<void(QWidget*)> act) {
    // A zero-delay timer runs once the event loop turns, which a modal window's own loop does.
    // activeModalWidget is null when no modal window is up by then.
    QTimer::singleShot(0, [act] { act(QApplication::activeModalWidget()); });
}

TEST_F(TSetupTest, ADailyTaskThatCannotBeSetUpIsShownInAMessageAndTheDialogStaysOpen) {
    // The scheduler's tools are stand-ins whose "enable" fails; the real schedule is never
    // touched.
    const test::FakeTaskTools tools(home_ / "tools");
    tools.FailSystemctl("enable");
    Open();
    int shown = 0;
    // A modal window would mean the properties dialog opened; it is closed so the test cannot hang
    // on it.
    WhenModalShown([&shown](QWidget* modal) {
        if (modal != nullptr) {
            ++shown;
            modal->close();
        }
    });
    Find<QPushButton>("ButtonTask")->click();
    // The watch ends here when no window came up to end it.
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, 0) << "a task that could not be made has no properties to review";
    ASSERT_EQ(messages_.size(), 1);
    // The message gives the step that failed, the command, its exit code and systemctl's own
    // reason.
    EXPECT_TRUE(messages_[0].startsWith("毎日の自動実行を設定できませんでした. "))
        << messages_[0].toStdString();
    EXPECT_TRUE(messages_[0].contains("もう一度設定してください"));
    EXPECT_TRUE(messages_[0].contains("自動実行のタイマーを有効にできませんでした"));
    EXPECT_TRUE(
        messages_[0].contains("(systemctl --user enable --now kurofel-本の発売情報の更新.timer"))
        << "the command";
    EXPECT_TRUE(messages_[0].contains(
        ": 終了コード 1: Failed to connect to bus: No such file or directory)"))
        << "how it ended, and systemctl's reason";
    EXPECT_TRUE(dialog_->isVisible()) << "the settings dialog stays open";

    // The next time the task's properties show it as it is: made, but not switched on.
    std::optional<bool> enabled;
    // The second click opens the properties of the task the first click made. Cancel closes them
    // without changing it.
    WhenModalShown([&enabled](QWidget* modal) {
        ASSERT_NE(modal, nullptr);
        enabled = modal->findChild<QCheckBox*>("CheckEnabled")->isChecked();
        auto* buttons = modal->findChild<QDialogButtonBox*>("Buttons");
        QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    messages_.clear();
    Find<QPushButton>("ButtonTask")->click();
    // The timer exists but enabling it failed, so the properties show it switched off.
    EXPECT_EQ(enabled, std::optional(false));
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(" / ").toStdString();
}

} // namespace
} // namespace kurofel
