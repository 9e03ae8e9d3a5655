/*
 * Builds the settings dialog, six tab pages of controls each named after a setting. The factory
 * methods connect every user change to SetupConfig under the object name plus a suffix such as
 * "_Checked", "_Text", "_Lines" or "_ColorValue". LoadControls goes the other way, splitting each
 * stored key at its last underscore to find its control, while loading_ keeps the signals it
 * raises from writing back. UpdateControls derives the enabled states from the check boxes and
 * refreshes font, proxy, panel colours and data folder. Fields that are left reach FieldExit
 * through eventFilter. done saves settings, plug-in list and POP3 password.
 */
#include "settings/ui/TSetup.h"

#include "common/HelpPages.h"
#include "common/ProxySettings.h"
#include "common/RunProgram.h"
#include "common/TrimBlanks.h"
#include "common/ui/FolderDialog.h"
#include "platform/ProgramDir.h"
#include "platform/cp932.h"
#include "settings/DailyTask.h"
#include "settings/IntegerText.h"
#include "settings/PasswordStore.h"
#include "settings/PlugInList.h"
#include "settings/ProfileFile.h"
#include "settings/SetupConfig.h"
#include "settings/ui/MemoText.h"
#include "settings/ui/NumberEdit.h"
#include "settings/ui/PlugInListWidget.h"
#include "settings/ui/TSetupMacro.h"
#include "settings/ui/TaskPropertiesDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <exception>

namespace kurofel {

namespace {

// BBGGRR, as the settings keep colours.
QColor ToQColor(int bbggrr) {
    // Unpacks the low byte as red and the third byte as blue, e.g. 0x0000FF becomes pure red.
    return QColor(bbggrr & 0xFF, (bbggrr >> 8) & 0xFF, (bbggrr >> 16) & 0xFF);
}

int ToBbggrr(const QColor& color) {
    // Inverse of ToQColor: QColor(255, 0, 0) gives 0x0000FF.
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

// The colours the colour boxes offer, with the names they show.
struct NamedColor {
    int value;
    const char* name;
};
// These values are stored as item data in every colour box, and LoadControls looks a stored colour
// up among them with findData.
constexpr std::array<NamedColor, 16> kColorChoices = {{
    {0x000000, "黒"},
    {0x000080, "栗色"},
    {0x008000, "緑"},
    {0x008080, "オリーブ"},
    {0x800000, "紺"},
    {0x800080, "紫"},
    {0x808000, "青緑"},
    {0x808080, "灰色"},
    {0xC0C0C0, "銀"},
    {0x0000FF, "赤"},
    {0x00FF00, "ライム"},
    {0x00FFFF, "黄"},
    {0xFF0000, "青"},
    {0xFF00FF, "赤紫"},
    {0xFFFF00, "水色"},
    {0xFFFFFF, "白"},
}};

// A 16×12 pixmap filled with the colour serves as the item's icon.
QIcon Swatch(int bbggrr) {
    QPixmap pixmap(16, 12);
    pixmap.fill(ToQColor(bbggrr));
    return QIcon(pixmap);
}

// The controls whose click refreshes the dependent controls at once, and those whose click
// does so only after the one-time set-up.
constexpr std::array kRefreshingChecks = {"UseIEProxy", "UseProxy", "SaveAppoint", "SaveVCal",
                                          "SaveICal",   "SetAlarm", "SaveTask",    "DataDelete"};
// CheckClicked checks these names together with activated_, so before the first activation their
// clicks refresh nothing.
constexpr std::array kRefreshingChecksAfterSetUp = {
    "SendMail", "AutoInfomation", "CheckEdited", "DLLBunko", "DLLComic",
    "DLLBooks", "DLLCD",          "DLLDVD",      "DLLGame",  "vCalSendMail"};

// The setting of `field` when it is a limited number field, else nullptr.
const NumberSetting* LimitedNumber(const QWidget* field) {
    // Matches the object name plus "_Text" against the number setting keys, e.g. "MailSize"
    // against "MailSize_Text".
    const std::string key = field->objectName().toStdString() + "_Text";
    for (const NumberSetting& setting : SetupNumberSettings()) {
        if (setting.key == key) {
            return &setting;
        }
    }
    return nullptr;
}

// The message of a typed number outside the field's rule, naming the values it takes.
QString OutOfRangeText(const NumberSetting& setting) {
    const NumberRule& rule = setting.rule;
    // The caption is CP932 and is converted; the bounds are shown with separators, as a number
    // field shows them.
    return QString("「%1」には %2 から %3 までの数を入れてください.")
        .arg(QString::fromStdString(cp932::ToUtf8(setting.caption)), WithSeparators(rule.min),
             WithSeparators(rule.max));
}

template <std::size_t N>
bool Contains(const std::array<const char*, N>& names, const QString& name) {
    // Compares the Qt name with each Latin-1 name without building QStrings.
    return std::any_of(names.begin(), names.end(),
                       [&](const char* candidate) { return name == QLatin1String(candidate); });
}

// Only labels given a name can be found later by name, as Enable does for the proxy, SMTP and POP3
// labels.
QLabel* Label(const QString& caption, const char* name = nullptr) {
    auto* label = new QLabel(caption);
    if (name != nullptr) {
        label->setObjectName(name);
    }
    return label;
}

QHBoxLayout* Row(std::initializer_list<QWidget*> widgets) {
    auto* row = new QHBoxLayout;
    for (QWidget* widget : widgets) {
        row->addWidget(widget);
    }
    // The trailing stretch keeps the row's widgets packed to the left.
    row->addStretch();
    return row;
}

} // namespace

TSetup::TSetup(SetupConfig& setup, PlugInList& plugIns, PasswordStore& passwords,
               std::filesystem::path programDir, QWidget* parent)
    : QDialog(parent), setup_(setup), plugIns_(plugIns), passwords_(passwords),
      programDir_(std::move(programDir)) {
    setObjectName("Setup");
    setWindowTitle("クロフェル設定");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    // Each of these hooks is a member the dialog calls through, and each is given a dialog-backed
    // default here.
    ChooseColor = [this](int initial) -> std::optional<int> {
        const QColor color = QColorDialog::getColor(ToQColor(initial), this);
        // A cancelled colour dialog returns an invalid colour, which becomes nullopt.
        if (!color.isValid()) {
            return std::nullopt;
        }
        return ToBbggrr(color);
    };
    ChooseFolder = [this](const QString& start) -> std::optional<QString> {
        TFolderDialog dialog(this);
        dialog.SetTitle("Browse for Folder");
        dialog.SetDirectory(start);
        if (!dialog.Execute()) {
            return std::nullopt;
        }
        return dialog.Directory();
    };
    EditTask = [this] {
        // The task set-up returns a CP932 failure text, or nothing on success; the text is shown
        // converted.
        const std::optional<std::string> failure =
            SetUpUpdateTask(TaskPropertiesDialog::Editor(this),
                            QCoreApplication::applicationFilePath().toStdString());
        if (failure && ShowMessage) {
            ShowMessage(FromCp932(*failure));
        }
    };
    ShowMessage = [this](const QString& text) {
        QMessageBox::information(this, windowTitle(), text);
    };

    pages_ = new QTabWidget;
    pages_->setObjectName("PageControl1");
    // The order here fixes the tab order and the names TabSheet1 to TabSheet6.
    const std::array<std::pair<QWidget*, const char*>, 6> pages = {{
        {CreateInternetPage(), "インターネット"},
        {CreatePlugInPage(), "巡回サイト"},
        {CreateDisplayPage(), "表示"},
        {CreateDataPage(), "データベース"},
        {CreateNoticePage(), "通知"},
        {CreateOtherPage(), "その他"},
    }};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        pages[i].first->setObjectName(QString("TabSheet%1").arg(i + 1));
        pages_->addTab(pages[i].first, pages[i].second);
    }

    auto* buttonClose = new QPushButton("閉じる");
    buttonClose->setObjectName("ButtonClose");
    buttonClose->setDefault(true);
    connect(buttonClose, &QPushButton::clicked, this, [this] { close(); });
    auto* buttonHelp = new QPushButton("ヘルプ(&H)");
    buttonHelp->setObjectName("ButtonHelp");
    connect(buttonHelp, &QPushButton::clicked, this, [this] { ButtonHelpClick(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(buttonClose);
    buttons->addWidget(buttonHelp);
    layout->addLayout(buttons);
    // The dialog takes the size of its contents and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Runs after every page exists, because Control finds widgets by name. For each number setting
    // it strips "_Text" from the key, e.g. "AlarmTime_Text" gives "AlarmTime", and filters that
    // field's focus-out.
    for (const NumberSetting& setting : SetupNumberSettings()) {
        const std::string_view key = setting.key;
        const std::string name(key.substr(0, key.size() - std::string_view("_Text").size()));
        Control<QWidget>(name.c_str())->installEventFilter(this);
    }
    // Loading happens only once every named control has been created.
    LoadControls();
}

TSetup::~TSetup() = default;

template <typename T> T* TSetup::Control(const char* name) const {
    // findChild searches the whole widget tree and returns nullptr for an unknown name; the
    // callers use the result directly, so each name passed must match a created control.
    return findChild<T*>(QLatin1String(name));
}

QCheckBox* TSetup::Check(const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption);
    box->setObjectName(name);
    const std::string key = std::string(name) + "_Checked";
    // toggled also fires on setChecked, hence the loading_ guard; clicked fires only on user
    // clicks, so loading never reaches CheckClicked.
    connect(box, &QCheckBox::toggled, this, [this, key](bool on) {
        if (!loading_) {
            setup_.SetChecked(key, on);
        }
    });
    connect(box, &QCheckBox::clicked, this, [this, box] { CheckClicked(box->objectName()); });
    return box;
}

QLineEdit* TSetup::Edit(const char* name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    const std::string key = std::string(name) + "_Text";
    // textEdited is raised only by typing, not by setText, so loading and SetTextControl do not
    // write back through here.
    connect(edit, &QLineEdit::textEdited, this,
            [this, key](const QString& text) { setup_.SetText(key, TypedCp932(text)); });
    return edit;
}

NumberEdit* TSetup::Number(const char* name) {
    auto* edit = new NumberEdit;
    edit->setObjectName(name);
    const std::string key = std::string(name) + "_Text";
    connect(edit, &QLineEdit::textEdited, this,
            [this, key, edit] { setup_.SetText(key, edit->PlainText().toStdString()); });
    return edit;
}

QPlainTextEdit* TSetup::Memo(const char* name) {
    auto* memo = new QPlainTextEdit;
    memo->setObjectName(name);
    memo->setToolTip("1行に1つのアドレスを書いてください.");
    // Sized to show three lines of the current font plus 12 pixels.
    memo->setFixedHeight(memo->fontMetrics().lineSpacing() * 3 + 12);
    // Focus-out reaches FieldExit, which drops blank lines.
    memo->installEventFilter(this);
    const std::string key = std::string(name) + "_Lines";
    // textChanged also fires on setPlainText, so loading is excluded here.
    connect(memo, &QPlainTextEdit::textChanged, this, [this, key, memo] {
        if (!loading_) {
            setup_.SetLines(key, MemoLines(*memo));
        }
    });
    return memo;
}

QComboBox* TSetup::ColorBox(const char* name) {
    auto* box = new QComboBox;
    box->setObjectName(name);
    for (const NamedColor& color : kColorChoices) {
        box->addItem(Swatch(color.value), color.name, color.value);
    }
    const std::string key = std::string(name) + "_ColorValue";
    // Only these three colour boxes refresh the dialog on change; ShowPanelColors takes colour 2
    // as the panels' text colour.
    const bool refreshes = QLatin1String(name) == QLatin1String("Color2") ||
                           QLatin1String(name) == QLatin1String("Color3") ||
                           QLatin1String(name) == QLatin1String("Color4");
    connect(box, &QComboBox::currentIndexChanged, this, [this, key, box, refreshes](int index) {
        // Index -1 means the box was emptied, and there is no colour to store.
        if (loading_ || index < 0) {
            return;
        }
        setup_.SetInteger(key, box->itemData(index).toInt());
        if (refreshes) {
            UpdateControls();
        }
    });
    return box;
}

QPushButton* TSetup::ColorPanel(const char* name) {
    auto* panel = new QPushButton;
    panel->setObjectName(name);
    panel->setFlat(true);
    // Auto-fill makes the palette colours set by ShowPanelColors visible on the flat button.
    panel->setAutoFillBackground(true);
    panel->setMinimumWidth(80);
    connect(panel, &QPushButton::clicked, this, [this, panel] { ColorPanelClick(panel); });
    return panel;
}

QWidget* TSetup::CreateInternetPage() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    int row = 0;
    // The proxy comes from the environment the downloads read, not from a browser.
    grid->addWidget(Check("UseIEProxy", "環境変数 http_proxy のプロキシ設定を使う"), row++, 0, 1,
                    4);
    grid->addWidget(Check("UseProxy", "プロキシサーバーを使う"), row++, 0, 1, 4);
    grid->addWidget(Label("アドレス", "LabelProxyServer"), row, 0);
    grid->addWidget(Edit("ProxyServer"), row, 1);
    grid->addWidget(Label("ポート", "LabelProxyPort"), row, 2);
    grid->addWidget(Edit("ProxyPort"), row++, 3);
    grid->addLayout(Row({Label("ダウンロードタイムアウト"), Edit("TimeOut"), Label("秒")}), row++,
                    0, 1, 4);
    grid->addWidget(Check("UseMAPI", "メール送信にメールプログラム(sendmail)を使う"), row++, 0, 1,
                    4);
    grid->addWidget(Label("sendmailの場所", "LabelSendmailPath"), row, 0);
    QLineEdit* sendmail = Edit("SendmailPath");
    sendmail->setPlaceholderText("/usr/sbin/sendmail");
    // These fields take ASCII text, so input methods are turned off for them.
    sendmail->setAttribute(Qt::WA_InputMethodEnabled, false);
    grid->addWidget(sendmail, row++, 1, 1, 3);
    grid->addWidget(Label("SMTPサーバー", "LabelSMTPServer"), row, 0);
    grid->addWidget(Edit("SmtpServer"), row, 1);
    grid->addWidget(Label("ポート", "LabelSMTPPort"), row, 2);
    grid->addWidget(Edit("SMTPPort"), row++, 3);
    grid->addWidget(Label("あなたのメール", "LabelYourAddress"), row, 0);
    grid->addWidget(Edit("MailFrom"), row++, 1, 1, 3);
    grid->addLayout(
        Row({Number("MailSize"), Label("文字(Bytes)ごとにメールを区切る(0は区切らない)")}), row++,
        0, 1, 4);
    grid->addWidget(Check("UsePOPBeforeSMTP", "POP before SMTPで送信する。"), row++, 0, 1, 4);
    grid->addWidget(Label("POP3サーバー", "POP3ServerLabel"), row, 0);
    grid->addWidget(Edit("POP3ServerAddress"), row, 1);
    grid->addWidget(Label("ポート", "POP3PortLabel"), row, 2);
    grid->addWidget(Edit("POP3ServerPort"), row++, 3);
    grid->addWidget(Label("ユーザーID", "POP3UserIDLabel"), row, 0);
    grid->addWidget(Edit("POP3UserID"), row, 1);
    grid->addWidget(Label("パスワード", "POP3PasswordLabel"), row, 2);
    // Never bound to a key: the password goes to the password store when the dialog closes.
    password_ = new QLineEdit;
    password_->setObjectName("POP3Password");
    password_->setEchoMode(QLineEdit::Password);
    grid->addWidget(password_, row++, 3);
    for (const char* name : {"POP3ServerAddress", "POP3ServerPort", "POP3UserID"}) {
        Control<QWidget>(name)->setAttribute(Qt::WA_InputMethodEnabled, false);
    }
    password_->setAttribute(Qt::WA_InputMethodEnabled, false);
    grid->addWidget(Check("QonConnect", "接続するときに確認する(自動実行では確認しない)"), row++, 0,
                    1, 4);
    QCheckBox* openHp = Check("OpenHP", "明細といっしょにホームページを開く");
    // Hidden, but still loaded and saved through its "_Checked" key.
    openHp->setVisible(false);
    grid->addWidget(openHp, row++, 0, 1, 4);
    grid->addLayout(Row({Number("DownLordDays"),
                         Label("日ごとに起動時にダウンロードする(自動実行のときは無視されます)")}),
                    row++, 0, 1, 4);
    grid->setRowStretch(row, 1);

    Control<QWidget>("SmtpServer")->setToolTip("sendmailを使わないときに設定します.");
    Control<QWidget>("MailFrom")->setToolTip("あなたのメールアドレスを入力してください.");
    for (const char* name : {"ProxyServer", "SmtpServer"}) {
        // When these two fields lose focus they go through FieldExit, which stores them half-width
        // and trimmed.
        Control<QWidget>(name)->installEventFilter(this);
    }
    return page;
}

QWidget* TSetup::CreatePlugInPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    // Created without a parent; adding it to the layout places it under the page.
    plugInWidget_ = new PlugInListWidget(plugIns_);
    layout->addWidget(plugInWidget_);
    auto* grid = new QGridLayout;
    const std::array<std::pair<const char*, const char*>, 6> kinds = {{
        {"DLLBunko", "文庫をダウンロード"},
        {"DLLComic", "コミックをダウンロード"},
        {"DLLBooks", "その他の本をダウンロード"},
        {"DLLCD", "CDをダウンロード"},
        {"DLLDVD", "DVDをダウンロード"},
        {"DLLGame", "ゲームをダウンロード"},
    }};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // Two per row: index i goes to row i / 2, column i % 2, so DLLCD (i = 3) lands in row 1,
        // column 1.
        grid->addWidget(Check(kinds[i].first, kinds[i].second), static_cast<int>(i / 2),
                        static_cast<int>(i % 2));
    }
    layout->addLayout(grid);
    layout->addWidget(Check("CheckEdited", "前回の巡回から更新されていなかったら取り込まない"));
    auto* buttonTask = new QPushButton("タスクを使って自動実行を設定する");
    buttonTask->setObjectName("ButtonTask");
    // The button does nothing when EditTask has been cleared.
    connect(buttonTask, &QPushButton::clicked, this, [this] {
        if (EditTask) {
            EditTask();
        }
    });
    layout->addLayout(Row({buttonTask}));
    return page;
}

QWidget* TSetup::CreateDisplayPage() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    auto* fontSet = new QFontComboBox;
    fontSet->setObjectName("FontSet");
    connect(fontSet, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
        if (!loading_) {
            setup_.SetText("FontSet_FontName", TypedCp932(font.family()));
        }
    });
    auto* fontSize = new QComboBox;
    fontSize->setObjectName("FontSize");
    for (const std::string_view size : kFontSizes) {
        fontSize->addItem(QString::fromLatin1(size.data(), static_cast<int>(size.size())));
    }
    // What the box shows while no size is chosen; the readers then take 9 points.
    fontSize->setPlaceholderText("9");
    connect(fontSize, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!loading_) {
            // Stores the position in kFontSizes, not a point size.
            setup_.SetInteger("FontSize_ItemIndex", index);
        }
    });
    grid->addWidget(Label("フォント"), 0, 0);
    grid->addWidget(fontSet, 0, 1, 1, 2);
    grid->addWidget(fontSize, 0, 3);

    const std::array<std::pair<const char*, const char*>, 5> colors = {{
        {"Color2", "未発売"},
        {"Color4", "購入予定"},
        {"Color0", "発売中"},
        {"Color3", "削除済み"},
        {"Color1", "今日発売"},
    }};
    int row = 1;
    for (const auto& [name, caption] : colors) {
        grid->addWidget(Label(caption), row, 0);
        grid->addWidget(ColorBox(name), row++, 1);
    }
    grid->addWidget(Label("奇数行"), row, 0);
    grid->addWidget(ColorPanel("EveColor"), row++, 1);
    grid->addWidget(Label("偶数行"), row, 0);
    grid->addWidget(ColorPanel("OddColor"), row++, 1);
    grid->addWidget(Check("DrawColLines", "縦の罫線を表示"), row++, 0, 1, 4);
    grid->addWidget(Check("DrawRowLines", "横の罫線を表示"), row++, 0, 1, 4);
    grid->setRowStretch(row, 1);
    return page;
}

QWidget* TSetup::CreateDataPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    QLabel* label6 = Label("データの保存場所", "Label6");
    QLineEdit* dataDir = Edit("DataDir");
    auto* folderButton = new QToolButton;
    folderButton->setObjectName("SpeedButton1");
    folderButton->setText("...");
    QLabel* note = Label("データの保存場所は、一度終了するまで変更されません。\n"
                         "元の場所のデータは移動しないので、自分で移動してください。");
    for (QWidget* widget : std::initializer_list<QWidget*>{label6, dataDir, folderButton, note}) {
        // The data folder row is display only; UpdateControls fills it from the program folder.
        widget->setEnabled(false);
    }
    layout->addWidget(label6);
    auto* dirRow = new QHBoxLayout;
    dirRow->addWidget(dataDir);
    dirRow->addWidget(folderButton);
    layout->addLayout(dirRow);
    layout->addWidget(note);
    layout->addWidget(Check("DataDelete", "ダウンロードの時にデータを自動で削除する"));
    layout->addLayout(
        Row({Label("発売して"), Number("DataDeleteDays"), Label("日経過したものを削除する.")}));

    auto* readOnStart = new QGroupBox("起動時設定");
    readOnStart->setObjectName("ReadOnStart");
    auto* group = new QButtonGroup(readOnStart);
    auto* groupLayout = new QVBoxLayout(readOnStart);
    const std::array<const char*, 3> items = {"本の情報を読み込まないで、メモリを節約する",
                                              "本の購入予定リストを表示する", "全件表示する"};
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i]);
        // Button ids equal the item order, 0 to 2, which is what "ReadOnStart_ItemIndex" stores.
        group->addButton(button, static_cast<int>(i));
        groupLayout->addWidget(button);
    }
    // idToggled fires for the button turned off as well, so only the one turned on is stored.
    connect(group, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on && !loading_) {
            setup_.SetInteger("ReadOnStart_ItemIndex", id);
        }
    });
    layout->addWidget(readOnStart);

    QCheckBox* useRegExp = Check("UseRegExp", "検索のとき勝手に全角変換をしない");
    useRegExp->setToolTip("正規表現をよく使う場合などにチェックしてください。");
    QCheckBox* useFuzzy = Check("UseFuzzyDic", "あいまい検索を使う");
    useFuzzy->setToolTip("検索がかなり遅くなります。");
    layout->addWidget(useRegExp);
    layout->addWidget(useFuzzy);
    layout->addLayout(Row({Label("発売日を"), Number("ShiftDays"), Label("日遅くする")}));
    layout->addStretch();
    return page;
}

QWidget* TSetup::CreateNoticePage() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    int row = 0;
    grid->addWidget(Check("AutoInfomation", "ダウンロード後に通知する"), row, 0, 1, 2);
    auto* buttonMacro = new QPushButton("通知書式");
    buttonMacro->setObjectName("ButtonMacro");
    connect(buttonMacro, &QPushButton::clicked, this, [this] { ButtonMacroClick(); });
    grid->addWidget(buttonMacro, row++, 3);
    grid->addWidget(Check("SendMail", "メールで通知する"), row++, 0, 1, 4);
    grid->addWidget(Label("あて先"), row, 0);
    grid->addWidget(Memo("MailTo"), row++, 1, 1, 3);
    // The appointments and tasks go to the local calendar store.
    grid->addWidget(Check("SaveAppoint", "カレンダーの予定表に登録する"), row++, 0, 1, 4);
    grid->addLayout(Row({Check("CheckAppoint", "保存する前に確認する"),
                         Check("isPrivate", "プライベートな予定にする")}),
                    row++, 0, 1, 4);
    QLabel* minutes = Label("分前");
    // Hidden; the row still holds the alarm check and its number field.
    minutes->setVisible(false);
    grid->addLayout(Row({Check("SetAlarm", "アラームをセットする"), Number("AlarmTime"), minutes}),
                    row++, 0, 1, 4);
    grid->addWidget(Label("保存場所"), row, 0);
    grid->addWidget(Edit("CalendarDir"), row, 1, 1, 2);
    // The button writes the chosen folder into the named field through SetTextControl.
    grid->addWidget(FolderButton("ButtonCalendarDir", "CalendarDir"), row++, 3);
    grid->addWidget(Check("SaveTask", "カレンダーの仕事(ToDo)に登録する"), row++, 0, 1, 4);
    grid->addLayout(
        Row({Check("CheckTask", "保存する前に確認する"), Label("分類"), Edit("TaskCategories")}),
        row++, 0, 1, 4);
    grid->addWidget(Label("保存場所"), row, 0);
    grid->addWidget(Edit("TaskDir"), row, 1, 1, 2);
    grid->addWidget(FolderButton("ButtonTaskDir", "TaskDir"), row++, 3);
    grid->addLayout(Row({Check("SaveVCal", "vCalendar形式で通知する"),
                         Check("SaveICal", "iCalendar形式で通知する")}),
                    row++, 0, 1, 4);
    grid->addLayout(Row({Check("vCalSendMail", "メールで通知する(vCalendarのみ)"),
                         Check("isPrivateVCal", "プライベートな予定にする")}),
                    row++, 0, 1, 4);
    grid->addWidget(Label("あて先"), row, 0);
    grid->addWidget(Memo("vCalMailTo"), row++, 1, 1, 3);
    grid->addWidget(Label("保存場所"), row, 0);
    grid->addWidget(Edit("vCalSaveTo"), row, 1, 1, 2);
    grid->addWidget(FolderButton("ButtonVCal", "vCalSaveTo"), row++, 3);
    grid->setRowStretch(row, 1);
    return page;
}

QWidget* TSetup::CreateOtherPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Check("AskAddFavo", "検索したあとお気に入りに追加するか確認する"));
    layout->addWidget(Check("AskAutoAddFavo", "検索キーワードを自動でお気に入りに追加する"));
    layout->addStretch();
    return page;
}

void TSetup::SetMacroEditor(TSetupMacro* editor) {
    macroEditor_ = editor;
}

void TSetup::LoadControls() {
    loading_ = true;
    // The key is split at its last underscore: "isPrivateVCal_Checked" gives control
    // "isPrivateVCal" and kind "Checked". A key without an underscore gets the whole key as both
    // name and kind, because npos + 1 wraps to 0.
    for (const StoredProperty& property : setup_.Properties()) {
        const std::size_t split = property.key.rfind('_');
        const QString name = QString::fromStdString(property.key.substr(0, split));
        const std::string kind = property.key.substr(split + 1);
        QWidget* control = findChild<QWidget*>(name);
        if (control == nullptr) {
            // A stored property with no control of that name is skipped.
            continue;
        }
        if (auto* box = qobject_cast<QCheckBox*>(control)) {
            box->setChecked(setup_.Checked(property.key));
        } else if (auto* number = dynamic_cast<NumberEdit*>(control)) {
            number->SetPlainText(FromCp932(setup_.Text(property.key)));
        } else if (auto* edit = qobject_cast<QLineEdit*>(control); edit && kind == "Text") {
            edit->setText(FromCp932(setup_.Text(property.key)));
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
            memo->setPlainText(MemoText(setup_.Lines(property.key)));
        } else if (auto* font = qobject_cast<QFontComboBox*>(control)) {
            const QString family = FromCp932(setup_.Text(property.key));
            if (family.isEmpty()) {
                // An empty family leaves no font selected.
                font->setCurrentIndex(-1);
            } else {
                font->setCurrentFont(QFont(family));
            }
        } else if (auto* combo = qobject_cast<QComboBox*>(control); combo && kind == "ColorValue") {
            const int value = setup_.Integer(property.key);
            int index = combo->findData(value);
            // A colour not among the sixteen choices is appended as "$" plus six upper-case hex
            // digits, e.g. 0x123456 becomes "$123456", and then selected.
            if (index < 0) {
                combo->addItem(Swatch(value),
                               QString("$%1").arg(value, 6, 16, QLatin1Char('0')).toUpper(), value);
                index = combo->count() - 1;
            }
            combo->setCurrentIndex(index);
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            const int index = setup_.Integer(property.key);
            // An out-of-range index selects nothing, so FontSize shows its placeholder.
            combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
        } else if (auto* panel = qobject_cast<QPushButton*>(control)) {
            panel->setText(FromCp932(setup_.Text(property.key)));
        } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
            const QList<QRadioButton*> buttons = group->findChildren<QRadioButton*>();
            const int index = setup_.Integer(property.key);
            for (int i = 0; i < buttons.size(); ++i) {
                // The stored index is compared with each radio button's position; an index outside
                // 0..2 leaves none checked.
                buttons[i]->setChecked(i == index);
            }
        }
    }
    for (const NumberSetting& setting : SetupNumberSettings()) {
        const std::string key(setting.key);
        // Seeds the last accepted text of each number setting, which RefuseNumber puts back.
        acceptedNumbers_[key] = setup_.Text(key);
    }
    loading_ = false;
}

void TSetup::Execute() {
    // Reloads from storage, so edits cancelled in a previous run do not linger in the controls.
    setup_.Load();
    LoadControls();
    // Before the first activation, FormActivate runs UpdateControls itself when the dialog is
    // shown.
    if (activated_) {
        UpdateControls();
    }
    exec();
}

void TSetup::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs on every show, but FormActivate returns at once after its first success.
    FormActivate();
}

void TSetup::FormActivate() {
    if (activated_) {
        return;
    }
    activated_ = true;
    // Any step that throws clears activated_, and the next show tries again; the exception goes no
    // further.
    try {
        pages_->setCurrentIndex(0);
        password_->setText(FromCp932(LoadPop3Password(setup_, passwords_)));
        UpdateControls();
        plugInWidget_->Reload();
    } catch (const std::exception&) {
        // Runs again at the next activation.
        activated_ = false;
    }
}

bool TSetup::Checked(const char* name) const {
    return Control<QCheckBox>(name)->isChecked();
}

void TSetup::SetCheckedControl(const char* name, bool checked) {
    setup_.SetChecked(std::string(name) + "_Checked", checked);
    // The signals are blocked so toggled and clicked do not store the value a second time or
    // refresh the dialog again.
    const QSignalBlocker blocker(Control<QCheckBox>(name));
    Control<QCheckBox>(name)->setChecked(checked);
}

void TSetup::SetTextControl(const char* name, const QString& text) {
    const std::string key = std::string(name) + "_Text";
    setup_.SetText(key, TypedCp932(text));
    // For a number setting, the value just written becomes the one a later refusal puts back.
    if (SetupNumberRule(key) != nullptr) {
        acceptedNumbers_[key] = setup_.Text(key);
    }
    // setText raises no textEdited, so the store is not written twice.
    Control<QLineEdit>(name)->setText(text);
}

void TSetup::Enable(std::initializer_list<const char*> names, bool enabled) {
    for (const char* name : names) {
        // Each name has to be the object name of a created control or named label.
        Control<QWidget>(name)->setEnabled(enabled);
    }
}

void TSetup::UpdateControls() {
    // The font is rebuilt from the stored face and size at every refresh.
    setFont(SettingsWindowFont(setup_, font()));

    folderDialogStart_ = QString::fromStdString(programDir_.string());
    // Trailing slashes are removed while a lone root slash is kept: "/opt/k/" becomes "/opt/k" and
    // "/" stays "/".
    while (folderDialogStart_.size() > 1 && folderDialogStart_.endsWith(QLatin1Char('/'))) {
        folderDialogStart_.chop(1);
    }

    // With the environment proxy in use, its values overwrite UseProxy, server and port in both
    // the store and the controls.
    if (Checked("UseIEProxy")) {
        TProxySettingsRec proxy;
        GetIEProxySettings(proxy);
        SetCheckedControl("UseProxy", proxy.Enabled);
        SetTextControl("ProxyServer", FromCp932(proxy.Host));
        SetTextControl("ProxyPort", FromCp932(proxy.Port));
    }

    const bool ieProxy = Checked("UseIEProxy");
    // The proxy fields are editable only when UseProxy is on and the environment proxy is off.
    const bool proxy = Checked("UseProxy") && !ieProxy;
    const bool smtp = !Checked("UseMAPI");
    // POP before SMTP applies only in SMTP mode, so its fields stay disabled while sendmail is
    // chosen.
    const bool pop3 = smtp && Checked("UsePOPBeforeSMTP");
    const bool appoint = Checked("SaveAppoint");
    const bool calendarFile = Checked("SaveVCal") || Checked("SaveICal");
    const bool vCal = Checked("SaveVCal");
    Enable({"UseProxy"}, !ieProxy);
    Enable({"ProxyServer", "ProxyPort", "LabelProxyServer", "LabelProxyPort"}, proxy);
    // The sender stays: the message handed to sendmail needs its From header too.
    Enable({"SmtpServer", "SMTPPort", "LabelSMTPServer", "LabelSMTPPort", "UsePOPBeforeSMTP"},
           smtp);
    Enable({"SendmailPath", "LabelSendmailPath"}, !smtp);
    Enable({"POP3ServerLabel", "POP3ServerAddress", "POP3PortLabel", "POP3ServerPort",
            "POP3UserIDLabel", "POP3UserID", "POP3PasswordLabel", "POP3Password"},
           pop3);
    Enable({"DataDeleteDays"}, Checked("DataDelete"));
    Enable({"MailTo"}, Checked("SendMail"));
    Enable({"CheckAppoint", "isPrivate", "SetAlarm"}, appoint);
    Enable({"AlarmTime"}, appoint && Checked("SetAlarm"));
    Enable({"CalendarDir", "ButtonCalendarDir"}, appoint);
    Enable({"CheckTask", "TaskDir", "ButtonTaskDir"}, Checked("SaveTask"));
    Enable({"vCalSaveTo", "isPrivateVCal", "ButtonVCal"}, calendarFile);
    Enable({"vCalSendMail"}, vCal);
    Enable({"vCalMailTo"}, vCal && Checked("vCalSendMail"));

    ShowPanelColors();

    // The data folder shown is the program folder, converted to CP932 and without trailing
    // slashes, and it is written to the store as well.
    std::string dataDir = cp932::FromUtf8(programDir_.string());
    while (dataDir.size() > 1 && dataDir.back() == '/') {
        dataDir.pop_back();
    }
    SetTextControl("DataDir", FromCp932(dataDir));
}

void TSetup::ShowPanelColors() {
    // Every panel's text uses colour 2; the EveColor background defaults to 0xFFFFFF.
    const QColor text = ToQColor(setup_.ColorValue(2));
    const std::array<std::pair<const char*, int>, 2> panels = {{
        {"OddColor", setup_.OddColorValue()},
        {"EveColor", setup_.EveColorValue(0xFFFFFF)},
    }};
    for (const auto& [name, background] : panels) {
        auto* panel = Control<QPushButton>(name);
        QPalette palette = panel->palette();
        // Both the button and window roles get the background, and both text roles get the
        // colour-2 value.
        palette.setColor(QPalette::Button, ToQColor(background));
        palette.setColor(QPalette::Window, ToQColor(background));
        palette.setColor(QPalette::ButtonText, text);
        palette.setColor(QPalette::WindowText, text);
        panel->setPalette(palette);
    }
}

void TSetup::CheckClicked(const QString& name) {
    // The two mail-mode checks go through MailModeClicked, which does nothing before the first
    // activation.
    if (name == QLatin1String("UseMAPI") || name == QLatin1String("UsePOPBeforeSMTP")) {
        MailModeClicked();
    } else if (Contains(kRefreshingChecks, name) ||
               (activated_ && Contains(kRefreshingChecksAfterSetUp, name))) {
        UpdateControls();
    }
}

void TSetup::MailModeClicked() {
    if (!activated_) {
        return;
    }
    UpdateControls();
    // Warns when SMTP mode is chosen, mail notification is on and no SMTP server is set.
    if (!Checked("UseMAPI") && Control<QLineEdit>("SmtpServer")->text().isEmpty() &&
        Checked("SendMail") && ShowMessage) {
        ShowMessage("メールアドレスとSMTPサーバー/ポートを設定してください.");
    }
}

void TSetup::ColorPanelClick(QPushButton* panel) {
    // Clicks before the first activation are ignored.
    if (!activated_) {
        return;
    }
    const std::string key = panel->objectName().toStdString() + "_Caption";
    // The panel's colour is kept as text under "_Caption"; ColorTextToInt reads it, with 0 as the
    // fallback.
    const std::optional<int> chosen = ChooseColor(ColorTextToInt(setup_.Text(key), 0));
    if (chosen) {
        // Masked to 24 bits and written as "$" plus six upper-case hex digits, e.g. 0xFF8000
        // becomes "$FF8000".
        const QString caption =
            QString("$%1").arg(*chosen & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
        setup_.SetText(key, caption.toStdString());
        panel->setText(caption);
    }
    // Runs even after a cancel, repainting the panels from the stored values.
    UpdateControls();
}

QToolButton* TSetup::FolderButton(const char* name, const char* field) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setText("...");
    connect(button, &QToolButton::clicked, this, [this, field] {
        // A cancelled folder dialog leaves the field as it is.
        if (const std::optional<QString> folder = ChooseFolder(folderDialogStart_)) {
            SetTextControl(field, *folder);
        }
    });
    return button;
}

void TSetup::ButtonMacroClick() {
    if (macroEditor_ != nullptr) {
        macroEditor_->ShowFrom(this);
    }
}

void TSetup::ButtonHelpClick() {
    // The help page is opened from under the program files folder.
    ShellOpen((ProgramFilesDir() / kSetupHelpPage).string());
}

void TSetup::FieldExit(QWidget* field) {
    const QString name = field->objectName();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(field)) {
        std::vector<std::string> lines = MemoLines(*memo);
        // Blank lines are dropped before storing, so "a\n \nb" is kept as ["a", "b"].
        std::erase_if(lines, [](const std::string& line) { return TrimBlanks(line).empty(); });
        const std::string key = name.toStdString() + "_Lines";
        setup_.SetLines(key, lines);
        // The memo is rewritten with its signals blocked, so textChanged does not store the text a
        // second time.
        const QSignalBlocker blocker(memo);
        memo->setPlainText(MemoText(lines));
        return;
    }
    auto* edit = qobject_cast<QLineEdit*>(field);
    if (edit == nullptr) {
        return;
    }
    const std::string key = name.toStdString() + "_Text";
    const NumberRule* rule = SetupNumberRule(key);
    if (auto* number = dynamic_cast<NumberEdit*>(edit)) {
        const QString plain = number->PlainText();
        // An empty field reads as 0 and is checked against the rule like any other number.
        if (rule != nullptr && !rule->Admits(plain.toLongLong())) {
            RefuseNumber(*edit);
        } else if (rule != nullptr) {
            acceptedNumbers_[key] = plain.toStdString();
        }
        return;
    }
    // A field that is not a NumberEdit is stored half-width and trimmed, whether or not a rule
    // applies to it.
    std::string text = HalfWidthTrimmed(edit->text());
    if (rule != nullptr) {
        // A text that is no number takes the field's default; a number its use cannot take is
        // refused. The time-out keeps its digits as typed, a port is written as its number.
        if (const std::optional<int> value = TryStrToInt(text); !value) {
            // Text that is not a number, such as "abc", becomes the rule's default value.
            text = std::to_string(rule->def);
        } else if (!rule->Admits(*value)) {
            RefuseNumber(*edit);
            return;
        } else if (name != QLatin1String("TimeOut")) {
            // A port typed as "025" is stored as "25"; TimeOut keeps "025".
            text = std::to_string(*value);
        }
    }
    // Writes the cleaned text to the store and the field, and for ruled fields records it as the
    // accepted value.
    SetTextControl(name.toLatin1().constData(), FromCp932(text));
}

void TSetup::RefuseNumber(QLineEdit& field) {
    const std::string name = field.objectName().toStdString();
    const std::string key = name + "_Text";
    // Put back first: the message takes the focus, and the field is left again.
    const std::string accepted = acceptedNumbers_[key];
    // The store goes back to the last accepted text, as well as the field.
    setup_.SetText(key, accepted);
    if (auto* number = dynamic_cast<NumberEdit*>(&field)) {
        number->SetPlainText(FromCp932(accepted));
    } else {
        field.setText(FromCp932(accepted));
    }
    // A message is shown only for fields listed in the number settings, and only while ShowMessage
    // is set.
    if (const NumberSetting* setting = LimitedNumber(&field); setting != nullptr && ShowMessage) {
        ShowMessage(OutOfRangeText(*setting));
    }
}

bool TSetup::eventFilter(QObject* watched, QEvent* event) {
    // Only FocusOut is acted on, and the event is never consumed.
    if (event->type() == QEvent::FocusOut) {
        if (auto* field = qobject_cast<QWidget*>(watched)) {
            FieldExit(field);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TSetup::done(int result) {
    // A number still being typed is checked as its field would be when left: closing takes
    // the focus from no field.
    if (QWidget* focused = focusWidget(); focused != nullptr && LimitedNumber(focused) != nullptr) {
        FieldExit(focused);
    }
    try {
        // Saving comes before FormClose. If either throws, the message is shown and the dialog
        // still closes.
        setup_.Save();
        FormClose();
    } catch (const std::exception& error) {
        if (ShowMessage) {
            ShowMessage(FromCp932(error.what()));
        }
    }
    QDialog::done(result);
}

void TSetup::FormClose() {
    // Refreshes the controls first; it also rewrites DataDir and, with the environment proxy on,
    // the proxy values before anything is saved.
    UpdateControls();
    plugIns_.SavePlugInList(SettingsFilePath(programDir_));
    // The password goes to the password store in CP932, with unmappable characters turned into the
    // geta mark.
    SavePop3Password(setup_, passwords_, TypedCp932(password_->text()));
}

} // namespace kurofel
